// SPDX-License-Identifier: Apache-2.0
// A folded finding's words: the message gains "(the same at N places in
// this file; the first M are shown)", and each further place shown is a
// note "the same again here". Occurrences past kFoldAbove are counted and
// dropped at once, so a file of a million identical mistakes holds a
// handful of findings here.

#include "check/Fold.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace mediacodecs {

namespace {

// Whether the finding is one that may be folded: at a place of a file, and
// not a note of what another finding caused.
bool foldable(const CheckFinding& f) {
    return f.severity != Severity::kNote && f.effect != Effect::kConsequence &&
           !f.at.fullPath.empty() && f.at.line != 0;
}

uint64_t mix(uint64_t seed, uint64_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

uint64_t wordsHash(const CheckFinding& f) {
    const std::hash<std::string> text;
    uint64_t h = std::hash<const void*>()(f.rule);
    h = mix(h, text(f.at.fullPath));
    h = mix(h, text(f.message));
    h = mix(h, static_cast<uint64_t>(f.severity));
    h = mix(h, static_cast<uint64_t>(f.effect));
    h = mix(h, static_cast<uint64_t>(static_cast<uint32_t>(f.status)));
    for (const FindingNote& note : f.notes) h = mix(h, text(note.message));
    return h;
}

bool samePlace(const FindingPlace& a, const FindingPlace& b) {
    return a.fullPath == b.fullPath && a.line == b.line && a.column == b.column;
}

bool sameWords(const CheckFinding& a, const CheckFinding& b) {
    if (a.rule != b.rule || a.severity != b.severity || a.status != b.status ||
        a.effect != b.effect || a.unnecessary != b.unnecessary || a.at.fullPath != b.at.fullPath ||
        a.message != b.message || a.notes.size() != b.notes.size()) {
        return false;
    }
    for (size_t i = 0; i < a.notes.size(); ++i) {
        if (!samePlace(a.notes[i].at, b.notes[i].at) || a.notes[i].message != b.notes[i].message) {
            return false;
        }
    }
    return true;
}

}  // namespace

void RepeatFolder::add(CheckFinding finding, Fingerprint print) {
    size_t group = kNoGroup;
    if (foldable(finding)) {
        const uint64_t hash = wordsHash(finding);
        const auto range = mByHash.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            if (sameWords(mKept[mGroups[it->second].first].finding, finding)) {
                group = it->second;
                break;
            }
        }
        if (group == kNoGroup) {
            group = mGroups.size();
            mGroups.push_back(Group{mKept.size(), 0});
            mByHash.emplace(hash, group);
        }
        // Past the bound the finding is folded whatever follows: only the
        // first ones are kept, for their places.
        if (++mGroups[group].count > kFoldAbove + 1) return;
    }
    mKept.push_back(Kept{std::move(finding), group});
    if (mWithPrints) mPrints.push_back(std::move(print));
}

void RepeatFolder::finish(std::vector<CheckFinding>* findings, std::vector<Fingerprint>* prints) {
    // Where each folded group's finding went, and how many places it shows.
    std::vector<size_t> at(mGroups.size(), kNoGroup);
    std::vector<size_t> shown(mGroups.size(), 0);
    size_t out = 0;
    for (size_t i = 0; i < mKept.size(); ++i) {
        const size_t g = mKept[i].group;
        if (g == kNoGroup || mGroups[g].count <= kFoldAbove || mGroups[g].first == i) ++out;
    }
    findings->clear();
    findings->reserve(out);
    if (prints != nullptr) {
        prints->clear();
        prints->reserve(mWithPrints ? out : 0);
    }
    for (size_t i = 0; !mKept.empty(); ++i) {
        Kept kept = std::move(mKept.front());
        mKept.pop_front();
        Fingerprint print;
        if (mWithPrints) {
            print = std::move(mPrints.front());
            mPrints.pop_front();
        }
        const size_t g = kept.group;
        if (g != kNoGroup && mGroups[g].count > kFoldAbove) {
            if (mGroups[g].first != i) {
                if (shown[g] < kFoldListed) {
                    (*findings)[at[g]].notes.push_back(
                        FindingNote{kept.finding.at, keptText("the same again here")});
                    ++shown[g];
                }
                continue;
            }
            at[g] = findings->size();
            const size_t count = mGroups[g].count;
            kept.finding.occurrences = static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX));
            kept.finding.message += " (the same at " + std::to_string(count) +
                                    " places in this file; the first " +
                                    std::to_string(kFoldListed + 1) + " are shown)";
        }
        findings->push_back(std::move(kept.finding));
        if (prints != nullptr && mWithPrints) prints->push_back(std::move(print));
    }
    mGroups.clear();
    mByHash.clear();
}

void foldRepeats(CheckReport* report, std::vector<Fingerprint>* prints) {
    const bool withPrints = prints != nullptr && prints->size() == report->findings.size();
    RepeatFolder folder(withPrints);
    for (size_t i = 0; i < report->findings.size(); ++i) {
        folder.add(std::move(report->findings[i]),
                   withPrints ? std::move((*prints)[i]) : Fingerprint());
    }
    std::vector<Fingerprint> ignored;
    folder.finish(&report->findings, withPrints ? prints : &ignored);
}

}  // namespace mediacodecs
