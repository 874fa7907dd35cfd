// SPDX-License-Identifier: Apache-2.0
// Merge walks over the sorted collections of the two snapshots; media types
// and quirks keep declaration order, so they are matched by name and their
// order compared apart.

#include "cli/Diff.h"

#include <algorithm>
#include <map>
#include <set>

#include "MediaCodecsXmlParser.h"
#include "check/Escape.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {

namespace {

using Op = Change::Op;
using Subject = Change::Subject;
using Text = std::optional<std::string>;

// Stands for "does not apply" in a Change. It differs from an empty string, which is a value of
// its own.
const Text kNone;

const char* kindName(bool isEncoder) {
    return isEncoder ? "encoder" : "decoder";
}

const char* requirement(bool required) {
    return required ? "required" : "optional";
}

// Separates with ", " and returns "" for an empty list.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : ", ") + names[i];
    return out;
}

// Walks two lists sorted by key and calls removed for a key of a only,
// added for a key of b only, and both for a key of both.
template <typename T, typename Key, typename Added, typename Removed, typename Both>
void merge(const std::vector<T>& a, const std::vector<T>& b, Key key, Added added, Removed removed,
           Both both) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // The order of the tests keeps the indexes in range: b[j] is read only when b is not
        // exhausted, and the branch below reads b[j] knowing that this one has dealt with an
        // exhausted b. With keys 1, 3 in a and 1, 2 in b, the calls are both(1), added(2),
        // removed(3).
        if (j == b.size() || (i < a.size() && key(a[i]) < key(b[j]))) {
            removed(a[i++]);
        } else if (i == a.size() || key(b[j]) < key(a[i])) {
            added(b[j++]);
        } else {
            // One element of each side is used up, so equal keys within one list are paired one to
            // one, and those left over count as added or removed.
            both(a[i], b[j]);
            ++i, ++j;
        }
    }
}

// Collects the changes in the order in which they are found, with a as the old side and b as the
// new one. That order is the order of the output, since both renderers walk the list as it stands.
class Differ {
  public:
    std::vector<Change> changes;

    void add(Op op, Subject subject, const Text& codec, const Text& type, const Text& name,
             const Text& oldValue, const Text& newValue) {
        // lostWhere starts empty; markLost fills it in once all changes are known.
        changes.push_back(Change{op, subject, codec, type, name, oldValue, newValue, std::nullopt});
    }

    // Named values: settings, limits, feature values, feature flags.
    template <typename T, typename Value>
    void values(Subject subject, const Text& codec, const Text& type, const std::vector<T>& a,
                const std::vector<T>& b, Value value) {
        // Both lists must be sorted by first, as merge requires. The key is returned by reference
        // so that comparing does not copy the strings.
        merge(
            a, b, [](const T& e) -> const std::string& { return e.first; },
            [&](const T& e) { add(Op::kAdded, subject, codec, type, e.first, kNone, value(e)); },
            [&](const T& e) { add(Op::kRemoved, subject, codec, type, e.first, value(e), kNone); },
            [&](const T& x, const T& y) {
                // The raw values are compared and value only turns them into text, so a flag is
                // compared as a bool and reported as "required" or "optional".
                if (x.second != y.second) {
                    add(Op::kChanged, subject, codec, type, x.first, value(x), value(y));
                }
            });
    }

    void settings(const Catalogue& a, const Catalogue& b) {
        values(Subject::kSetting, kNone, kNone, a.settings, b.settings,
               [](const Entry& e) { return e.second; });
    }

    // Called for a codec present on both sides, so a.name and b.name are equal and either can
    // label the changes. The codec's own kind is reported before its types and quirks.
    void codec(const CodecSnapshot& a, const CodecSnapshot& b) {
        if (a.isEncoder != b.isEncoder) {
            add(Op::kChanged, Subject::kCodecKind, a.name, kNone, kNone, kindName(a.isEncoder),
                kindName(b.isEncoder));
        }
        types(a, b);
        quirks(a, b);
    }

