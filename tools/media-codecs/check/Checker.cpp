// SPDX-License-Identifier: Apache-2.0
// One check of a load: the changes and the findings are replayed in load
// order, so that each finding knows what was defined before it (the first
// definition of a setting or codec defined twice, the names to suggest for a
// misspelt one), through the parts of CheckParts.h; the files as written
// (SourceIndex) give the attributes the load does not report and the bytes
// of the fixes. Then the findings become the report: one of each, without
// the disabled warnings, with the include notes, counted and summed up.

#include "check/Checker.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Config.h"
#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Fold.h"
#include "check/Suppressions.h"
#include "check/Values.h"

namespace mediacodecs {

const std::vector<FindingNote>& FindingNotes::list() const {
    static const std::vector<FindingNote> none;
    return mNotes != nullptr ? *mNotes : none;
}

std::vector<FindingNote>& FindingNotes::own() {
    // A list nobody else holds is changed in place; one shared with other
    // findings (or with the check that gives it to each) is copied first.
    if (mNotes == nullptr) {
        mNotes = std::make_shared<std::vector<FindingNote>>();
    } else if (mNotes.use_count() != 1) {
        mNotes = std::make_shared<std::vector<FindingNote>>(*mNotes);
    }
    return *mNotes;
}

void FindingNotes::push_back(FindingNote note) {
    own().push_back(std::move(note));
}

void FindingNotes::append(const std::shared_ptr<std::vector<FindingNote>>& shared) {
    if (shared == nullptr || shared->empty()) return;
    if (mNotes == nullptr || mNotes->empty()) {
        mNotes = shared;
        return;
    }
    std::vector<FindingNote>& notes = own();
    notes.insert(notes.end(), shared->begin(), shared->end());
}

namespace {

using velmora::ChangeKind;

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Moves each consequence right after the finding that caused it, which
// its text form reads as a note of.
void placeConsequences(std::vector<CheckFinding>* findings) {
    if (std::none_of(findings->begin(), findings->end(),
                     [](const CheckFinding& f) { return f.effect == Effect::kConsequence; })) {
        return;
    }
    std::vector<CheckFinding> ordered;
    ordered.reserve(findings->size());
    std::vector<CheckFinding> consequences;
    for (CheckFinding& f : *findings) {
        (f.effect == Effect::kConsequence ? consequences : ordered).push_back(std::move(f));
    }
    for (CheckFinding& c : consequences) {
        auto after = std::find_if(ordered.begin(), ordered.end(), [&c](const CheckFinding& f) {
            return c.cause != nullptr && f.rule == c.cause->rule &&
                   f.at.fullPath == c.cause->at.fullPath && f.at.line == c.cause->at.line &&
                   f.at.column == c.cause->at.column;
        });
        // Past the consequences already placed after the same cause.
        if (after != ordered.end()) ++after;
        while (after != ordered.end() && after->effect == Effect::kConsequence) ++after;
        ordered.insert(after, std::move(c));
    }
    *findings = std::move(ordered);
}

class RepeatIndex;

class Check {
  public:
    // consumed: the catalogue's own findings, taken out as they are read,
    // or nullptr to leave them.
    Check(const Catalogue& catalogue, const CheckOptions& options, SourceIndex* sources,
          std::deque<Finding>* consumed = nullptr)
        : mCatalogue(catalogue),
          mConsumed(consumed),
          mOptions(options),
          mContext(catalogue, sources),
          mLost(mContext),
          mDefinitions(mContext, mLost),
          mMessages(mContext, mDefinitions),
          mPassedOver(mContext, mDefinitions) {}

    CheckReport run();

  private:
    void replay(const CatalogueWrite& change);
    // A finding of the load, with the writes before it replayed.
    void walk(const Finding& f, size_t* change);
    void onFinding(const Finding& f);
    // The findings about the tree as a whole.
    void treeFindings();
    // Whether the options leave the finding out.
    bool disabled(const CheckFinding& f) const;
    void addIncludeNotes(CheckFinding* finding);
    // The notes naming the Includes that brought in the file of at.
    std::shared_ptr<std::vector<FindingNote>> includeChain(const FindingPlace& at) const;
    // Whether a found finding goes into the report: once, unless suppressed
    // (marking the suppression used) or disabled; then with its include
    // notes, and counted. seen holds the findings judged before it, index
    // its own place among them.
    bool take(CheckContext::Pending& pending, Suppressions* suppressions, RepeatIndex* seen,
              size_t index, CheckReport* report);
    std::string summary(const CheckReport& report) const;

