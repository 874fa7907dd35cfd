// SPDX-License-Identifier: Apache-2.0
// The history comes from the load observer's catalogue changes, recorded
// only for the codec asked about (or for the settings), so a large tree
// costs no more memory than one codec's writes. The final values come from
// the catalogue's own queries after the load.

#include "cli/Explain.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/Catalogue.h"
#include "check/EditDistance.h"
#include "check/Escape.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;
using velmora::ConfigFile;

// One write to the catalogue that concerns the entries explained.
using Write = CatalogueWrite;

// Where the main list failed.
struct Failure {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
    std::string message;
};

std::string text(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

class HistoryRecorder : public velmora::LoadObserver {
  public:
    explicit HistoryRecorder(const ExplainRequest& request) : mRequest(request) {}

    std::vector<Write> writes;
    // Every codec name created during the load, lost ones included.
    std::set<std::string> created;
    std::optional<Failure> mainListFailure;

    void onTopLevelFileStart(const velmora::TopLevelFileEvent& event) override {
        mCurrent = event.which;
    }

    void onMessage(const velmora::LoadMessage& message) override {
        if (message.status != velmora::kStatusOk) {
            noteFailure(message.at, text(message.text));
        }
    }

    void onRefusal(const velmora::LoadRefusal& refusal) override {
        noteFailure(refusal.at,
                    "a " + text(refusal.element) + " element refused without a message");
    }

    void onCatalogueChange(const velmora::CatalogueChange& change) override {
        const bool setting = change.kind == ChangeKind::kSettingCreated ||
                             change.kind == ChangeKind::kSettingReplaced;
        if (change.kind == ChangeKind::kCodecCreated) created.insert(text(change.codec));
        if (mRequest.settings) {
            if (setting) record(change);
            return;
        }
        if (change.kind == ChangeKind::kCodecMapEmptied) {
            if (mAlive) record(change);
            mAlive = false;
            return;
        }
        if (setting || change.codec == nullptr || mRequest.codec != change.codec) return;
        if (change.kind == ChangeKind::kCodecCreated) mAlive = true;
        record(change);
    }

  private:
    void noteFailure(const velmora::LoadLocation& at, const std::string& message) {
        if (mCurrent != ConfigFile::kMainList || mainListFailure) return;
        mainListFailure = Failure{text(at.file), at.line, at.column, message};
    }

    void record(const velmora::CatalogueChange& change) {
        writes.push_back(catalogueWrite(change, mCurrent));
    }

    const ExplainRequest& mRequest;
    ConfigFile mCurrent = ConfigFile::kMainList;
    // Whether the codec asked about exists at this point of the load.
    bool mAlive = false;
};

// What the explanation lists, in catalogue order.
enum class Group { kLimit, kFeatureFlag, kFeatureValue };

struct Explained {
    Group group = Group::kLimit;
    std::string key;
    // The value in the catalogue, or none when the entry is not there.
    std::optional<std::string> value;
    std::vector<const Write*> writes;
};

struct ExplainedType {
    std::string name;
    bool inCatalogue = false;
    std::vector<const Write*> writes;
    std::vector<Explained> entries;
};

struct ExplainedQuirk {
    std::string name;
    // Times the quirk stands in the catalogue's list.
    size_t count = 0;
    std::vector<const Write*> writes;
};

struct ExplainedCodec {
    std::string name;
    bool inCatalogue = false;
    bool isEncoder = false;
    std::vector<const Write*> writes;
    std::vector<ExplainedType> types;
    std::vector<ExplainedQuirk> quirks;
};

struct ExplainedSetting {
    std::string name;
    std::optional<std::string> value;
    std::vector<const Write*> writes;
};

std::optional<Group> groupOf(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::kLimitWritten:
        case ChangeKind::kLimitReplaced:
            return Group::kLimit;
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureFlagReplaced:
            return Group::kFeatureFlag;
        case ChangeKind::kFeatureValueWritten:
        case ChangeKind::kFeatureValueReplaced:
            return Group::kFeatureValue;
        default:
            return std::nullopt;
    }
}

template <typename T>
T& findOrAdd(std::vector<T>& list, const std::string& name) {
    for (T& item : list) {
        if (item.name == name) return item;
    }
    list.emplace_back();
    list.back().name = name;
    return list.back();
}

