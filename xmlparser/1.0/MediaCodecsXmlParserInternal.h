// SPDX-License-Identifier: Apache-2.0
// What the library's source units share and no user sees: the log tag and
// the configuration directories, the element names and where each one means
// something, the record a load with an observer keeps, and the guard that
// every XML parser callback runs through.
#pragma once

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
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
inline constexpr bool is(const char* text, const char (&literal)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (text[i] != literal[i]) return false;
    }
    return true;
}

// The names of the elements the section state machine knows.
namespace element {
inline constexpr char kInclude[] = "Include";
inline constexpr char kSettings[] = "Settings";
inline constexpr char kDecoders[] = "Decoders";
inline constexpr char kEncoders[] = "Encoders";
inline constexpr char kSetting[] = "Setting";
inline constexpr char kMediaCodec[] = "MediaCodec";
inline constexpr char kQuirk[] = "Quirk";
inline constexpr char kType[] = "Type";
inline constexpr char kLimit[] = "Limit";
inline constexpr char kFeature[] = "Feature";
}  // namespace element

// The attribute names each handled element accepts, ended by a null
// pointer (MediaCodecsXmlParser::attributesRecognizedBy). Setting,
// MediaCodec, Type, Quirk read theirs through these lists; the Include,
// Limit and Feature handlers match their names by hand, and the observer
// suite holds them to these lists.
namespace attribute {
inline constexpr const char* kInclude[] = {"href", nullptr};
inline constexpr const char* kSetting[] = {"name", "value", "update", nullptr};
inline constexpr const char* kMediaCodec[] = {"name", "type", "update", nullptr};
inline constexpr const char* kType[] = {"name", "update", nullptr};
inline constexpr const char* kQuirk[] = {"name", nullptr};
// In the order of the Limit handler's attribute table.
inline constexpr const char* kLimit[] = {"name",    "min",   "max", "range",  "value",
                                         "default", "scale", "in",  "ranges", nullptr};
inline constexpr const char* kFeature[] = {"name", "optional", "required", "value", nullptr};
inline constexpr const char* kNone[] = {nullptr};
}  // namespace attribute

// The elements the section state machine knows, in the order of their rows
// in kElements, and any other.
enum class ElementName : uint32_t {
    kInclude,
    kSettings,
    kDecoders,
    kEncoders,
    kSetting,
    kMediaCodec,
    kQuirk,
    kType,
    kLimit,
    kFeature,
    kOther,
};

// Classifies an element name with exact comparisons: the first byte picks
// the one name it can be (or the two that begin with "Setting").
inline constexpr ElementName classifyElement(const char* name) {
    switch (name[0]) {
        case element::kDecoders[0]:
            return is(name, element::kDecoders) ? ElementName::kDecoders : ElementName::kOther;
        case element::kEncoders[0]:
            return is(name, element::kEncoders) ? ElementName::kEncoders : ElementName::kOther;
        case element::kFeature[0]:
            return is(name, element::kFeature) ? ElementName::kFeature : ElementName::kOther;
        case element::kInclude[0]:
            return is(name, element::kInclude) ? ElementName::kInclude : ElementName::kOther;
        case element::kLimit[0]:
            return is(name, element::kLimit) ? ElementName::kLimit : ElementName::kOther;
        case element::kMediaCodec[0]:
            return is(name, element::kMediaCodec) ? ElementName::kMediaCodec : ElementName::kOther;
        case element::kQuirk[0]:
            return is(name, element::kQuirk) ? ElementName::kQuirk : ElementName::kOther;
        case element::kSetting[0]:
            static_assert(element::kSettings[0] == element::kSetting[0]);
            if (is(name, element::kSetting)) return ElementName::kSetting;
            return is(name, element::kSettings) ? ElementName::kSettings : ElementName::kOther;
        case element::kType[0]:
            return is(name, element::kType) ? ElementName::kType : ElementName::kOther;
        default:
            return ElementName::kOther;
    }
}

using Section = MediaCodecsXmlParser::Section;

// Bit (1 << section) of a set of sections.
inline constexpr uint32_t bit(Section section) {
    return 1u << section;
}
inline constexpr uint32_t kEverySection = (1u << (MediaCodecsXmlParser::kSectionInclude + 1)) - 1;
inline constexpr uint32_t kCodecSections =
    bit(MediaCodecsXmlParser::kSectionDecoder) | bit(MediaCodecsXmlParser::kSectionEncoder);