    const Catalogue& mCatalogue;
    std::deque<Finding>* const mConsumed;
    const CheckOptions& mOptions;
    CheckContext mContext;
    LostNames mLost;
    Definitions mDefinitions;
    MessageFindings mMessages;
    PassedOverWalk mPassedOver;
    bool mProfilingResultsMissing = false;
    // The include notes of the file of the last finding taken.
    const std::string* mChainFile = nullptr;
    std::shared_ptr<std::vector<FindingNote>> mChain;
};

void Check::replay(const CatalogueWrite& change) {
    if (change.kind == ChangeKind::kCodecMapEmptied) mLost.onCodecsEmptied(mDefinitions.codecs());
    mDefinitions.replay(change);
    checkWrittenValues(mContext, change);
}

void Check::onFinding(const Finding& f) {
    if (isMissingProfilingResults(f)) {
        mProfilingResultsMissing = true;
        return;
    }
    switch (f.kind) {
        case Finding::Kind::kMessage:
            mMessages.onMessage(f);
            return;
        case Finding::Kind::kRefusal:
            mMessages.onRefusal(f);
            return;
        case Finding::Kind::kPassedOver:
            break;
    }
    mPassedOver.onPassedOver(f);
}

void Check::treeFindings() {
    if (mCatalogue.mainListMissing) {
        mContext.add("missing-main-list", "", 0, 0, missingMainListText(mCatalogue),
                     velmora::kStatusNotFound, "");
    } else if (mCatalogue.codecCount == 0 && mCatalogue.status == velmora::kStatusOk) {
        std::string mainList;
        for (const TopLevelOutcome& file : mCatalogue.topLevelFiles) {
            if (file.which == velmora::ConfigFile::kMainList) mainList = file.path;
        }
        mContext.add(
            "no-codecs", mainList, 0, 0,
            "the load ends without a single codec: no MediaCodec element was read as a codec",
            velmora::kStatusNotFound, mainList);
    }
}

bool Check::disabled(const CheckFinding& f) const {
    if (f.severity != Severity::kWarning) return false;
    const bool off =
        mOptions.disabled.count(f.rule->id) != 0 || mOptions.disabled.count("all") != 0;
    if (off && mOptions.enabled.count(f.rule->id) == 0) return true;
    for (const auto& ignore : mOptions.ignores) {
        if (ignore.second.count(f.rule->id) != 0 && !f.at.devicePath.empty() &&
            devicePathMatches(ignore.first, f.at.devicePath)) {
            return true;
        }
    }
    return false;
}

void Check::addIncludeNotes(CheckFinding* finding) {
    const FindingPlace& at = finding->at;
    if (at.fullPath.empty()) return;
    // Findings come file after file, and a file's chain of Includes is the
    // same for all of them: made once, shared by each.
    if (at.fullPath.pooled() != mChainFile) {
        mChainFile = at.fullPath.pooled();
        mChain = includeChain(at);
    }
    finding->notes.append(mChain);
}

std::shared_ptr<std::vector<FindingNote>> Check::includeChain(const FindingPlace& at) const {
    auto chain = std::make_shared<std::vector<FindingNote>>();
    const std::vector<Catalogue::Inclusion>& inclusions = mCatalogue.inclusions;
    std::vector<std::string> seen;
    for (size_t k = 0; k < inclusions.size(); ++k) {
        if (inclusions[k].path != at.fullPath) continue;
        // This inclusion, then the one that brought in its file, and so on
        // up to the top-level file: the whole chain, innermost first.
        size_t link = k;
        for (size_t depth = 0; depth < inclusions.size(); ++depth) {
            const Catalogue::Inclusion& include = inclusions[link];
            const std::string key = positionKey(include.file, include.line, include.column);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) break;
            seen.push_back(key);
            chain->push_back(
                FindingNote{mContext.placeOf(include.file, include.line, include.column),
                            mContext.kept(quoted(baseName(include.path)) + " is included here")});
            // The last inclusion of the including file before this one.
            size_t parent = link;
            while (parent > 0 && inclusions[parent - 1].path != include.file) --parent;
            if (parent == 0) break;
            link = parent - 1;
        }
    }
    return chain;
}

std::string Check::summary(const CheckReport& report) const {
    std::string summary =
        countOf(report.errors, "error") + ", " + countOf(report.warnings, "warning");
    bool first = true;
    for (const TopLevelOutcome& file : mCatalogue.topLevelFiles) {
        if (file.status == velmora::kStatusOk || file.notFound) continue;
        summary += first ? "; stopped early: " : ", ";
        const std::string path = devicePath(mCatalogue, file.path);
        const bool consequence =
            std::any_of(report.findings.begin(), report.findings.end(), [&](const CheckFinding& f) {
                return f.effect == Effect::kConsequence && f.topLevelFile == path;
            });
        summary += path + " (" +
                   (file.codecMapEmptied ? "codec map emptied"
                    : consequence        ? "later entries lost, a consequence"
                                         : "later entries lost") +
                   ")";
        first = false;
    }
    if (mCatalogue.mainListMissing) {
        summary += "; no main codec list";
        summary += mCatalogue.codecCount == 0
                       ? ", the catalogue has no codecs"
                       : ", " + countOf(mCatalogue.codecCount, "codec") + " from the other files";
    }
    if (mProfilingResultsMissing) {
        summary += "; no profiling results file (normal before the codecs are measured)";
    }
    return summary;
}

// What a file included twice repeats: the rule, the place and the words.
uint64_t repeatHash(const CheckFinding& f) {
    const std::hash<std::string> text;
    uint64_t h = text(f.message);
    h ^= text(f.at.fullPath) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= (uint64_t{f.at.line} << 32 | f.at.column) + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<const void*>()(f.rule);
    // Mixed through, since the places of one file's findings are mostly
    // consecutive lines: unmixed, the runs of several files' lines overlap
    // in the index's slots and every probe walks a long cluster.
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

// The findings judged so far, by repeatHash: open addressing over their
// indices, 8 bytes a slot at most three quarters full, where a hash table's
// node and bucket took some 56 bytes a finding.
class RepeatIndex {
  public:
    // Room for n findings at once, so that the slots are not grown (and
    // held twice) as they come.
    void reserve(size_t n) {
        size_t slots = 64;
        while (slots / 4 * 3 < n + 1) slots *= 2;
        if (slots > mSlots.size()) grow(slots);
    }

    // Whether a finding judged before is one that same() accepts, among
    // those of the same hash; if none is, index is recorded under hash.
    template <typename Same>
    bool seenBefore(uint64_t hash, size_t index, const Same& same) {
        if (mUsed + 1 > mSlots.size() / 4 * 3) grow(std::max<size_t>(64, mSlots.size() * 2));
        const auto h = static_cast<uint32_t>(hash ^ (hash >> 32));
        for (size_t i = h & (mSlots.size() - 1);; i = (i + 1) & (mSlots.size() - 1)) {
            Slot& slot = mSlots[i];
            if (slot.index == 0) {
                slot = Slot{h, static_cast<uint32_t>(index + 1)};
                ++mUsed;
                return false;
            }
            if (slot.hash == h && same(slot.index - 1)) return true;
        }
    }

  private:
    struct Slot {
        uint32_t hash = 0;
        // The finding's index plus 1; 0 for an empty slot.
        uint32_t index = 0;
    };

    void grow(size_t slots) {
        std::vector<Slot> old = std::move(mSlots);
        mSlots.assign(slots, Slot());
        for (const Slot& slot : old) {
            if (slot.index == 0) continue;
            size_t i = slot.hash & (mSlots.size() - 1);
            while (mSlots[i].index != 0) i = (i + 1) & (mSlots.size() - 1);
            mSlots[i] = slot;
        }
    }

    std::vector<Slot> mSlots;
    size_t mUsed = 0;
};

bool Check::take(CheckContext::Pending& pending, Suppressions* suppressions, RepeatIndex* seen,
                 size_t index, CheckReport* report) {
    CheckFinding& f = pending.finding;
    std::vector<CheckContext::TagPlace> inside = mContext.takeInside(index);
    std::sort(inside.begin(), inside.end());
    inside.erase(std::unique(inside.begin(), inside.end()), inside.end());
    if (!inside.empty()) {
        const size_t n = inside.size();
        f.message += f.effect == Effect::kPassedOverContentRead
                         ? " (" + countOf(n, "other element") + " inside it passed over)"
                         : " (with " + countOf(n, "element") + " inside it)";
    }
    // A file included twice gives the same finding twice: one is enough.
    const bool repeat = seen->seenBefore(repeatHash(f), index, [&](size_t other) {
        const CheckFinding& o = mContext.pending()[other].finding;
        return o.rule == f.rule && o.at.fullPath == f.at.fullPath && o.at.line == f.at.line &&
               o.at.column == f.at.column && o.message == f.message;
    });
    if (repeat) return false;
    if (suppressions != nullptr && suppressions->suppresses(f)) return false;
    if (disabled(f)) return false;
    if (mOptions.raised.count(f.rule->id) != 0) f.severity = Severity::kError;
    addIncludeNotes(&f);
    if (f.severity != Severity::kNote) ++(f.error() ? report->errors : report->warnings);
    return true;
}

void Check::walk(const Finding& f, size_t* change) {
    while (*change < mCatalogue.writes.size() && mCatalogue.writes[*change].sequence < f.sequence) {
        replay(mCatalogue.writes[(*change)++]);
    }
    const size_t before = mContext.pending().size();
    onFinding(f);
    for (size_t i = before; i < mContext.pending().size(); ++i) {
        if (mContext.pending()[i].finding.status == velmora::kStatusOk) continue;
        mLost.onStop(i);
        // Copied: the check appends findings.
        const CheckFinding cause = mContext.pending()[i].finding;
        checkRefusedValues(mContext, cause);
    }
}

CheckReport Check::run() {
    // Findings and changes interleaved in load order; the load's records
    // taken out as they are read, where the caller gives them up, so that
    // they and the check's findings are never all held at once.
    // The suppressions of every file, read before the walk: their comments
    // are read file by file, and a large file's bytes are never held beside
    // the replay's definitions.
    Suppressions suppressions(mCatalogue, mContext.source());
    size_t change = 0;
    if (mConsumed != nullptr) {
        for (; !mConsumed->empty(); mConsumed->pop_front()) walk(mConsumed->front(), &change);
    } else {
        for (const Finding& f : mCatalogue.findings) walk(f, &change);
    }
    while (change < mCatalogue.writes.size()) replay(mCatalogue.writes[change++]);
    for (const std::string& file : mCatalogue.externalSubsetFiles) {
        checkVanishedEntities(mContext, file);
    }
    treeFindings();
    classifyFindings(mContext);

    // Suppressions judge the findings once they are all known, and report
    // the ones that suppressed nothing after them. Every finding is judged
    // first, while all of them are there to tell repeats by; then the ones
    // taken move into the report, the folded repeats counted and dropped.
    CheckReport report;
    BlockList<CheckContext::Pending>& pending = mContext.pending();
    std::vector<bool> taken;
    RepeatIndex seen;
    const size_t found = pending.size();
    seen.reserve(found);
    for (size_t i = 0; i < found; ++i) {
        taken.push_back(take(pending[i], &suppressions, &seen, i, &report));
    }
    suppressions.reportUnused(mContext);
    for (size_t i = found; i < pending.size(); ++i) {
        taken.push_back(take(pending[i], nullptr, &seen, i, &report));
    }
    seen = RepeatIndex();
    if (mOptions.fold) {
        RepeatFolder folder(false);
        for (size_t i = 0; !pending.empty(); ++i) {
            if (taken[i]) folder.add(std::move(pending.front().finding));
            pending.pop_front();
        }
        std::vector<Fingerprint> none;
        folder.finish(&report.findings, &none);
    } else {
        report.findings.reserve(static_cast<size_t>(std::count(taken.begin(), taken.end(), true)));
        for (size_t i = 0; !pending.empty(); ++i) {
            if (taken[i]) report.findings.push_back(std::move(pending.front().finding));
            pending.pop_front();
        }
    }
    placeConsequences(&report.findings);
    report.summary = summary(report);
    report.exitStatus = report.errors > 0 || (mOptions.strict && report.warnings > 0) ? 1 : 0;
    return report;
}

void printPlace(const FindingPlace& at, std::string* text) {
    *text += at.file;
    if (at.line != 0) *text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

}  // namespace

namespace {

// An included file's name: this beginning and ending, and between them
// (and in them) only ASCII letters, digits, '.' and '_'.
constexpr char kIncludePrefix[] = "media_codecs_";
constexpr char kIncludeSuffix[] = ".xml";

bool isIncludeNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

}  // namespace

bool followsIncludeNamingRule(const std::string& name) {
    if (name.size() < sizeof kIncludePrefix - 1 + sizeof kIncludeSuffix - 1 ||
        !startsWith(name, kIncludePrefix) || !endsWith(name, kIncludeSuffix)) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), isIncludeNameCharacter);
}

