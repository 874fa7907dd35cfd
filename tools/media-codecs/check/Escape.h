// SPDX-License-Identifier: Apache-2.0
// Escaping of text that came from configuration files (names, values,
// messages, paths) before the tool prints it, so that nothing a file holds
// can start a new line, move the terminal's cursor or reorder the text
// around it. Every renderer goes through these functions.
//
// Text output writes, in place of the character:
//   - a backslash as "\\";
//   - line feed, carriage return and tab as "\n", "\r" and "\t";
//   - the other C0 controls, DEL and the C1 controls (U+0080 to U+009F) as
//     "\xNN" (two lowercase hex digits of the code point);
//   - the line and paragraph separators and the bidirectional marks,
//     embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+2028 to
//     U+202E, U+2066 to U+2069) as "\uNNNN";
//   - a byte that is not part of valid UTF-8 as "\xNN" (the byte).
// Everything else, other UTF-8 text included, passes unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mediacodecs {

// The text with the characters above escaped.
std::string escapeText(std::string_view text);

// A name or value as the text outputs show it: escaped, and "" for an empty
// one, which would otherwise leave nothing to see.
std::string shownText(std::string_view text);

// A JSON document as serialised with its non-ASCII text kept as UTF-8 (the
// format's own escapes of quote, backslash and C0 controls already done),
// with DEL, the C1 controls and the separators, marks and overrides above
// also written as \uNNNN escapes. These characters can only stand inside
// strings of such a document, so the result is the same JSON value.
std::string escapeJsonDocument(std::string_view document);

// The words as a sentence lists them: "a", "a and b", "a, b and c" (or
// with last in place of " and ", such as " or "). The words are written as
// they are: escape text from files first.
std::string listed(const std::vector<std::string>& words, const char* last = " and ");

// Number of characters (UTF-8 code points; a stray byte counts as one) in
// text, for aligning columns.
size_t displayWidth(std::string_view text);

}  // namespace mediacodecs