inline constexpr uint32_t kTypeSections =
    bit(MediaCodecsXmlParser::kSectionDecoderType) | bit(MediaCodecsXmlParser::kSectionEncoderType);

// Whether a section belongs to the encoders (the codec list, a codec or a
// type among them).
inline constexpr bool isEncoderSide(Section section) {
    return section == MediaCodecsXmlParser::kSectionEncoders ||
           section == MediaCodecsXmlParser::kSectionEncoder ||
           section == MediaCodecsXmlParser::kSectionEncoderType;
}

// An element whose start tag opens no section.
inline constexpr auto kOpensNoSection = static_cast<Section>(UINT32_MAX);

// How an element's end tag closes the section its start tag opened.
enum class EndTag : uint32_t {
    // It opened none: its end tag does nothing.
    kNothing,
    // Back to the section the element stands in.
    kBackToHome,
    // Back to the codec list; no codec is open any more.
    kEndsCodec,
    // Back to the codec; no type is active any more.
    kEndsType,
    // Back to the section saved on the section stack at its start tag.
    kPopsSection,
};

// One element the section state machine knows.
struct ElementRow {
    ElementName id;
    const char* name;
    // bit(section) for every section in which it means something.
    uint32_t homes;
    // The section its start tag opens where it means something, among the
    // decoders (and at the top level) and among the encoders.
    Section opensAmongDecoders;
    Section opensAmongEncoders;
    EndTag endTag;
};

// The elements the section state machine knows: where each one means
// something, what its start tag opens there, and how its end tag closes it.
// The classification, the homes, the sections opened and the end tags'
// handling all follow from it; the state machine's switches, kept for speed,
// are tied to it by the static_asserts beside them.
// clang-format off
inline constexpr ElementRow kElements[] = {
    {ElementName::kInclude,    element::kInclude,    kEverySection,
     MediaCodecsXmlParser::kSectionInclude,      MediaCodecsXmlParser::kSectionInclude,      EndTag::kPopsSection},
    {ElementName::kSettings,   element::kSettings,   bit(MediaCodecsXmlParser::kSectionTopLevel),
     MediaCodecsXmlParser::kSectionSettings,     MediaCodecsXmlParser::kSectionSettings,     EndTag::kBackToHome},
    {ElementName::kDecoders,   element::kDecoders,   bit(MediaCodecsXmlParser::kSectionTopLevel),
     MediaCodecsXmlParser::kSectionDecoders,     MediaCodecsXmlParser::kSectionDecoders,     EndTag::kBackToHome},
    {ElementName::kEncoders,   element::kEncoders,   bit(MediaCodecsXmlParser::kSectionTopLevel),
     MediaCodecsXmlParser::kSectionEncoders,     MediaCodecsXmlParser::kSectionEncoders,     EndTag::kBackToHome},
    {ElementName::kSetting,    element::kSetting,    bit(MediaCodecsXmlParser::kSectionSettings),
     kOpensNoSection,                            kOpensNoSection,                            EndTag::kNothing},
    {ElementName::kMediaCodec, element::kMediaCodec,
     bit(MediaCodecsXmlParser::kSectionDecoders) | bit(MediaCodecsXmlParser::kSectionEncoders),
     MediaCodecsXmlParser::kSectionDecoder,      MediaCodecsXmlParser::kSectionEncoder,      EndTag::kEndsCodec},
    {ElementName::kQuirk,      element::kQuirk,      kCodecSections,
     kOpensNoSection,                            kOpensNoSection,                            EndTag::kNothing},
    {ElementName::kType,       element::kType,       kCodecSections,
     MediaCodecsXmlParser::kSectionDecoderType,  MediaCodecsXmlParser::kSectionEncoderType,  EndTag::kEndsType},
    {ElementName::kLimit,      element::kLimit,      kCodecSections | kTypeSections,
     kOpensNoSection,                            kOpensNoSection,                            EndTag::kNothing},
    {ElementName::kFeature,    element::kFeature,    kCodecSections | kTypeSections,
     kOpensNoSection,                            kOpensNoSection,                            EndTag::kNothing},
};
// clang-format on

inline constexpr size_t kElementCount = std::size(kElements);
inline constexpr size_t kSectionCount = MediaCodecsXmlParser::kSectionInclude + 1;

