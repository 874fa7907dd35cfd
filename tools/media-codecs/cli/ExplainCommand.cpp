// SPDX-License-Identifier: Apache-2.0
// explain: where each entry of a codec, or each global setting, came from.

#include <iostream>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "cli/Explain.h"
#include "cli/Subcommands.h"

namespace mediacodecs {

namespace {

int runExplainCommand(const Parsed& parsed, std::ostream& out) {
    ExplainRequest request;
    request.root = parsed.value("--root", "/");
    request.json = parsed.has("--json");
    request.settings = parsed.has("--settings");
    const std::vector<std::string>& names = parsed.arguments;
    if (request.settings && !names.empty()) {
        return usageError(
            tool(), parsed.command,
            "explain --settings takes no CODEC, but was given '" + escapeText(names[0]) + "'",
            std::cerr);
    }
    if (!request.settings && names.empty()) {
        return usageError(tool(), parsed.command, "explain needs a CODEC, or --settings",
                          std::cerr);
    }
    if (!rootsUsable({request.root})) return kExitTrouble;
    if (!names.empty()) request.codec = names[0];
    if (names.size() > 1) request.type = names[1];
    if (names.size() > 2) request.key = names[2];
    return mediacodecs::runExplain(request, out, std::cerr);
}

}  // namespace

Command explainCommand() {
    return Command{
        "explain",
        "Print where each entry of a codec, or each global setting, came from",
        {"[--root DIR] [--json] CODEC [TYPE [KEY]]", "[--root DIR] [--json] --settings"},
        {rootOption(), jsonOption(),
         flagOption("--settings", "Explain the global settings instead of a codec")},
        {Argument{"CODEC", "The codec", false, false, nullptr},
         Argument{"TYPE", "One of its media types", false, false, nullptr},
         Argument{"KEY", "One limit or feature of that media type", false, false, nullptr}},
        {"For each media type, limit, feature and quirk of CODEC (or of its media "
         "type TYPE, or only KEY of it), its value in the catalogue and every write "
         "of it in load order: FILE:LINE:COLUMN, the value written and the value "
         "replaced, and whether the performance list or the profiling results wrote "
         "it. A codec lost when the main codec list failed is shown with where it "
         "was lost."},
        {"0  explained",
         "1  an unknown codec, media type or key (the closest names are suggested), "
         "or a codec lost when the main codec list failed",
         troubleStatus()},
        runExplainCommand};
}

}  // namespace mediacodecs
