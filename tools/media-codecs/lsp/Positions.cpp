// SPDX-License-Identifier: Apache-2.0
// Every conversion walks the text one character at a time from the start of
// the line concerned; the free functions find lines by scanning for their
// terminators, a LineIndex finds them once.

#include "lsp/Positions.h"

#include <algorithm>
#include <utility>

namespace mediacodecs::lsp {

namespace {

// The length in bytes of the character starting at text[i], and its code
// point; a byte that does not start a well-formed UTF-8 sequence is one
// character on its own.
size_t characterAt(std::string_view text, size_t i, uint32_t* codePoint) {
    // Plain char may be signed, which would make every byte from 0x80 up negative and break the
    // range tests below.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 1;
    uint32_t value = lead;
    uint32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards only values above 0x10FFFF, so
    // these leads keep length 1, as a stray continuation byte does.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    }
    if (length > 1) {
        // A sequence cut off by the end of the text is not one; falling back to length 1 also
        // keeps the loop below from reading past the end.
        if (i + length > text.size()) length = 1;
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0u) != 0x80u) {
                length = 1;
                break;
            }
            value = (value << 6) | (byte(i + k) & 0x3Fu);
        }
        // The bytes may have the right shape and still encode nothing valid: E0 80 80 gives 0,
        // below its minimum of 0x800, and ED A0 80 gives the surrogate 0xD800. The lead then
        // stands alone and the next call starts at the byte after it.
        if (length > 1 &&
            (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) {
            length = 1;
        }
        // The loop may already have shifted continuation bits into value, so the lead byte is put
        // back.
        if (length == 1) value = lead;
    }
    *codePoint = value;
    return length;
}

// Code units of one character of length bytes and code point value.
uint32_t unitsOf(size_t length, uint32_t codePoint, PositionEncoding encoding) {
    // For F0 9F 98 80 (U+1F600) this gives 4 units in UTF-8, 2 in UTF-16 (a surrogate pair) and 1
    // in UTF-32.
    switch (encoding) {
        case PositionEncoding::kUtf8:
            return static_cast<uint32_t>(length);
        case PositionEncoding::kUtf16:
            return length == 4 && codePoint >= 0x10000 ? 2 : 1;
        case PositionEncoding::kUtf32:
            break;
    }
    return 1;
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

// Offset of the start of 0-based line, or text.size() past the last line.
size_t lineStart(std::string_view text, uint32_t line, bool* found) {
    size_t i = 0;
    for (uint32_t l = 0; l < line; ++l) {
        while (i < text.size() && !isLineEnd(text[i])) ++i;
        if (i == text.size()) {
            *found = false;
            return i;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        ++i;
    }
    *found = true;
    return i;
}

bool startsWithByteOrderMark(std::string_view text) {
    return text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0;
}

// U+FEFF becomes EF BB BF here, the three bytes that startsWithByteOrderMark looks for.
void appendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

const char* encodingName(PositionEncoding encoding) {
    switch (encoding) {
        case PositionEncoding::kUtf8:
            return "utf-8";
        case PositionEncoding::kUtf16:
            return "utf-16";
        case PositionEncoding::kUtf32:
            break;
    }
    return "utf-32";
}

PositionEncoding chooseEncoding(const std::vector<std::string>& offered) {
    const auto has = [&](const char* name) {
        return std::find(offered.begin(), offered.end(), name) != offered.end();
    };
    if (has("utf-32")) return PositionEncoding::kUtf32;
    if (has("utf-8")) return PositionEncoding::kUtf8;
    return PositionEncoding::kUtf16;
}

size_t offsetOf(std::string_view text, Position position, PositionEncoding encoding) {
    bool found = false;
    size_t i = lineStart(text, position.line, &found);
    if (!found) return text.size();
    uint32_t units = 0;
    while (i < text.size() && !isLineEnd(text[i])) {
        uint32_t codePoint = 0;
        const size_t length = characterAt(text, i, &codePoint);
        units += unitsOf(length, codePoint, encoding);
        // The character that would overshoot is not crossed, so a position inside it yields its
        // start: character 1 on a U+1F600 in UTF-16 stops before it, as 2 > 1.
        if (units > position.character) break;
        i += length;
    }
    return i;
}

Position positionOf(std::string_view text, size_t offset, PositionEncoding encoding) {
    offset = std::min(offset, text.size());
    Position position;
    size_t start = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++position.line;
            start = i + 1;
        }
    }
    // An offset between "\r" and "\n" belongs to the line they end.
    size_t i = start;
    while (i < offset && !isLineEnd(text[i])) {
        uint32_t codePoint = 0;
        const size_t length = characterAt(text, i, &codePoint);
        if (i + length > offset) break;
        position.character += unitsOf(length, codePoint, encoding);
        i += length;
    }
    return position;
}

