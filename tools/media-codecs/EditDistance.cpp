// SPDX-License-Identifier: Apache-2.0
#include "EditDistance.h"

#include <algorithm>
#include <vector>

namespace mediacodecs {

size_t editDistance(const std::string& a, const std::string& b, LetterCase letterCase) {
    const auto fold = [letterCase](char c) {
        return letterCase == LetterCase::kIgnored && c >= 'A' && c <= 'Z'
                   ? static_cast<char>(c + 32)
                   : c;
    };
    // One row of the table at a time: row[j] is the distance from the first
    // i characters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t substitution = diagonal + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace mediacodecs
