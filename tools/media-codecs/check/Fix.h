// SPDX-License-Identifier: Apache-2.0
// check --fix and --diff: the certain fixes of a tree, found in rounds in
// memory and only then written into the files, or shown as a unified diff.
// Each fix replaces exactly its bytes (a name in a start or end tag); nothing
// else of a file changes. A fix is certain only when the tree with it
// applied, loaded in memory through the load's overlay, still has every
// codec, media type, setting, limit, feature and quirk it had before: a fix
// may add to the catalogue or change a value, never take anything away.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/Checker.h"

namespace mediacodecs {

// Rounds of fixes at most: a fix may bring out another (a renamed section
// lets the load read what it passed over), so the fixes are sought again on
// the tree as the last round left it, until a round finds nothing certain.
constexpr size_t kMaxFixRounds = 8;

// One file that the fixes change.
struct FixedFile {
    // Full path as the load reads it (root prefix included).
    std::string fullPath;
    // As printed: the root as given plus the device path.
    std::string shownPath;
    // The device path ("/vendor/etc/media_codecs.xml").
    std::string devicePath;
    // Its bytes before the first round and after the last.
    std::string before;
    std::string after;
};

// What the rounds found, nothing written yet.
struct FixPlan {
    // One line per replacement, round after round, each round in file order:
    // "PATH:LINE:COLUMN: fixed: 'Limt' -> 'Limit' [unknown-element]" (LINE
    // and COLUMN in the file as that round saw it).
    std::vector<std::string> applied;
    // The fixes the last round left out, each with what it would lose:
    // "PATH:LINE:COLUMN: not fixed: renaming 'Limt' to 'Limit' would lose
    // codec 'acme.dec' [unknown-element]".
    std::vector<std::string> refused;
    // Findings fixed, and the rounds that fixed them.
    size_t findingsFixed = 0;
    size_t rounds = 0;
    // Whether the last round allowed still found certain fixes.
    bool roundsExhausted = false;
    // The files changed, by full path.
    std::vector<FixedFile> files;
};

// Keeps in report only the fixes that are certain for the tree as
// catalogue's load read it (a finding whose fix is not certain keeps its
// words and loses its fixes). A catalogue loaded without its codec records
// (LoadOptions::codecs) is loaded once more with them. Returns one line per
// fix left out, as
// FixPlan::refused. Throws std::bad_alloc as loadCatalogue does.
std::vector<std::string> keepCertainFixes(const Catalogue& catalogue, CheckReport* report);

// Runs the rounds on the tree under root with options' rules, maxRounds of
// them at most (check --fix runs kMaxFixRounds).
FixPlan planFixes(const std::string& root, const CheckOptions& options,
                  size_t maxRounds = kMaxFixRounds);

// Writes every file of plan: through a symbolic link into the file it
// names, keeping owner, group and mode, each through a temporary file in the
// same directory renamed over it. Every temporary file is written before the
// first rename; when one cannot be (or a file changed since the rounds read
// it, or is reached through two paths), nothing is renamed. Returns one line
// per problem, empty when every file was written.
std::vector<std::string> writeFixes(const FixPlan& plan);

// What plan would change, as a unified diff of each file in path order
// ("--- a/vendor/etc/x.xml", "+++ b/vendor/etc/x.xml", hunks with three
// lines of context), which patch -p1 applies in the root. A line holding
// what escapeText escapes, other than a tab, a backslash or the carriage
// return of a CRLF line end, is shown escaped.
std::string unifiedDiff(const FixPlan& plan);

}  // namespace mediacodecs
