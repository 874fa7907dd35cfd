// SPDX-License-Identifier: Apache-2.0
// check --fix: the certain fixes of a report written into the files. Each
// fix replaces exactly its bytes (a name in a start or end tag); nothing
// else of a file changes.
#pragma once

#include <string>
#include <vector>

#include "check/Checker.h"

namespace mediacodecs {

struct FixOutcome {
    // One line per fix applied, as printed:
    // "PATH:LINE:COLUMN: fixed: 'Limt' -> 'Limit' [unknown-element]".
    std::vector<std::string> applied;
    // Why a file could not be fixed ("" when every fix was written).
    std::vector<std::string> problems;
};

// Applies every fix of report's findings to its file.
FixOutcome applyFixes(const CheckReport& report);

}  // namespace mediacodecs