  private:
    void types(const CodecSnapshot& a, const CodecSnapshot& b) {
        // Maps each name to its snapshot in a, which must stay in place while this method runs.
        // The limits and features of a type kept by both sides are compared through it further
        // down.
        std::map<std::string, const TypeSnapshot*> before;
        for (const TypeSnapshot& type : a.types) before.emplace(type.name, &type);
        std::set<std::string> after;
        for (const TypeSnapshot& type : b.types) after.insert(type.name);

        std::vector<std::string> keptBefore;
        for (const TypeSnapshot& type : a.types) {
            // A removed or added type is one change: its limits and features are not reported one
            // by one.
            if (after.count(type.name) == 0) {
                add(Op::kRemoved, Subject::kType, a.name, type.name, kNone, kNone, kNone);
            } else {
                keptBefore.push_back(type.name);
            }
        }
        std::vector<std::string> keptAfter;
        for (const TypeSnapshot& type : b.types) {
            if (before.count(type.name) == 0) {
                add(Op::kAdded, Subject::kType, a.name, type.name, kNone, kNone, kNone);
            } else {
                keptAfter.push_back(type.name);
            }
        }
        // Only types present on both sides are compared for order, so an addition or removal alone
        // does not count as a reordering. From A, B, C to C, A, type B is removed and the kept
        // lists are "A, C" and "C, A", which differ.
        if (keptBefore != keptAfter) {
            add(Op::kChanged, Subject::kTypeOrder, a.name, kNone, kNone, joined(keptBefore),
                joined(keptAfter));
        }
        const auto entryValue = [](const Entry& e) { return e.second; };
        const auto flagValue = [](const std::pair<std::string, bool>& f) {
            return std::string(requirement(f.second));
        };
        for (const TypeSnapshot& y : b.types) {
            const auto found = before.find(y.name);
            // A type found only in b was reported as added above and has nothing to be compared
            // with.
            if (found == before.end()) continue;
            const TypeSnapshot& x = *found->second;
            values(Subject::kLimit, a.name, y.name, x.limits, y.limits, entryValue);
            values(Subject::kFeatureFlag, a.name, y.name, x.featureFlags, y.featureFlags,
                   flagValue);
            values(Subject::kFeatureValue, a.name, y.name, x.featureValues, y.featureValues,
                   entryValue);
        }
    }

    // Quirks may repeat: each occurrence beyond the other side's number of
    // them is one change; the first occurrences are the ones both keep.
    void quirks(const CodecSnapshot& a, const CodecSnapshot& b) {
        // For each quirk, the number of times it occurs in a (first) and in b (second).
        std::map<std::string, std::pair<size_t, size_t>> counts;
        for (const std::string& quirk : a.quirks) ++counts[quirk].first;
        for (const std::string& quirk : b.quirks) ++counts[quirk].second;
        // The occurrences common to both sides: with 3 in a and 1 in b, one is kept and two are
        // reported as removed.
        const auto kept = [&](const std::string& quirk) {
            const auto& n = counts[quirk];
            return std::min(n.first, n.second);
        };

        std::map<std::string, size_t> seen;
        std::vector<std::string> keptBefore;
        for (const std::string& quirk : a.quirks) {
            // seen counts the occurrences so far in this list, so the earliest are kept and the
            // surplus ones reported. With q, q, r in a and r, q in b, the second q is removed, and
            // "q, r" against "r, q" is then a change of order.
            if (++seen[quirk] > kept(quirk)) {
                add(Op::kRemoved, Subject::kQuirk, a.name, kNone, quirk, kNone, kNone);
            } else {
                keptBefore.push_back(quirk);
            }
        }
        // The count starts again for b; left as it was, the occurrences in a would make those in b
        // look like surplus.
        seen.clear();
        std::vector<std::string> keptAfter;
        for (const std::string& quirk : b.quirks) {
            if (++seen[quirk] > kept(quirk)) {
                add(Op::kAdded, Subject::kQuirk, a.name, kNone, quirk, kNone, kNone);
            } else {
                keptAfter.push_back(quirk);
            }
        }
        if (keptBefore != keptAfter) {
            add(Op::kChanged, Subject::kQuirkOrder, a.name, kNone, kNone, joined(keptBefore),
                joined(keptAfter));
        }
    }
};

// An absent name or value is shown as an empty one.
std::string shown(const Text& text) {
    return shownText(text ? std::string_view(*text) : std::string_view());
}

