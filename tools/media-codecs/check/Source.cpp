// SPDX-License-Identifier: Apache-2.0
// One pass of expat over a file's bytes, keeping each element's position and
// attributes; the bytes of the names come from the raw tag, which expat
// hands over as the current event's byte range.

#include "check/Source.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

// What a file of a million elements costs: 48 bytes an element, 24 an
// attribute (on a 64-bit machine; less on others).
static_assert(sizeof(SourceElement) <= 48, "an element of the index grew");
static_assert(sizeof(SourceAttribute) <= 24, "an attribute of the index grew");

namespace {

uint64_t positionKey(uint32_t line, uint32_t column) {
    return (static_cast<uint64_t>(line) << 32) | column;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

// The start tags the file can hold: each "<" that no "/", "!" or "?"
// follows (in UTF-16 each "<", a bound all the same).
size_t startTagsAtMost(const std::string& bytes) {
    size_t count = 0;
    for (size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
        const char next = at + 1 < bytes.size() ? bytes[at + 1] : '\0';
        if (next != '/' && next != '!' && next != '?') ++count;
    }
    return count;
}

// The attributes the file's tags write: each "=" (a bound for them; the
// DTD's defaults come on top).
size_t writtenAttributesAtMost(const std::string& bytes) {
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '='));
}

// UTF-16 by its byte-order mark or its first "<"; a single-byte encoding by
// the declaration; else UTF-8.
CharacterUnits unitsOf(const std::string& bytes, const std::string& declared) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, std::string("<\0", 2)) == 0) {
        return CharacterUnits::kUtf16Le;
    }
    if (bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, std::string("\0<", 2)) == 0) {
        return CharacterUnits::kUtf16Be;
    }
    std::string name;
    for (const char c : declared) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (name == "ISO-8859-1" || name == "US-ASCII") return CharacterUnits::kSingleByte;
    return CharacterUnits::kUtf8;
}

// The bytes a deletion of a comment takes: widened to its whole line
// (indentation and line end) when nothing else stands there.
ByteRange deletionOf(const std::string& bytes, const ByteRange& comment) {
    if (comment.length == 0) return comment;
    size_t start = comment.offset;
    while (start > 0 && (bytes[start - 1] == ' ' || bytes[start - 1] == '\t')) --start;
    size_t end = comment.offset + comment.length;
    while (end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '\t')) ++end;
    const bool lineStart = start == 0 || bytes[start - 1] == '\n';
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    const bool lineEnd = end == bytes.size() || bytes[end] == '\n';
    if (!lineStart || !lineEnd) return comment;
    if (end < bytes.size()) ++end;
    return ByteRange{start, end - start};
}

}  // namespace

// One pass over a file's bytes. Every offset it keeps lies in the bytes the
// XML parser was given, whose length is an int: 32 bits hold them all.
class SourceReader {
  public:
    // commentsOnly: the comments and the declaration, no elements.
    explicit SourceReader(SourceFile* file, bool commentsOnly = false)
        : mFile(*file), mCommentsOnly(commentsOnly) {}

    void run() {
        const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
        if (!parser) return;
        mParser = parser.get();
        const std::string& bytes = mFile.bytes;
        mByteOrderMark = byteOrderMarkLength(bytes) != 0;
        // Room for every start tag and attribute up front: an index that
        // grows by doubling holds its old and its new copy at once, and the
        // file of a million elements is the one check reads when it has a
        // million findings.
        XML_SetUserData(mParser, this);
        if (!mCommentsOnly) {
            mFile.elements.reserve(startTagsAtMost(bytes));
            mFile.mAttributes.reserve(writtenAttributesAtMost(bytes));
            XML_SetElementHandler(mParser, &SourceReader::start, &SourceReader::end);
            XML_SetEntityDeclHandler(mParser, &SourceReader::entity);
        }
        XML_SetXmlDeclHandler(mParser, &SourceReader::declaration);
        XML_SetCommentHandler(mParser, &SourceReader::comment);
        // A syntax error ends the elements there; those before it stay.
        if (parseInBlocks(mParser, bytes) == XML_STATUS_ERROR) {
            mFile.error = static_cast<int>(XML_GetErrorCode(mParser));
            const XML_Index at = XML_GetCurrentByteIndex(mParser);
            mFile.errorOffset = at < 0 ? 0 : static_cast<size_t>(at);
            mFile.errorOpen = mOpen.empty() ? SourceElement::kNone : mOpen.back();
        }
        mFile.units = unitsOf(bytes, mFile.declaredEncoding);
        pointAtAttributes();
        indexByPosition();
    }