Explained& findOrAdd(std::vector<Explained>& list, Group group, const std::string& key) {
    for (Explained& item : list) {
        if (item.group == group && item.key == key) return item;
    }
    list.push_back(Explained{group, key, std::nullopt, {}});
    return list.back();
}

std::string str(const velmora::AString& s) {
    return std::string(s.c_str(), s.size());
}

ExplainedCodec explainCodec(const velmora::MediaCodecsXmlParser& parser, const std::string& name,
                            const std::vector<Write>& writes) {
    ExplainedCodec codec;
    codec.name = name;
    velmora::CodecInfo info;
    if (parser.getCodecInfo(name.c_str(), &info) == velmora::kStatusOk) {
        codec.inCatalogue = true;
        codec.isEncoder = info.isEncoder;
        for (const velmora::TypeInfo& type : info.types) {
            ExplainedType& t = findOrAdd(codec.types, str(type.name));
            t.inCatalogue = true;
            for (const auto& e : type.limitDetails) {
                findOrAdd(t.entries, Group::kLimit, str(e.first)).value = str(e.second);
            }
            for (const auto& e : type.featureFlags) {
                findOrAdd(t.entries, Group::kFeatureFlag, str(e.first)).value =
                    e.second ? "true" : "false";
            }
            for (const auto& e : type.featureValues) {
                findOrAdd(t.entries, Group::kFeatureValue, str(e.first)).value = str(e.second);
            }
        }
        std::vector<velmora::AString> quirks;
        parser.getQuirks(name.c_str(), &quirks);
        for (const velmora::AString& quirk : quirks) ++findOrAdd(codec.quirks, str(quirk)).count;
    }
    for (const Write& write : writes) {
        switch (write.kind) {
            case ChangeKind::kCodecCreated:
                if (!codec.inCatalogue) codec.isEncoder = write.value == std::string("encoder");
                codec.writes.push_back(&write);
                if (!write.type.empty())
                    findOrAdd(codec.types, write.type).writes.push_back(&write);
                break;
            case ChangeKind::kTypeAdded:
                findOrAdd(codec.types, write.type).writes.push_back(&write);
                break;
            case ChangeKind::kCodecKindChanged:
                if (!codec.inCatalogue) codec.isEncoder = write.value == std::string("encoder");
                codec.writes.push_back(&write);
                break;
            case ChangeKind::kQuirkAdded:
                findOrAdd(codec.quirks, write.value.value_or("")).writes.push_back(&write);
                break;
            default:
                if (const auto group = groupOf(write.kind)) {
                    findOrAdd(findOrAdd(codec.types, write.type).entries, *group, write.key)
                        .writes.push_back(&write);
                } else {
                    codec.writes.push_back(&write);
                }
        }
    }
    for (ExplainedType& type : codec.types) {
        std::stable_sort(type.entries.begin(), type.entries.end(),
                         [](const Explained& a, const Explained& b) {
                             return a.group != b.group ? a.group < b.group : a.key < b.key;
                         });
    }
    return codec;
}

std::vector<ExplainedSetting> explainSettings(const velmora::MediaCodecsXmlParser& parser,
                                              const std::vector<Write>& writes) {
    std::vector<ExplainedSetting> settings;
    std::map<velmora::AString, velmora::AString> values;
    parser.getGlobalSettings(&values);
    for (const auto& setting : values) {
        findOrAdd(settings, str(setting.first)).value = str(setting.second);
    }
    for (const Write& write : writes) findOrAdd(settings, write.key).writes.push_back(&write);
    std::stable_sort(
        settings.begin(), settings.end(),
        [](const ExplainedSetting& a, const ExplainedSetting& b) { return a.name < b.name; });
    return settings;
}

// "; the closest is 'a'" or "; the closest are 'a', 'b', 'c'", or "" for none.
std::string closestText(const std::vector<std::string>& closest) {
    if (closest.empty()) return "";
    std::string out = closest.size() == 1 ? "; the closest is " : "; the closest are ";
    for (size_t i = 0; i < closest.size(); ++i) {
        out += (i == 0 ? "'" : ", '") + escapeText(closest[i]) + "'";
    }
    return out;
}

