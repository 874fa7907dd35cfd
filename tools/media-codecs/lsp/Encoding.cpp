// SPDX-License-Identifier: Apache-2.0
#include "lsp/Encoding.h"

#include <cctype>
#include <cstdint>

#include "lsp/Positions.h"

namespace mediacodecs::lsp {

namespace {

// Converts between a file's bytes and the UTF-8 text of an editor, and maps byte ranges of the one
// onto the other. textOfBytes and bytesOfText are the two directions; both rely on
// declaredEncoding, though a UTF-16 file is recognised by its first bytes, because its declaration
// cannot be read before conversion. textRangeOfBytes walks the text with the same character
// decoder that bytesOfText uses, so the sizes it counts must stay in agreement with the bytes
// written there.
bool isLatin1(const std::string& encoding) {
    return encoding == "ISO-8859-1" || encoding == "LATIN1" || encoding == "ISO_8859-1" ||
           encoding == "LATIN-1";
}

bool isUtf16(const std::string& encoding) {
    return encoding == "UTF-16" || encoding == "UTF-16LE" || encoding == "UTF-16BE";
}

// The UTF-16 text without a mark, by its first two bytes ("<" and "?" in
// either byte order), given the mark it lacks.
std::string markedUtf16(std::string bytes) {
    // The explicit length 4 is needed because the pattern holds NUL bytes, at which a plain
    // literal would be cut off.
    if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("<\0?\0", 4)) == 0) {
        return "\xFF\xFE" + bytes;
    }
    if (bytes.size() >= 4 && bytes.compare(0, 4, std::string("\0<\0?", 4)) == 0) {
        return "\xFE\xFF" + bytes;
    }
    return bytes;
}

// One code point of UTF-8 text at *at, moved past it; a byte that starts no
// valid sequence is taken alone (as its value), as it stands in the text.
uint32_t nextCodePoint(std::string_view text, size_t* at) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(*at);
    // The lead byte gives the sequence length; 0 marks a byte from 0x80 to 0xBF, which can only
    // continue a sequence.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A sequence cut off by the end of the text is treated like an invalid one, which also keeps
    // the loop below within bounds.
    if (length == 0 || *at + length > text.size()) length = 0;
    uint32_t cp = length == 1   ? lead
                  : length == 2 ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(*at + k) & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        cp = cp << 6 | (byte(*at + k) & 0x3F);
    }
    // Moving on by one byte guarantees progress, so callers that loop to the end of the text
    // terminate on invalid input too.
    if (length == 0) {
        ++*at;
        return lead;
    }
    *at += length;
    return cp;
}

// The bytes the file holds for the character of text at *at (moved past
// it), as bytesOfText writes it.
size_t bytesOfCharacter(FileEncoding encoding, std::string_view text, size_t* at) {
    const size_t begin = *at;
    const uint32_t cp = nextCodePoint(text, at);
    // Beyond U+00FF the UTF-8 bytes are kept in the file, so the count is the distance the decoder
    // moved.
    if (encoding == FileEncoding::kLatin1) return cp <= 0xFF ? 1 : *at - begin;
    // Code points from 0x10000 take a surrogate pair, two units of two bytes.
    return cp >= 0x10000 ? 4 : 2;
}

void appendUnit(std::string* out, uint32_t unit) {
    *out += static_cast<char>(unit & 0xFF);
    *out += static_cast<char>(unit >> 8);
}

}  // namespace

std::string declaredEncoding(std::string_view text) {
    // A UTF-8 byte-order mark may stand before the declaration and is skipped.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (text.compare(at, 5, "<?xml") != 0) return "";
    const size_t end = text.find("?>", at);
    const std::string_view declaration =
        text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
    const size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) return "";
    // 8 is the length of "encoding"; the loop then passes the equals sign and the blanks around
    // it.
    size_t i = name + 8;
    while (i < declaration.size() &&
           (declaration[i] == ' ' || declaration[i] == '=' || declaration[i] == '\t' ||
            declaration[i] == '\r' || declaration[i] == '\n')) {
        ++i;
    }
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return "";
    // The value must close with the same quote that opened it, either single or double.
    const size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return "";
    std::string encoding(declaration.substr(i + 1, close - i - 1));
    for (char& c : encoding) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return encoding;
}

std::string textOfBytes(std::string bytes) {
    bytes = markedUtf16(std::move(bytes));
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        return textOfFile(std::move(bytes));
    }
    if (!isLatin1(declaredEncoding(bytes))) return bytes;
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            // Latin-1 values equal their code points, so two bytes suffice for the upper half:
            // 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

FileEncoding fileEncodingOf(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 4);
    if (head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0 ||
        head == std::string_view("<\0?\0", 4) || head == std::string_view("\0<\0?", 4)) {
        return FileEncoding::kUtf16;
    }
    return isLatin1(declaredEncoding(bytes)) ? FileEncoding::kLatin1 : FileEncoding::kUtf8;
}

bool textRangeOfBytes(std::string_view bytes, std::string_view text, size_t offset, size_t length,
                      size_t* begin, size_t* end) {
    // Comparing with the remaining size avoids the overflow that offset + length could have.
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    const FileEncoding encoding = fileEncodingOf(bytes);
    if (encoding == FileEncoding::kUtf8) {
        if (offset + length > text.size()) return false;
        *begin = offset;
        *end = offset + length;
        return true;
    }
    const bool marked =
        bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0;
    // Walks the text, counting the file's bytes of each character, until
    // both ends are passed. In UTF-16 a text without a mark stands after
    // the file's, and the mark that textOfBytes gives a file without one
    // stands before the file's first byte.
    const bool textMarked = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const bool utf16 = encoding == FileEncoding::kUtf16;
    // A mark that only the file has takes up two of its bytes but no text, so counting starts at
    // 2. When both have it, the walk counts it as an ordinary two-byte character.
    size_t counted = utf16 && marked && !textMarked ? 2 : 0;
    bool found = false;
    for (size_t at = utf16 && textMarked && !marked ? 3 : 0;;) {
        // Both ends are tested before the next character is read, so an empty range gives equal
        // ends and a range may end at the end of the text.
        if (!found && counted == offset) {
            *begin = at;
            found = true;
        }
        if (found && counted == offset + length) {
            *end = at;
            return true;
        }
        if (counted > offset + length || at >= text.size()) return false;
        counted += bytesOfCharacter(encoding, text, &at);
        // The count jumped over offset, so offset lies inside a character.
        if (!found && counted > offset) return false;
    }
}

std::string bytesOfText(std::string text) {
    const std::string encoding = declaredEncoding(text);
    if (isUtf16(encoding)) {
        std::string out = "\xFF\xFE";
        // The output already starts with its own mark, so one in the text is skipped rather than
        // written twice.
        size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        while (at < text.size()) {
            const uint32_t cp = nextCodePoint(text, &at);
            if (cp >= 0x10000) {
                // For U+1F600 the remainder is 0xF600, which gives the units 0xD83D and 0xDE00.
                appendUnit(&out, 0xD800 + ((cp - 0x10000) >> 10));
                appendUnit(&out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                appendUnit(&out, cp);
            }
        }
        return out;
    }
    if (!isLatin1(encoding)) return text;
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t begin = at;
        const uint32_t cp = nextCodePoint(text, &at);
        if (cp <= 0xFF) {
            out += static_cast<char>(cp);
        } else {
            // Latin-1 has no byte for this character, so its UTF-8 bytes are copied unchanged.
            out.append(text, begin, at - begin);
        }
    }
    return out;
}

}  // namespace mediacodecs::lsp