// Added and removed entries are marked like the lines of a common text diff, and "~" marks a
// change in place.
char opMark(Op op) {
    switch (op) {
        case Op::kAdded:
            return '+';
        case Op::kRemoved:
            return '-';
        case Op::kChanged:
            break;
    }
    return '~';
}

// "codec NAME" or "codec NAME type TYPE".
std::string place(const Change& change) {
    std::string out = "codec " + shown(change.codec);
    if (change.type) out += " type " + shown(change.type);
    return out;
}

// "OLD -> NEW" of a change.
std::string transition(const Change& change) {
    return shown(change.oldValue) + " -> " + shown(change.newValue);
}

// The value an added or removed entry has.
const Text& presentValue(const Change& change) {
    // An added entry has only a new value and a removed one only an old value. A changed entry has
    // both and must be handled before this is called, as entryValue does.
    return change.op == Op::kAdded ? change.newValue : change.oldValue;
}

// " = VALUE" of an added or removed entry, ": OLD -> NEW" of a changed one.
std::string entryValue(const Change& change) {
    if (change.op == Op::kChanged) return ": " + transition(change);
    return " = " + shown(presentValue(change));
}

// Gives one line of text without the mark, which renderDiffText puts in front. Each subject uses
// the fields that Differ and diffCatalogues fill in for it, so a new subject needs a case here, in
// subjectName and where it is added.
std::string describe(const Change& change) {
    switch (change.subject) {
        case Subject::kStatus:
            return "status: " + transition(change);
        case Subject::kSetting:
            return "setting " + shown(change.name) + entryValue(change);
        case Subject::kCodec:
            // A codec as a whole is only added or removed, and its value is its kind: "encoder" or
            // "decoder". A change of kind is the separate subject kCodecKind.
            return place(change) + " (" + shown(presentValue(change)) + ")";
        case Subject::kCodecKind:
            return place(change) + ": " + transition(change);
        case Subject::kType:
            return place(change);
        case Subject::kTypeOrder:
            return place(change) + " types: " + transition(change);
        case Subject::kLimit:
            return place(change) + " limit " + shown(change.name) + entryValue(change);
        case Subject::kFeatureFlag:
            // A flag present on one side shows its requirement in brackets, one present on both
            // shows the two requirements with an arrow. entryValue would write " = " for the first
            // case.
            if (change.op == Op::kChanged) {
                return place(change) + " feature " + shown(change.name) + ": " + transition(change);
            }
            return place(change) + " feature " + shown(change.name) + " (" +
                   shown(presentValue(change)) + ")";
        case Subject::kFeatureValue:
            return place(change) + " feature value " + shown(change.name) + entryValue(change);
        case Subject::kQuirk:
            return place(change) + " quirk " + shown(change.name);
        case Subject::kQuirkOrder:
            return place(change) + " quirks: " + transition(change);
    }
    return "";
}

// Which top-level file wrote each entry of a catalogue last: by subject,
// codec, type and name.
using Writers = std::map<std::string, velmora::ConfigFile>;

std::string entryKey(Subject subject, const Text& codec, const Text& type, const Text& name) {
    // The line breaks keep the parts apart: codec "ab" with type "c" and codec "a" with type "bc"
    // give different keys. An absent part counts as an empty one, so the writing and the looking
    // up must leave out the same parts.
    return std::to_string(static_cast<int>(subject)) + "\n" + codec.value_or("") + "\n" +
           type.value_or("") + "\n" + name.value_or("");
}