std::string includeNamePattern() {
    const auto literal = [](const char* text) {
        std::string out;
        for (; *text != '\0'; ++text) {
            if (*text == '.') out += '\\';
            out += *text;
        }
        return out;
    };
    // The characters of isIncludeNameCharacter, as a class.
    return literal(kIncludePrefix) + "[A-Za-z0-9._]*" + literal(kIncludeSuffix);
}

namespace {

// Whether the element has the attribute with a value not spelt as a
// boolean.
bool notBoolean(const char* const* attributes, const char* name) {
    for (const char* const* a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (strcmp(a[0], name) == 0) return !isBooleanSpelling(a[1]);
    }
    return false;
}

// Whether the check looks at a limit write's attributes: a value without
// its shape, a range backwards, a default beside a range.
bool limitNeedsAttributes(const velmora::CatalogueChange& c) {
    const std::string_view key = c.key != nullptr ? c.key : "";
    const std::string_view value = c.value != nullptr ? c.value : "";
    std::string_view low;
    std::string_view high;
    if (limitValueProblem(key, value) != nullptr || backwardsRange(key, value, &low, &high)) {
        return true;
    }
    // A default outside the range beside it.
    const char* fallback = nullptr;
    const char* range = nullptr;
    for (const char* const* a = c.attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (strcmp(a[0], "default") == 0) fallback = a[1];
        if (strcmp(a[0], "range") == 0) range = a[1];
    }
    constexpr std::string_view kDefault = "-default";
    return fallback != nullptr && range != nullptr && key.size() > kDefault.size() &&
           key.substr(key.size() - kDefault.size()) == kDefault && outsideRange(fallback, range);
}

// Whether a write names something with a blank at its start or end.
bool namesWithBlanks(const velmora::CatalogueChange& c) {
    for (const char* name : {c.key, c.value}) {
        if (name != nullptr && hasStrayBlanks(name)) return true;
    }
    return false;
}

// What Check::replay needs of a write: settings, codecs, types and the
// codec map, and the attributes of an element whose boolean is not spelt as
// one, of a feature flag with such a boolean and of a limit whose value has
// not the shape it must have. A tree's other writes, most of them limits
// with a good value, feature values and quirks, are not kept at all.
KeptWrite keptByCheck(const velmora::CatalogueChange& c) {
    switch (c.kind) {
        case ChangeKind::kLimitWritten:
        case ChangeKind::kLimitReplaced:
            return limitNeedsAttributes(c) ? KeptWrite::kWriteAndAttributes : KeptWrite::kNothing;
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureFlagReplaced:
            if (notBoolean(c.attributes, "optional") || notBoolean(c.attributes, "required")) {
                return KeptWrite::kWriteAndAttributes;
            }
            return namesWithBlanks(c) ? KeptWrite::kWrite : KeptWrite::kNothing;
        case ChangeKind::kSettingCreated:
        case ChangeKind::kSettingReplaced:
        case ChangeKind::kCodecCreated:
        case ChangeKind::kCodecUpdated:
            return notBoolean(c.attributes, "update") ? KeptWrite::kWriteAndAttributes
                                                      : KeptWrite::kWrite;
        case ChangeKind::kTypeAdded:
        case ChangeKind::kCodecMapEmptied:
            return KeptWrite::kWrite;
        case ChangeKind::kFeatureValueWritten:
        case ChangeKind::kQuirkAdded:
            return namesWithBlanks(c) ? KeptWrite::kWrite : KeptWrite::kNothing;
        case ChangeKind::kFeatureValueReplaced:
        case ChangeKind::kCodecKindChanged:
        case ChangeKind::kQuirksCleared:
            break;
    }
    return KeptWrite::kNothing;
}

// The same, keeping every write besides.
KeptWrite keptByCheckAndEveryWrite(const velmora::CatalogueChange& c) {
    const KeptWrite kept = keptByCheck(c);
    return kept == KeptWrite::kNothing ? KeptWrite::kWrite : kept;
}

}  // namespace