  private:
    static uint32_t offset32(size_t offset) { return static_cast<uint32_t>(offset); }

    // The attributes array is complete: each element points at its own,
    // which follow those of the elements before it.
    void pointAtAttributes() {
        const SourceAttribute* next = mFile.mAttributes.data();
        for (SourceElement& e : mFile.elements) {
            e.mAttributes = next;
            next += e.mAttributeCount;
        }
    }

    // Start tags come in the order of their positions; an array sorted by
    // position is kept only for a file where they do not.
    void indexByPosition() {
        const std::vector<SourceElement>& elements = mFile.elements;
        const auto keyOf = [&elements](uint32_t i) {
            return positionKey(elements[i].line, elements[i].column);
        };
        bool sorted = true;
        for (size_t i = 1; i < elements.size() && sorted; ++i) {
            sorted = keyOf(offset32(i - 1)) <= keyOf(offset32(i));
        }
        if (sorted) return;
        std::vector<uint32_t>& byPosition = mFile.mByPosition;
        byPosition.resize(elements.size());
        for (size_t i = 0; i < byPosition.size(); ++i) byPosition[i] = offset32(i);
        std::stable_sort(byPosition.begin(), byPosition.end(),
                         [&keyOf](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); });
    }

    static void start(void* me, const char* name, const char** attrs) {
        static_cast<SourceReader*>(me)->onStart(name, attrs);
    }
    static void end(void* me, const char* name) { static_cast<SourceReader*>(me)->onEnd(name); }
    static void declaration(void* me, const char*, const char* encoding, int) {
        if (encoding != nullptr) static_cast<SourceReader*>(me)->mFile.declaredEncoding = encoding;
    }
    static void comment(void* me, const char* text) {
        static_cast<SourceReader*>(me)->onComment(text);
    }
    static void entity(void* me, const char* name, int parameterEntity, const char*, int,
                       const char*, const char*, const char*, const char*) {
        if (parameterEntity == 0) {
            static_cast<SourceReader*>(me)->mFile.declaredEntities.push_back(name);
        }
    }

    // The name, held once by the file.
    const std::string* intern(const char* name) {
        const std::string_view key(name);
        const auto found = mNames.find(key);
        if (found != mNames.end()) return found->second;
        mFile.mNames.emplace_back(key);
        const std::string* held = &mFile.mNames.back();
        mNames.emplace(std::string_view(*held), held);
        return held;
    }

    // The current event's bytes, when they are the file's own (not an
    // entity's replacement text).
    bool currentBytes(size_t* offset, size_t* length) const {
        const XML_Index index = XML_GetCurrentByteIndex(mParser);
        const int count = XML_GetCurrentByteCount(mParser);
        if (index < 0 || count <= 0) return false;
        const auto at = static_cast<size_t>(index);
        const auto size = static_cast<size_t>(count);
        if (at + size > mFile.bytes.size()) return false;
        *offset = at;
        *length = size;
        return true;
    }

    // The current event's column, counted as the start tags' are.
    uint32_t currentColumn() const {
        uint32_t column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(mParser)) + 1;
        if (XML_GetCurrentLineNumber(mParser) == 1 && mByteOrderMark && column > 1) --column;
        return column;
    }

    void onComment(const char* text) {
        SourceComment c;
        c.text = text;
        c.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        c.column = currentColumn();
        size_t offset = 0;
        size_t length = 0;
        if (currentBytes(&offset, &length)) c.bytes = ByteRange{offset, length};
        c.deletion = deletionOf(mFile.bytes, c.bytes);
        mFile.comments.push_back(std::move(c));
    }

    void onStart(const char* name, const char** attrs) {
        SourceElement e;
        e.mName = intern(name);
        e.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        e.column = currentColumn();
        const int specified = XML_GetSpecifiedAttributeCount(mParser);
        std::vector<SourceAttribute>& attributes = mFile.mAttributes;
        const size_t first = attributes.size();
        for (int i = 0; attrs[i] != nullptr; i += 2) {
            SourceAttribute a;
            a.mName = intern(attrs[i]);
            a.mSpecified = i < specified ? 1 : 0;
            attributes.push_back(a);
        }
        e.mAttributeCount = offset32(attributes.size() - first);
        size_t offset = 0;
        size_t length = 0;
        if (currentBytes(&offset, &length)) scanStartTag(offset, length, first, &e);
        // Each value: the bytes between its quotes when they are the value,
        // else a text of the file's own.
        for (size_t i = first; i < attributes.size(); ++i) {
            SourceAttribute& a = attributes[i];
            const char* value = attrs[2 * (i - first) + 1];
            if (mFile.written(a) == value) continue;
            a.mText = offset32(mFile.mTextStarts.size());
            mFile.mTextStarts.push_back(offset32(mFile.mTexts.size()));
            mFile.mTexts += value;
        }
        e.parent = mOpen.empty() ? SourceElement::kNone : mOpen.back();
        const uint32_t index = offset32(mFile.elements.size());
        mFile.elements.push_back(e);
        mOpen.push_back(index);
    }

    void onEnd(const char* name) {
        if (mOpen.empty()) return;
        SourceElement& e = mFile.elements[mOpen.back()];
        mOpen.pop_back();
        const auto line = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        e.endKey = positionKey(line, currentColumn());
        size_t offset = 0;
        size_t length = 0;
        // An empty-element tag has no bytes of its own for its end.
        if (!currentBytes(&offset, &length)) return;
        const std::string& bytes = mFile.bytes;
        const size_t nameLength = strlen(name);
        if (length >= nameLength + 2 && bytes.compare(offset, 2, "</") == 0 &&
            bytes.compare(offset + 2, nameLength, name) == 0) {
            e.mEndName = offset32(offset + 2);
        }
    }

    // Finds the bytes of the element's name and of each attribute name and
    // value in the raw start tag: '<' NAME (blank+ ATTRIBUTE blank* '='
    // blank* QUOTED)*. The element's attributes are those from first on.
    void scanStartTag(size_t offset, size_t length, size_t first, SourceElement* e) {
        const std::string& bytes = mFile.bytes;
        const std::string& name = *e->mName;
        const size_t end = offset + length;
        size_t i = offset + 1;
        if (bytes.compare(i, name.size(), name) != 0) return;
        e->mStartName = offset32(i);
        i += name.size();
        std::vector<SourceAttribute>& attributes = mFile.mAttributes;
        while (i < end) {
            while (i < end && isBlank(bytes[i])) ++i;
            const size_t nameStart = i;
            while (i < end && !isBlank(bytes[i]) && bytes[i] != '=' && bytes[i] != '/' &&
                   bytes[i] != '>') {
                ++i;
            }
            if (i == nameStart) return;
            const std::string_view attribute(bytes.data() + nameStart, i - nameStart);
            SourceAttribute* found = nullptr;
            for (size_t k = first; k < attributes.size(); ++k) {
                SourceAttribute& a = attributes[k];
                if (a.specified() && a.mNameOffset == SourceAttribute::kUnknown &&
                    a.name() == attribute) {
                    a.mNameOffset = offset32(nameStart);
                    found = &a;
                    break;
                }
            }
            while (i < end && isBlank(bytes[i])) ++i;
            if (i >= end || bytes[i] != '=') return;
            ++i;
            while (i < end && isBlank(bytes[i])) ++i;
            if (i >= end || (bytes[i] != '"' && bytes[i] != '\'')) return;
            const char quote = bytes[i];
            const size_t close = bytes.find(quote, i + 1);
            if (close == std::string::npos || close >= end) return;
            if (found != nullptr) {
                found->mValueOffset = offset32(i + 1);
                found->mValueLength = offset32(close - i - 1);
            }
            i = close + 1;
        }
    }

    SourceFile& mFile;
    const bool mCommentsOnly;
    XML_ParserStruct* mParser = nullptr;
    bool mByteOrderMark = false;
    // Indexes of the elements open at this point, outermost first.
    std::vector<uint32_t> mOpen;
    // The names held so far, by their text.
    std::unordered_map<std::string_view, const std::string*> mNames;
};

