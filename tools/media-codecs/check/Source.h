// SPDX-License-Identifier: Apache-2.0
// The configuration files as written: every element of a file with its
// position, its attributes (names, values, whether the file or the DTD gave
// them) and the bytes of its tags, so that a finding can name the attribute
// at fault, read a value the load stored without looking at it, and a fix
// can replace exactly the bytes of a name.
//
// A file is read once, on first use, with the same XML parser as the load,
// positions counted the same way (columns in characters, a byte-order mark
// not counted). External entities are not read, as the load does not read
// them. Nothing here changes what the load did: the index only answers what
// stands where.
#pragma once

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mediacodecs {

// Reads the whole of a regular file into *bytes (and its permission bits
// into *mode when given). Returns false, errno set, for a file that cannot
// be opened or read, or is not a regular file: the open never waits for a
// FIFO's writer nor takes a controlling terminal, as the load's own open.
// A file of more than MediaCodecsXmlParser::kMaxFileSize bytes, which the
// load does not read whole either, is false with EFBIG.
bool readRegularFile(const std::string& path, std::string* bytes, unsigned* mode = nullptr);

// Gives bytes to parser whole, in blocks of 64 KiB: given at once, expat
// copies a file into a buffer of its own beside its bytes; the positions and
// byte offsets it reports are the same either way. XML_STATUS_ERROR at the
// first error.
XML_Status parseInBlocks(XML_Parser parser, std::string_view bytes);

// A range of bytes in a file; offset is from the file's first byte.
struct ByteRange {
    size_t offset = 0;
    size_t length = 0;
};

struct SourceFile;
class SourceReader;

// An attribute of an element. Its name is one of its file's few distinct
// names, held once by the file; its value is read through the file
// (SourceFile::value), from the bytes between its quotes when those are the
// value, which they are unless a reference or a blank was replaced.
// Offsets are 32 bits: no file the load reads is larger than 64 MiB.
class SourceAttribute {
  public:
    const std::string& name() const { return *mName; }
    // False for a default the DTD supplied.
    bool specified() const { return mSpecified != 0; }
    // The bytes of the name in the start tag; length 0 when unknown (a
    // default, or a tag that came from an entity).
    ByteRange nameBytes() const {
        return mNameOffset == kUnknown ? ByteRange{} : ByteRange{mNameOffset, mName->size()};
    }
    // The bytes of the value as written between its quotes, references
    // unexpanded (SourceFile::written); length 0 when unknown or empty.
    ByteRange valueBytes() const { return ByteRange{mValueOffset, mValueLength}; }

  private:
    friend struct SourceFile;
    friend class SourceReader;
    static constexpr uint32_t kUnknown = UINT32_MAX;
    // The value is the bytes of valueBytes.
    static constexpr uint32_t kAsWritten = (uint32_t{1} << 31) - 1;

    SourceAttribute() : mText(kAsWritten), mSpecified(1) {}

    const std::string* mName = nullptr;
    uint32_t mNameOffset = kUnknown;
    uint32_t mValueOffset = 0;
    uint32_t mValueLength = 0;
    // kAsWritten, or the index of the value among the file's own texts.
    uint32_t mText : 31;
    uint32_t mSpecified : 1;
};

// The attributes of one element, in the order the XML parser gave them.
class SourceAttributes {
  public:
    SourceAttributes(const SourceAttribute* first, size_t count) : mFirst(first), mCount(count) {}
    const SourceAttribute* begin() const { return mFirst; }
    const SourceAttribute* end() const { return mFirst + mCount; }
    size_t size() const { return mCount; }
    bool empty() const { return mCount == 0; }

  private:
    const SourceAttribute* mFirst;
    size_t mCount;
};

class SourceElement {
  public:
    const std::string& name() const { return *mName; }
    SourceAttributes attributes() const { return SourceAttributes(mAttributes, mAttributeCount); }
    // The attribute of that name, or nullptr.
    const SourceAttribute* attribute(const char* attributeName) const;
    // The bytes of the name in the start tag and in the end tag (length 0
    // for an empty-element tag, or when unknown).
    ByteRange startName() const { return rangeOfName(mStartName); }
    ByteRange endName() const { return rangeOfName(mEndName); }

    // Where the element ends: the position of its end tag (line << 32 |
    // column; the start tag's own for an empty-element tag), or the largest
    // key when the file ends before it. What lies between the start tag and
    // this is inside the element.
    uint64_t endKey = UINT64_MAX;
    uint32_t line = 0;
    uint32_t column = 0;
    // The index of the enclosing element in SourceFile::elements, or kNone
    // for the root element.
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t parent = kNone;

  private:
    friend class SourceReader;
    static constexpr uint32_t kUnknown = UINT32_MAX;
    ByteRange rangeOfName(uint32_t offset) const {
        return offset == kUnknown ? ByteRange{} : ByteRange{offset, mName->size()};
    }

    uint32_t mAttributeCount = 0;
    const std::string* mName = nullptr;
    // In the file's one array of the attributes of all its elements.
    const SourceAttribute* mAttributes = nullptr;
    uint32_t mStartName = kUnknown;
    uint32_t mEndName = kUnknown;
};

// A comment, "<!--" to "-->".
struct SourceComment {
    // Its text between "<!--" and "-->".
    std::string text;
    uint32_t line = 0;
    uint32_t column = 0;
    // The bytes of the whole comment; length 0 when unknown (a comment
    // from an entity).
    ByteRange bytes;
    // The bytes a deletion of the comment takes: its whole line (the
    // indentation and the line end) when nothing else stands there, else
    // the comment's own bytes.
    ByteRange deletion;
};

// How a file's bytes make characters, so that columns are counted as the
// XML parser counts them: UTF-8 (a character a lead byte), a single-byte
// encoding the file declares (ISO-8859-1, US-ASCII: a character a byte), or
// UTF-16 in either byte order (a character a code unit but a low
// surrogate).
enum class CharacterUnits { kUtf8, kSingleByte, kUtf16Le, kUtf16Be };

// The bytes of the byte-order mark bytes start with (0 for none).
size_t byteOrderMarkLength(const std::string& bytes);
// The bytes one unit takes: 2 in UTF-16, else 1.
size_t unitBytes(CharacterUnits units);
// Whether the unit at byte i is a line's "\n", and whether a character
// starts there.
bool lineEndAt(const std::string& bytes, size_t i, CharacterUnits units);
bool characterStartAt(const std::string& bytes, size_t i, CharacterUnits units);

struct SourceFile {
    SourceFile() = default;
    // Its elements point at its names and attributes: moved, never copied.
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    SourceFile(SourceFile&&) = default;
    SourceFile& operator=(SourceFile&&) = default;
    ~SourceFile() = default;

    // The file's bytes, as read.
    std::string bytes;
    // How they make characters.
    CharacterUnits units = CharacterUnits::kUtf8;
    // In document order of their start tags (up to a syntax error, if any).
    std::vector<SourceElement> elements;
    // Its comments in document order (up to a syntax error, if any).
    std::vector<SourceComment> comments;
    // The general entities the file declares (in its internal subset).
    std::vector<std::string> declaredEntities;
    // The encoding its XML declaration names; empty when it names none.
    std::string declaredEncoding;
    // Where the XML parser found the file not well-formed: its error code
    // (an XML_Error; 0 for a well-formed file), the byte offset, and the
    // element open there (an index of elements, or SourceElement::kNone).
    int error = 0;
    size_t errorOffset = 0;
    size_t errorOpen = SourceElement::kNone;

    // The value of attribute as the XML parser delivers it (entities
    // expanded, blanks normalised).
    std::string_view value(const SourceAttribute& attribute) const;
    // The value of attribute as written between its quotes, references
    // unexpanded; empty when unknown.
    std::string_view written(const SourceAttribute& attribute) const {
        const ByteRange range = attribute.valueBytes();
        return std::string_view(bytes).substr(std::min(range.offset, bytes.size()), range.length);
    }
    // The element whose start tag stands at line:column, or nullptr.
    const SourceElement* elementAt(uint32_t line, uint32_t column) const;
    // The innermost element whose start tag stands at line:column or before
    // it and which has not ended there, or nullptr.
    const SourceElement* elementAround(uint32_t line, uint32_t column) const;

  private:
    friend class SourceReader;
    // The index of the first element whose start tag stands after key (or
    // at or after it, when atOrAfter), in position order; elements.size()
    // when there is none.
    size_t firstByPosition(uint64_t key, bool atOrAfter) const;

    // Every distinct name of an element or attribute, once; a deque, so
    // that a name stays where it is while more are added.
    std::deque<std::string> mNames;
    // The attributes of all elements, element after element.
    std::vector<SourceAttribute> mAttributes;
    // The values that are not the bytes as written (a reference or a blank
    // replaced, a DTD's default), one after another; value i begins at
    // mTextStarts[i] and ends where value i + 1 begins.
    std::string mTexts;
    std::vector<uint32_t> mTextStarts;
    // Empty when the start tags stand in the order of their positions, as
    // in every file the parser reads in one pass: then elements is the
    // index by position. Otherwise the indexes of elements sorted by
    // position (the first in document order first among equal ones).
    std::vector<uint32_t> mByPosition;
};

// Files by the full path the load used.
class SourceIndex {
  public:
    // overlay: texts to read instead of the files of those paths (not
    // owned; null for none), as the load read them.
    explicit SourceIndex(const std::map<std::string, std::string, std::less<>>* overlay = nullptr)
        : mOverlay(overlay) {}

    // The file, read on first use; never null (an unreadable file has no
    // elements).
    const SourceFile& file(const std::string& path);

    // The comments of the file, as SourceFile::comments holds them, without
    // the rest of the index: what the check reads of every file of a tree
    // (its suppressions), where a few files have findings. Only the comments
    // are kept, and from one load to the next they are read again only when
    // the file's bytes changed (told by their length and hash).
    const std::vector<SourceComment>& comments(const std::string& path);

    // Starts the reading of another load of the same tree (the language
    // server's reloads), with that load's overlay: a file read before is
    // read again on its next use and parsed again only when its bytes
    // changed, so a reload parses only what was edited and is looked at.
    void reuseFor(const std::map<std::string, std::string, std::less<>>* overlay);

    // Forgets every file but those of paths (the files a load read), so
    // that a file no longer in the tree is not kept.
    void retain(const std::set<std::string>& paths);

  private:
    // Reads path's bytes as the load reads them: from the overlay, else from
    // the file; false when it cannot be read.
    bool currentBytes(const std::string& path, std::string* bytes) const;

    struct Slot {
        std::unique_ptr<SourceFile> file;
        // Whether its bytes were read during the current load.
        bool verified = false;
    };

    struct CommentSlot {
        std::vector<SourceComment> comments;
        // The length and hash of the bytes they were read from.
        size_t size = 0;
        size_t hash = 0;
        bool verified = false;
    };

    const std::map<std::string, std::string, std::less<>>* mOverlay;
    std::map<std::string, Slot> mFiles;
    std::map<std::string, CommentSlot> mComments;
    bool mReused = false;
    // The file of the last call: a check asks for the same file many times
    // in a row, once for each write of its elements.
    const std::string* mLastPath = nullptr;
    const SourceFile* mLast = nullptr;
};

// The element of path at line:column, or nullptr.
const SourceElement* elementAt(SourceIndex& index, const std::string& path, uint32_t line,
                               uint32_t column);

}  // namespace mediacodecs
