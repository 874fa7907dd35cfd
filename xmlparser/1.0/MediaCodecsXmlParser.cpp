// SPDX-License-Identifier: Apache-2.0
// The load's hot path: the section state machine that each start and end tag
// goes through, the element handlers, and the catalogue writes they make.

#include <strings.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "MediaCodecsXmlParser.h"
#include "MediaCodecsXmlParserInternal.h"
#include "VelmoraLog.h"

namespace velmora {

namespace {

// The configuration format's boolean texts: "true", "yes" and "y" in any
// letter case, or a whole decimal number that is not zero.
bool ParseBoolean(const char* text) {
    if (strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0 ||
        strcasecmp(text, "y") == 0) {
        return true;
    }
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    return *text != '\0' && *end == '\0' && value != 0;
}

bool isIncludeNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

// How a Limit element's name decides its attribute rules.
enum class LimitKind {
    // Range limits: "<name>-range", and for two of them "<name>-default".
    kQuality,
    kComplexity,
    kAspectRatio,
    kRange,
    // "channel-count" and "concurrent-instances": a "max" bound.
    kMaxBound,
    // "sample-rate": a list of "ranges".
    kSampleRate,
    // "alignment" and "block-size": a single "value".
    kValueBound,
    // Any other name: no attribute besides "name".
    kOther,
};

bool isRangeLimit(LimitKind kind) {
    return kind == LimitKind::kQuality || kind == LimitKind::kComplexity ||
           kind == LimitKind::kAspectRatio || kind == LimitKind::kRange;
}

struct LimitName {
    std::string_view name;
    LimitKind kind;
};

// Every limit name with rules of its own, compared exactly; any name that
// begins with "measured-frame-rate-" is a range limit too. Scanning the table
// costs less than the switch on the first byte that it replaced (large tree:
// 197.45 M against 198.27 M instructions for the whole load).
// clang-format off
constexpr LimitName kLimitNames[] = {
    {"aspect-ratio",               LimitKind::kAspectRatio},
    {"bitrate",                    LimitKind::kRange},
    {"block-count",                LimitKind::kRange},
    {"blocks-per-second",          LimitKind::kRange},
    {"complexity",                 LimitKind::kComplexity},
    {"frame-rate",                 LimitKind::kRange},
    {"quality",                    LimitKind::kQuality},
    {"size",                       LimitKind::kRange},
    {"measured-blocks-per-second", LimitKind::kRange},
    {"channel-count",              LimitKind::kMaxBound},
    {"concurrent-instances",       LimitKind::kMaxBound},
    {"sample-rate",                LimitKind::kSampleRate},
    {"alignment",                  LimitKind::kValueBound},
    {"block-size",                 LimitKind::kValueBound},
};
// clang-format on
constexpr std::string_view kMeasuredFrameRatePrefix = "measured-frame-rate-";

LimitKind classifyLimit(std::string_view name) {
    // The prefix first: measured frame rates are the most frequent limits of
    // a device's lists, and no name of the table has that prefix.
    if (name.substr(0, kMeasuredFrameRatePrefix.size()) == kMeasuredFrameRatePrefix) {
        return LimitKind::kRange;
    }
    for (const LimitName& row : kLimitNames) {
        if (row.name == name) return row.kind;
    }
    return LimitKind::kOther;
}

// The nine attributes of a Limit element, as indexes of its attribute table.
enum LimitAttribute : size_t {
    kLimitName,
    kLimitMin,
    kLimitMax,
    kLimitRange,
    kLimitValue,
    kLimitDefault,
    kLimitScale,
    kLimitIn,
    kLimitRanges,
    kLimitAttributeCount,
};

// The index of a Limit attribute name, or kLimitAttributeCount for any
// other name; the first byte picks the one or two names it can be.
size_t limitAttributeIndex(const char* name) {
    switch (name[0]) {
        case 'd':
            return is(name, "default") ? kLimitDefault : kLimitAttributeCount;
        case 'i':
            return is(name, "in") ? kLimitIn : kLimitAttributeCount;
        case 'm':
            if (is(name, "max")) return kLimitMax;
            return is(name, "min") ? kLimitMin : kLimitAttributeCount;
        case 'n':
            return is(name, "name") ? kLimitName : kLimitAttributeCount;
        case 'r':
            if (is(name, "range")) return kLimitRange;
            return is(name, "ranges") ? kLimitRanges : kLimitAttributeCount;
        case 's':
            return is(name, "scale") ? kLimitScale : kLimitAttributeCount;
        case 'v':
            return is(name, "value") ? kLimitValue : kLimitAttributeCount;
        default:
            return kLimitAttributeCount;
    }
}

// Whether an attribute is present with some text.
bool hasText(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// Joins pieces of text on the stack (on the heap only past 96 bytes), so that
// a built range is copied once more only into its catalogue entry.
class TextJoiner {
  public:
    // Kept inline: the Limit handler joins its ranges in a few instructions.
    [[gnu::always_inline]] TextJoiner& add(const char* s, size_t n) {
        if (mLarge.empty() && mSize + n <= sizeof mSmall) {
            memcpy(mSmall + mSize, s, n);
        } else {
            if (mLarge.empty()) mLarge.assign(mSmall, mSize);
            mLarge.append(s, n);
        }
        mSize += n;
        return *this;
    }
    [[gnu::always_inline]] TextJoiner& add(const char* s) { return add(s, strlen(s)); }
    // The text joined so far; valid until the next add.
    std::string_view view() const {
        return std::string_view(mLarge.empty() ? mSmall : mLarge.c_str(), mSize);
    }

  private:
    char mSmall[96];
    size_t mSize = 0;
    std::string mLarge;
};

// Replaces entry with the value made from args and returns what it held.
// The value is made first, so that memory running out leaves the entry as
// it was.
template <typename T, typename... Args>
[[gnu::always_inline]] inline T replaceValue(T& entry, Args&&... args) {
    T value(std::forward<Args>(args)...);
    T old(std::move(entry));
    entry = std::move(value);
    return old;
}

}  // namespace

// ---------------------------------------------------------------------------
// Section state machine

void MediaCodecsXmlParser::StartElementHandlerWrapper(void* me, const char* name,
                                                      const char** attrs) {
    guardCallback(me,
                  [=](MediaCodecsXmlParser& parser) { parser.startElementHandler(name, attrs); });
}

void MediaCodecsXmlParser::EndElementHandlerWrapper(void* me, const char* name) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) { parser.endElementHandler(name); });
}