XML_Status parseInBlocks(XML_Parser parser, std::string_view bytes) {
    constexpr size_t kBlock = 1u << 16;
    size_t at = 0;
    for (;;) {
        const size_t length = std::min(kBlock, bytes.size() - at);
        const bool last = at + length == bytes.size();
        const XML_Status status = XML_Parse(parser, bytes.data() + at, static_cast<int>(length),
                                            last ? XML_TRUE : XML_FALSE);
        if (status != XML_STATUS_OK || last) return status;
        at += length;
    }
}

bool readRegularFile(const std::string& path, std::string* bytes, unsigned* mode) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ok = false;
    }
    if (ok && mode != nullptr) *mode = st.st_mode & 07777;
    // Room for the size the file has now, and the byte that tells its end:
    // grown by doubling instead, the bytes of a file kept as written held
    // up to twice their size.
    if (ok && st.st_size > 0) {
        bytes->reserve(bytes->size() +
                       std::min<size_t>(static_cast<size_t>(st.st_size),
                                        velmora::MediaCodecsXmlParser::kMaxFileSize) +
                       1);
    }
    char block[65536];
    while (ok) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        bytes->append(block, static_cast<size_t>(n));
        // No more than the load reads: a file that grows while it is read
        // (its writer never stops) ends here, as a file too large to read.
        if (bytes->size() > velmora::MediaCodecsXmlParser::kMaxFileSize) {
            errno = EFBIG;
            ok = false;
        }
    }
    const int error = errno;
    close(fd);
    errno = error;
    return ok;
}

