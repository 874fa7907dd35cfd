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
#include <iterator>
#include <string_view>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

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

class Reader {
  public:
    explicit Reader(SourceFile* file) : mFile(*file) {}

    void run() {
        const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
        if (!parser) return;
        mParser = parser.get();
        const std::string& bytes = mFile.bytes;
        mByteOrderMark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ||
                         bytes.compare(0, 2, "\xFF\xFE") == 0 ||
                         bytes.compare(0, 2, "\xFE\xFF") == 0;
        // Room for every start tag up front: an index that grows by doubling
        // holds its old and its new copy at once, and the file of a million
        // elements is the one check reads when it has a million findings.
        const size_t tags = startTagsAtMost(bytes);
        mFile.elements.reserve(tags);
        mFile.byPosition.reserve(tags);
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &Reader::start, &Reader::end);
        XML_SetEntityDeclHandler(mParser, &Reader::entity);
        XML_SetXmlDeclHandler(mParser, &Reader::declaration);
        XML_SetCommentHandler(mParser, &Reader::comment);
        // A syntax error ends the elements there; those before it stay.
        if (XML_Parse(mParser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) ==
            XML_STATUS_ERROR) {
            mFile.error = static_cast<int>(XML_GetErrorCode(mParser));
            const XML_Index at = XML_GetCurrentByteIndex(mParser);
            mFile.errorOffset = at < 0 ? 0 : static_cast<size_t>(at);
            mFile.errorOpen = mOpen.empty() ? SourceElement::kNone : mOpen.back();
        }
        mFile.units = unitsOf(bytes, mFile.declaredEncoding);
        // Start tags come in the order of their positions; sort only if not.
        auto& byPosition = mFile.byPosition;
        const auto earlier = [](const std::pair<uint64_t, size_t>& a,
                                const std::pair<uint64_t, size_t>& b) { return a.first < b.first; };
        if (!std::is_sorted(byPosition.begin(), byPosition.end(), earlier)) {
            std::stable_sort(byPosition.begin(), byPosition.end(), earlier);
        }
    }

  private:
    // The start tags the file can hold: each "<" that no "/", "!" or "?"
    // follows (in UTF-16 each "<", a bound all the same).
    static size_t startTagsAtMost(const std::string& bytes) {
        size_t count = 0;
        for (size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
            const char next = at + 1 < bytes.size() ? bytes[at + 1] : '\0';
            if (next != '/' && next != '!' && next != '?') ++count;
        }
        return count;
    }

    // UTF-16 by its byte-order mark or its first "<"; a single-byte
    // encoding by the declaration; else UTF-8.
    static CharacterUnits unitsOf(const std::string& bytes, const std::string& declared) {
        if (bytes.compare(0, 2, "\xFF\xFE") == 0 ||
            bytes.compare(0, 2, std::string("<\0", 2)) == 0) {
            return CharacterUnits::kUtf16Le;
        }
        if (bytes.compare(0, 2, "\xFE\xFF") == 0 ||
            bytes.compare(0, 2, std::string("\0<", 2)) == 0) {
            return CharacterUnits::kUtf16Be;
        }
        std::string name;
        for (const char c : declared) {
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (name == "ISO-8859-1" || name == "US-ASCII") return CharacterUnits::kSingleByte;
        return CharacterUnits::kUtf8;
    }

    static void start(void* me, const char* name, const char** attrs) {
        static_cast<Reader*>(me)->onStart(name, attrs);
    }
    static void end(void* me, const char* name) { static_cast<Reader*>(me)->onEnd(name); }
    static void declaration(void* me, const char*, const char* encoding, int) {
        if (encoding != nullptr) static_cast<Reader*>(me)->mFile.declaredEncoding = encoding;
    }
    static void comment(void* me, const char* text) { static_cast<Reader*>(me)->onComment(text); }
    static void entity(void* me, const char* name, int parameterEntity, const char*, int,
                       const char*, const char*, const char*, const char*) {
        if (parameterEntity == 0) static_cast<Reader*>(me)->mFile.declaredEntities.push_back(name);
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
        mFile.comments.push_back(std::move(c));
    }

    void onStart(const char* name, const char** attrs) {
        SourceElement e;
        e.name = name;
        e.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        uint32_t column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(mParser)) + 1;
        if (e.line == 1 && mByteOrderMark && column > 1) --column;
        e.column = column;
        const int specified = XML_GetSpecifiedAttributeCount(mParser);
        size_t count = 0;
        while (attrs[2 * count] != nullptr) ++count;
        e.attributes.reserve(count);
        for (int i = 0; attrs[i] != nullptr; i += 2) {
            e.attributes.push_back(SourceAttribute{attrs[i], attrs[i + 1], i < specified, {}, {}});
        }
        size_t offset = 0;
        size_t length = 0;
        if (currentBytes(&offset, &length)) scanStartTag(offset, length, &e);
        e.parent = mOpen.empty() ? SourceElement::kNone : mOpen.back();
        const size_t index = mFile.elements.size();
        mFile.byPosition.emplace_back(positionKey(e.line, e.column), index);
        mFile.elements.push_back(std::move(e));
        mOpen.push_back(index);
    }

    void onEnd(const char* name) {
        if (mOpen.empty()) return;
        SourceElement& e = mFile.elements[mOpen.back()];
        mOpen.pop_back();
        const auto line = static_cast<uint32_t>(XML_GetCurrentLineNumber(mParser));
        uint32_t column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(mParser)) + 1;
        if (line == 1 && mByteOrderMark && column > 1) --column;
        e.endKey = positionKey(line, column);
        size_t offset = 0;
        size_t length = 0;
        // An empty-element tag has no bytes of its own for its end.
        if (!currentBytes(&offset, &length)) return;
        const std::string& bytes = mFile.bytes;
        const size_t nameLength = strlen(name);
        if (length >= nameLength + 2 && bytes.compare(offset, 2, "</") == 0 &&
            bytes.compare(offset + 2, nameLength, name) == 0) {
            e.endName = ByteRange{offset + 2, nameLength};
        }
    }

    // Finds the bytes of the element's name and of each attribute name in
    // the raw start tag: '<' NAME (blank+ ATTRIBUTE blank* '=' blank* QUOTED)*.
    void scanStartTag(size_t offset, size_t length, SourceElement* e) const {
        const std::string& bytes = mFile.bytes;
        const size_t end = offset + length;
        size_t i = offset + 1;
        if (bytes.compare(i, e->name.size(), e->name) != 0) return;
        e->startName = ByteRange{i, e->name.size()};
        i += e->name.size();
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
            for (SourceAttribute& a : e->attributes) {
                if (a.specified && a.nameBytes.length == 0 && a.name == attribute) {
                    a.nameBytes = ByteRange{nameStart, i - nameStart};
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
                found->valueBytes = ByteRange{i + 1, close - i - 1};
            }
            i = close + 1;
        }
    }

    SourceFile& mFile;
    XML_ParserStruct* mParser = nullptr;
    bool mByteOrderMark = false;
    // Indexes of the elements open at this point, outermost first.
    std::vector<size_t> mOpen;
};

}  // namespace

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
    for (const SourceAttribute& a : attributes) {
        if (a.name == attributeName) {
            found = &a;
            break;
        }
    }
    return found;
}