void MediaCodecsXmlParser::CharacterDataHandlerWrapper(void* me, const char* text, int length) {
    guardCallback(me,
                  [=](MediaCodecsXmlParser& parser) { parser.characterDataHandler(text, length); });
}

void MediaCodecsXmlParser::SkippedEntityHandlerWrapper(void* me, const char* name,
                                                       int parameterEntity) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        parser.skippedEntityHandler(name, parameterEntity != 0, nullptr);
    });
}

void MediaCodecsXmlParser::StartDoctypeDeclHandlerWrapper(void* me, const char* name,
                                                          const char* systemId,
                                                          const char* publicId,
                                                          int hasInternalSubset) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        if (parser.initStatus == kStatusOk) {
            parser.notifyDocumentType(name, systemId, publicId, hasInternalSubset != 0);
        }
    });
}

int MediaCodecsXmlParser::ExternalEntityRefHandlerWrapper(XML_ParserStruct* me, const char* context,
                                                          const char* base, const char* systemId,
                                                          const char* publicId) {
    (void)base;
    (void)publicId;
    // The handler argument is the parser object (XML_SetExternalEntityRefHandlerArg).
    // expat's context ends with the entity's name, after any "\f".
    const char* name = context != nullptr ? context : "";
    if (const char* last = strrchr(name, '\f')) name = last + 1;
    // The entity is not read; the document goes on without its text (or,
    // after an exception, stops at once: the parser is stopped).
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        parser.skippedEntityHandler(name, false, systemId != nullptr ? systemId : "");
    });
    return XML_STATUS_OK;
}

namespace {

// The record under name, created when absent. Kept out of activeCodec(): the
// map's insertion needs stack slots whose address it takes, which the stack
// protector guards on entry to any function that holds them, and
// activeCodec() runs for every Type, Limit, Feature and Quirk element while
// the MediaCodec element has almost always looked the record up already.
[[gnu::noinline]] CodecInfo& findOrAddCodec(std::map<AString, CodecInfo>& codecs,
                                            const AString& name) {
    return codecs[name];
}

}  // namespace

CodecInfo& MediaCodecsXmlParser::activeCodec() {
    if (activeCodecEntry == nullptr) activeCodecEntry = &findOrAddCodec(codecs, activeCodecName);
    return *activeCodecEntry;
}

// The elements each case of the state machine acts on: those the table of
// elements makes meaningful in its sections, Include in every one.
constexpr uint32_t elementBits(std::initializer_list<ElementName> ids) {
    uint32_t bits = elementBit(ElementName::kInclude);
    for (ElementName id : ids) bits |= elementBit(id);
    return bits;
}

// Out of line, as the message's arguments are a local whose address is
// taken: in startElementHandler() the stack protector would guard every
// start tag for it.
__attribute__((noinline, cold)) void MediaCodecsXmlParser::warnOutsideType(const char* element) {
    MessageArguments args;
    args.element = element;
    logMessage(MessageId::kOutsideType, args, kLogWarn, kStatusOk,
               "ignoring %s specified outside of a Type", element);
}