size_t byteOrderMarkLength(const std::string& bytes) {
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return 3;
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) return 2;
    return 0;
}

size_t unitBytes(CharacterUnits units) {
    return units == CharacterUnits::kUtf16Le || units == CharacterUnits::kUtf16Be ? 2 : 1;
}

bool lineEndAt(const std::string& bytes, size_t i, CharacterUnits units) {
    switch (units) {
        case CharacterUnits::kUtf16Le:
            return i + 1 < bytes.size() && bytes[i] == '\n' && bytes[i + 1] == '\0';
        case CharacterUnits::kUtf16Be:
            return i + 1 < bytes.size() && bytes[i] == '\0' && bytes[i + 1] == '\n';
        case CharacterUnits::kUtf8:
        case CharacterUnits::kSingleByte:
            break;
    }
    return i < bytes.size() && bytes[i] == '\n';
}

bool characterStartAt(const std::string& bytes, size_t i, CharacterUnits units) {
    if (i >= bytes.size()) return false;
    const auto byte = [&bytes](size_t at) {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
    };
    switch (units) {
        case CharacterUnits::kUtf8:
            return (byte(i) & 0xC0) != 0x80;
        case CharacterUnits::kSingleByte:
            return true;
        case CharacterUnits::kUtf16Le:
            return (byte(i + 1) & 0xFC) != 0xDC;
        case CharacterUnits::kUtf16Be:
            return (byte(i) & 0xFC) != 0xDC;
    }
    return true;
}

const SourceAttribute* SourceElement::attribute(const char* attributeName) const {
    const SourceAttribute* found = nullptr;
    // The XML parser refuses a repeated attribute, so the first is the one.
    for (const SourceAttribute& a : attributes()) {
        if (a.name() == attributeName) {
            found = &a;
            break;
        }
    }
    return found;
}

std::string_view SourceFile::value(const SourceAttribute& attribute) const {
    const size_t text = attribute.mText;
    if (text == SourceAttribute::kAsWritten) return written(attribute);
    const size_t begin = mTextStarts[text];
    const size_t end = text + 1 < mTextStarts.size() ? mTextStarts[text + 1] : mTexts.size();
    return std::string_view(mTexts).substr(begin, end - begin);
}