LoadOptions checkLoadOptions(bool everyWrite) {
    LoadOptions options;
    options.codecs = false;
    options.writes = true;
    options.keepWrite = everyWrite ? &keptByCheckAndEveryWrite : &keptByCheck;
    options.writePlaces = true;
    return options;
}

std::vector<FileStop> fileStops(const Catalogue& catalogue) {
    const CheckReport report = checkCatalogue(catalogue, CheckOptions());
    std::vector<FileStop> stops;
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (file.status == velmora::kStatusOk || file.notFound) continue;
        const std::string path = devicePath(catalogue, file.path);
        for (const CheckFinding& f : report.findings) {
            if (f.topLevelFile != path || f.status == velmora::kStatusOk) continue;
            stops.push_back(FileStop{file.which, path, f.at, f.message, f.rule});
            break;
        }
    }
    return stops;
}

std::string describeStop(const FileStop& stop) {
    std::string out = stop.at.devicePath.empty() ? stop.topLevelFile : stop.at.devicePath;
    if (stop.at.line != 0) {
        out += ":" + std::to_string(stop.at.line) + ":" + std::to_string(stop.at.column);
    }
    return out + ": " + stop.message + " [" + stop.rule->id + "]";
}

LoadOptions reportLoadOptions(bool everyWrite) {
    LoadOptions options = checkLoadOptions(everyWrite);
    options.codecs = true;
    // What stopped a file is never something passed over.
    options.passedOver = false;
    return options;
}

CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options) {
    return Check(catalogue, options, nullptr).run();
}

CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options,
                           SourceIndex* sources) {
    return Check(catalogue, options, sources).run();
}

CheckReport checkConsumingFindings(Catalogue* catalogue, const CheckOptions& options) {
    return Check(*catalogue, options, nullptr, &catalogue->findings).run();
}

void renderCheckText(const CheckReport& report, std::ostream& out) {
    for (const CheckFinding& f : report.findings) {
        std::string text;
        printPlace(f.at, &text);
        const char* severity = f.severity == Severity::kNote ? "note"
                               : f.error()                   ? "error"
                                                             : "warning";
        text += std::string(": ") + severity + ": " + f.message + " [" + f.rule->id + "]";
        out << escapeText(text) << '\n';
        for (const FindingNote& note : f.notes) {
            std::string line;
            printPlace(note.at, &line);
            line += ": note: " + note.message;
            out << escapeText(line) << '\n';
        }
    }
    out << escapeText(report.summary) << '\n';
}

int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out) {
    const CheckReport report = checkCatalogue(catalogue, options);
    renderCheckText(report, out);
    return report.exitStatus;
}

std::string checkRuleList(const std::set<std::string>& ids, bool allowAll) {
    for (const std::string& id : ids) {
        if (allowAll && id == "all") continue;
        const Rule* r = findRule(id);
        if (r == nullptr) {
            // Only what the option takes is worth suggesting.
            size_t count = 0;
            const Rule* rules = allRules(&count);
            std::vector<std::string> names;
            if (allowAll) names.emplace_back("all");
            for (size_t i = 0; i < count; ++i) {
                if (canBeDisabled(rules[i])) names.emplace_back(rules[i].id);
            }
            return "no rule named '" + escapeText(id) + "'" +
                   escapeText(didYouMean(suggestName(id, names)));
        }
        if (r->severity == Severity::kError) {
            return "'" + id + "' is an error rule; errors cannot be switched off";
        }
        if (r->severity == Severity::kNote) {
            return "'" + id + "' notes what an error caused; it goes with that error";
        }
    }
    return "";
}

}  // namespace mediacodecs
