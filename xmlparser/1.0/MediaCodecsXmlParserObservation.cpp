// SPDX-License-Identifier: Apache-2.0
// What a load with an observer tells it: the positions of events, the
// messages, catalogue changes, refusals and attribute notes, and what the
// load passes over (elements, sections ended by another element's end tag,
// text, entities). None of it runs without an observer.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "MediaCodecsXmlParser.h"
#include "MediaCodecsXmlParserInternal.h"

namespace velmora {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

LoadObserver::~LoadObserver() = default;

const char* messageIdName(MessageId id) {
    switch (id) {
        case MessageId::kFileNotOpened:
            return "FILE_NOT_OPENED";
        case MessageId::kNotRegularFile:
            return "NOT_REGULAR_FILE";
        case MessageId::kReadFailed:
            return "READ_FAILED";
        case MessageId::kParserNotCreated:
            return "PARSER_NOT_CREATED";
        case MessageId::kParserBufferFailed:
            return "PARSER_BUFFER_FAILED";
        case MessageId::kMalformed:
            return "MALFORMED";
        case MessageId::kOutOfMemory:
            return "OUT_OF_MEMORY";
        case MessageId::kIncludeNameInvalid:
            return "INCLUDE_NAME_INVALID";
        case MessageId::kIncludeRecursive:
            return "INCLUDE_RECURSIVE";
        case MessageId::kIncludeTooDeep:
            return "INCLUDE_TOO_DEEP";
        case MessageId::kIncludeTooMany:
            return "INCLUDE_TOO_MANY";
        case MessageId::kAttributeUnrecognized:
            return "ATTRIBUTE_UNRECOGNIZED";
        case MessageId::kAttributeWithoutValue:
            return "ATTRIBUTE_WITHOUT_VALUE";
        case MessageId::kAttributeMissing:
            return "ATTRIBUTE_MISSING";
        case MessageId::kSettingDefinedTwice:
            return "SETTING_DEFINED_TWICE";
        case MessageId::kSettingUpdateOfMissing:
            return "SETTING_UPDATE_OF_MISSING";
        case MessageId::kCodecDefinedTwice:
            return "CODEC_DEFINED_TWICE";
        case MessageId::kCodecUpdateOfMissing:
            return "CODEC_UPDATE_OF_MISSING";
        case MessageId::kTypeDefinedTwice:
            return "TYPE_DEFINED_TWICE";
        case MessageId::kTypeUpdateOfMissing:
            return "TYPE_UPDATE_OF_MISSING";
        case MessageId::kOutsideType:
            return "OUTSIDE_TYPE";
        case MessageId::kNoActiveType:
            return "NO_ACTIVE_TYPE";
        case MessageId::kLimitAttributeNotTaken:
            return "LIMIT_ATTRIBUTE_NOT_TAKEN";
        case MessageId::kLimitRangeGivenTwice:
            return "LIMIT_RANGE_GIVEN_TWICE";
        case MessageId::kLimitHalfRange:
            return "LIMIT_HALF_RANGE";
        case MessageId::kLimitWithoutRange:
            return "LIMIT_WITHOUT_RANGE";
        case MessageId::kLimitAttributeInvalid:
            return "LIMIT_ATTRIBUTE_INVALID";
        case MessageId::kLimitIgnored:
            return "LIMIT_IGNORED";
        case MessageId::kFeatureOptionalAndRequired:
            return "FEATURE_OPTIONAL_AND_REQUIRED";
        case MessageId::kFileTooLarge:
            return "FILE_TOO_LARGE";
    }
    return "UNKNOWN";
}

void DiagnosticCollector::onMessage(const LoadMessage& message) {
    Diagnostic d;
    d.priority = message.priority;
    d.message = AString(message.text);
    d.file = AString(message.at.file != nullptr ? message.at.file : "");
    d.line = message.at.line;
    d.column = message.at.column;
    d.topLevelFile = AString(message.at.topLevelFile != nullptr ? message.at.topLevelFile : "");
    d.status = message.status;
    d.osError = message.osError;
    d.id = message.id;
    mDiagnostics.push_back(std::move(d));
}

void MediaCodecsXmlParser::notifyMessage(LoadMessage& message, int priority, status_t status,
                                         const std::string& text) {
    // A failure to read the file has no place in the document; any other
    // message belongs to the XML parser's current event.
    if (status != kStatusReadError && status != kStatusInternalError) {
        message.at = here();
    } else if (!loadState->openFiles.empty()) {
        message.at = locationIn(loadState->openFiles.size() - 1);
        message.at.line = 0;
        message.at.column = 0;
    }
    message.priority = priority;
    message.text = text.c_str();
    message.status = status;
    fillCodecContext(&message.args);
    loadState->watch->observer->onMessage(message);
}

void MediaCodecsXmlParser::fillCodecContext(MessageArguments* args) const {
    // The elements that write into a codec name it, and the media type they
    // write into, unless the message names them itself.
    if (args->element == nullptr || args->codec != nullptr) return;
    const ElementName element = classifyElement(args->element);
    if (element != ElementName::kQuirk && element != ElementName::kType &&
        element != ElementName::kLimit && element != ElementName::kFeature) {
        return;
    }
    if (activeCodecName.size() == 0) return;
    args->codec = activeCodecName.c_str();
    if (element == ElementName::kQuirk || element == ElementName::kType || args->type != nullptr) {
        return;
    }
    const CodecInfo* codec = activeCodecEntry;
    if (codec == nullptr) {
        const auto it = codecs.find(activeCodecName);
        if (it != codecs.end()) codec = &it->second;
    }
    if (codec != nullptr && hasActiveType(*codec))
        args->type = codec->types[activeType].name.c_str();
}

// ---------------------------------------------------------------------------
// Observer notifications

LoadLocation MediaCodecsXmlParser::locationIn(size_t depth) const {
    LoadLocation at;
    const OpenFile& open = loadState->openFiles[depth];
    at.file = open.path.c_str();
    at.topLevelFile = loadState->openFiles.front().path.c_str();
    if (open.xmlParser != nullptr) {
        const auto parser = open.xmlParser;
        at.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(parser));
        // expat counts columns from 0, and counts a byte-order mark as one.
        uint32_t column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(parser)) + 1;
        if (at.line == 1 && open.byteOrderMark && column > 1) --column;
        at.column = column;
    }
    return at;
}

