// SPDX-License-Identifier: Apache-2.0
// The rounds of fixes. Each round loads the tree as the rounds before left
// it (the changed files given to the load as texts), checks it, and keeps
// the fixes whose tree still loads everything the round's tree loaded: all
// of them at once when they pass together, otherwise each half of them in
// load order, on top of those kept before it, halved again down to single
// fixes, within a bound of loads a round (kMostVerdicts). The replacements of
// one file are applied from its last byte to its first, so that each offset
// still points at the bytes the check saw.

#include "check/Fix.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/Source.h"

namespace mediacodecs {

namespace {

using velmora::FileOverlay;

struct Pending {
    const FindingFix* fix;
    const CheckFinding* finding;
};

// The bytes of path as the load read them: its text in overlay, else the file.
bool currentText(const FileOverlay* overlay, const std::string& path, std::string* text) {
    if (overlay != nullptr) {
        const auto found = overlay->find(path);
        if (found != overlay->end()) {
            *text = found->second;
            return true;
        }
    }
    return readRegularFile(path, text);
}

std::string fixedLine(const FindingFix& fix, const std::string& old, const CheckFinding& finding) {
    return fix.fullPath + ":" + std::to_string(fix.line) + ":" + std::to_string(fix.column) +
           ": fixed: '" + old + "' -> '" + fix.replacement + "' [" + finding.rule->id + "]";
}

// Applies the fixes of one file to *text from its last byte to its first;
// false when a fix lies outside the text or overlaps another. Two fixes of
// the same bytes with the same replacement are one.
bool applyToText(std::vector<Pending>* fixes, std::string* text, std::vector<std::string>* lines) {
    std::sort(fixes->begin(), fixes->end(), [](const Pending& a, const Pending& b) {
        return a.fix->offset != b.fix->offset ? a.fix->offset > b.fix->offset
                                              : a.fix->length > b.fix->length;
    });
    const std::string original = *text;
    size_t limit = original.size();
    const FindingFix* previous = nullptr;
    std::vector<std::string> fileLines;
    for (const Pending& p : *fixes) {
        const FindingFix& fix = *p.fix;
        if (previous != nullptr && fix.offset == previous->offset &&
            fix.length == previous->length && fix.replacement == previous->replacement) {
            continue;
        }
        if (fix.offset > original.size() || fix.length > original.size() - fix.offset ||
            fix.offset + fix.length > limit) {
            return false;
        }
        limit = fix.offset;
        previous = &fix;
        fileLines.push_back(fixedLine(fix, original.substr(fix.offset, fix.length), *p.finding));
        text->replace(fix.offset, fix.length, fix.replacement);
    }
    if (lines != nullptr) lines->insert(lines->end(), fileLines.rbegin(), fileLines.rend());
    return true;
}

// Applies every fix of findings on top of *texts (the texts read instead of
// the files; a file not in it is read from disk first). lines, when given,
// receives one line per replacement, file after file in path order.
bool applyFindings(const std::vector<const CheckFinding*>& findings, FileOverlay* texts,
                   std::vector<std::string>* lines) {
    std::map<std::string, std::vector<Pending>> byFile;
    for (const CheckFinding* f : findings) {
        for (const FindingFix& fix : f->fixes) byFile[fix.fullPath].push_back(Pending{&fix, f});
    }
    for (auto& file : byFile) {
        std::string text;
        if (!currentText(texts, file.first, &text)) return false;
        if (!applyToText(&file.second, &text, lines)) return false;
        (*texts)[file.first] = std::move(text);
    }
    return true;
}

std::string quotedName(const std::string& s) {
    return "'" + s + "'";
}

// The first entry of before that after lacks, in words ("codec 'x'"); ""
// when after has every codec, media type, setting, limit, feature and quirk
// of before.
std::string lossOf(const Catalogue& before, const Catalogue& after) {
    const std::map<std::string, std::string> settings(after.settings.begin(), after.settings.end());
    for (const Entry& s : before.settings) {
        if (settings.count(s.first) == 0) return "setting " + quotedName(s.first);
    }
    std::map<std::string, const CodecSnapshot*> codecs;
    for (const CodecSnapshot& c : after.codecs) codecs[c.name] = &c;
    for (const CodecSnapshot& c : before.codecs) {
        const auto found = codecs.find(c.name);
        const std::string codec = quotedName(c.name);
        if (found == codecs.end()) return "codec " + codec;
        std::map<std::string, const TypeSnapshot*> types;
        for (const TypeSnapshot& t : found->second->types) types[t.name] = &t;
        for (const TypeSnapshot& t : c.types) {
            const auto type = types.find(t.name);
            const std::string of = " of codec " + codec + " (" + t.name + ")";
            if (type == types.end())
                return "media type " + quotedName(t.name) + " of codec " + codec;
            const TypeSnapshot& now = *type->second;
            for (const Entry& limit : t.limits) {
                const auto same = [&](const Entry& e) { return e.first == limit.first; };
                if (std::none_of(now.limits.begin(), now.limits.end(), same)) {
                    return "limit " + quotedName(limit.first) + of;
                }
            }
            for (const Entry& feature : t.featureValues) {
                const auto same = [&](const Entry& e) { return e.first == feature.first; };
                if (std::none_of(now.featureValues.begin(), now.featureValues.end(), same)) {
                    return "feature " + quotedName(feature.first) + of;
                }
            }
            for (const auto& feature : t.featureFlags) {
                const auto same = [&](const std::pair<std::string, bool>& e) {
                    return e.first == feature.first;
                };
                if (std::none_of(now.featureFlags.begin(), now.featureFlags.end(), same)) {
                    return "feature " + quotedName(feature.first) + of;
                }
            }
        }
        std::map<std::string, long> quirks;
        for (const std::string& q : found->second->quirks) ++quirks[q];
        for (const std::string& q : c.quirks) {
            if (--quirks[q] < 0) return "quirk " + quotedName(q) + " of codec " + codec;
        }
    }
    return "";
}

// Why the fixes of chosen are not certain for the tree of catalogue: what
// the tree with them applied loses; "" when they are certain.
std::string verdictOf(const Catalogue& catalogue, const std::vector<const CheckFinding*>& chosen) {
    FileOverlay texts;
    if (catalogue.overlay != nullptr) texts = *catalogue.overlay;
    if (!applyFindings(chosen, &texts, nullptr)) return "overlaps another fix";
    LoadOptions options;
    options.overlay = &texts;
    const std::string loss = lossOf(catalogue, loadCatalogue(catalogue.root, options));
    return loss.empty() ? loss : "would lose " + loss;
}

// "not fixed: renaming 'a' to 'b' WHY" for the first fix of finding; texts
// keeps each file read for it, so that many refusals read a file once.
std::string refusedLine(const CheckFinding& finding, const std::string& why,
                        const FileOverlay* overlay, std::map<std::string, std::string>* texts) {
    const FindingFix& fix = finding.fixes.front();
    auto text = texts->find(fix.fullPath);
    if (text == texts->end()) {
        std::string bytes;
        if (!currentText(overlay, fix.fullPath, &bytes)) bytes.clear();
        text = texts->emplace(fix.fullPath, std::move(bytes)).first;
    }
    const std::string old =
        fix.offset <= text->second.size() ? text->second.substr(fix.offset, fix.length) : "";
    return fix.fullPath + ":" + std::to_string(fix.line) + ":" + std::to_string(fix.column) +
           ": not fixed: renaming '" + old + "' to '" + fix.replacement + "' " + why + " [" +
           finding.rule->id + "]";
}

// Every verdict is a load of the whole tree: a tree with thousands of fixes
// that would each lose something would otherwise take one load per fix.
// Past this many loads in one round, the fixes not yet decided are refused
// untried.
constexpr size_t kMostVerdicts = 64;

// Sorts the fixes of candidates[begin, end) into those kept (on top of
// *kept) and those refused, in load order: the whole run at once when the
// tree with it loses nothing, else each half in turn, down to single fixes.
struct Sifting {
    const Catalogue& catalogue;
    std::vector<CheckFinding*>& candidates;
    std::vector<const CheckFinding*> kept;
    std::vector<std::string> refused;
    std::map<std::string, std::string> texts;
    size_t verdicts = 0;