// A Limit element stores its value under a key made from its name: "size"
// as "size-range", "channel-count" as "max-channel-count", "quality" as
// "quality-default", "quality-range" and "quality-scale", "aspect-ratio" as
// "pixel-aspect-ratio-range" or "block-aspect-ratio-range". The stored keys
// made so from key are what was meant; failing those, the closest keys.
// The keys meant by key, and how to say so: the stored keys made from it as
// a Limit's name, or else the closest keys.
struct KeySuggestion {
    std::vector<std::string> keys;
    std::string text;
};

KeySuggestion suggestKeys(const std::string& key, const std::vector<std::string>& keys) {
    const auto madeFrom = [&key](const std::string& candidate) {
        const auto startsWith = [&candidate](const std::string& start) {
            return candidate.compare(0, start.size(), start) == 0;
        };
        if (candidate == "max-" + key) return true;
        for (const char* prefix : {"pixel-", "block-"}) {
            if (candidate == prefix + key + "-range") return true;
        }
        if (!startsWith(key)) return false;
        const std::string suffix = candidate.substr(key.size());
        return suffix == "-range" || suffix == "-ranges" || suffix == "-default" ||
               suffix == "-scale";
    };
    KeySuggestion suggestion;
    for (const std::string& candidate : keys) {
        if (!key.empty() && madeFrom(candidate)) suggestion.keys.push_back(candidate);
    }
    if (suggestion.keys.empty()) {
        suggestion.keys = closestNames(key, keys);
        suggestion.text = closestText(suggestion.keys);
        return suggestion;
    }
    const std::vector<std::string>& stored = suggestion.keys;
    suggestion.text = "; a Limit named '" + escapeText(key) + "' is stored as ";
    for (size_t i = 0; i < stored.size(); ++i) {
        suggestion.text += (i == 0                   ? "'"
                            : i + 1 == stored.size() ? " and '"
                                                     : ", '") +
                           escapeText(stored[i]) + "'";
    }
    return suggestion;
}

const char* fileRole(ConfigFile which) {
    switch (which) {
        case ConfigFile::kMainList:
            return "main list";
        case ConfigFile::kPerformanceList:
            return "performance list";
        case ConfigFile::kProfilingResults:
            break;
    }
    return "profiling results";
}

// The value as explain shows it: feature flags as required or optional.
std::string valueText(Group group, const std::string& value) {
    if (group == Group::kFeatureFlag) return value == "true" ? "required" : "optional";
    return value;
}

std::string location(const std::string& file, uint32_t line, uint32_t column) {
    std::string out = escapeText(file);
    if (line != 0) out += ':' + std::to_string(line) + ':' + std::to_string(column);
    return out;
}

// "(changed by the performance list)" when a write came from a file other
// than the main list.
std::string changedBy(const std::vector<const Write*>& writes) {
    bool performance = false;
    bool profiling = false;
    for (const Write* write : writes) {
        performance = performance || write->which == ConfigFile::kPerformanceList;
        profiling = profiling || write->which == ConfigFile::kProfilingResults;
    }
    if (performance && profiling) {
        return " (changed by the performance list and the profiling results)";
    }
    if (performance) return " (changed by the performance list)";
    if (profiling) return " (changed by the profiling results)";
    return "";
}

class TextWriter {
  public:
    TextWriter(const std::optional<Failure>& failure, std::ostream& out)
        : mFailure(failure), mOut(out) {}

    void writes(const std::vector<const Write*>& list, std::optional<Group> group) {
        for (const Write* write : list) line(*write, group);
    }

