// SPDX-License-Identifier: Apache-2.0
// The edit distance behind the tool's "did you mean" suggestions, for codec,
// setting, limit, element, attribute and file names. It is bounded: past its
// limit it stops, so that no name or argument length makes a suggestion
// slow.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mediacodecs {

enum class LetterCase {
    kExact,    // 'A' and 'a' are different letters
    kIgnored,  // ASCII letters compare without their case
};

// The fewest insertions, deletions, substitutions and swaps of two
// neighbouring characters that turn a into b (no character edited twice), or
// limit + 1 when that is more than limit. Takes time in proportion to the
// shorter length times limit.
size_t editDistance(const std::string& a, const std::string& b, LetterCase letterCase,
                    size_t limit);

// Up to three of known closest to name, closest first (ties in the order of
// known), letter case ignored. Distances past a bound rank alike: they are
// no typo any more, and the bound keeps a long argument or a long name from
// making this slow.
std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& known);

// Up to three of known closest to name, closest first (ties in the order of
// known), letter case ignored.
std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& known);

}  // namespace mediacodecs