size_t SourceFile::firstByPosition(uint64_t key, bool atOrAfter) const {
    const auto keyOf = [this](size_t i) {
        const SourceElement& e = elements[mByPosition.empty() ? i : mByPosition[i]];
        return positionKey(e.line, e.column);
    };
    // The first in position order whose key is after key (at or after it).
    size_t low = 0;
    size_t high = elements.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const uint64_t k = keyOf(middle);
        if (atOrAfter ? k < key : k <= key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

const SourceElement* SourceFile::elementAt(uint32_t line, uint32_t column) const {
    const uint64_t key = positionKey(line, column);
    const size_t at = firstByPosition(key, true);
    if (at == elements.size()) return nullptr;
    const SourceElement& e = elements[mByPosition.empty() ? at : mByPosition[at]];
    return positionKey(e.line, e.column) == key ? &e : nullptr;
}

const SourceElement* SourceFile::elementAround(uint32_t line, uint32_t column) const {
    const uint64_t key = positionKey(line, column);
    const size_t after = firstByPosition(key, false);
    if (after == 0) return nullptr;
    size_t index = mByPosition.empty() ? after - 1 : mByPosition[after - 1];
    while (index != SourceElement::kNone) {
        const SourceElement& e = elements[index];
        if (e.endKey > key || positionKey(e.line, e.column) == key) return &e;
        index = e.parent;
    }
    return nullptr;
}

bool SourceIndex::currentBytes(const std::string& path, std::string* bytes) const {
    if (mOverlay != nullptr) {
        const auto text = mOverlay->find(path);
        if (text != mOverlay->end()) {
            *bytes = text->second;
            return true;
        }
    }
    return readRegularFile(path, bytes);
}

const SourceFile& SourceIndex::file(const std::string& path) {
    if (mLast != nullptr && *mLastPath == path) return *mLast;
    const auto found = mFiles.try_emplace(path).first;
    Slot& slot = found->second;
    if (slot.file && mReused && !slot.verified) {
        // Read before this load: kept only while its bytes are the same.
        std::string bytes;
        const bool readable = currentBytes(path, &bytes);
        if (!readable || bytes != slot.file->bytes) slot.file.reset();
    }
    if (!slot.file) {
        slot.file = std::make_unique<SourceFile>();
        if (currentBytes(path, &slot.file->bytes)) SourceReader(slot.file.get()).run();
    }
    slot.verified = true;
    mLastPath = &found->first;
    mLast = slot.file.get();
    return *slot.file;
}

const std::vector<SourceComment>& SourceIndex::comments(const std::string& path) {
    const auto indexed = mFiles.find(path);
    if (indexed != mFiles.end() && indexed->second.file && (!mReused || indexed->second.verified)) {
        return indexed->second.file->comments;
    }
    CommentSlot& slot = mComments[path];
    if (slot.verified) return slot.comments;
    SourceFile file;
    const bool readable = currentBytes(path, &file.bytes);
    const size_t hash = std::hash<std::string_view>()(file.bytes);
    slot.verified = true;
    if (mReused && readable && slot.size == file.bytes.size() && slot.hash == hash) {
        return slot.comments;
    }
    if (readable) SourceReader(&file, true).run();
    slot.comments = std::move(file.comments);
    slot.size = readable ? file.bytes.size() : 0;
    slot.hash = readable ? hash : 0;
    return slot.comments;
}

void SourceIndex::reuseFor(const std::map<std::string, std::string, std::less<>>* overlay) {
    for (auto& entry : mFiles) entry.second.verified = false;
    for (auto& entry : mComments) entry.second.verified = false;
    mOverlay = overlay;
    mReused = true;
    mLastPath = nullptr;
    mLast = nullptr;
}

void SourceIndex::retain(const std::set<std::string>& paths) {
    for (auto it = mFiles.begin(); it != mFiles.end();) {
        it = paths.count(it->first) != 0 ? std::next(it) : mFiles.erase(it);
    }
    for (auto it = mComments.begin(); it != mComments.end();) {
        it = paths.count(it->first) != 0 ? std::next(it) : mComments.erase(it);
    }
    mLastPath = nullptr;
    mLast = nullptr;
}

const SourceElement* elementAt(SourceIndex& index, const std::string& path, uint32_t line,
                               uint32_t column) {
    if (path.empty() || line == 0) return nullptr;
    return index.file(path).elementAt(line, column);
}

}  // namespace mediacodecs