void MediaCodecsXmlParser::startElementHandler(const char* name, const char** attrs) {
    if (initStatus != kStatusOk) return;
    const ElementName element = classifyElement(name);

    if (element == ElementName::kInclude) {
        static_assert(homesOf(ElementName::kInclude) == kEverySection);
        static_assert(elementRow(ElementName::kInclude).endTag == EndTag::kPopsSection);
        constexpr const ElementRow& include = elementRow(ElementName::kInclude);
        static_assert(include.opensAmongDecoders == include.opensAmongEncoders);
        initStatus = includeXMLFile(attrs);
        if (initStatus == kStatusOk) {
            sectionStack.push(activeSection);
            activeSection = include.opensAmongDecoders;
        }
        return;
    }

    switch (activeSection) {
        case kSectionTopLevel:
            static_assert(elementsHomedIn(kSectionTopLevel) ==
                          elementBits({ElementName::kSettings, ElementName::kDecoders,
                                       ElementName::kEncoders}));
            if (element == ElementName::kDecoders || element == ElementName::kEncoders ||
                element == ElementName::kSettings) {
                activeSection = sectionOpenedBy(element, kSectionTopLevel);
            }
            break;

        case kSectionSettings:
            static_assert(elementsHomedIn(kSectionSettings) ==
                          elementBits({ElementName::kSetting}));
            if (element == ElementName::kSetting) initStatus = addSettingFromAttributes(attrs);
            break;

        case kSectionDecoders:
        case kSectionEncoders: {
            static_assert(
                elementsHomedIn(kSectionDecoders) == elementBits({ElementName::kMediaCodec}) &&
                elementsHomedIn(kSectionEncoders) == elementBits({ElementName::kMediaCodec}));
            constexpr const ElementRow& mediaCodec = elementRow(ElementName::kMediaCodec);
            if (element == ElementName::kMediaCodec) {
                const bool encoder = activeSection == kSectionEncoders;
                initStatus = addMediaCodecFromAttributes(encoder, attrs);
                activeSection =
                    encoder ? mediaCodec.opensAmongEncoders : mediaCodec.opensAmongDecoders;
            }
            break;
        }

        case kSectionDecoder:
        case kSectionEncoder: {
            constexpr uint32_t kInCodec = elementBits({ElementName::kQuirk, ElementName::kType,
                                                       ElementName::kLimit, ElementName::kFeature});
            static_assert(elementsHomedIn(kSectionDecoder) == kInCodec &&
                          elementsHomedIn(kSectionEncoder) == kInCodec);
            constexpr const ElementRow& type = elementRow(ElementName::kType);
            const bool encoder = activeSection == kSectionEncoder;
            if (element == ElementName::kQuirk) {
                initStatus = addQuirk(attrs);
            } else if (element == ElementName::kType) {
                initStatus = addTypeFromAttributes(attrs, encoder);
                activeSection = encoder ? type.opensAmongEncoders : type.opensAmongDecoders;
            } else {
                // Limit and Feature directly in a codec apply to the type the
                // MediaCodec element made active, if there still is one.
                const bool isLimit = element == ElementName::kLimit;
                if (isLimit || element == ElementName::kFeature) {
                    if (!hasActiveType(activeCodec())) {
                        warnOutsideType(name);
                    } else {
                        initStatus = isLimit ? addLimit(attrs) : addFeature(attrs);
                    }
                }
            }
            break;
        }

        case kSectionDecoderType:
        case kSectionEncoderType: {
            constexpr uint32_t kInType = elementBits({ElementName::kLimit, ElementName::kFeature});
            static_assert(elementsHomedIn(kSectionDecoderType) == kInType &&
                          elementsHomedIn(kSectionEncoderType) == kInType);
            if (element == ElementName::kLimit) {
                initStatus = addLimit(attrs);
            } else if (element == ElementName::kFeature) {
                initStatus = addFeature(attrs);
            }
            break;
        }

        case kSectionInclude:
            static_assert(elementsHomedIn(kSectionInclude) == elementBits({}));
            break;
    }
}

void MediaCodecsXmlParser::endElementHandler(const char* name) {
    if (initStatus != kStatusOk) return;

    // Each section ends at one name only, that of the element that opened
    // it, which is tested directly.
    switch (activeSection) {
        case kSectionSettings:
            static_assert(sectionOpener(kSectionSettings) == ElementName::kSettings &&
                          elementRow(ElementName::kSettings).endTag == EndTag::kBackToHome);
            if (is(name, element::kSettings)) activeSection = kSectionBefore<kSectionSettings>;
            break;
        case kSectionDecoders:
            static_assert(sectionOpener(kSectionDecoders) == ElementName::kDecoders &&
                          elementRow(ElementName::kDecoders).endTag == EndTag::kBackToHome);
            if (is(name, element::kDecoders)) activeSection = kSectionBefore<kSectionDecoders>;
            break;
        case kSectionEncoders:
            static_assert(sectionOpener(kSectionEncoders) == ElementName::kEncoders &&
                          elementRow(ElementName::kEncoders).endTag == EndTag::kBackToHome);
            if (is(name, element::kEncoders)) activeSection = kSectionBefore<kSectionEncoders>;
            break;
        case kSectionDecoder:
        case kSectionEncoder:
            static_assert(sectionOpener(kSectionDecoder) == ElementName::kMediaCodec &&
                          sectionOpener(kSectionEncoder) == ElementName::kMediaCodec &&
                          elementRow(ElementName::kMediaCodec).endTag == EndTag::kEndsCodec);
            if (is(name, element::kMediaCodec)) {
                activeCodecName.clear();
                activeCodecEntry = nullptr;
                activeQuirkList = nullptr;
                activeSection = activeSection == kSectionEncoder ? kSectionBefore<kSectionEncoder>
                                                                 : kSectionBefore<kSectionDecoder>;
            }
            break;
        case kSectionDecoderType:
        case kSectionEncoderType:
            static_assert(sectionOpener(kSectionDecoderType) == ElementName::kType &&
                          sectionOpener(kSectionEncoderType) == ElementName::kType &&
                          elementRow(ElementName::kType).endTag == EndTag::kEndsType);
            if (is(name, element::kType)) {
                activeType = kNoType;
                activeSection = activeSection == kSectionEncoderType
                                    ? kSectionBefore<kSectionEncoderType>
                                    : kSectionBefore<kSectionDecoderType>;
            }
            break;
        case kSectionInclude:
            static_assert(sectionOpener(kSectionInclude) == ElementName::kInclude &&
                          elementRow(ElementName::kInclude).endTag == EndTag::kPopsSection);
            if (is(name, element::kInclude) && !sectionStack.isEmpty()) {
                activeSection = sectionStack.top();
                sectionStack.pop();
            }
            break;
        case kSectionTopLevel:
            static_assert(sectionOpener(kSectionTopLevel) == ElementName::kOther);
            break;
    }
}

// ---------------------------------------------------------------------------
// Element handlers

size_t MediaCodecsXmlParser::findType(const CodecInfo& codec, const char* name) {
    for (size_t i = 0; i < codec.types.size(); ++i) {
        if (strcmp(codec.types[i].name.c_str(), name) == 0) return i;
    }
    return kNoType;
}