size_t offsetOfLoadLocation(std::string_view text, uint32_t line, uint32_t column) {
    if (line == 0) return 0;
    bool found = false;
    size_t i = lineStart(text, line - 1, &found);
    if (!found) return text.size();
    if (line == 1 && startsWithByteOrderMark(text)) i += 3;
    // Column 1 is the start of the line, so column - 1 characters are crossed, fewer if the line
    // ends first.
    for (uint32_t c = 1; c < column && i < text.size() && !isLineEnd(text[i]); ++c) {
        uint32_t codePoint = 0;
        i += characterAt(text, i, &codePoint);
    }
    return i;
}

void loadLocationOf(std::string_view text, size_t offset, uint32_t* line, uint32_t* column) {
    const Position position = positionOf(text, offset, PositionEncoding::kUtf32);
    *line = position.line + 1;
    *column = position.character + 1;
    // The mark counts as one character in positionOf, so offset 3 comes out as column 2 and is
    // brought back to 1. Offsets 0 to 2 are already column 1, and lowering them would give a
    // column of 0.
    if (position.line == 0 && startsWithByteOrderMark(text) && offset >= 3) --*column;
}

LineIndex::LineIndex(std::string text) : mText(std::move(text)) {
    mStarts.push_back(0);
    for (size_t i = 0; i < mText.size(); ++i) {
        // Stepping onto the "\n" records one start for the pair: "a\r\nb" gives {0, 3}.
        if (mText[i] == '\r' && i + 1 < mText.size() && mText[i + 1] == '\n') ++i;
        if (isLineEnd(mText[i])) mStarts.push_back(i + 1);
    }
}

// Indexes mStarts without a check, so line must be below lineCount. The loop stops at the line's
// own start, which keeps an empty line from eating into the terminator of the line before it.
size_t LineIndex::lineEnd(size_t line) const {
    size_t end = line + 1 < mStarts.size() ? mStarts[line + 1] : mText.size();
    while (end > mStarts[line] && isLineEnd(mText[end - 1])) --end;
    return end;
}

size_t LineIndex::offsetOf(Position position, PositionEncoding encoding) const {
    if (position.line >= mStarts.size()) return mText.size();
    const size_t end = lineEnd(position.line);
    size_t i = mStarts[position.line];
    uint32_t units = 0;
    const Cursor& last = mToOffset;
    // Resuming is right only on the same line, in the same encoding and at or before the wanted
    // character, because the walk goes forward only. Otherwise it starts over from the line's
    // first byte.
    if (last.line == position.line && last.encoding == encoding &&
        last.units <= position.character) {
        i = last.offset;
        units = last.units;
    }
    while (i < end) {
        uint32_t codePoint = 0;
        const size_t length = characterAt(mText, i, &codePoint);
        const uint32_t next = units + unitsOf(length, codePoint, encoding);
        if (next > position.character) break;
        units = next;
        i += length;
    }
    // Stores the place reached, not the one asked for, so that offset and units always describe
    // the same character boundary.
    mToOffset = Cursor{position.line, i, units, encoding};
    return i;
}