LoadLocation MediaCodecsXmlParser::here() const {
    return loadState->openFiles.empty() ? LoadLocation()
                                        : locationIn(loadState->openFiles.size() - 1);
}

void MediaCodecsXmlParser::noteBlock(const void* block, size_t size) {
    OpenFile& open = loadState->openFiles.back();
    if (open.blockSeen) return;
    open.blockSeen = true;
    // UTF-8, UTF-16 little-endian and big-endian marks.
    const auto* bytes = static_cast<const unsigned char*>(block);
    open.byteOrderMark = (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ||
                         (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                        (bytes[0] == 0xFE && bytes[1] == 0xFF)));
}

void MediaCodecsXmlParser::notifyChange(ChangeKind kind, const char* key, const char* value,
                                        const char* oldValue) {
    CatalogueChange change;
    change.kind = kind;
    change.at = here();
    if (kind != ChangeKind::kSettingCreated && kind != ChangeKind::kSettingReplaced) {
        change.codec = activeCodecName.c_str();
        // Quirks belong to the codec, and a kind change names its Type in key.
        const bool typed = kind != ChangeKind::kQuirkAdded && kind != ChangeKind::kQuirksCleared &&
                           kind != ChangeKind::kCodecKindChanged;
        // The open codec's record is at hand once a handler has asked for it.
        const CodecInfo* codec = activeCodecEntry;
        if (typed && codec == nullptr) {
            const auto it = codecs.find(activeCodecName);
            if (it != codecs.end()) codec = &it->second;
        }
        if (typed && codec != nullptr && hasActiveType(*codec)) {
            change.type = codec->types[activeType].name.c_str();
        }
    }
    change.key = key;
    change.value = value;
    change.oldValue = oldValue;
    change.attributes = loadState->watch->attributes;
    loadState->watch->observer->onCatalogueChange(change);
}

