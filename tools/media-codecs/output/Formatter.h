// SPDX-License-Identifier: Apache-2.0
// The layout of a configuration file, shared by `media-codecs format` and
// the language server's formatting: one element a line, indented by its
// nesting. Only the blanks between markup and inside tags change: the
// attributes keep their order, their quotes and their values as written;
// comments, processing instructions, CDATA sections, the document type
// declaration, entity references and every text that is not blank stay
// byte for byte, and so do the XML declaration and a byte-order mark. A
// line end added is the file's own (CRLF when its first line ends so).
// Formatting a formatted file changes nothing, and a formatted file loads
// to the same catalogue.
//
// A file that is not well-formed is left as it is: its first error is
// reported instead. A file in UTF-16 is not formatted either.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mediacodecs {

struct FormatOptions {
    // Spaces a nesting level indents; 0 indents with one tab a level.
    unsigned indent = 4;
    // Each attribute of an element with more than one on a line of its own,
    // two levels deeper than the element.
    bool splitAttributes = false;
    // Only the blanks before markup that starts in [rangeBegin, rangeEnd)
    // (byte offsets), and the inside of tags that start there, change; the
    // rest stays as written. The whole file by default.
    size_t rangeBegin = 0;
    size_t rangeEnd = std::string::npos;
};

struct FormatResult {
    // Whether the file could be formatted; text holds it then.
    bool formatted = false;
    std::string text;
    // Why it could not: "3:7: mismatched tag" (line and column of the XML
    // parser's first error), or the encoding it does not format.
    std::string problem;
};

// Formats the bytes of one configuration file.
FormatResult formatDocument(std::string_view bytes, const FormatOptions& options);

}  // namespace mediacodecs