// Goes through the writes in their recorded order and overwrites earlier entries, so a setting
// created by one file and replaced by another is credited to the second.
Writers writersOf(const Catalogue& catalogue) {
    using velmora::ChangeKind;
    Writers writers;
    for (const CatalogueWrite& w : catalogue.writes) {
        const Text codec = w.codec();
        switch (w.kind) {
            case ChangeKind::kSettingCreated:
            case ChangeKind::kSettingReplaced:
                writers[entryKey(Subject::kSetting, kNone, kNone, w.key)] = w.which();
                break;
            case ChangeKind::kCodecCreated:
                writers[entryKey(Subject::kCodec, codec, kNone, kNone)] = w.which();
                break;
            case ChangeKind::kTypeAdded:
                writers[entryKey(Subject::kType, codec, w.type(), kNone)] = w.which();
                break;
            case ChangeKind::kLimitWritten:
            case ChangeKind::kLimitReplaced:
                writers[entryKey(Subject::kLimit, codec, w.type(), w.key)] = w.which();
                break;
            case ChangeKind::kFeatureFlagWritten:
            case ChangeKind::kFeatureFlagReplaced:
                writers[entryKey(Subject::kFeatureFlag, codec, w.type(), w.key)] = w.which();
                break;
            case ChangeKind::kFeatureValueWritten:
            case ChangeKind::kFeatureValueReplaced:
                writers[entryKey(Subject::kFeatureValue, codec, w.type(), w.key)] = w.which();
                break;
            case ChangeKind::kQuirkAdded:
                // A quirk is keyed by the write's value, where settings, limits and features use
                // its key. This has to agree with Change::name, by which markLost looks it up.
                writers[entryKey(Subject::kQuirk, codec, kNone, w.value)] = w.which();
                break;
            // Other kinds of write do not set the writer of an entry that a change can name.
            default:
                break;
        }
    }
    return writers;
}

// Marks each entry of one side only that the other side lacks because the
// top-level file that wrote it stopped there.
void markLost(std::vector<Change>* changes, const Catalogue& a, const Catalogue& b) {
    // Index 0 is side a and index 1 side b, so 1 - n is the side opposite n.
    const Writers writers[2] = {writersOf(a), writersOf(b)};
    const std::vector<FileStop> stops[2] = {fileStops(a), fileStops(b)};
    for (Change& change : *changes) {
        // A changed entry exists on both sides, so neither has lost it. This also passes over the
        // status, the codec kind and the two orders, which are only ever reported as changed.
        if (change.op == Op::kChanged) continue;
        // A removed entry was written on side a and lost on side b.
        const size_t written = change.op == Op::kRemoved ? 0 : 1;
        const Text name =
            change.subject == Subject::kSetting || change.subject == Subject::kLimit ||
                    change.subject == Subject::kFeatureFlag ||
                    change.subject == Subject::kFeatureValue || change.subject == Subject::kQuirk
                ? change.name
                : kNone;
        // The key must be built from the same parts as in writersOf, or the entry is not found and
        // the change stays unmarked.
        const auto writer =
            writers[written].find(entryKey(change.subject, change.codec, change.type, name));
        if (writer == writers[written].end()) continue;
        for (const FileStop& stop : stops[1 - written]) {
            // The file is matched by its role, not by its path, since the two trees may hold it in
            // different places. An entry written by a file that did not stop on the other side was
            // left out there for another reason and gets no mark.
            if (stop.which == writer->second) change.lostWhere = stop;
        }
    }
}

// What is left of a tree whose main list did not load: no codecs, or those
// the other files defined.
std::string codecsLeft(const Catalogue& catalogue) {
    if (catalogue.codecCount == 0) return "the tree has no codecs";
    return "the tree has only the " + countOf(catalogue.codecCount, "codec") +
           " the other files define";
}

// Why a tree has no codecs, or "" when its main list loaded.
std::string mainListProblem(const Catalogue& catalogue) {
    // Only the status decides whether there is a problem; the rest chooses the explanation. A
    // recorded stop comes first because it can say where, then a missing file, and last a failure
    // that left neither.
    if (catalogue.status == velmora::kStatusOk) return "";
    for (const FileStop& stop : fileStops(catalogue)) {
        if (stop.which != velmora::ConfigFile::kMainList) continue;
        // Text that may hold paths or names from the tree is escaped here, so renderDiffText
        // writes the result as it is.
        return "the main codec list failed with " + describeStatus(catalogue.status) + " at " +
               escapeText(describeStop(stop)) + "; " + codecsLeft(catalogue);
    }
    if (catalogue.mainListMissing) {
        return escapeText(missingMainListText(catalogue)) + "; " + codecsLeft(catalogue);
    }
    return "the main codec list failed with " + describeStatus(catalogue.status) +
           " at an element refused without a message; " + codecsLeft(catalogue);
}

const char* opName(Op op) {
    switch (op) {
        case Op::kAdded:
            return "added";
        case Op::kRemoved:
            return "removed";
        case Op::kChanged:
            break;
    }
    return "changed";
}