void MediaCodecsXmlParser::notifyCodecMapEmptied(const char* path) {
    const std::string dropped = std::to_string(codecs.size());
    CatalogueChange change;
    change.kind = ChangeKind::kCodecMapEmptied;
    change.at.file = path;
    change.at.topLevelFile = path;
    change.value = dropped.c_str();
    loadState->watch->observer->onCatalogueChange(change);
}

void MediaCodecsXmlParser::notifyRefusal(const char* element, status_t status, MessageId id,
                                         const char* attribute) {
    LoadRefusal refusal;
    refusal.at = here();
    refusal.element = element;
    refusal.status = status;
    refusal.id = id;
    refusal.args.element = element;
    refusal.args.attribute = attribute;
    fillCodecContext(&refusal.args);
    loadState->watch->observer->onRefusal(refusal);
}

void MediaCodecsXmlParser::notifyAttribute(const char* element, const char* attribute,
                                           const char* value, AttributeReason reason,
                                           bool readByLoad, bool agrees) {
    AttributeNote note;
    note.at = here();
    note.element = element;
    note.attribute = attribute;
    note.value = value;
    note.reason = reason;
    note.readByLoad = readByLoad;
    note.agrees = agrees;
    loadState->watch->observer->onAttributeNote(note);
}

void MediaCodecsXmlParser::notifyFeatureFlagsWithValue(const char** attrs) {
    // A feature with a value stores the value alone.
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        if (is(attrs[i], "optional") || is(attrs[i], "required")) {
            notifyAttribute("Feature", attrs[i], attrs[i + 1], AttributeReason::kNoEffect);
        }
    }
}

void MediaCodecsXmlParser::notifyIncludedFile(bool start, const char* href, const char* path,
                                              status_t status) {
    IncludedFile file;
    // The Include element is the current event of the including file, the
    // innermost one before the included file joins and after it leaves.
    file.at = here();
    file.href = href;
    file.path = path;
    file.status = status;
    if (start) {
        loadState->watch->observer->onIncludedFileStart(file);
    } else {
        loadState->watch->observer->onIncludedFileEnd(file);
    }
}

LoadLocation MediaCodecsXmlParser::declarationStart(LoadLocation at) const {
    // expat reports the declaration after its name and identifiers; its
    // "<!DOCTYPE" stands before that, in the bytes expat keeps of the file.
    constexpr char kKeyword[] = "<!DOCTYPE";
    constexpr int kKeywordLength = sizeof kKeyword - 1;
    const OpenFile& open = loadState->openFiles.back();
    const XML_Parser parser = open.xmlParser;
    int offset = 0;
    int size = 0;
    const char* input = XML_GetInputContext(parser, &offset, &size);
    if (input == nullptr || offset < 0 || offset > size) return at;
    int start = offset;
    while (start >= 0 && (start + kKeywordLength > size ||
                          memcmp(input + start, kKeyword, kKeywordLength) != 0)) {
        --start;
    }
    // Not there (a UTF-16 file, or a head longer than what expat keeps).
    if (start < 0) return at;
    // Columns count characters: every byte but a UTF-8 continuation byte.
    auto characters = [&](int from, int to) {
        uint32_t n = 0;
        for (int i = from; i < to; ++i) n += (static_cast<unsigned char>(input[i]) & 0xC0) != 0x80;
        return n;
    };
    uint32_t lines = 0;
    for (int i = start; i < offset; ++i) lines += input[i] == '\n';
    if (lines == 0) {
        at.column -= std::min(at.column - 1, characters(start, offset));
        return at;
    }
    // The head spans lines: count from the line's start before the keyword.
    int lineStart = start;
    while (lineStart > 0 && input[lineStart - 1] != '\n') --lineStart;
    const bool atFileStart = XML_GetCurrentByteIndex(parser) - offset == 0;
    if (lineStart == 0 && !atFileStart) return at;
    at.line -= lines;
    at.column = 1 + characters(lineStart, start);
    // A byte-order mark before it is not counted.
    if (at.line == 1 && open.byteOrderMark && at.column > 1) --at.column;
    return at;
}

