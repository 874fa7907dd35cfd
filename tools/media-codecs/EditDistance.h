// SPDX-License-Identifier: Apache-2.0
// The edit distance behind the tool's "did you mean" suggestions, for codec
// names (explain) and element names (check).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mediacodecs {

enum class LetterCase {
    kExact,    // 'A' and 'a' are different letters
    kIgnored,  // ASCII letters compare without their case
};

// The fewest insertions, deletions and substitutions that turn a into b.
size_t editDistance(const std::string& a, const std::string& b, LetterCase letterCase);

// Up to three of known closest to name, closest first (ties in the order of
// known), letter case ignored.
std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& known);

}  // namespace mediacodecs
