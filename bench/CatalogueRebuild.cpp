// SPDX-License-Identifier: Apache-2.0
#include "CatalogueRebuild.h"

#include <map>
#include <utility>

namespace velmora {
namespace bench {

namespace {

// Texts are kept in a list whose strings never move once stored: the list
// is reserved for every text before the first is added.
const char* keep(FlatCatalogue* flat, const AString& s) {
    // A short string may hold its characters inside the string object itself, so if text ever
    // reallocated, the pointers handed out earlier would dangle. Each call here must therefore
    // have been counted by countTexts.
    flat->text.emplace_back(s.c_str(), s.size());
    return flat->text.back().c_str();
}

// Walks the parser just as flattenCatalogue does and adds one for each keep call made there; the
// two must change together. A codec with one type of three limits, one feature value and two
// flags, plus one quirk, gives 1 + (1 + 2 * 4 + 2) + 1 = 13.
size_t countTexts(const MediaCodecsXmlParser& parser) {
    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    size_t n = 2 * settings.size();
    std::vector<AString> names;
    parser.getCodecNames(&names);
    for (const AString& name : names) {
        CodecInfo info;
        parser.getCodecInfo(name.c_str(), &info);
        n += 1;
        for (const TypeInfo& type : info.types) {
            // Limits and feature values store a key and a value, hence the factor two; a flag
            // stores its key alone.
            n += 1 + 2 * (type.limitDetails.size() + type.featureValues.size()) +
                 type.featureFlags.size();
        }
        std::vector<AString> quirks;
        parser.getQuirks(name.c_str(), &quirks);
        n += quirks.size();
    }
    return n;
}

}  // namespace

void flattenCatalogue(const MediaCodecsXmlParser& parser, FlatCatalogue* flat) {
    *flat = FlatCatalogue();
    // Must come after the reset above, which replaces the list, and before the first keep.
    flat->text.reserve(countTexts(parser));
    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    for (const auto& s : settings)
        flat->settings.push_back({keep(flat, s.first), keep(flat, s.second)});

    std::vector<AString> names;
    parser.getCodecNames(&names);
    for (const AString& name : names) {
        CodecInfo info;
        parser.getCodecInfo(name.c_str(), &info);
        FlatCodec codec;
        codec.name = keep(flat, name);
        codec.isEncoder = info.isEncoder;
        for (const TypeInfo& type : info.types) {
            FlatType t;
            t.name = keep(flat, type.name);
            for (const auto& e : type.limitDetails)
                t.limits.push_back({keep(flat, e.first), keep(flat, e.second)});
            for (const auto& e : type.featureValues) {
                t.featureValues.push_back({keep(flat, e.first), keep(flat, e.second)});
            }
            for (const auto& e : type.featureFlags) {
                // The empty literal has static storage and needs no place in text. Only its being
                // non-null counts when rebuildCatalogue turns it back into a flag.
                t.featureFlags.push_back({keep(flat, e.first), e.second ? "" : nullptr});
            }
            codec.types.push_back(std::move(t));
        }
        std::vector<AString> quirks;
        parser.getQuirks(name.c_str(), &quirks);
        for (const AString& q : quirks) codec.quirks.push_back(keep(flat, q));
        flat->codecs.push_back(std::move(codec));
    }
}

// The three maps are locals, so their destruction on return belongs to the work done by a call.
// The strings of flat are only read, and it must stay alive throughout.
size_t rebuildCatalogue(const FlatCatalogue& flat) {
    std::map<AString, AString> settings;
    std::map<AString, CodecInfo> codecs;
    std::map<AString, std::vector<AString>> quirks;
    size_t entries = 0;
    for (const FlatEntry& s : flat.settings) {
        settings[AString(s.key)] = AString(s.value);
        ++entries;
    }
    for (const FlatCodec& c : flat.codecs) {
        // Map references survive later insertions, so info stays valid while quirks and types are
        // filled. A name that came twice would reach the same entry and append to its types.
        CodecInfo& info = codecs[AString(c.name)];
        info.isEncoder = c.isEncoder;
        std::vector<AString>& quirkList = quirks[AString(c.name)];
        ++entries;
        for (const FlatType& t : c.types) {
            // The type is built in place and filled through a reference, which holds until the
            // next emplace_back may move the array.
            info.types.emplace_back();
            TypeInfo& type = info.types.back();
            type.name = AString(t.name);
            for (const FlatEntry& e : t.limits)
                type.limitDetails[AString(e.key)] = AString(e.value);
            for (const FlatEntry& e : t.featureValues) {
                type.featureValues[AString(e.key)] = AString(e.value);
            }
            for (const FlatEntry& e : t.featureFlags)
                type.featureFlags[AString(e.key)] = e.value != nullptr;
            // The 1 stands for the type itself; its map entries are added by size.
            entries += 1 + t.limits.size() + t.featureValues.size() + t.featureFlags.size();
        }
        for (const char* q : c.quirks) quirkList.emplace_back(q);
        entries += c.quirks.size();
    }
    return entries;
}

}  // namespace bench
}  // namespace velmora