    // onTypeLine: the write stands under its type's line, where a codec's
    // creation is the addition of its first type.
    void line(const Write& write, std::optional<Group> group, bool onTypeLine = false) {
        const auto value = [&](const std::optional<std::string>& v) {
            return shownText(group ? valueText(*group, v.value_or("")) : v.value_or(""));
        };
        std::string where = location(write.file, write.line, write.column);
        std::string action;
        switch (write.kind) {
            case ChangeKind::kCodecCreated:
                action = std::string("created as ") +
                         (write.value == std::string("encoder") ? "an encoder" : "a decoder");
                break;
            case ChangeKind::kCodecUpdated:
                action = "updated";
                break;
            case ChangeKind::kCodecKindChanged:
                action = std::string("made ") +
                         (write.value == std::string("encoder") ? "an encoder" : "a decoder") +
                         " by its type " + shownText(write.key);
                break;
            case ChangeKind::kQuirksCleared:
                action = "quirks left by an earlier top-level file cleared (" +
                         write.oldValue.value_or("") + ")";
                break;
            case ChangeKind::kCodecMapEmptied:
                if (mFailure) {
                    where = location(mFailure->file, mFailure->line, mFailure->column);
                    action = "lost: the main codec list failed here (" +
                             escapeText(mFailure->message) + ") and the codec map was emptied";
                } else {
                    action = "lost: the main codec list failed and the codec map was emptied";
                }
                break;
            case ChangeKind::kTypeAdded:
            case ChangeKind::kQuirkAdded:
                action = "added";
                break;
            default:
                action = "wrote " + value(write.value);
                if (write.oldValue) action += ", replaced " + value(write.oldValue);
        }
        if (write.kind == ChangeKind::kCodecCreated && onTypeLine) action = "added";
        if (write.which != ConfigFile::kMainList && write.kind != ChangeKind::kCodecMapEmptied) {
            action += std::string(" (") + fileRole(write.which) + ")";
        }
        mOut << "  " << where << ": " << action << '\n';
    }

  private:
    const std::optional<Failure>& mFailure;
    std::ostream& mOut;
};

const char* groupLabel(Group group) {
    switch (group) {
        case Group::kLimit:
            return "limit";
        case Group::kFeatureFlag:
            return "feature";
        case Group::kFeatureValue:
            break;
    }
    return "feature value";
}

const char* groupKey(Group group) {
    switch (group) {
        case Group::kLimit:
            return "limit";
        case Group::kFeatureFlag:
            return "featureFlag";
        case Group::kFeatureValue:
            break;
    }
    return "featureValue";
}

void renderCodecText(const ExplainedCodec& codec, const ExplainRequest& request,
                     const std::optional<Failure>& failure, std::ostream& out) {
    TextWriter writer(failure, out);
    out << "codec " << shownText(codec.name) << ": " << (codec.isEncoder ? "encoder" : "decoder");
    if (!codec.inCatalogue) out << ", not in the catalogue";
    // Reopening a codec changes nothing by itself; what the reopening
    // element wrote shows under its entries.
    std::vector<const Write*> changes;
    for (const Write* write : codec.writes) {
        if (write->kind != ChangeKind::kCodecUpdated) changes.push_back(write);
    }
    out << changedBy(changes) << '\n';
    writer.writes(codec.writes, std::nullopt);
    for (const ExplainedType& type : codec.types) {
        if (!request.type.empty() && type.name != request.type) continue;
        if (request.key.empty()) {
            out << "type " << shownText(type.name)
                << (type.inCatalogue ? "" : " (not in the catalogue)") << changedBy(type.writes)
                << '\n';
            for (const Write* write : type.writes) writer.line(*write, std::nullopt, true);
        }
        for (const Explained& entry : type.entries) {
            if (!request.key.empty() && entry.key != request.key) continue;
            out << groupLabel(entry.group) << ' ' << shownText(type.name) << ' '
                << shownText(entry.key);
            if (entry.value) {
                out << " = " << shownText(valueText(entry.group, *entry.value));
            } else {
                out << " (not in the catalogue)";
            }
            out << changedBy(entry.writes) << '\n';
            writer.writes(entry.writes, entry.group);
        }
    }
    if (!request.type.empty()) return;
    for (const ExplainedQuirk& quirk : codec.quirks) {
        out << "quirk " << shownText(quirk.name);
        if (quirk.count == 0) out << " (not in the catalogue)";
        if (quirk.count > 1) out << " (" << quirk.count << " times)";
        out << changedBy(quirk.writes) << '\n';
        writer.writes(quirk.writes, std::nullopt);
    }
}

void renderSettingsText(const std::vector<ExplainedSetting>& settings, std::ostream& out) {
    const std::optional<Failure> none;
    TextWriter writer(none, out);
    if (settings.empty()) out << "no settings\n";
    for (const ExplainedSetting& setting : settings) {
        out << "setting " << shownText(setting.name);
        if (setting.value) {
            out << " = " << shownText(*setting.value);
        } else {
            out << " (not in the catalogue)";
        }
        out << changedBy(setting.writes) << '\n';
        writer.writes(setting.writes, std::nullopt);
    }
}

// The device path of a full path: without the root prefix.
std::string devicePathOf(const std::string& prefix, const std::string& path) {
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path[prefix.size()] == '/') {
        return path.substr(prefix.size());
    }
    return path;
}

