// SPDX-License-Identifier: Apache-2.0
// What the load has defined so far, and the findings of a setting, codec or
// media type defined twice or updated without a definition.

#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Escape.h"
#include "check/Findings.h"

namespace mediacodecs {

using velmora::ChangeKind;

void Definitions::replay(const CatalogueWrite& c) {
    const Place place{c.file, c.line, c.column};
    switch (c.kind) {
        case ChangeKind::kSettingCreated:
            mSettings.emplace(c.key, place);
            break;
        case ChangeKind::kCodecCreated: {
            mCodecs.emplace(c.codec, place);
            auto& types = mTypes[c.codec];
            types.clear();
            if (!c.type.empty()) types.emplace_back(c.type, place);
            mUpdating = false;
            break;
        }
        case ChangeKind::kCodecUpdated:
            mUpdating = true;
            break;
        case ChangeKind::kTypeAdded:
            mTypes[c.codec].emplace_back(c.type, place);
            break;
        case ChangeKind::kCodecMapEmptied:
            mCodecs.clear();
            mTypes.clear();
            break;
        default:
            break;
    }
}

void Definitions::settingClash(const Finding& f) {
    clash(f, {"setting", "setting-defined-twice", "setting-not-defined", "to replace its value"},
          f.setting, mSettings);
}

void Definitions::codecClash(const Finding& f) {
    clash(f, {"codec", "codec-defined-twice", "codec-not-defined", "to change it"}, f.codec,
          mCodecs);
}

void Definitions::clash(const Finding& f, const Clash& words, const std::string& name,
                        const std::map<std::string, Place>& defined) {
    const std::string subject = std::string(words.what) + " " + quoted(name);
    const auto first = defined.find(name);
    if (first != defined.end()) {
        CheckContext::Pending& p =
            mContext.add(words.definedTwice, f,
                         subject + " is already defined; add update=\"true\" " + words.toChange);
        p.finding.notes.push_back(FindingNote{
            mContext.placeOf(first->second.file, first->second.line, first->second.column),
            subject + " is first defined here"});
        return;
    }
    std::vector<std::string> known;
    known.reserve(defined.size());
    for (const auto& entry : defined) known.push_back(entry.first);
    const Suggestion suggestion = suggestName(name, known);
    mContext.add(words.notDefined, f,
                 "update of " + subject + ", which is not defined" +
                     (suggestion.name.empty() ? "; remove update=\"true\" to define it"
                                              : didYouMean(suggestion)));
}

void Definitions::typeClash(const Finding& f, bool definedTwice) {
    const std::string& codec = f.codec;
    const std::string& type = f.type;
    const auto types = mTypes.find(codec);
    std::vector<std::string> known;
    const Place* first = nullptr;
    if (types != mTypes.end()) {
        for (const auto& t : types->second) {
            known.push_back(t.first);
            if (t.first == type && first == nullptr) first = &t.second;
        }
    }
    const std::string subject =
        "media type " + quoted(type) + (codec.empty() ? "" : " of codec " + quoted(codec));
    if (definedTwice) {
        CheckContext::Pending& p = mContext.add("type-defined-twice", f,
                                                subject +
                                                    " is already defined; remove this Type, or "
                                                    "give the MediaCodec update=\"true\" to "
                                                    "change the type");
        if (first != nullptr) {
            p.finding.notes.push_back(
                FindingNote{mContext.placeOf(first->file, first->line, first->column),
                            "media type " + quoted(type) + " is first defined here"});
        }
        return;
    }
    const Suggestion suggestion = suggestName(type, known);
    std::string message = subject + " is updated but not defined";
    if (!suggestion.name.empty()) {
        message += didYouMean(suggestion);
    } else if (!known.empty()) {
        std::vector<std::string> names;
        names.reserve(known.size());
        for (const std::string& k : known) names.push_back(quoted(k));
        message += "; the codec has " + listed(names);
    }
    mContext.add("type-not-defined", f, message);
}

}  // namespace mediacodecs
