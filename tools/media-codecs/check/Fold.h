// SPDX-License-Identifier: Apache-2.0
// Repeats folded: a finding repeated at more than kFoldAbove places of one
// file (the same rule, severity, status, effect, words and notes; only the
// place and the fixes differing) is reported once, at its first place, with
// the count in its words and the next kFoldListed places as notes. The
// summary and the exit status count every occurrence; suppressions and the
// baseline have been applied to each before it is folded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "check/Checker.h"
#include "check/Fingerprint.h"

namespace mediacodecs {

// More occurrences in one file than this are folded.
constexpr size_t kFoldAbove = 50;
// The places of a folded finding listed as notes, after its own.
constexpr size_t kFoldListed = 4;

// Folds the findings of a report as they come, in report order, keeping at
// most kFoldAbove + 1 occurrences of a finding at any time.
class RepeatFolder {
  public:
    // prints: whether each finding comes with its fingerprint.
    explicit RepeatFolder(bool prints) : mWithPrints(prints) {}

    // The next finding, and its fingerprint when the folder takes them.
    void add(CheckFinding finding, Fingerprint print = Fingerprint());
    // The findings folded, in report order, and their fingerprints.
    void finish(std::vector<CheckFinding>* findings, std::vector<Fingerprint>* prints);

  private:
    struct Group {
        // Index of the first occurrence in mKept.
        size_t first = 0;
        size_t count = 0;
    };
    struct Kept {
        CheckFinding finding;
        // Index in mGroups; kNoGroup for a finding that is never folded.
        size_t group = 0;
    };
    static constexpr size_t kNoGroup = SIZE_MAX;

    const bool mWithPrints;
    std::deque<Kept> mKept;
    std::deque<Fingerprint> mPrints;
    std::vector<Group> mGroups;
    // Groups by the hash of what their findings share.
    std::unordered_multimap<uint64_t, size_t> mByHash;
};

// Folds report's findings in place, and prints (when not null) with them.
void foldRepeats(CheckReport* report, std::vector<Fingerprint>* prints);

}  // namespace mediacodecs
