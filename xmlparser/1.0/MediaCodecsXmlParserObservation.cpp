// SPDX-License-Identifier: Apache-2.0
// What a load with an observer tells it: the positions of events, the
// messages, catalogue changes, refusals and attribute notes, and what the
// load passes over (elements, sections ended by another element's end tag,
// text, entities). None of it runs without an observer.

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
    mDiagnostics.push_back(std::move(d));
}

void MediaCodecsXmlParser::notifyMessage(int priority, status_t status, const std::string& text) {
    LoadMessage message;
    // A failure to read the file has no place in the document; any other
    // message belongs to the XML parser's current event.
    if (status != kStatusReadError && status != kStatusInternalError) {
        message.at = here();
    } else if (!openFiles.empty()) {
        message.at = locationIn(openFiles.size() - 1);
        message.at.line = 0;
        message.at.column = 0;
    }
    message.priority = priority;
    message.text = text.c_str();
    message.status = status;
    watch->observer->onMessage(message);
}

// ---------------------------------------------------------------------------
// Observer notifications

LoadLocation MediaCodecsXmlParser::locationIn(size_t depth) const {
    LoadLocation at;
    const OpenFile& open = openFiles[depth];
    at.file = open.path.c_str();
    at.topLevelFile = openFiles.front().path.c_str();
    if (open.xmlParser != nullptr) {
        const auto parser = static_cast<XML_Parser>(open.xmlParser);
        at.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(parser));
        // expat counts columns from 0, and counts a byte-order mark as one.
        uint32_t column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(parser)) + 1;
        if (at.line == 1 && open.byteOrderMark && column > 1) --column;
        at.column = column;
    }
    return at;
}

LoadLocation MediaCodecsXmlParser::here() const {
    return openFiles.empty() ? LoadLocation() : locationIn(openFiles.size() - 1);
}

void MediaCodecsXmlParser::noteBlock(const void* block, size_t size) {
    OpenFile& open = openFiles.back();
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
    watch->observer->onCatalogueChange(change);
}

void MediaCodecsXmlParser::notifyCodecMapEmptied(const char* path) {
    const std::string dropped = std::to_string(codecs.size());
    CatalogueChange change;
    change.kind = ChangeKind::kCodecMapEmptied;
    change.at.file = path;
    change.at.topLevelFile = path;
    change.value = dropped.c_str();
    watch->observer->onCatalogueChange(change);
}

void MediaCodecsXmlParser::notifyRefusal(const char* element, status_t status) {
    LoadRefusal refusal;
    refusal.at = here();
    refusal.element = element;
    refusal.status = status;
    watch->observer->onRefusal(refusal);
}

void MediaCodecsXmlParser::notifyAttribute(const char* element, const char* attribute,
                                           const char* value, AttributeReason reason) {
    AttributeNote note;
    note.at = here();
    note.element = element;
    note.attribute = attribute;
    note.value = value;
    note.reason = reason;
    watch->observer->onAttributeNote(note);
}

void MediaCodecsXmlParser::notifyTopLevelFile(bool start, const char* path, status_t status) {
    TopLevelFileEvent event;
    event.which = watch->current;
    event.path = path;
    event.status = status;
    if (start) {
        // What a failed file left open is never reported.
        watch->elements.clear();
        watch->text.clear();
        watch->textFound = false;
        watch->observer->onTopLevelFileStart(event);
    } else {
        watch->observer->onTopLevelFileEnd(event);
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
    for (size_t i = 0; i < kDirs; ++i) {
        tried[i] = rootDir + kConfigDirs[i] + "/" + fileName;
        candidates[i] = tried[i].c_str();
    }
    SearchFailure failure;
    failure.which = which;
    failure.fileName = fileName;
    failure.candidates = candidates;
    failure.candidateCount = kDirs;
    watch->observer->onTopLevelFileNotFound(failure);
}

void MediaCodecsXmlParser::watchStartTag(const char* name, const char** attrs) {
    flushText();
    Watch& w = *watch;
    const size_t depth = openFiles.size() - 1;
    OpenFile& file = openFiles[depth];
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
            passed.enclosingAt.file = openFiles[enclosing->depth].path.c_str();
            passed.enclosingAt.line = enclosing->line;
            passed.enclosingAt.column = enclosing->column;
            passed.enclosingAt.topLevelFile = at.topLevelFile;
        } else {
            passed.reason = homes == 0 ? PassOverReason::kUnknownName : PassOverReason::kMisplaced;
        }
        w.observer->onElementPassedOver(passed);
    }

    if (element.kind != Watch::Kind::kIgnored) {
        // Attributes after the specified ones are the DTD's defaults.
        const auto parser = static_cast<XML_Parser>(file.xmlParser);
        const int specified = XML_GetSpecifiedAttributeCount(parser);
        for (int i = specified < 0 ? 0 : specified; attrs[i] != nullptr; i += 2) {
            notifyAttribute(name, attrs[i], attrs[i + 1], AttributeReason::kDtdDefault);
        }
    }
    w.elements.push_back(std::move(element));
}

void MediaCodecsXmlParser::watchEndTag(const char* name, Section before) {
    flushText();
    Watch& w = *watch;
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
    if (XML_GetCurrentByteCount(static_cast<XML_Parser>(openFiles.back().xmlParser)) == 0) {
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
            end.openedAt.file = openFiles[it->depth].path.c_str();
            end.openedAt.line = it->line;
            end.openedAt.column = it->column;
            end.openedAt.topLevelFile = end.at.topLevelFile;
            break;
        }
    }
    w.observer->onSectionEndedByOtherElement(end);
}

void MediaCodecsXmlParser::flushText() {
    Watch& w = *watch;
    if (w.textFound) {
        IgnoredText text;
        text.at.file = openFiles[w.textDepth].path.c_str();
        text.at.line = w.textLine;
        text.at.column = w.textColumn;
        text.at.topLevelFile = openFiles.front().path.c_str();
        text.element = w.elements.empty() ? "" : w.elements.back().name.c_str();
        text.text = w.text.c_str();
        text.length = w.text.size();
        w.observer->onIgnoredText(text);
        w.textFound = false;
    }
    w.text.clear();
}

void MediaCodecsXmlParser::characterDataHandler(const char* text, int length) {
    if (initStatus != kStatusOk || length <= 0) return;
    Watch& w = *watch;
    const size_t size = static_cast<size_t>(length);
    if (!w.textFound) {
        size_t blanks = 0;
        while (blanks < size && isBlank(text[blanks])) ++blanks;
        if (blanks < size) {
            // The run starts where expat reports this piece; step over its
            // leading blanks (expat hands line ends over as "\n").
            const LoadLocation at = here();
            uint32_t line = at.line;
            uint32_t column = at.column;
            for (size_t i = 0; i < blanks; ++i) {
                if (text[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            w.textFound = true;
            w.textDepth = openFiles.size() - 1;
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
    watch->observer->onSkippedEntity(skipped);
}

}  // namespace velmora