template <size_t N>
[[gnu::noinline]] bool MediaCodecsXmlParser::readAttributes(const char* method, const char* element,
                                                            const char** attrs,
                                                            const char* const (&names)[N],
                                                            const char** values) {
    // names ends with a null pointer.
    constexpr size_t kCount = N - 1;
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        size_t index = 0;
        while (index < kCount && strcmp(attrs[i], names[index]) != 0) ++index;
        if (index == kCount) {
            logElementMessage(MessageId::kAttributeUnrecognized, element, nullptr, attrs[i],
                              kLogError, kStatusInvalid, "%s: unrecognized attribute: %s", method,
                              attrs[i]);
            return false;
        }
        if (attrs[i + 1] == nullptr) {
            logElementMessage(MessageId::kAttributeWithoutValue, element, nullptr, attrs[i],
                              kLogError, kStatusInvalid, "%s: %s is null", method, attrs[i]);
            return false;
        }
        values[index] = attrs[i + 1];
    }
    return true;
}

status_t MediaCodecsXmlParser::includeXMLFile(const char** attrs) {
    const char* href = nullptr;
    // Not readAttributes: an "href" without a value is refused without a message.
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        if (strcmp(attrs[i], "href") != 0) {
            MessageArguments args;
            args.element = "Include";
            args.attribute = attrs[i];
            logMessage(MessageId::kAttributeUnrecognized, args, kLogError, kStatusInvalid,
                       "includeXMLFile: unrecognized attribute: %s", attrs[i]);
            return kStatusInvalid;
        }
        if (attrs[i + 1] == nullptr) {
            if (loadState->watch) {
                notifyRefusal("Include", kStatusInvalid, MessageId::kAttributeWithoutValue, "href");
            }
            return kStatusInvalid;
        }
        href = attrs[i + 1];
    }
    if (href == nullptr) {
        if (loadState->watch)
            notifyRefusal("Include", kStatusInvalid, MessageId::kAttributeMissing, "href");
        return kStatusInvalid;
    }
    MessageArguments args;
    args.element = "Include";
    args.attribute = "href";
    args.file = href;

    // The name is a bare file name of a fixed shape, so that an include can
    // only ever name a file in the configuration directory itself.
    for (const char* p = href; *p != '\0'; ++p) {
        if (!isIncludeNameByte(static_cast<unsigned char>(*p))) {
            logMessage(MessageId::kIncludeNameInvalid, args, kLogError, kStatusInvalid,
                       "invalid include file name: %s", href);
            return kStatusInvalid;
        }
    }
    AString path(href);
    if (!path.startsWith("media_codecs_") || !path.endsWith(".xml")) {
        logMessage(MessageId::kIncludeNameInvalid, args, kLogError, kStatusInvalid,
                   "invalid include file name: %s", href);
        return kStatusInvalid;
    }
    path.insert(includeBaseDir, 0);

    // A file that includes itself, directly or through others, would be read
    // at ever deeper nesting; a wide fan-out would read files without end.
    for (const OpenFile& open : loadState->openFiles) {
        if (open.path == path) {
            logMessage(MessageId::kIncludeRecursive, args, kLogError, kStatusInvalid,
                       "includeXMLFile: recursive include: %s", href);
            return kStatusInvalid;
        }
    }
    if (loadState->openFiles.size() > kMaxIncludeDepth) {
        logMessage(MessageId::kIncludeTooDeep, args, kLogError, kStatusInvalid,
                   "includeXMLFile: include nesting too deep: %s", href);
        return kStatusInvalid;
    }
    if (loadState->includesRead >= kMaxIncludeFiles) {
        logMessage(MessageId::kIncludeTooMany, args, kLogError, kStatusInvalid,
                   "includeXMLFile: too many included files: %s", href);
        return kStatusInvalid;
    }
    ++loadState->includesRead;

    if (loadState->watch) notifyIncludedFile(true, href, path.c_str(), kStatusOk);
    parseXMLFile(path.c_str());
    if (loadState->watch) notifyIncludedFile(false, href, path.c_str(), initStatus);
    return initStatus;
}