const SourceElement* SourceFile::elementAt(uint32_t line, uint32_t column) const {
    const uint64_t key = positionKey(line, column);
    const auto it = std::lower_bound(
        byPosition.begin(), byPosition.end(), key,
        [](const std::pair<uint64_t, size_t>& entry, uint64_t k) { return entry.first < k; });
    return it == byPosition.end() || it->first != key ? nullptr : &elements[it->second];
}

const SourceElement* SourceFile::elementAround(uint32_t line, uint32_t column) const {
    const uint64_t key = positionKey(line, column);
    auto it = std::upper_bound(
        byPosition.begin(), byPosition.end(), key,
        [](uint64_t k, const std::pair<uint64_t, size_t>& entry) { return k < entry.first; });
    if (it == byPosition.begin()) return nullptr;
    size_t index = std::prev(it)->second;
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
        if (currentBytes(path, &slot.file->bytes)) Reader(slot.file.get()).run();
    }
    slot.verified = true;
    mLastPath = &found->first;
    mLast = slot.file.get();
    return *slot.file;
}

void SourceIndex::reuseFor(const std::map<std::string, std::string, std::less<>>* overlay) {
    for (auto& entry : mFiles) entry.second.verified = false;
    mOverlay = overlay;
    mReused = true;
    mLastPath = nullptr;
    mLast = nullptr;
}

void SourceIndex::retain(const std::set<std::string>& paths) {
    for (auto it = mFiles.begin(); it != mFiles.end();) {
        it = paths.count(it->first) != 0 ? std::next(it) : mFiles.erase(it);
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
