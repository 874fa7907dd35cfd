// SPDX-License-Identifier: Apache-2.0
// A configuration file's bytes and the UTF-8 text an editor holds of it,
// converted both ways by the encoding the file declares, so that the
// server reads the text the load reads: a file on disk in UTF-16 or
// ISO-8859-1 is shown as UTF-8, and an open buffer goes to the load in the
// encoding its XML declaration names, as the saved file would be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mediacodecs::lsp {

// The encoding the XML declaration at the start of text names, in upper
// case ("ISO-8859-1"), or "" when it names none.
std::string declaredEncoding(std::string_view text);

// A file's bytes as UTF-8 text: UTF-16 (by its byte-order mark, or by the
// "<?" its declaration starts with) and ISO-8859-1 or Latin-1 (as
// declared) are converted; a UTF-16 mark is kept as U+FEFF; any other text
// is returned as it is.
std::string textOfBytes(std::string bytes);

// The bytes of an editor's UTF-8 text as its file holds them: UTF-16LE with
// a byte-order mark when its declaration names UTF-16, one byte a
// character for ISO-8859-1 or Latin-1 (a character beyond U+00FF stays as
// its UTF-8 bytes), else the text itself.
std::string bytesOfText(std::string text);

// How a file's bytes hold its text, known as textOfBytes knows it: a
// UTF-16 byte-order mark or the "<?" of a declaration in UTF-16, else the
// encoding its declaration names (ISO-8859-1 or Latin-1), else UTF-8 (or
// bytes taken as they are).
enum class FileEncoding {
    kUtf8,
    kLatin1,
    kUtf16,
};
FileEncoding fileEncodingOf(std::string_view bytes);

// Where the bytes [offset, offset + length) of a file stand in text, the
// UTF-8 text an editor holds of it (textOfBytes of the bytes, or the text
// that bytesOfText turned into them): *begin and *end are offsets into
// text. False when either end falls inside a character of the file (half
// a UTF-16 code unit) or beyond its text.
bool textRangeOfBytes(std::string_view bytes, std::string_view text, size_t offset, size_t length,
                      size_t* begin, size_t* end);

}  // namespace mediacodecs::lsp
