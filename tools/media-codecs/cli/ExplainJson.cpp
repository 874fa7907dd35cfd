// SPDX-License-Identifier: Apache-2.0
// The JSON form of explain: the entries with their final values, the
// files that changed them and their history of writes.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/ExplainParts.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;
using velmora::ConfigFile;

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
        Json out{{"file", devicePathOf(mPrefix, write.file())},
                 {"line", write.line},
                 {"column", write.column},
                 {"topLevelFile", roleName(write.which())},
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
        if (write->which() != ConfigFile::kMainList) files.insert(write->which());
    }
    Json out = Json::array();
    for (const ConfigFile which : files) out.push_back(roleName(which));
    return out;
}

}  // namespace

Json codecJson(const ExplainedCodec& codec, const ExplainRequest& request,
               const std::string& prefix, const std::optional<Failure>& failure) {
    const JsonWriter writer(prefix, failure);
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

Json settingsJson(const std::vector<ExplainedSetting>& settings, const std::string& prefix) {
    const std::optional<Failure> none;
    const JsonWriter writer(prefix, none);
    Json list = Json::array();
    for (const ExplainedSetting& setting : settings) {
        list.push_back(Json{{"name", setting.name},
                            {"value", setting.value ? Json(*setting.value) : Json()},
                            {"changedBy", changedByJson(setting.writes)},
                            {"history", writer.history(setting.writes, std::nullopt)}});
    }
    return list;
}

Json failureJson(const std::string& prefix, const std::optional<Failure>& failure, int32_t status) {
    if (status == velmora::kStatusOk || !failure) return nullptr;
    return Json{{"file", devicePathOf(prefix, failure->file)},
                {"line", failure->line},
                {"column", failure->column},
                {"message", failure->message}};
}

}  // namespace mediacodecs