status_t MediaCodecsXmlParser::addSettingFromAttributes(const char** attrs) {
    static constexpr char kMethod[] = "addSettingFromAttributes";
    const char* values[3] = {};  // name, value, update
    if (attrs[0] != nullptr &&
        !readAttributes(kMethod, "Setting", attrs, attribute::kSetting, values)) {
        return kStatusInvalid;
    }
    MessageArguments args;
    args.element = "Setting";
    args.setting = values[0];
    if (values[0] == nullptr || values[1] == nullptr) {
        args.attribute = values[0] == nullptr ? "name" : "value";
        logMessage(MessageId::kAttributeMissing, args, kLogError, kStatusInvalid,
                   "addSettingFromAttributes: name or value unspecified");
        return kStatusInvalid;
    }

    updateMode = values[2] != nullptr && ParseBoolean(values[2]);

    const AString name(values[0]);
    const auto it = globalSettings.find(name);
    const bool exists = it != globalSettings.end();
    if (updateMode != exists) {
        logMessage(exists ? MessageId::kSettingDefinedTwice : MessageId::kSettingUpdateOfMissing,
                   args, kLogError, kStatusInvalid,
                   "addSettingFromAttributes: updating non-existing setting");
        return kStatusInvalid;
    }
    if (exists) {
        const AString old = replaceValue(it->second, values[1]);
        if (loadState->watch)
            notifyChange(ChangeKind::kSettingReplaced, name.c_str(), values[1], old.c_str());
    } else {
        globalSettings.emplace(name, AString(values[1]));
        if (loadState->watch)
            notifyChange(ChangeKind::kSettingCreated, name.c_str(), values[1], nullptr);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addMediaCodecFromAttributes(bool encoder, const char** attrs) {
    static constexpr char kMethod[] = "addMediaCodecFromAttributes";
    const char* values[3] = {};  // name, type, update
    if (attrs[0] != nullptr &&
        !readAttributes(kMethod, "MediaCodec", attrs, attribute::kMediaCodec, values)) {
        return kStatusInvalid;
    }
    MessageArguments args;
    args.element = "MediaCodec";
    if (values[0] == nullptr) {
        args.attribute = "name";
        logMessage(MessageId::kAttributeMissing, args, kLogError, kStatusInvalid,
                   "addMediaCodecFromAttributes: name not found");
        return kStatusInvalid;
    }
    args.codec = values[0];
    const char* typeName = values[1];

    updateMode = values[2] != nullptr && ParseBoolean(values[2]);

    // The name goes into activeCodecName, whose buffer serves one codec after
    // the other, and the maps are searched with it there. On a failure the
    // load of the file ends, and the next file starts no codec section
    // before a MediaCodec element sets the name again.
    activeCodecName = values[0];
    activeCodecEntry = nullptr;
    activeQuirkList = nullptr;
    const AString& name = activeCodecName;
    // One descent of the map serves both the existence test and the insertion.
    const auto it = codecs.lower_bound(name);
    const bool exists = it != codecs.end() && !(name < it->first);
    if (updateMode != exists) {
        logMessage(exists ? MessageId::kCodecDefinedTwice : MessageId::kCodecUpdateOfMissing, args,
                   kLogError, kStatusInvalid,
                   "addMediaCodecFromAttributes: updating non-existing codec or vice versa");
        return kStatusInvalid;
    }

    if (updateMode) {
        CodecInfo& codec = it->second;
        activeCodecEntry = &codec;
        activeType = codec.types.empty() ? kNoType : 0;
        if (typeName != nullptr) {
            activeType = findType(codec, typeName);
            if (activeType == kNoType) {
                args.type = typeName;
                logMessage(MessageId::kTypeUpdateOfMissing, args, kLogError, kStatusInvalid,
                           "addMediaCodecFromAttributes: updating non-existing type");
                return kStatusInvalid;
            }
        }
        if (loadState->watch) notifyChange(ChangeKind::kCodecUpdated, nullptr, nullptr, nullptr);
        return kStatusOk;
    }

    AString firstType(typeName);
    // The record's node is built in place.
    const auto created = codecs.emplace_hint(it, std::piecewise_construct,
                                             std::forward_as_tuple(name), std::forward_as_tuple());
    CodecInfo& codec = created->second;
    std::map<AString, std::vector<AString>>::iterator quirkList;
    try {
        // A codec declared without a type starts with none.
        if (typeName != nullptr) {
            codec.types.emplace_back();
            codec.types.back().name = std::move(firstType);
        }
        // A list left by an earlier top-level file whose codecs were
        // discarded starts over with the codec.
        quirkList = quirks.lower_bound(name);
        if (quirkList == quirks.end() || name < quirkList->first) {
            quirkList = quirks.emplace_hint(quirkList, std::piecewise_construct,
                                            std::forward_as_tuple(name), std::forward_as_tuple());
        }
    } catch (...) {
        // A failed allocation leaves no half-made codec behind.
        codecs.erase(created);
        throw;
    }
    activeCodecEntry = &codec;
    activeQuirkList = &quirkList->second;
    activeType = typeName != nullptr ? 0 : kNoType;
    codec.isEncoder = encoder;
    if (loadState->watch && !quirkList->second.empty()) {
        const std::string dropped = std::to_string(quirkList->second.size());
        notifyChange(ChangeKind::kQuirksCleared, nullptr, nullptr, dropped.c_str());
    }
    quirkList->second.clear();
    if (loadState->watch) {
        notifyChange(ChangeKind::kCodecCreated, nullptr, encoder ? "encoder" : "decoder", nullptr);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addTypeFromAttributes(const char** attrs, bool encoder) {
    static constexpr char kMethod[] = "addTypeFromAttributes";
    if (attrs[0] == nullptr) {
        if (loadState->watch)
            notifyRefusal("Type", kStatusInvalid, MessageId::kAttributeMissing, "name");
        return kStatusInvalid;
    }
    // The Type element's own "update" is accepted but not read: the enclosing
    // MediaCodec element decides between creating and reopening.
    const char* values[2] = {};  // name, update
    if (!readAttributes(kMethod, "Type", attrs, attribute::kType, values)) {
        return kStatusInvalid;
    }
    if (values[0] == nullptr) {
        if (loadState->watch)
            notifyRefusal("Type", kStatusInvalid, MessageId::kAttributeMissing, "name");
        return kStatusInvalid;
    }

    CodecInfo& codec = activeCodec();
    if (loadState->watch && codec.isEncoder != encoder) {
        notifyChange(ChangeKind::kCodecKindChanged, values[0], encoder ? "encoder" : "decoder",
                     encoder ? "decoder" : "encoder");
    }
    codec.isEncoder = encoder;

    activeType = findType(codec, values[0]);
    if (updateMode) {
        if (activeType != kNoType) {
            if (loadState->watch && values[1] != nullptr) notifyTypeUpdate(values[1]);
            return kStatusOk;
        }
        MessageArguments args;
        args.element = "Type";
        args.type = values[0];
        logMessage(MessageId::kTypeUpdateOfMissing, args, kLogError, kStatusInvalid,
                   "addTypeFromAttributes: updating non-existing type");
        return kStatusInvalid;
    }
    if (activeType != kNoType) {
        MessageArguments args;
        args.element = "Type";
        args.type = values[0];
        logMessage(MessageId::kTypeDefinedTwice, args, kLogError, kStatusInvalid,
                   "addTypeFromAttributes: re-defining existing type without update");
        return kStatusInvalid;
    }
    // The name is copied first, so that a failed allocation adds no nameless type.
    AString typeName(values[0]);
    codec.types.emplace_back();
    codec.types.back().name = std::move(typeName);
    activeType = codec.types.size() - 1;
    if (loadState->watch) {
        if (values[1] != nullptr) notifyTypeUpdate(values[1]);
        notifyChange(ChangeKind::kTypeAdded, nullptr, nullptr, nullptr);
    }
    return kStatusOk;
}

void MediaCodecsXmlParser::notifyTypeUpdate(const char* value) {
    // The enclosing MediaCodec element's choice is in force; the Type's own
    // word agrees with it or contradicts it.
    notifyAttribute("Type", "update", value, AttributeReason::kNoEffect, false,
                    ParseBoolean(value) == updateMode);
}

status_t MediaCodecsXmlParser::addQuirk(const char** attrs) {
    static constexpr char kMethod[] = "addQuirk";
    const char* values[1] = {};  // name
    if (attrs[0] != nullptr &&
        !readAttributes(kMethod, "Quirk", attrs, attribute::kQuirk, values)) {
        return kStatusInvalid;
    }
    if (values[0] == nullptr) {
        MessageArguments args;
        args.element = "Quirk";
        args.attribute = "name";
        logMessage(MessageId::kAttributeMissing, args, kLogError, kStatusInvalid,
                   "addQuirk: name not found");
        return kStatusInvalid;
    }
    if (activeQuirkList == nullptr) activeQuirkList = &quirks[activeCodecName];
    activeQuirkList->emplace_back(values[0]);
    if (loadState->watch) notifyChange(ChangeKind::kQuirkAdded, nullptr, values[0], nullptr);
    return kStatusOk;
}

// The catalogue writes into the active type. Each one builds its value,
// inserts it or replaces the entry's value, then tells the observer, if
// any, what it wrote and replaced: the load with and without an observer
// write through the same code. They stay inline in their handlers.

[[gnu::always_inline]] inline void MediaCodecsXmlParser::writeLimit(TypeInfo& type, AString&& key,
                                                                    const char* value,
                                                                    size_t length) {
    // The node is built once, key moved in and value made in place, before
    // the one descent that places it: a key is new far more often than it
    // replaces an entry, when the node is dropped again.
    const auto result =
        type.limitDetails.emplace(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                  std::forward_as_tuple(value, length));
    if (!result.second) {
        const AString old = replaceValue(result.first->second, value, length);
        if (loadState->watch) {
            notifyChange(ChangeKind::kLimitReplaced, result.first->first.c_str(),
                         result.first->second.c_str(), old.c_str());
        }
        return;
    }
    if (loadState->watch) {
        notifyChange(ChangeKind::kLimitWritten, result.first->first.c_str(),
                     result.first->second.c_str(), nullptr);
    }
}

[[gnu::always_inline]] inline void MediaCodecsXmlParser::writeFeatureValue(TypeInfo& type,
                                                                           const char* name,
                                                                           const char* value) {
    // As for limits: the node built once, placed by one descent.
    const auto result = type.featureValues.emplace(
        std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(value));
    if (!result.second) {
        const AString old = replaceValue(result.first->second, value);
        if (loadState->watch)
            notifyChange(ChangeKind::kFeatureValueReplaced, name, value, old.c_str());
        return;
    }
    if (loadState->watch) notifyChange(ChangeKind::kFeatureValueWritten, name, value, nullptr);
}

[[gnu::always_inline]] inline void MediaCodecsXmlParser::writeFeatureFlag(TypeInfo& type,
                                                                          const char* name,
                                                                          bool required) {
    const auto result = type.featureFlags.emplace(AString(name), required);
    const char* text = required ? "true" : "false";
    if (!result.second) {
        const bool old = std::exchange(result.first->second, required);
        if (loadState->watch)
            notifyChange(ChangeKind::kFeatureFlagReplaced, name, text, old ? "true" : "false");
        return;
    }
    if (loadState->watch) notifyChange(ChangeKind::kFeatureFlagWritten, name, text, nullptr);
}

// A Limit element's attributes: each one's last value (a pointer into the
// XML parser's attribute list, valid for the call), or null when absent;
// and what its name makes of it.
struct MediaCodecsXmlParser::LimitAttributes {
    const char* values[kLimitAttributeCount] = {};
    std::string_view name;
    LimitKind kind = LimitKind::kOther;

    const char* operator[](LimitAttribute attribute) const { return values[attribute]; }
};

status_t MediaCodecsXmlParser::addLimit(const char** attrs) {
    LimitAttributes limit;
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        if (attrs[i + 1] == nullptr) {
            logElementMessage(MessageId::kAttributeWithoutValue, "Limit", nullptr, attrs[i],
                              kLogError, kStatusInvalid, "addLimit: limit is not given");
            return kStatusInvalid;
        }
        const size_t index = limitAttributeIndex(attrs[i]);
        if (index == kLimitAttributeCount) {
            logElementMessage(MessageId::kAttributeUnrecognized, "Limit", nullptr, attrs[i],
                              kLogError, kStatusInvalid, "addLimit: unrecognized limit: %s",
                              attrs[i]);
            return kStatusInvalid;
        }
        limit.values[index] = attrs[i + 1];
    }
    if (limit[kLimitName] == nullptr) {
        logElementMessage(MessageId::kAttributeMissing, "Limit", nullptr, "name", kLogError,
                          kStatusInvalid, "limit with no 'name' attribute");
        return kStatusInvalid;
    }

    CodecInfo& codec = activeCodec();
    if (!hasActiveType(codec)) {
        logElementMessage(MessageId::kNoActiveType, "Limit", limit[kLimitName], nullptr, kLogWarn,
                          kStatusOk, "ignoring null type");
        return kStatusOk;
    }
    TypeInfo& type = codec.types[activeType];

    limit.name = limit[kLimitName];
    limit.kind = classifyLimit(limit.name);
    return isRangeLimit(limit.kind) ? addRangeLimit(limit, type) : addPlainLimit(limit, type);
}

// Inline in addLimit, its only caller, as is addPlainLimit.
[[gnu::always_inline]] inline status_t MediaCodecsXmlParser::addRangeLimit(
    const LimitAttributes& limit, TypeInfo& type) {
    const char* name = limit[kLimitName];
    auto formError = [&](MessageId id, const char* attr, const char* what) {
        logElementMessage(id, "Limit", name, attr, kLogError, kStatusInvalid, "limit '%s' %s", name,
                          what);
        return kStatusInvalid;
    };
    // "limit '<name>' with [no ]'<attr>' attribute"
    auto attributeError = [&](const char* prefix, const char* attr) {
        logElementMessage(
            prefix[0] != '\0' ? MessageId::kAttributeMissing : MessageId::kLimitAttributeNotTaken,
            "Limit", name, attr, kLogError, kStatusInvalid, "limit '%s' with %s'%s' attribute",
            name, prefix, attr);
        return kStatusInvalid;
    };

    // The range: "range" as written, or "<min>-<max>", or "<value>-<value>"
    // joined on the stack.
    const char* min = limit[kLimitMin];
    const char* max = limit[kLimitMax];
    const char* value = limit[kLimitValue];
    const char* rangeText = limit[kLimitRange];
    TextJoiner joined;
    std::string_view range;
    if (min != nullptr && max != nullptr) {
        if (rangeText != nullptr || value != nullptr) {
            return formError(MessageId::kLimitRangeGivenTwice,
                             rangeText != nullptr ? "range" : "value",
                             "has 'min' and 'max' as well as 'range' or 'value' attributes");
        }
        range = joined.add(min).add("-", 1).add(max).view();
    } else if (min != nullptr || max != nullptr) {
        return formError(MessageId::kLimitHalfRange, min != nullptr ? "min" : "max",
                         "has only 'min' or 'max' attribute");
    } else if (value != nullptr) {
        if (rangeText != nullptr) {
            return formError(MessageId::kLimitRangeGivenTwice, "value",
                             "has both 'range' and 'value' attributes");
        }
        range = joined.add(value).add("-", 1).add(value).view();
    } else if (rangeText == nullptr) {
        return formError(MessageId::kLimitWithoutRange, nullptr,
                         "with no 'range', 'value' or 'min'/'max' attributes");
    } else {
        range = rangeText;
    }

    const bool isQuality = limit.kind == LimitKind::kQuality;
    const bool needsDefault = isQuality || limit.kind == LimitKind::kComplexity;
    const char* defaultValue = limit[kLimitDefault];
    if (needsDefault) {
        if (defaultValue == nullptr) return attributeError("no ", "default");
    } else if (defaultValue != nullptr) {
        return attributeError("", "default");
    }

    // A "quality" limit's scale is "linear" unless its "scale" says otherwise.
    const char* scale = limit[kLimitScale];
    if (isQuality) {
        if (scale == nullptr) scale = "linear";
    } else if (scale != nullptr) {
        return attributeError("", "scale");
    }

    // The keys start with the name, except for "aspect-ratio", whose "in"
    // picks "pixel-aspect-ratio" or "block-aspect-ratio".
    std::string_view keyName = limit.name;
    const char* in = limit[kLimitIn];
    if (limit.kind == LimitKind::kAspectRatio) {
        if (in == nullptr) return attributeError("no ", "in");
        if (is(in, "pixels")) {
            keyName = "pixel-aspect-ratio";
        } else if (is(in, "blocks")) {
            keyName = "block-aspect-ratio";
        } else {
            MessageArguments args;
            args.element = "Limit";
            args.limit = name;
            args.attribute = "in";
            args.value = in;
            logMessage(MessageId::kLimitAttributeInvalid, args, kLogError, kStatusInvalid,
                       "limit '%s' with invalid '%s' attribute (%s)", name, "in", in);
            return kStatusInvalid;
        }
    } else if (in != nullptr) {
        return attributeError("", "in");
    }

    if (limit[kLimitRanges] != nullptr && loadState->watch) {
        notifyAttribute("Limit", "ranges", limit[kLimitRanges], AttributeReason::kNoEffect);
    }
    if (isQuality) writeLimit(type, AString("quality-scale", 13), scale, strlen(scale));
    if (needsDefault) {
        writeLimit(type, AString(keyName.data(), keyName.size(), "-default", 8), defaultValue,
                   strlen(defaultValue));
    }
    writeLimit(type, AString(keyName.data(), keyName.size(), "-range", 6), range.data(),
               range.size());
    return kStatusOk;
}

[[gnu::always_inline]] inline status_t MediaCodecsXmlParser::addPlainLimit(
    const LimitAttributes& limit, TypeInfo& type) {
    const char* name = limit[kLimitName];
    // "limit '<name>' with [no ]'<attr>' attribute"
    auto attributeError = [&](const char* prefix, const char* attr) {
        logElementMessage(
            prefix[0] != '\0' ? MessageId::kAttributeMissing : MessageId::kLimitAttributeNotTaken,
            "Limit", name, attr, kLogError, kStatusInvalid, "limit '%s' with %s'%s' attribute",
            name, prefix, attr);
        return kStatusInvalid;
    };
    // A bound the name requires is missing, or one it does not take is there.
    auto misfit = [&](LimitAttribute attribute, bool required) {
        return (limit[attribute] == nullptr) == required;
    };

    if (limit[kLimitDefault] != nullptr) return attributeError("", "default");
    if (limit[kLimitIn] != nullptr) return attributeError("", "in");
    const bool needsMax = limit.kind == LimitKind::kMaxBound;
    if (misfit(kLimitMax, needsMax)) return attributeError(needsMax ? "no " : "", "max");
    if (limit[kLimitMin] != nullptr) return attributeError("", "min");
    if (limit[kLimitRange] != nullptr) return attributeError("", "range");
    const bool needsRanges = limit.kind == LimitKind::kSampleRate;
    if (misfit(kLimitRanges, needsRanges))
        return attributeError(needsRanges ? "no " : "", "ranges");
    if (limit[kLimitScale] != nullptr) return attributeError("", "scale");
    const bool needsValue = limit.kind == LimitKind::kValueBound;
    if (misfit(kLimitValue, needsValue)) return attributeError(needsValue ? "no " : "", "value");

    // One entry, from the first of "max", "value" and "ranges" with text.
    const std::string_view n = limit.name;
    if (hasText(limit[kLimitMax])) {
        writeLimit(type, AString("max-", 4, n.data(), n.size()), limit[kLimitMax],
                   strlen(limit[kLimitMax]));
    } else if (hasText(limit[kLimitValue])) {
        writeLimit(type, AString(n.data(), n.size()), limit[kLimitValue],
                   strlen(limit[kLimitValue]));
    } else if (hasText(limit[kLimitRanges])) {
        writeLimit(type, AString(n.data(), n.size(), "-ranges", 7), limit[kLimitRanges],
                   strlen(limit[kLimitRanges]));
    } else {
        // A known limit whose bound is there but empty, or a name without
        // rules of its own.
        const char* empty = limit.kind == LimitKind::kMaxBound     ? "max"
                            : limit.kind == LimitKind::kValueBound ? "value"
                            : limit.kind == LimitKind::kSampleRate ? "ranges"
                                                                   : nullptr;
        logElementMessage(MessageId::kLimitIgnored, "Limit", name, empty, kLogWarn, kStatusOk,
                          "Ignoring unrecognized limit '%s'", name);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addFeature(const char** attrs) {
    if (attrs[0] == nullptr) {
        logElementMessage(MessageId::kAttributeMissing, "Feature", nullptr, "name", kLogError,
                          kStatusInvalid, "feature with no 'name' attribute");
        return kStatusInvalid;
    }
    const char* name = nullptr;
    const char* value = nullptr;
    // -1: not given; otherwise the boolean of the last occurrence.
    int optional = -1;
    int required = -1;
    // Not readAttributes: a missing value is tested before the name, with a
    // message of its own.
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        const char* attr = attrs[i];
        const char* text = attrs[i + 1];
        if (text == nullptr) {
            logElementMessage(MessageId::kAttributeWithoutValue, "Feature", nullptr, attr,
                              kLogError, kStatusInvalid, "addFeature: feature is not given");
            return kStatusInvalid;
        }
        // The first byte picks the one name an attribute can be.
        if (attr[0] == 'n' && is(attr, "name")) {
            name = text;
        } else if (attr[0] == 'o' && is(attr, "optional")) {
            optional = ParseBoolean(text) ? 1 : 0;
        } else if (attr[0] == 'r' && is(attr, "required")) {
            required = ParseBoolean(text) ? 1 : 0;
        } else if (attr[0] == 'v' && is(attr, "value")) {
            value = text;
        } else {
            logElementMessage(MessageId::kAttributeUnrecognized, "Feature", name, attr, kLogError,
                              kStatusInvalid, "addFeature: unrecognized attribute: %s", attr);
            return kStatusInvalid;
        }
    }
    if (name == nullptr) {
        logElementMessage(MessageId::kAttributeMissing, "Feature", nullptr, "name", kLogError,
                          kStatusInvalid, "feature with no 'name' attribute");
        return kStatusInvalid;
    }
    if (optional >= 0 && required >= 0 && optional == required) {
        MessageArguments args;
        args.element = "Feature";
        args.feature = name;
        args.value = optional == 1 ? "true" : "false";
        logMessage(MessageId::kFeatureOptionalAndRequired, args, kLogError, kStatusInvalid,
                   "feature '%s' is both/neither optional and required", name);
        return kStatusInvalid;
    }

    CodecInfo& codec = activeCodec();
    if (!hasActiveType(codec)) {
        logElementMessage(MessageId::kNoActiveType, "Feature", name, nullptr, kLogWarn, kStatusOk,
                          "ignoring null type");
        return kStatusOk;
    }
    TypeInfo& type = codec.types[activeType];
    if (value != nullptr) {
        if (loadState->watch && (optional >= 0 || required >= 0))
            notifyFeatureFlagsWithValue(attrs);
        writeFeatureValue(type, name, value);
    } else {
        writeFeatureFlag(type, name, optional == 0 || required == 1);
    }
    return kStatusOk;
}

}  // namespace velmora