void MediaCodecsXmlParser::notifyDocumentType(const char* name, const char* systemId,
                                              const char* publicId, bool hasInternalSubset) {
    DocumentType doctype;
    doctype.at = declarationStart(here());
    doctype.name = name;
    doctype.systemId = systemId;
    doctype.publicId = publicId;
    doctype.hasInternalSubset = hasInternalSubset;
    doctype.hasExternalSubset = systemId != nullptr;
    loadState->watch->observer->onDocumentType(doctype);
}

void MediaCodecsXmlParser::notifyTopLevelFile(bool start, const char* path, status_t status) {
    TopLevelFileEvent event;
    event.which = loadState->watch->current;
    event.path = path;
    event.status = status;
    if (start) {
        // What a failed file left open is never reported.
        loadState->watch->elements.clear();
        loadState->watch->text.clear();
        loadState->watch->textFound = false;
        loadState->watch->observer->onTopLevelFileStart(event);
    } else {
        loadState->watch->observer->onTopLevelFileEnd(event);
    }
}

void MediaCodecsXmlParser::notifySearchFailure(ConfigFile which, const char* fileName,
                                               const char* root, size_t rootLength) noexcept {
    // Outside every file: an observer that throws, or memory that runs out,
    // ends the load of the top-level file searched for.
    try {
        notifySearchFailureOf(which, fileName, std::string(root, rootLength));
    } catch (...) {
        endWithException();
    }
}

void MediaCodecsXmlParser::notifySearchFailureOf(ConfigFile which, const char* fileName,
                                                 const std::string& rootDir) {
    constexpr size_t kDirs = sizeof kConfigDirs / sizeof kConfigDirs[0];
    std::string tried[kDirs];
    const char* candidates[kDirs];
    int errors[kDirs];
    uint32_t types[kDirs];
    for (size_t i = 0; i < kDirs; ++i) {
        tried[i] = rootDir + kConfigDirs[i] + "/" + fileName;
        candidates[i] = tried[i].c_str();
        // The search's own test again, this time keeping why it failed: a
        // directory that cannot be searched is not a missing file.
        struct stat st;
        if (stat(candidates[i], &st) == 0) {
            errors[i] = 0;
            types[i] = static_cast<uint32_t>(st.st_mode & S_IFMT);
        } else {
            errors[i] = errno;
            types[i] = 0;
        }
    }
    SearchFailure failure;
    failure.which = which;
    failure.fileName = fileName;
    failure.candidates = candidates;
    failure.candidateCount = kDirs;
    failure.candidateErrors = errors;
    failure.candidateTypes = types;
    loadState->watch->observer->onTopLevelFileNotFound(failure);
}

MediaCodecsXmlParser::Section MediaCodecsXmlParser::sectionAfterStartTag(const char* name,
                                                                         Section section) {
    const ElementName id = classifyElement(name);
    if (id == ElementName::kOther || id == ElementName::kInclude ||
        (homesOf(id) & bit(section)) == 0) {
        return section;
    }
    const Section opened = sectionOpenedBy(id, section);
    return opened == kOpensNoSection ? section : opened;
}

// With an observer, each tag is watched around its handling; the load
// without one registers the plain callbacks, which test for none.
void MediaCodecsXmlParser::ObservedStartElementHandlerWrapper(void* me, const char* name,
                                                              const char** attrs) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        if (parser.initStatus != kStatusOk) return;
        parser.watchStartTag(name, attrs);
        // An Include's file runs its own start tags inside this one: the
        // outer tag's attributes are back once it returns, however it ends.
        struct Current {
            const char* const*& slot;
            const char* const* const outer;
            ~Current() { slot = outer; }
        } current{parser.loadState->watch->attributes, parser.loadState->watch->attributes};
        current.slot = attrs;
        parser.startElementHandler(name, attrs);
    });
}