    void refuse(CheckFinding* f, const std::string& why) {
        refused.push_back(refusedLine(*f, why, catalogue.overlay, &texts));
        f->fixes.clear();
    }

    void sift(size_t begin, size_t end) {
        if (begin == end) return;
        if (verdicts == kMostVerdicts) {
            for (size_t i = begin; i < end; ++i) {
                refuse(candidates[i], "is not tried: a round verifies at most " +
                                          std::to_string(kMostVerdicts) + " fixed trees");
            }
            return;
        }
        std::vector<const CheckFinding*> trial = kept;
        trial.insert(trial.end(), candidates.begin() + static_cast<std::ptrdiff_t>(begin),
                     candidates.begin() + static_cast<std::ptrdiff_t>(end));
        ++verdicts;
        const std::string why = verdictOf(catalogue, trial);
        if (why.empty()) {
            kept = std::move(trial);
            return;
        }
        if (end - begin == 1) {
            refuse(candidates[begin], why);
            return;
        }
        const size_t middle = begin + (end - begin) / 2;
        sift(begin, middle);
        sift(middle, end);
    }
};

}  // namespace

std::vector<std::string> keepCertainFixes(const Catalogue& given, CheckReport* report) {
    // What is lost is told by the codec records: a catalogue loaded without
    // them is loaded again with them, from the same texts.
    const bool loaded = given.codecs.size() == given.codecCount;
    Catalogue withCodecs;
    if (!loaded) {
        LoadOptions options;
        options.overlay = given.overlay;
        withCodecs = loadCatalogue(given.root, options);
    }
    const Catalogue& catalogue = loaded ? given : withCodecs;
    std::vector<CheckFinding*> candidates;
    std::vector<const CheckFinding*> all;
    for (CheckFinding& f : report->findings) {
        if (f.fixes.empty()) continue;
        candidates.push_back(&f);
        all.push_back(&f);
    }
    if (candidates.empty() || verdictOf(catalogue, all).empty()) return {};
    // Not all together: the halves in turn, each on top of those kept before.
    Sifting sifting{catalogue, candidates, {}, {}, {}, 1};
    const size_t middle = candidates.size() / 2;
    sifting.sift(0, middle);
    sifting.sift(middle, candidates.size());
    return std::move(sifting.refused);
}

FixPlan planFixes(const std::string& root, const CheckOptions& options, size_t maxRounds) {
    FixPlan plan;
    FileOverlay texts;
    std::map<std::string, std::string> originals;
    std::string prefix;
    for (size_t round = 0;; ++round) {
        LoadOptions load = checkLoadOptions();
        load.codecs = true;
        load.overlay = texts.empty() ? nullptr : &texts;
        const Catalogue catalogue = loadCatalogue(root, load);
        prefix = catalogue.prefix;
        CheckReport report = checkCatalogue(catalogue, options);
        std::vector<std::string> refused = keepCertainFixes(catalogue, &report);
        std::vector<const CheckFinding*> chosen;
        for (const CheckFinding& f : report.findings) {
            if (!f.fixes.empty()) chosen.push_back(&f);
        }
        if (chosen.empty() || round == maxRounds) {
            plan.roundsExhausted = !chosen.empty();
            plan.refused = std::move(refused);
            break;
        }
        for (const CheckFinding* f : chosen) {
            for (const FindingFix& fix : f->fixes) {
                std::string text;
                if (originals.count(fix.fullPath) == 0 &&
                    currentText(load.overlay, fix.fullPath, &text)) {
                    originals[fix.fullPath] = std::move(text);
                }
            }
        }
        // keepCertainFixes applied them once already: they fit.
        applyFindings(chosen, &texts, &plan.applied);
        plan.findingsFixed += chosen.size();
        ++plan.rounds;
    }
    for (const auto& original : originals) {
        const std::string& after = texts[original.first];
        if (after == original.second) continue;
        FixedFile file;
        file.fullPath = original.first;
        file.shownPath = original.first;
        file.devicePath = original.first.compare(0, prefix.size(), prefix) == 0
                              ? original.first.substr(prefix.size())
                              : original.first;
        file.before = original.second;
        file.after = after;
        plan.files.push_back(std::move(file));
    }
    return plan;
}

}  // namespace mediacodecs