class JsonWriter {
  public:
    JsonWriter(std::string prefix, const std::optional<Failure>& failure)
        : mPrefix(std::move(prefix)), mFailure(failure) {}

    Json history(const std::vector<const Write*>& list, std::optional<Group> group) const {
        Json out = Json::array();
        for (const Write* write : list) out.push_back(event(*write, group));
        return out;
    }

    // onTypeLine as for TextWriter::line.
    Json event(const Write& write, std::optional<Group> group, bool onTypeLine = false) const {
        const auto value = [&](const std::optional<std::string>& v) -> Json {
            if (!v) return nullptr;
            return group ? valueText(*group, *v) : *v;
        };
        std::string action;
        Json written = nullptr;
        Json replaced = nullptr;
        switch (write.kind) {
            case ChangeKind::kCodecCreated:
                action = onTypeLine ? "added" : "created";
                if (!onTypeLine) written = value(write.value);
                break;
            case ChangeKind::kCodecUpdated:
                action = "updated";
                break;
            case ChangeKind::kCodecKindChanged:
                action = "kindChanged";
                written = value(write.value);
                replaced = value(write.oldValue);
                break;
            case ChangeKind::kQuirksCleared:
                action = "quirksCleared";
                break;
            case ChangeKind::kCodecMapEmptied:
                action = "lost";
                break;
            case ChangeKind::kTypeAdded:
            case ChangeKind::kQuirkAdded:
                action = "added";
                break;
            default:
                action = "written";
                written = value(write.value);
                replaced = value(write.oldValue);
        }
        Json out{{"file", devicePathOf(mPrefix, write.file)},
                 {"line", write.line},
                 {"column", write.column},
                 {"topLevelFile", roleName(write.which)},
                 {"action", action},
                 {"value", written},
                 {"replaced", replaced}};
        if (write.kind == ChangeKind::kCodecMapEmptied && mFailure) {
            out["file"] = devicePathOf(mPrefix, mFailure->file);
            out["line"] = mFailure->line;
            out["column"] = mFailure->column;
            out["message"] = mFailure->message;
        }
        return out;
    }

  private:
    std::string mPrefix;
    const std::optional<Failure>& mFailure;
};

Json changedByJson(const std::vector<const Write*>& writes) {
    std::set<ConfigFile> files;
    for (const Write* write : writes) {
        if (write->which != ConfigFile::kMainList) files.insert(write->which);
    }
    Json out = Json::array();
    for (const ConfigFile which : files) out.push_back(roleName(which));
    return out;
}

Json codecJson(const ExplainedCodec& codec, const ExplainRequest& request,
               const JsonWriter& writer) {
    Json types = Json::array();
    for (const ExplainedType& type : codec.types) {
        if (!request.type.empty() && type.name != request.type) continue;
        Json entries = Json::array();
        for (const Explained& entry : type.entries) {
            if (!request.key.empty() && entry.key != request.key) continue;
            entries.push_back(
                Json{{"kind", groupKey(entry.group)},
                     {"name", entry.key},
                     {"value", entry.value ? Json(valueText(entry.group, *entry.value)) : Json()},
                     {"changedBy", changedByJson(entry.writes)},
                     {"history", writer.history(entry.writes, entry.group)}});
        }
        Json history = Json::array();
        for (const Write* write : type.writes) {
            history.push_back(writer.event(*write, std::nullopt, true));
        }
        types.push_back(Json{{"name", type.name},
                             {"inCatalogue", type.inCatalogue},
                             {"history", std::move(history)},
                             {"entries", std::move(entries)}});
    }
    Json quirks = Json::array();
    if (request.type.empty()) {
        for (const ExplainedQuirk& quirk : codec.quirks) {
            quirks.push_back(Json{{"name", quirk.name},
                                  {"count", quirk.count},
                                  {"changedBy", changedByJson(quirk.writes)},
                                  {"history", writer.history(quirk.writes, std::nullopt)}});
        }
    }
    return Json{{"name", codec.name},
                {"kind", codec.isEncoder ? "encoder" : "decoder"},
                {"inCatalogue", codec.inCatalogue},
                {"history", writer.history(codec.writes, std::nullopt)},
                {"types", std::move(types)},
                {"quirks", std::move(quirks)}};
}

