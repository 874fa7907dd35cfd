// SPDX-License-Identifier: Apache-2.0
#include "check/EditDistance.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mediacodecs {

size_t editDistance(const std::string& a, const std::string& b, LetterCase letterCase,
                    size_t limit) {
    const size_t over = limit + 1;
    const size_t longer = std::max(a.size(), b.size());
    const size_t shorter = std::min(a.size(), b.size());
    // Every edit changes the length by at most one.
    if (longer - shorter > limit) return over;
    const auto fold = [letterCase](char c) {
        return letterCase == LetterCase::kIgnored && c >= 'A' && c <= 'Z'
                   ? static_cast<char>(c + 32)
                   : c;
    };
    // Three rows of the table (this one, the one before and the one before
    // that, for a swap of two neighbours), and of each row only the band of
    // cells within limit of the diagonal: row[j] is the distance from the
    // first i characters of a to the first j of b, capped at over. The
    // cells just outside the band are kept at over.
    std::vector<size_t> before(b.size() + 1, over);
    std::vector<size_t> previous(b.size() + 1, over);
    std::vector<size_t> row(b.size() + 1, over);
    for (size_t j = 0; j <= std::min(b.size(), limit); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        const size_t first = i > limit ? i - limit : 1;
        const size_t last = std::min(b.size(), i + limit);
        row[0] = i <= limit ? i : over;
        row[first - 1] = first == 1 ? row[0] : over;
        if (last + 1 <= b.size()) row[last + 1] = over;
        size_t best = row[first - 1];
        for (size_t j = first; j <= last; ++j) {
            const size_t substitution =
                previous[j - 1] + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1);
            size_t cell = std::min({previous[j] + 1, row[j - 1] + 1, substitution, over});
            if (i > 1 && j > 1 && fold(a[i - 1]) == fold(b[j - 2]) &&
                fold(a[i - 2]) == fold(b[j - 1])) {
                // Two neighbours swapped: one edit.
                cell = std::min(cell, before[j - 2] + 1);
            }
            row[j] = cell;
            best = std::min(best, cell);
        }
        if (best >= over) return over;
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return std::min(previous[b.size()], over);
}

std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& known) {
    constexpr size_t kRankedEdits = 64;
    std::vector<std::pair<size_t, size_t>> ranked;
    ranked.reserve(known.size());
    for (size_t i = 0; i < known.size(); ++i) {
        ranked.emplace_back(editDistance(name, known[i], LetterCase::kIgnored, kRankedEdits), i);
    }
    const size_t n = std::min<size_t>(3, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(n),
                      ranked.end());
    std::vector<std::string> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(known[ranked[i].second]);
    return out;
}

}  // namespace mediacodecs