// The row of a known element.
inline constexpr const ElementRow& elementRow(ElementName id) {
    return kElements[static_cast<size_t>(id)];
}

// The sections in which an element means something; none for any other.
inline constexpr uint32_t homesOf(ElementName id) {
    return id == ElementName::kOther ? 0 : elementRow(id).homes;
}

// The section an element's start tag opens in section, where it means
// something there; kOpensNoSection for one that opens none.
inline constexpr Section sectionOpenedBy(ElementName id, Section section) {
    const ElementRow& row = elementRow(id);
    return isEncoderSide(section) ? row.opensAmongEncoders : row.opensAmongDecoders;
}

// Bit (1 << id) of a set of elements.
inline constexpr uint32_t elementBit(ElementName id) {
    return 1u << static_cast<uint32_t>(id);
}

// The elements that mean something in section.
inline constexpr uint32_t elementsHomedIn(Section section) {
    uint32_t elements = 0;
    for (const ElementRow& row : kElements) {
        if ((row.homes & bit(section)) != 0) elements |= elementBit(row.id);
    }
    return elements;
}

// The first element whose start tag opens a section, and the section in
// which it stands to do so.
struct SectionOpening {
    ElementName element;
    Section home;
};
inline constexpr SectionOpening openingOf(Section section) {
    for (const ElementRow& row : kElements) {
        for (size_t home = 0; home < kSectionCount; ++home) {
            if ((row.homes & (1u << home)) != 0 &&
                sectionOpenedBy(row.id, static_cast<Section>(home)) == section) {
                return {row.id, static_cast<Section>(home)};
            }
        }
    }
    return {ElementName::kOther, MediaCodecsXmlParser::kSectionTopLevel};
}

// The element whose start tag opens section where it means something (the
// one whose end tag closes it), or kOther for the top level.
inline constexpr ElementName sectionOpener(Section section) {
    return openingOf(section).element;
}

// The section in which the element that opened section means something:
// where its end tag returns to (for all but Include, whose end tag returns
// to the section it was read in).
inline constexpr Section sectionBefore(Section section) {
    return openingOf(section).home;
}

// sectionBefore(section) as a constant, for the state machine's switches.
template <Section section>
inline constexpr Section kSectionBefore = sectionBefore(section);

// The rows stand in the order of ElementName, and each row's name
// classifies as that row.
inline constexpr bool elementsTableHolds() {
    for (size_t i = 0; i < kElementCount; ++i) {
        if (static_cast<size_t>(kElements[i].id) != i) return false;
        if (classifyElement(kElements[i].name) != kElements[i].id) return false;
    }
    return kElementCount == static_cast<size_t>(ElementName::kOther);
}
static_assert(elementsTableHolds(), "kElements and classifyElement agree");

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
    // The attributes of the start tag being handled (null between tags),
    // which every catalogue change made there reports.
    const char* const* attributes = nullptr;
    // Text content since the last tag, where its first non-blank character
    // stands, and whether it has one.
    std::string text;
    size_t textDepth = 0;
    uint32_t textLine = 0;
    uint32_t textColumn = 0;
    bool textFound = false;
};

// One file being read: its full path and its XML parser (for positions).
struct MediaCodecsXmlParser::OpenFile {
    AString path;
    XML_Parser xmlParser;
    // Whether the file starts with a byte-order mark, which expat counts
    // as a column of line 1 (only looked at with an observer).
    bool byteOrderMark = false;
    // Whether the file's root element has started, and whether its first
    // block has been read (only with an observer).
    bool rootSeen = false;
    bool blockSeen = false;
};

// What a load needs beyond the catalogue and the cursors of the parser
// object: the files being read with their XML parsers, the include count,
// the observer with what it keeps, and the overlay. It lives on the constructor's stack.
struct MediaCodecsXmlParser::LoadState {
    // The chain of files being read, top-level file first.
    std::vector<OpenFile> openFiles;
    // Include files read so far below the current top-level file.
    size_t includesRead = 0;
    // Set only for a load with an observer.
    std::unique_ptr<Watch> watch;
    // Set only for a load with an overlay.
    const FileOverlay* overlay = nullptr;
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
        XML_StopParser(parser->loadState->openFiles.back().xmlParser, XML_FALSE);
        return false;
    }
}

}  // namespace velmora
