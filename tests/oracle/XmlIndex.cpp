// SPDX-License-Identifier: Apache-2.0
// One expat pass; the tags' bytes come from the current event's byte range,
// their positions from expat's own counters (a byte-order mark, which expat
// counts on the first line, taken off as the library takes it off).

#include "XmlIndex.h"

#include <expat.h>

#include <memory>

namespace oracle {

namespace {

// XML_Parser is itself a pointer type, so the unique_ptr is declared on the struct behind it and
// needs expat's own release function.
struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// Bytes from 0x80 up count as part of a name, which keeps UTF-8 names whole.
bool isNameByte(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '=' && c != '>' && c != '/' &&
           c != '"' && c != '\'';
}

// The attributes of the start tag bytes[from, to): name="value" pairs.
std::vector<IndexedAttribute> attributesOf(const std::string& bytes, size_t from, size_t to) {
    // Relies on expat having accepted the tag, so that quotes come in pairs. For <Limit
    // name="size"/> at offset 0, the name is at 7 with length 4 and the value at 13 with length 4.
    // Lengths are those of the source: "&amp;" in a value counts five bytes.
    std::vector<IndexedAttribute> out;
    size_t at = from + 1;
    while (at < to && isNameByte(bytes[at])) ++at;  // the element's name
    while (at < to) {
        while (at < to && !isNameByte(bytes[at])) ++at;
        // After the last attribute only blanks, "/" and ">" remain, none of them a name byte, so
        // the skip runs to the end.
        if (at >= to) break;
        IndexedAttribute a;
        a.nameOffset = at;
        while (at < to && isNameByte(bytes[at])) ++at;
        a.nameLength = at - a.nameOffset;
        while (at < to && bytes[at] != '"' && bytes[at] != '\'') ++at;
        if (at >= to) break;
        // The value ends at the same kind of quote that opened it; the other kind may stand
        // inside.
        const char quote = bytes[at++];
        a.valueOffset = at;
        while (at < to && bytes[at] != quote) ++at;
        a.valueLength = at - a.valueOffset;
        ++at;
        out.push_back(a);
    }
    return out;
}

// Keeps a stack of open elements while expat reports tags in document order. It refers to the
// caller's bytes and index, so both must outlive it.
class Indexer {
  public:
    Indexer(const std::string& bytes, XmlIndex* index) : mBytes(bytes), mIndex(*index) {}

    void run() {
        const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
        if (!parser) return;
        mParser = parser.get();
        // Set before parsing starts, since here() reads it from inside the handlers.
        mMark = mBytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &Indexer::start, &Indexer::end);
        // The whole file goes in as the final piece, so an element still open at the end is an
        // error. Elements recorded before an error stay in the index.
        mIndex.wellFormed = XML_Parse(mParser, mBytes.data(), static_cast<int>(mBytes.size()),
                                      XML_TRUE) == XML_STATUS_OK;
    }

  private:
    // expat takes plain function pointers; the user data set in run() brings the call back to the
    // object.
    static void start(void* me, const char* name, const char**) {
        static_cast<Indexer*>(me)->onStart(name);
    }
    static void end(void* me, const char*) { static_cast<Indexer*>(me)->onEnd(); }

    Position here() const {
        Position p;
        p.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        // expat counts columns from 0. For a tag right after a byte-order mark it gives 1, which
        // becomes 2 here and 1 again below.
        p.column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(mParser)) + 1;
        if (mMark && p.line == 1 && p.column > 1) --p.column;
        return p;
    }

    // Line and column of the byte at offset, counted on from the event's own
    // position at from.
    static Position advance(const std::string& bytes, Position p, size_t from, size_t offset) {
        for (size_t i = from; i < offset && i < bytes.size(); ++i) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and add no column: a two-byte
            // "é" moves the column on by one.
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == '\n') {
                ++p.line;
                p.column = 1;
            } else if ((byte & 0xC0) != 0x80) {
                ++p.column;
            }
        }
        return p;
    }

    void onStart(const char* name) {
        IndexedElement e;
        e.name = name;
        e.parent = mOpen.empty() ? -1 : mOpen.back();
        e.start = here();
        const auto at = static_cast<size_t>(XML_GetCurrentByteIndex(mParser));
        const auto count = static_cast<size_t>(XML_GetCurrentByteCount(mParser));
        e.startOffset = at;
        e.startEnd = at + count;
        // Stops on the ">" itself: "<Limit/>" from column 1 is 8 bytes long, so its ">" is at
        // column 8.
        e.startTagEnd = advance(mBytes, e.start, at, e.startEnd == 0 ? at : e.startEnd - 1);
        e.attributes = attributesOf(mBytes, at, e.startEnd);
        // The size before push_back is the index this element is about to get. The stack holds
        // indices because pointers would not survive the vector's growth.
        mOpen.push_back(static_cast<long>(mIndex.elements.size()));
        mIndex.elements.push_back(std::move(e));
    }

    void onEnd() {
        IndexedElement& e = mIndex.elements[static_cast<size_t>(mOpen.back())];
        mOpen.pop_back();
        const int count = XML_GetCurrentByteCount(mParser);
        e.closed = true;
        // For an empty-element tag the end event covers no bytes. "<a></a>" has a real end tag and
        // is not marked empty, though it holds nothing.
        if (count == 0) {
            e.empty = true;
            e.endOffset = e.startEnd;
            e.endEnd = e.startEnd;
            e.end = e.start;
            return;
        }
        e.end = here();
        e.endOffset = static_cast<size_t>(XML_GetCurrentByteIndex(mParser));
        e.endEnd = e.endOffset + static_cast<size_t>(count);
    }

    const std::string& mBytes;
    XmlIndex& mIndex;
    XML_Parser mParser = nullptr;
    bool mMark = false;
    std::vector<long> mOpen;
};

}  // namespace

long XmlIndex::elementAt(const Position& position) const {
    // A parent precedes its children in elements, so the last match is the innermost. In
    // "<a><b/></a>" column 5 lies in the tag of b, but only the extent of a holds it, because the
    // end of an empty-element tag equals its start; hence the tag match comes first.
    long byTag = -1;
    long byExtent = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        const IndexedElement& e = elements[i];
        if (e.start <= position && position <= e.startTagEnd) byTag = static_cast<long>(i);
        // An element that was not closed reaches to the end of the file. A closed one ends at the
        // "<" of its end tag.
        const bool inside = e.start <= position && (!e.closed || position <= e.end);
        if (inside) byExtent = static_cast<long>(i);
    }
    return byTag >= 0 ? byTag : byExtent;
}

long XmlIndex::startTagAt(const Position& position) const {
    long found = -1;
    for (size_t i = 0; i < elements.size(); ++i) {
        const IndexedElement& e = elements[i];
        if (e.start <= position && position <= e.startTagEnd) found = static_cast<long>(i);
    }
    return found;
}

// The result keeps offsets, not the bytes, so it can be used only with the same unchanged string.
XmlIndex indexXml(const std::string& bytes) {
    XmlIndex index;
    Indexer(bytes, &index).run();
    return index;
}

}  // namespace oracle