Position LineIndex::positionOf(size_t offset, PositionEncoding encoding) const {
    offset = std::min(offset, mText.size());
    // An offset between "\r" and "\n" belongs to the line they end.
    const size_t line =
        static_cast<size_t>(std::upper_bound(mStarts.begin(), mStarts.end(), offset) -
                            mStarts.begin()) -
        1;
    // An offset within the terminator is cut back to the end of the line's text, so "\r" and "\n"
    // never count as characters.
    const size_t end = std::min(offset, lineEnd(line));
    size_t i = mStarts[line];
    uint32_t units = 0;
    const Cursor& last = mToPosition;
    if (last.line == line && last.encoding == encoding && last.offset <= offset) {
        i = last.offset;
        units = last.units;
    }
    while (i < end) {
        uint32_t codePoint = 0;
        const size_t length = characterAt(mText, i, &codePoint);
        // An offset inside a sequence stops at the start of that character, and the cursor stays
        // on a boundary.
        if (i + length > end) break;
        units += unitsOf(length, codePoint, encoding);
        i += length;
    }
    mToPosition = Cursor{line, i, units, encoding};
    return Position{static_cast<uint32_t>(line), units};
}

size_t LineIndex::offsetOfLoadLocation(uint32_t line, uint32_t column) const {
    if (line == 0) return 0;
    if (line - 1 >= mStarts.size()) return mText.size();
    const size_t end = lineEnd(line - 1);
    size_t i = mStarts[line - 1];
    if (line == 1 && startsWithByteOrderMark(mText)) i = std::min<size_t>(3, end);
    uint32_t c = 1;
    const Cursor& last = mToLoadOffset;
    // In this cursor units holds the 1-based column reached rather than a count from 0, which is
    // why it must be at least 1 and why it has a cursor of its own.
    if (last.line == line - 1 && last.units <= column && last.units >= 1) {
        i = last.offset;
        c = last.units;
    }
    // When the line ends first, c stays at the column really reached, so a later, larger column
    // resumes from the end of the line.
    for (; c < column && i < end; ++c) {
        uint32_t codePoint = 0;
        i += characterAt(mText, i, &codePoint);
    }
    mToLoadOffset = Cursor{line - 1, i, c, PositionEncoding::kUtf32};
    return i;
}

void LineIndex::loadLocationOf(size_t offset, uint32_t* line, uint32_t* column) const {
    // Shares the cursor of positionOf, with kUtf32: alternating this with positionOf in another
    // encoding makes each call walk its line from the start again.
    const Position position = positionOf(offset, PositionEncoding::kUtf32);
    *line = position.line + 1;
    *column = position.character + 1;
    if (position.line == 0 && startsWithByteOrderMark(mText) && offset >= 3) --*column;
}

std::string textOfFile(std::string bytes) {
    const bool little = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool big = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (!little && !big) return bytes;
    std::string out;
    out.reserve(bytes.size());
    // Reads the two bytes at k in the order the mark gave: little-endian 41 00 and big-endian 00
    // 41 are both 0x0041.
    const auto unit = [&](size_t k) {
        const auto lo = static_cast<unsigned char>(bytes[k + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(bytes[k + (little ? 1 : 0)]);
        return static_cast<uint32_t>(hi << 8 | lo);
    };
    // Starts at the mark itself, which is how it is kept in the output. Requiring k + 1 to be
    // inside keeps unit from reading past an odd last byte.
    for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
        uint32_t cp = unit(k);
        // A high surrogate needs a whole second unit after it, hence k + 3.
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 3 < bytes.size()) {
            const uint32_t low = unit(k + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of k
                // then passes over the low half.
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                k += 2;
            }
        }
        appendUtf8(&out, cp);
    }
    return out;
}

}  // namespace mediacodecs::lsp