void MediaCodecsXmlParser::ObservedEndElementHandlerWrapper(void* me, const char* name) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        if (parser.initStatus != kStatusOk) return;
        const Section before = parser.activeSection;
        parser.endElementHandler(name);
        parser.watchEndTag(name, before);
    });
}

void MediaCodecsXmlParser::watchStartTag(const char* name, const char** attrs) {
    flushText();
    Watch& w = *loadState->watch;
    const size_t depth = loadState->openFiles.size() - 1;
    OpenFile& file = loadState->openFiles[depth];
    const bool isRoot = !file.rootSeen;
    file.rootSeen = true;

    const LoadLocation at = here();
    Watch::Element element{name, depth, at.line, at.column, Watch::Kind::kHandled, activeSection};
    const ElementName id = classifyElement(name);
    const uint32_t homes = homesOf(id);
    if (id == ElementName::kInclude) {
        element.kind = Watch::Kind::kInclude;
    } else if ((homes & bit(activeSection)) != 0) {
        const Section opened = sectionOpenedBy(id, activeSection);
        if (opened != kOpensNoSection) {
            element.kind = Watch::Kind::kOpened;
            element.opened = opened;
        }
    } else if (isRoot) {
        element.kind = Watch::Kind::kRoot;
    } else {
        element.kind = Watch::Kind::kIgnored;
        PassedOverElement passed;
        passed.at = at;
        passed.element = name;
        passed.section = activeSection;
        passed.meaningfulIn = homes;
        // The nearest enclosing element that is neither a file's root nor an
        // Include element decides whether this one stands in ignored content.
        const Watch::Element* enclosing = nullptr;
        for (auto it = w.elements.rbegin(); it != w.elements.rend(); ++it) {
            if (it->kind != Watch::Kind::kRoot && it->kind != Watch::Kind::kInclude) {
                enclosing = &*it;
                break;
            }
        }
        if (activeSection == kSectionInclude) {
            passed.reason = PassOverReason::kInsideInclude;
        } else if (enclosing != nullptr && enclosing->kind == Watch::Kind::kIgnored) {
            passed.reason = PassOverReason::kInsideIgnored;
            passed.enclosing = enclosing->name.c_str();
            passed.enclosingAt.file = loadState->openFiles[enclosing->depth].path.c_str();
            passed.enclosingAt.line = enclosing->line;
            passed.enclosingAt.column = enclosing->column;
            passed.enclosingAt.topLevelFile = at.topLevelFile;
        } else {
            passed.reason = homes == 0 ? PassOverReason::kUnknownName : PassOverReason::kMisplaced;
        }
        w.observer->onElementPassedOver(passed);
    }

    if (element.kind != Watch::Kind::kIgnored) {
        // Settings, Decoders and Encoders read no attribute, nor does a
        // file's root element: what is written there has no effect.
        const ElementName kind = classifyElement(name);
        const bool readsNone = element.kind == Watch::Kind::kRoot ||
                               (element.kind == Watch::Kind::kOpened &&
                                (kind == ElementName::kSettings || kind == ElementName::kDecoders ||
                                 kind == ElementName::kEncoders));
        // Attributes after the specified ones are the DTD's defaults.
        const auto parser = file.xmlParser;
        const int count = XML_GetSpecifiedAttributeCount(parser);
        const int specified = count < 0 ? 0 : count;
        // The root element's own attributes are its file's business
        // (namespaces, versions) and are not reported.
        const int first = readsNone && element.kind != Watch::Kind::kRoot ? 0 : specified;
        for (int i = first; attrs[i] != nullptr; i += 2) {
            if (i < specified) {
                notifyAttribute(name, attrs[i], attrs[i + 1], AttributeReason::kNoEffect);
            } else {
                // A Type's "update" is never read: its MediaCodec decides.
                const bool read =
                    !readsNone && !(kind == ElementName::kType && is(attrs[i], "update"));
                notifyAttribute(name, attrs[i], attrs[i + 1], AttributeReason::kDtdDefault, read);
            }
        }
    }
    w.elements.push_back(std::move(element));
}

