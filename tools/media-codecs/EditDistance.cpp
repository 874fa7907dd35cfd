// SPDX-License-Identifier: Apache-2.0
#include "EditDistance.h"

#include <algorithm>
#include <vector>

namespace mediacodecs {

// Computes the Levenshtein distance in a single table row, so memory grows with b only, and ranks
// known names by it. closestNames measures each known name once and sorts no more than the best
// three into place.
size_t editDistance(const std::string& a, const std::string& b, LetterCase letterCase) {
    const auto fold = [letterCase](char c) {
        return letterCase == LetterCase::kIgnored && c >= 'A' && c <= 'Z'
                   ? static_cast<char>(c + 32)
                   : c;
    };
    // One row of the table at a time: row[j] is the distance from the first
    // i characters of a to the first j of b.
    std::vector<size_t> row(b.size() + 1);
    // Reaching the first j characters of b from an empty string takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Still the previous row's value; it is saved before the overwrite because the next
            // column needs it as its diagonal.
            const size_t above = row[j];
            const size_t substitution = diagonal + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& known) {
    // Pairs compare by distance, then index. The index settles ties, since partial_sort is not
    // stable.
    std::vector<std::pair<size_t, size_t>> ranked;
    ranked.reserve(known.size());
    for (size_t i = 0; i < known.size(); ++i) {
        ranked.emplace_back(editDistance(name, known[i], LetterCase::kIgnored), i);
    }
    const size_t n = std::min<size_t>(3, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(n),
                      ranked.end());
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back(known[ranked[i].second]);
    return out;
}

}  // namespace mediacodecs
