// SPDX-License-Identifier: Apache-2.0
// The baseline of a legacy tree: the findings of one check, recorded so
// that later checks report only the new ones. A baseline file is text, one
// finding a line, sorted, so that it diffs well in review:
//
//   # media-codecs baseline 1
//   FILE<TAB>ELEMENT<TAB>RULE<TAB>FINGERPRINT
//
// FILE is the device path ("-" for a finding about the whole tree),
// ELEMENT the element path of Fingerprint.h ("-" for none), RULE the rule
// id, FINGERPRINT the 16 hexadecimal digits findings are matched by; the
// other fields are there for the reader. Lines starting with "#" and empty
// lines are comments.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "check/Checker.h"
#include "check/Fingerprint.h"

namespace mediacodecs {

// The fingerprints of a baseline, each with how many findings it stands
// for.
using Baseline = std::map<std::string, size_t>;

// Writes the baseline of report (prints: its fingerprints, in its order).
void writeBaseline(const CheckReport& report, const std::vector<Fingerprint>& prints,
                   std::ostream& out);

// Reads a baseline's text; false, with *problem naming the line, when a
// line is not an entry.
bool readBaseline(const std::string& text, Baseline* baseline, std::string* problem);

struct BaselineOutcome {
    // Findings the baseline holds, left out of the report.
    size_t matched = 0;
    // Entries that match no finding any more (fixed, or changed).
    size_t gone = 0;
};

// Leaves out of report (and prints) the findings the baseline holds,
// counts again, says so in the summary ("; baseline: N findings matched,
// M entries gone") and sets the exit status as strict says.
BaselineOutcome applyBaseline(const Baseline& baseline, bool strict, CheckReport* report,
                              std::vector<Fingerprint>* prints);

}  // namespace mediacodecs