void MediaCodecsXmlParser::watchEndTag(const char* name, Section before) {
    flushText();
    Watch& w = *loadState->watch;
    if (w.elements.empty()) return;
    const Watch::Element closed = std::move(w.elements.back());
    w.elements.pop_back();
    // Include sections end only at their own end tag.
    if (activeSection == before || before == kSectionInclude) return;
    if (closed.kind == Watch::Kind::kOpened && closed.opened == before) return;

    SectionEnd end;
    end.at = here();
    // The end of an empty element has no bytes of its own; expat places it
    // after the tag, so it is placed at the tag.
    if (XML_GetCurrentByteCount(loadState->openFiles.back().xmlParser) == 0) {
        end.at.line = closed.line;
        end.at.column = closed.column;
    }
    end.element = name;
    end.rootOfIncludedFile = closed.kind == Watch::Kind::kRoot && closed.depth > 0;
    end.ended = before;
    end.resumed = activeSection;
    for (auto it = w.elements.rbegin(); it != w.elements.rend(); ++it) {
        if (it->kind == Watch::Kind::kOpened && it->opened == before) {
            // Its own end tag will find the section gone and do nothing.
            it->kind = Watch::Kind::kHandled;
            end.openedAt.file = loadState->openFiles[it->depth].path.c_str();
            end.openedAt.line = it->line;
            end.openedAt.column = it->column;
            end.openedAt.topLevelFile = end.at.topLevelFile;
            break;
        }
    }
    w.observer->onSectionEndedByOtherElement(end);
}

void MediaCodecsXmlParser::flushText() {
    Watch& w = *loadState->watch;
    if (w.textFound) {
        IgnoredText text;
        text.at.file = loadState->openFiles[w.textDepth].path.c_str();
        text.at.line = w.textLine;
        text.at.column = w.textColumn;
        text.at.topLevelFile = loadState->openFiles.front().path.c_str();
        text.element = w.elements.empty() ? "" : w.elements.back().name.c_str();
        text.text = w.text.c_str();
        text.length = w.text.size();
        w.observer->onIgnoredText(text);
        w.textFound = false;
    }
    w.text.clear();
}

bool MediaCodecsXmlParser::fromReference() const {
    // The bytes of the current event in the file: a reference starts with
    // "&" (in UTF-16, with a zero byte before or after it).
    int offset = 0;
    int size = 0;
    const char* input = XML_GetInputContext(loadState->openFiles.back().xmlParser, &offset, &size);
    if (input == nullptr || offset < 0 || offset >= size) return false;
    return input[offset] == '&' ||
           (input[offset] == '\0' && offset + 1 < size && input[offset + 1] == '&');
}

void MediaCodecsXmlParser::characterDataHandler(const char* text, int length) {
    if (initStatus != kStatusOk || length <= 0) return;
    Watch& w = *loadState->watch;
    const size_t size = static_cast<size_t>(length);
    if (!w.textFound) {
        size_t blanks = 0;
        while (blanks < size && isBlank(text[blanks])) ++blanks;
        if (blanks < size) {
            // The run starts where expat reports this piece; step over its
            // leading blanks (expat hands line ends over as "\n"), unless the
            // piece is the text of an entity or character reference, which
            // expat reports at the reference: its blanks are not in the file.
            const LoadLocation at = here();
            uint32_t line = at.line;
            uint32_t column = at.column;
            const size_t stepped = fromReference() ? 0 : blanks;
            for (size_t i = 0; i < stepped; ++i) {
                if (text[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            w.textFound = true;
            w.textDepth = loadState->openFiles.size() - 1;
            w.textLine = line;
            w.textColumn = column;
        }
    }
    w.text.append(text, size);
}

void MediaCodecsXmlParser::skippedEntityHandler(const char* name, bool parameterEntity,
                                                const char* systemId) {
    if (initStatus != kStatusOk) return;
    // The text before the reference comes first.
    flushText();
    SkippedEntity skipped;
    skipped.at = here();
    skipped.name = name;
    skipped.parameterEntity = parameterEntity;
    skipped.systemId = systemId;
    loadState->watch->observer->onSkippedEntity(skipped);
}

}  // namespace velmora
