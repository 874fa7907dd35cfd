// SPDX-License-Identifier: Apache-2.0
// The machine-readable forms of a check report.
//
// JSON, one document:
//   {"format": 1, "root": "<root as given>",
//    "status": {"code": 0, "name": "OK"},
//    "findings": [{"file": "<device path>" | null, "line": 22, "column": 9,
//                  "severity": "error" | "warning", "kind": "<rule id>",
//                  "message": "<text>", "status": {"code": -22, "name": "INVALID"},
//                  "topLevelFile": "<device path>" | null}, ...],
//    "errors": 1, "warnings": 0, "summary": "<the text form's last line>"}
// "file" and "topLevelFile" are null for a finding about the whole tree (no
// main list); line and column are 0 where no position applies.
//
// SARIF 2.1.0, one log with one run: the tool as driver with one rule per
// kind of finding, the root directory as the base "ROOT" of every location
// (an absolute file URI), locations relative to it, columns counted in
// Unicode code points.
#pragma once

#include <ostream>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Fingerprint.h"

namespace mediacodecs {

void renderCheckJson(const Catalogue& catalogue, const CheckReport& report, std::ostream& out);

// prints, when given, are the findings' fingerprints (in their order): each
// result's partialFingerprints.
void renderCheckSarif(const Catalogue& catalogue, const CheckReport& report, const char* version,
                      std::ostream& out, const std::vector<Fingerprint>* prints = nullptr);

}  // namespace mediacodecs