Json failureJson(const std::string& prefix, const std::optional<Failure>& failure, int32_t status) {
    if (status == velmora::kStatusOk || !failure) return nullptr;
    return Json{{"file", devicePathOf(prefix, failure->file)},
                {"line", failure->line},
                {"column", failure->column},
                {"message", failure->message}};
}

}  // namespace

std::string unknownCodecProblem(const std::string& name, const std::string& root,
                                const std::vector<std::string>& closest) {
    return "no codec named '" + escapeText(name) + "' in the catalogue of " + escapeText(root) +
           (closest.empty() ? "; it has no codecs" : closestText(closest));
}

int runExplain(const ExplainRequest& request, std::ostream& out, std::ostream& err) {
    std::string prefix = request.root;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();

    HistoryRecorder recorder(request);
    const velmora::MediaCodecsXmlParser parser(request.root.c_str(), &recorder);
    const int32_t status = parser.initCheck();
    JsonWriter jsonWriter(prefix, recorder.mainListFailure);
    Json document{{"format", 1},
                  {"root", request.root},
                  {"status", {{"code", status}, {"name", velmora::statusName(status)}}},
                  {"failure", failureJson(prefix, recorder.mainListFailure, status)}};

    if (request.settings) {
        const std::vector<ExplainedSetting> settings = explainSettings(parser, recorder.writes);
        if (!request.json) {
            renderSettingsText(settings, out);
            return 0;
        }
        Json list = Json::array();
        for (const ExplainedSetting& setting : settings) {
            list.push_back(Json{{"name", setting.name},
                                {"value", setting.value ? Json(*setting.value) : Json()},
                                {"changedBy", changedByJson(setting.writes)},
                                {"history", jsonWriter.history(setting.writes, std::nullopt)}});
        }
        document["settings"] = std::move(list);
        document["error"] = nullptr;
        writeJson(document, out);
        return 0;
    }

    const ExplainedCodec codec = explainCodec(parser, request.codec, recorder.writes);
    std::string problem;
    Json error = nullptr;
    if (!codec.inCatalogue && codec.writes.empty()) {
        std::vector<velmora::AString> names;
        parser.getCodecNames(&names);
        std::set<std::string> known = recorder.created;
        for (const velmora::AString& name : names) known.insert(str(name));
        const std::vector<std::string> closest =
            closestNames(request.codec, std::vector<std::string>(known.begin(), known.end()));
        problem = unknownCodecProblem(request.codec, request.root, closest);
        error = Json{{"message", "no codec of this name"}, {"closest", closest}};
    } else if (!request.type.empty() &&
               std::none_of(codec.types.begin(), codec.types.end(),
                            [&](const ExplainedType& t) { return t.name == request.type; })) {
        std::vector<std::string> types;
        for (const ExplainedType& type : codec.types) types.push_back(type.name);
        const std::vector<std::string> closest = closestNames(request.type, types);
        problem = "codec '" + escapeText(request.codec) + "' has no media type '" +
                  escapeText(request.type) + "'" + closestText(closest);
        error = Json{{"message", "no media type of this name"}, {"closest", closest}};
    } else if (!request.key.empty()) {
        std::vector<std::string> keys;
        for (const ExplainedType& type : codec.types) {
            if (type.name != request.type) continue;
            for (const Explained& entry : type.entries) keys.push_back(entry.key);
        }
        if (std::find(keys.begin(), keys.end(), request.key) == keys.end()) {
            const KeySuggestion suggestion = suggestKeys(request.key, keys);
            problem = "media type '" + escapeText(request.type) + "' of codec '" +
                      escapeText(request.codec) + "' has no limit or feature '" +
                      escapeText(request.key) + "'" + suggestion.text;
            error =
                Json{{"message", "no limit or feature of this name"}, {"closest", suggestion.keys}};
        }
    }
    if (!problem.empty()) err << "media-codecs: " << problem << '\n';

    if (request.json) {
        document["codec"] = problem.empty() ? codecJson(codec, request, jsonWriter) : Json();
        document["error"] = std::move(error);
        writeJson(document, out);
    } else if (problem.empty()) {
        renderCodecText(codec, request, recorder.mainListFailure, out);
    }
    return problem.empty() && codec.inCatalogue ? 0 : 1;
}

}  // namespace mediacodecs
