// SPDX-License-Identifier: Apache-2.0
// The entries explain shows: what the catalogue finally holds of a codec
// (or of the settings), each with the writes of it in load order.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/ExplainParts.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;
using velmora::ConfigFile;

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

}  // namespace

std::string str(const velmora::AString& s) {
    return std::string(s.c_str(), s.size());
}

// The value as explain shows it: feature flags as required or optional.
std::string valueText(Group group, const std::string& value) {
    if (group == Group::kFeatureFlag) return value == "true" ? "required" : "optional";
    return value;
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

ExplainedCodec explainCodec(const velmora::MediaCodecsXmlParser& parser, const std::string& name,
                            const std::vector<Write>& writes) {
    ExplainedCodec codec;
    codec.name = name;
    velmora::CodecInfo info;
    if (unlessOutOfMemory(parser.getCodecInfo(name.c_str(), &info)) == velmora::kStatusOk) {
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
        unlessOutOfMemory(parser.getQuirks(name.c_str(), &quirks));
        for (const velmora::AString& quirk : quirks) ++findOrAdd(codec.quirks, str(quirk)).count;
    }
    for (const Write& write : writes) {
        switch (write.kind) {
            case ChangeKind::kCodecCreated:
                if (!codec.inCatalogue) codec.isEncoder = write.value == std::string("encoder");
                codec.writes.push_back(&write);
                if (!write.type().empty())
                    findOrAdd(codec.types, write.type()).writes.push_back(&write);
                break;
            case ChangeKind::kTypeAdded:
                findOrAdd(codec.types, write.type()).writes.push_back(&write);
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
                    findOrAdd(findOrAdd(codec.types, write.type()).entries, *group, write.key)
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
    for (const auto& setting : globalSettingsOf(parser)) {
        findOrAdd(settings, str(setting.first)).value = str(setting.second);
    }
    for (const Write& write : writes) findOrAdd(settings, write.key).writes.push_back(&write);
    std::stable_sort(
        settings.begin(), settings.end(),
        [](const ExplainedSetting& a, const ExplainedSetting& b) { return a.name < b.name; });
    return settings;
}

}  // namespace mediacodecs
