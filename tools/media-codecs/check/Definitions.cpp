// SPDX-License-Identifier: Apache-2.0
// What the load has defined so far, and the findings of a setting, codec or
// media type defined twice or updated without a definition.

#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Values.h"

namespace mediacodecs {

using velmora::ChangeKind;

// Applies one catalogue write to the tables that the clash methods below look names up in. Writes
// have to be replayed in load order, up to the finding being worded: emplace keeps the place of
// the first definition, while a created codec or an emptied map discards what was recorded before.
void Definitions::replay(const CatalogueWrite& c) {
    const DefinedAt place{c.file(), c.line, c.column};
    switch (c.kind) {
        case ChangeKind::kSettingCreated:
            mSettings.emplace(c.key, place);
            break;
        case ChangeKind::kCodecCreated: {
            mCodecs.emplace(c.codec(), place);
            auto& types = mTypes[c.codec()];
            // A codec starts over with no types, so none recorded earlier under the same name can
            // be taken for its own. The creating write may itself carry the first type.
            types.clear();
            if (!c.type().empty()) types.emplace_back(c.type(), place);
            mUpdating = false;
            break;
        }
        // An update defines no codec, so only the flag changes and the codec keeps the place where
        // it was first defined.
        case ChangeKind::kCodecUpdated:
            mUpdating = true;
            break;
        case ChangeKind::kTypeAdded:
            mTypes[c.codec()].emplace_back(c.type(), place);
            break;
        // Types go together with their codecs, while settings stay. A later update of one of these
        // codecs then finds no definition here, and clash goes on to ask mLost about it.
        case ChangeKind::kCodecMapEmptied:
            mCodecs.clear();
            mTypes.clear();
            break;
        default:
            break;
    }
}

// The first letter of the first word matters: clash takes a word starting with 'c' for a codec and
// anything else for a setting.
void Definitions::settingClash(const Finding& f) {
    clash(f, {"setting", "setting-defined-twice", "setting-not-defined", "to replace its value"},
          f.setting, mSettings);
}

void Definitions::codecClash(const Finding& f) {
    clash(f, {"codec", "codec-defined-twice", "codec-not-defined", "to change it"}, f.codec,
          mCodecs);
}

// Chooses between three findings by lookup alone: a name in defined is defined twice, a name that
// mLost knows is the consequence of a stopped file, and the rest are updates of something not
// defined.
void Definitions::clash(const Finding& f, const Clash& words, const std::string& name,
                        const DefinedNames& defined) {
    const std::string subject = std::string(words.what) + " " + quoted(name);
    const auto first = defined.find(name);
    if (first != defined.end()) {
        // An update spelt as no boolean reads as false: say what the file says.
        const SourceElement* e = mContext.element(f.file, f.line, f.column);
        const SourceAttribute* update = e != nullptr ? e->attribute("update") : nullptr;
        const std::string spelt =
            update != nullptr ? std::string(mContext.source().file(f.file).value(*update)) : "";
        // A missing update is not misspelt. The message then says to add the attribute, and says
        // to write it anew only where one is already there.
        const bool misspelt = update != nullptr && !isBooleanSpelling(spelt);
        CheckContext::Pending& p = mContext.add(
            words.definedTwice, f,
            subject + " is already defined" +
                (misspelt ? ", and update=\"" + spelt + "\" is no boolean: it reads as false"
                          : std::string()) +
                "; " + (misspelt ? "write" : "add") + " update=\"true\" " + words.toChange);
        // Names the attribute that rangeOf later marks. With culpritValue set it marks the value,
        // or the attribute's name when the value is empty.
        p.culprit = mContext.pooled(misspelt ? "update" : "name");
        p.culpritValue = true;
        p.finding.notes.push_back(FindingNote{
            mContext.placeOf(first->second.file, first->second.line, first->second.column),
            keptText(subject + " is first defined here")});
        return;
    }
    // Asked before any suggestion is made, so that a name a stopped file would have defined is not
    // reported as a typo.
    const LostNames::Cause* lost = words.what[0] == 'c' ? mLost.codec(name) : mLost.setting(name);
    if (lost != nullptr) {
        consequence(f, subject, *lost);
        return;
    }
    // Only names that fit the place: a decoder's inside Decoders, an
    // encoder's inside Encoders.
    const char section = words.what[0] == 'c' ? mContext.sectionOf(f.file, f.line, f.column) : '\0';
    std::vector<std::string> known;
    known.reserve(defined.size());
    for (const auto& entry : defined) {
        const DefinedAt& at = entry.second;
        // Settings have section 0, which turns this filter off and keeps every known name.
        if (section != 0 && mContext.sectionOf(at.file, at.line, at.column) != section) continue;
        known.push_back(entry.first);
    }
    const Suggestion suggestion = suggestName(name, known);
    // The update as the file spells it: update="yes" is what to remove.
    const SourceElement* e = mContext.element(f.file, f.line, f.column);
    const SourceAttribute* update = e != nullptr ? e->attribute("update") : nullptr;
    const std::string written =
        "update=\"" +
        (update != nullptr ? std::string(mContext.source().file(f.file).value(*update))
                           : std::string("true")) +
        "\"";
    // The advice to remove update is given only when no known name is close, since a close one
    // points to a typo in the name instead.
    CheckContext::Pending& p =
        mContext.add(words.notDefined, f,
                     "update of " + subject + ", which is not defined" +
                         (suggestion.name.empty() ? "; remove " + written + " to define it"
                                                  : didYouMean(suggestion)));
    p.culprit = mContext.pooled("name");
    p.culpritValue = true;
}

void Definitions::consequence(const Finding& f, const std::string& subject,
                              const LostNames::Cause& cause) {
    const SourceFile& source = mContext.source().file(f.file);
    const SourceElement* e = source.elementAt(f.line, f.column);
    // Counts the elements that follow this one in the file: with 10 elements and this one at index
    // 6, 10 - 1 - 6 = 3. Zero also stands for no element found, and the message then speaks of
    // this update alone.
    const size_t later =
        e == nullptr ? 0
                     : source.elements.size() - 1 - static_cast<size_t>(e - source.elements.data());
    std::string message =
        subject + " is not defined here because the load of " + cause.topLevelFile +
        " stopped at " + cause.at.devicePath + ":" + std::to_string(cause.at.line) + ":" +
        std::to_string(cause.at.column) +
        (cause.emptied ? ", which emptied the codec map" : " before it was defined") +
        ": this update";
    if (later > 0) message += " and the " + countOf(later, "element") + " after it in this file";
    message += later > 0 ? " are lost; mend that failure, not this update"
                         : " is lost; mend that failure, not this update";
    CheckContext::Pending& p = mContext.add("lost-with-stopped-file", f, message);
    // Set here so that effectOf leaves it as it is, and so that neither run nor LostNames::onStop
    // counts this finding as a stop of its own.
    p.finding.effect = Effect::kConsequence;
    p.finding.cause = std::make_shared<const FindingCause>(FindingCause{cause.at, cause.rule});
    p.culprit = mContext.pooled("name");
    p.culpritValue = true;
}

// Here the caller says which clash it is, and the table only supplies the first place and the
// known types of this one codec.
void Definitions::typeClash(const Finding& f, bool definedTwice) {
    const std::string& codec = f.codec;
    const std::string& type = f.type;
    const auto types = mTypes.find(codec);
    std::vector<std::string> known;
    const DefinedAt* first = nullptr;
    if (types != mTypes.end()) {
        for (const auto& t : types->second) {
            known.push_back(t.first);
            // The list can hold a type twice, as kTypeAdded appends without looking, so the
            // earliest entry is kept.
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
        // A MediaCodec element gives its type in its type attribute, any other element in name.
        p.culprit = mContext.pooled(f.element == "MediaCodec" ? "type" : "name");
        p.culpritValue = true;
        if (first != nullptr) {
            p.finding.notes.push_back(
                FindingNote{mContext.placeOf(first->file, first->line, first->column),
                            keptText("media type " + quoted(type) + " is first defined here")});
        }
        return;
    }
    const Suggestion suggestion = suggestName(type, known);
    std::string message = subject + " is updated but not defined";
    if (!suggestion.name.empty()) {
        // Without a close name the codec's types are listed instead, and with none recorded the
        // message ends as it is.
        message += didYouMean(suggestion);
    } else if (!known.empty()) {
        std::vector<std::string> names;
        names.reserve(known.size());
        for (const std::string& k : known) names.push_back(quoted(k));
        message += "; the codec has " + listed(names);
    }
    CheckContext::Pending& p = mContext.add("type-not-defined", f, message);
    p.culprit = mContext.pooled(f.element == "MediaCodec" ? "type" : "name");
    p.culpritValue = true;
}

}  // namespace mediacodecs
