// SPDX-License-Identifier: Apache-2.0
// What the library's source units share and no user sees: the log tag and
// the configuration directories, the element names and where each one means
// something, the record a load with an observer keeps, and the guard that
// every XML parser callback runs through.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace velmora {

// The platform log's tag of every message the library logs.
inline constexpr char kTag[] = "MediaCodecsXmlParser";

// Configuration directories, in search order.
inline constexpr const char* kConfigDirs[] = {"/odm/etc", "/vendor/etc", "/etc"};

// Whether the NUL-terminated text is exactly the literal. The loop stops at
// the first byte that differs, so it never reads past the text's NUL; on a
// literal it unrolls into a few compares, where strcmp would be a call.
template <size_t N>
inline bool is(const char* text, const char (&literal)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (text[i] != literal[i]) return false;
    }
    return true;
}

// The element names the section state machine knows, and any other.
enum class ElementName {
    kInclude,
    kSettings,
    kSetting,
    kDecoders,
    kEncoders,
    kMediaCodec,
    kQuirk,
    kType,
    kLimit,
    kFeature,
    kOther,
};

// Classifies an element name with exact comparisons: the first byte picks
// the one name it can be (or the two that begin with "Setting").
inline ElementName classifyElement(const char* name) {
    switch (name[0]) {
        case 'D':
            return is(name, "Decoders") ? ElementName::kDecoders : ElementName::kOther;
        case 'E':
            return is(name, "Encoders") ? ElementName::kEncoders : ElementName::kOther;
        case 'F':
            return is(name, "Feature") ? ElementName::kFeature : ElementName::kOther;
        case 'I':
            return is(name, "Include") ? ElementName::kInclude : ElementName::kOther;
        case 'L':
            return is(name, "Limit") ? ElementName::kLimit : ElementName::kOther;
        case 'M':
            return is(name, "MediaCodec") ? ElementName::kMediaCodec : ElementName::kOther;
        case 'Q':
            return is(name, "Quirk") ? ElementName::kQuirk : ElementName::kOther;
        case 'S':
            if (is(name, "Setting")) return ElementName::kSetting;
            return is(name, "Settings") ? ElementName::kSettings : ElementName::kOther;
        case 'T':
            return is(name, "Type") ? ElementName::kType : ElementName::kOther;
        default:
            return ElementName::kOther;
    }
}

// The sections in which each element name means something (bit 1 << section).
inline constexpr uint32_t bit(MediaCodecsXmlParser::Section section) {
    return 1u << section;
}
inline constexpr uint32_t kEverySection = (1u << (MediaCodecsXmlParser::kSectionInclude + 1)) - 1;
inline constexpr uint32_t kCodecSections =
    bit(MediaCodecsXmlParser::kSectionDecoder) | bit(MediaCodecsXmlParser::kSectionEncoder);
inline constexpr uint32_t kTypeSections =
    bit(MediaCodecsXmlParser::kSectionDecoderType) | bit(MediaCodecsXmlParser::kSectionEncoderType);

struct ElementHome {
    const char* name;
    uint32_t sections;
};
inline constexpr ElementHome kElementHomes[] = {
    {"Include", kEverySection},
    {"Settings", bit(MediaCodecsXmlParser::kSectionTopLevel)},
    {"Decoders", bit(MediaCodecsXmlParser::kSectionTopLevel)},
    {"Encoders", bit(MediaCodecsXmlParser::kSectionTopLevel)},
    {"Setting", bit(MediaCodecsXmlParser::kSectionSettings)},
    {"MediaCodec",
     bit(MediaCodecsXmlParser::kSectionDecoders) | bit(MediaCodecsXmlParser::kSectionEncoders)},
    {"Quirk", kCodecSections},
    {"Type", kCodecSections},
    {"Limit", kCodecSections | kTypeSections},
    {"Feature", kCodecSections | kTypeSections},
};

// What a load with an observer tracks besides the catalogue: the element
// that each open start tag stands for, and the text since the last tag.
struct MediaCodecsXmlParser::Watch {
    enum class Kind {
        // Handed to a handler, or meaningful without one.
        kHandled,
        // Opened the section `opened`, still in force or ended by its own end tag.
        kOpened,
        // Passed over (reported).
        kIgnored,
        // The root element of its file, expected.
        kRoot,
        // An Include element.
        kInclude,
    };
    struct Element {
        std::string name;
        // Index in openFiles of the file it stands in.
        size_t depth;
        uint32_t line;
        uint32_t column;
        Kind kind;
        Section opened;
    };

    explicit Watch(LoadObserver* o) : observer(o) {}

    LoadObserver* observer;
    ConfigFile current = ConfigFile::kMainList;
    std::vector<Element> elements;
    // Text content since the last tag, where its first non-blank character
    // stands, and whether it has one.
    std::string text;
    size_t textDepth = 0;
    uint32_t textLine = 0;
    uint32_t textColumn = 0;
    bool textFound = false;
};

// The guard of every XML parser callback (declared in the class); here, so
// that each callback instantiates it beside its handler.
template <typename Body>
bool MediaCodecsXmlParser::guardCallback(void* me, Body&& body) noexcept {
    auto* parser = static_cast<MediaCodecsXmlParser*>(me);
    try {
        body(*parser);
        return true;
    } catch (...) {
        parser->endWithException();
        // expat leaves the rest of the document unparsed: XML_ParseBuffer
        // returns XML_ERROR_ABORTED, and the read loop ends normally.
        XML_StopParser(static_cast<XML_Parser>(parser->openFiles.back().xmlParser), XML_FALSE);
        return false;
    }
}

}  // namespace velmora
