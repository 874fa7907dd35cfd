// SPDX-License-Identifier: Apache-2.0
// check's findings of one load as the protocol's diagnostics, per file: the
// same findings, severities and rule ids that `check` reports.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check/Checker.h"
#include "lsp/Positions.h"

namespace mediacodecs::lsp {

// The text of a file by full path, as the editor sees it.
using TextOfFile = std::function<std::string(const std::string& path)>;
// The URI under which the client knows the file at a full path.
using UriOfFile = std::function<std::string(const std::string& path)>;

// Every finding of report as a Diagnostic, grouped by the full path of its
// file, its notes as relatedInformation. A finding about the whole tree (no
// main list) has no file of its own: it is put at the start of each of
// openFiles instead.
std::map<std::string, nlohmann::json> diagnosticsByFile(const CheckReport& report,
                                                        const TextOfFile& textOf,
                                                        const UriOfFile& uriOf,
                                                        PositionEncoding encoding,
                                                        const std::vector<std::string>& openFiles);

// The same, each file's list as JSON text, written as the server's
// messages write JSON (members in name order, no blanks, invalid UTF-8
// replaced) without building the JSON values: what a publication sends.
std::map<std::string, std::string> diagnosticsTextByFile(const CheckReport& report,
                                                         const TextOfFile& textOf,
                                                         const UriOfFile& uriOf,
                                                         PositionEncoding encoding,
                                                         const std::vector<std::string>& openFiles);

}  // namespace mediacodecs::lsp