// "N changes: status changed; settings 1 added; codecs 2 removed, 1 changed".
std::string summary(const std::vector<Change>& changes) {
    // The leading count is of all changes, while the parts count settings and codecs, so the two
    // need not add up: three changed limits of one codec give "3 changes: codecs 1 changed".
    if (changes.empty()) return "no differences";
    // Indexed by the numeric value of Op, so the values of that enum have to stay within 0 to 2.
    size_t settings[3] = {0, 0, 0};
    size_t codecs[3] = {0, 0, 0};
    bool status = false;
    std::set<std::string> changedCodecs;
    for (const Change& change : changes) {
        const size_t op = static_cast<size_t>(change.op);
        if (change.subject == Subject::kStatus) {
            status = true;
        } else if (change.subject == Subject::kSetting) {
            ++settings[op];
        } else if (change.subject == Subject::kCodec) {
            ++codecs[op];
        } else {
            // Every subject left at this point is part of a codec, and Differ sets codec for all
            // of them, so the optional can be read without a test. The set counts a codec once
            // however many changes it has.
            changedCodecs.insert(*change.codec);
        }
    }
    // Filled in from the set because a change with subject kCodec is only ever an addition or a
    // removal.
    codecs[static_cast<size_t>(Op::kChanged)] = changedCodecs.size();
    std::vector<std::string> parts;
    if (status) parts.push_back("status changed");
    const auto counted = [&](const size_t* n, const char* what) {
        std::vector<std::string> counts;
        // The order of this list is the order in the text, whatever the numbering of Op. Zero
        // counts are left out: 1, 0 and 2 give "1 added, 2 changed".
        for (const Op op : {Op::kAdded, Op::kRemoved, Op::kChanged}) {
            const size_t k = n[static_cast<size_t>(op)];
            if (k != 0) counts.push_back(std::to_string(k) + " " + opName(op));
        }
        if (!counts.empty()) parts.push_back(what + joined(counts));
    };
    counted(settings, "settings ");
    counted(codecs, "codecs ");
    std::string out =
        std::to_string(changes.size()) + (changes.size() == 1 ? " change" : " changes");
    for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? ": " : "; ") + parts[i];
    return out;
}

// The names written to the JSON document, where programs read them: changing one changes the
// format.
const char* subjectName(Subject subject) {
    switch (subject) {
        case Subject::kStatus:
            return "status";
        case Subject::kSetting:
            return "setting";
        case Subject::kCodec:
            return "codec";
        case Subject::kCodecKind:
            return "codecKind";
        case Subject::kType:
            return "type";
        case Subject::kTypeOrder:
            return "typeOrder";
        case Subject::kLimit:
            return "limit";
        case Subject::kFeatureFlag:
            return "featureFlag";
        case Subject::kFeatureValue:
            return "featureValue";
        case Subject::kQuirk:
            return "quirk";
        case Subject::kQuirkOrder:
            return "quirkOrder";
    }
    return "";
}

Json textOrNull(const Text& text) {
    // JSON keeps an absent value (null) apart from an empty one (""), which the text form shows
    // alike.
    return text ? Json(*text) : Json(nullptr);
}

// The values of the document are built in place (see streamMember).

// Where the file stopped that lost an entry, or null.
void putLost(const std::optional<FileStop>& stop, Json& value) {
    // Set first so that the member is null when no stop is known, rather than left as the caller
    // passed it.
    value = nullptr;
    if (!stop) return;
    value = Json::object();
    value["topLevelFile"] = stop->topLevelFile;
    // Without a path of its own, the stop is placed in the top-level file, so "file" falls back to
    // that name.
    value["file"] = stop->at.devicePath.empty() ? stop->topLevelFile : stop->at.devicePath;
    value["line"] = stop->at.line;
    value["column"] = stop->at.column;
    value["rule"] = stop->rule->id;
}

void putSide(const Catalogue& catalogue, Json& value) {
    value = Json::object();
    value["root"] = catalogue.root;
    // Indexing creates the member, and the helper fills it in place through the reference;
    // putFailure and putLost are used in the same way.
    putStatus(catalogue.status, value["status"]);
    putFailure(catalogue, value["failure"]);
}

