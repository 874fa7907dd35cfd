// SPDX-License-Identifier: Apache-2.0
// Positions between the three ways of counting a place in a document: byte
// offsets into its UTF-8 text; the load's locations (1-based line, 1-based
// column in characters, a byte-order mark at the start of the file not
// counted); and the protocol's (0-based line, 0-based character counted in
// the negotiated encoding's code units: UTF-8 bytes, UTF-16 code units or
// Unicode code points).
//
// Lines end at "\n", "\r\n" or a lone "\r", in all three. Bytes that are not
// UTF-8 count as one character each, of one code unit in every encoding. A
// protocol position past the end of its line means the end of the line
// (before its terminator), one past the last line the end of the text, and
// one inside a character (between the two halves of a surrogate pair, or
// within a UTF-8 sequence) the start of that character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mediacodecs::lsp {

// The protocol's unit of a character offset within a line.
enum class PositionEncoding {
    kUtf8,
    kUtf16,
    kUtf32,
};

// "utf-8", "utf-16" or "utf-32", as the protocol names them.
const char* encodingName(PositionEncoding encoding);

// The encoding to use given the names the client offers: utf-32 when
// offered (the load counts characters too), else utf-8 when offered, else
// utf-16, which every client supports.
PositionEncoding chooseEncoding(const std::vector<std::string>& offered);

// A protocol position: 0-based line and 0-based character in code units.
struct Position {
    uint32_t line = 0;
    uint32_t character = 0;

    bool operator==(const Position& other) const {
        return line == other.line && character == other.character;
    }
};

// The byte offset of position in text.
size_t offsetOf(std::string_view text, Position position, PositionEncoding encoding);

// The protocol position of byte offset (clamped to the text's size; an
// offset inside a UTF-8 sequence counts as the start of its character).
Position positionOf(std::string_view text, size_t offset, PositionEncoding encoding);

// The byte offset of a load location: line and column 1-based, column in
// characters, a byte-order mark at the start of the text not counted. Line
// 0 (no position in the document) is offset 0; a column past the end of its
// line is the end of the line.
size_t offsetOfLoadLocation(std::string_view text, uint32_t line, uint32_t column);

// The load location (1-based line and column, as above) of a byte offset.
void loadLocationOf(std::string_view text, size_t offset, uint32_t* line, uint32_t* column);

// The lines of one text, found once, so that each conversion costs the part
// of one line it crosses rather than a scan from the start of the text: a
// document converts every place of its diagnostics, references and fixes
// through one index. Each conversion gives what the free function of the
// same name gives. The index owns its text. A conversion resumes from the
// previous one when it lies further on the same line (places come in
// document order), so even a text of one long line converts in linear time;
// the resumption state makes a const index unsafe to share between threads.
class LineIndex {
  public:
    explicit LineIndex(std::string text);

    const std::string& text() const { return mText; }
    size_t lineCount() const { return mStarts.size(); }

    size_t offsetOf(Position position, PositionEncoding encoding) const;
    Position positionOf(size_t offset, PositionEncoding encoding) const;
    size_t offsetOfLoadLocation(uint32_t line, uint32_t column) const;
    void loadLocationOf(size_t offset, uint32_t* line, uint32_t* column) const;

  private:
    // Where the last conversion of a kind stopped on its line: the line, the
    // byte reached (a character boundary) and the units counted to it.
    struct Cursor {
        size_t line = SIZE_MAX;
        size_t offset = 0;
        uint32_t units = 0;
        PositionEncoding encoding = PositionEncoding::kUtf32;
    };
    // The end of line's text, before its terminator.
    size_t lineEnd(size_t line) const;

    std::string mText;
    // The offset of each line's first byte; the first is 0.
    std::vector<size_t> mStarts;
    mutable Cursor mToOffset;
    mutable Cursor mToPosition;
    mutable Cursor mToLoadOffset;
};

// A file's bytes as the UTF-8 text that an editor shows: text that starts
// with a UTF-16 byte-order mark is converted (mark kept, as U+FEFF), any
// other text is returned as it is.
std::string textOfFile(std::string bytes);

}  // namespace mediacodecs::lsp