// All eight members are written for every subject, with null where one does not apply, so a reader
// need not test which are there.
void putChange(const Change& change, Json& value) {
    value = Json::object();
    value["change"] = opName(change.op);
    value["subject"] = subjectName(change.subject);
    value["codec"] = textOrNull(change.codec);
    value["type"] = textOrNull(change.type);
    value["name"] = textOrNull(change.name);
    value["old"] = textOrNull(change.oldValue);
    value["new"] = textOrNull(change.newValue);
    putLost(change.lostWhere, value["lostWhere"]);
}

}  // namespace

// a is the old side and b the new one. The status comes first, then the settings, then the codecs
// by name; the settings and codecs of both sides must be sorted by name for the merge to pair
// them.
std::vector<Change> diffCatalogues(const Catalogue& a, const Catalogue& b) {
    Differ differ;
    if (a.status != b.status) {
        differ.add(Op::kChanged, Subject::kStatus, kNone, kNone, kNone, describeStatus(a.status),
                   describeStatus(b.status));
    }
    differ.settings(a, b);
    merge(
        a.codecs, b.codecs, [](const CodecSnapshot& c) -> const std::string& { return c.name; },
        [&](const CodecSnapshot& c) {
            differ.add(Op::kAdded, Subject::kCodec, c.name, kNone, kNone, kNone,
                       kindName(c.isEncoder));
        },
        [&](const CodecSnapshot& c) {
            differ.add(Op::kRemoved, Subject::kCodec, c.name, kNone, kNone, kindName(c.isEncoder),
                       kNone);
        },
        [&](const CodecSnapshot& x, const CodecSnapshot& y) { differ.codec(x, y); });
    // Runs last because it looks at the finished list: Differ compares contents only and knows
    // nothing of who wrote them.
    markLost(&differ.changes, a, b);
    // The move is written out because a member of a local object is not moved by a plain return,
    // which would copy the whole list.
    return std::move(differ.changes);
}

void renderDiffText(const Catalogue& a, const Catalogue& b, const std::vector<Change>& changes,
                    std::ostream& out) {
    // Problems in loading either tree come ahead of the changes, as they can explain entries
    // missing further down.
    for (const Catalogue* side : {&a, &b}) {
        const std::string problem = mainListProblem(*side);
        if (!problem.empty()) out << "! " << escapeText(side->root) << ": " << problem << '\n';
        for (const FileStop& stop : fileStops(*side)) {
            // The main list is the business of mainListProblem, so its stop is not written a
            // second time here.
            if (stop.which == velmora::ConfigFile::kMainList) continue;
            out << "! " << escapeText(side->root) << ": "
                << escapeText(describeStop(stop) + "; the later entries of " + stop.topLevelFile +
                              " are lost")
                << '\n';
        }
    }
    for (const Change& change : changes) {
        // describe escapes the names and values it takes from the change, so only the file name
        // added below needs escaping here.
        out << opMark(change.op) << ' ' << describe(change);
        if (change.lostWhere) {
            out << " (lost where " << escapeText(change.lostWhere->topLevelFile) << " stopped)";
        }
        out << '\n';
    }
    // Written even for an empty list, so equal trees still give one line: "no differences".
    out << summary(changes) << '\n';
}

void renderDiffJson(const Catalogue& a, const Catalogue& b, const std::vector<Change>& changes,
                    std::ostream& out) {
    // Streamed member by member and change by change: the list of changes
    // is never one JSON value.
    JsonStream json(out);
    json.beginObject();
    // The version of the document's layout, placed first so that a reader meets it before anything
    // that depends on it.
    json.member("format", 1);
    streamMember(json, "a", [&](Json& v) { putSide(a, v); });
    streamMember(json, "b", [&](Json& v) { putSide(b, v); });
    // Known before the array starts, so a reader can learn the result without going through the
    // changes.
    json.member("same", changes.empty());
    json.key("changes");
    json.beginArray();
    for (const Change& change : changes) {
        // Each change becomes a JSON value of its own that is written before the next is built, so
        // memory use does not grow with the document.
        streamValue(json, [&](Json& v) { putChange(change, v); });
    }
    // Closes the array of changes; the second call closes the outer object. The two must stay in
    // balance with beginArray and beginObject.
    json.end();
    json.end();
}

}  // namespace mediacodecs
