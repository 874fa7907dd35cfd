// SPDX-License-Identifier: Apache-2.0
// A forgiving scan of a configuration file's tags as an editor holds it:
// half-written tags, unclosed quotes and stray text are taken as far as they
// go, so that the language features can tell what stands at the cursor even
// while the file does not parse. Comments, processing instructions, CDATA
// sections and the document type declaration are stepped over. Offsets are
// bytes into the scanned text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mediacodecs {
namespace lsp {

struct ScannedAttribute {
    std::string name;
    size_t nameBegin = 0;
    size_t nameEnd = 0;
    // Whether a "=" and an opening quote follow the name.
    bool hasValue = false;
    // The bytes between the quotes (up to the next "<" when the closing
    // quote is missing), and the text they stand for as the XML parser
    // delivers it: line ends and blanks as spaces, the predefined, numeric
    // and internally declared references replaced.
    size_t valueBegin = 0;
    size_t valueEnd = 0;
    bool valueClosed = false;
    std::string value;
};

struct ScannedTag {
    enum class Kind { kStart, kEnd, kEmpty };
    Kind kind = Kind::kStart;
    std::string name;
    // The "<", the name, and the byte after the tag: after its ">", or
    // where the scan gave up on it (the next "<" or the end of the text).
    size_t begin = 0;
    size_t nameBegin = 0;
    size_t nameEnd = 0;
    size_t end = 0;
    // Whether the tag ends with ">".
    bool complete = false;
    std::vector<ScannedAttribute> attributes;

    // The attribute of that name, or nullptr; the last one wins, as in the load.
    const ScannedAttribute* attribute(std::string_view attributeName) const;
};

// Every tag of text, in document order.
std::vector<ScannedTag> scanTags(std::string_view text);

// The index of the tag whose bytes hold offset: after its "<" and before
// its end (at its end too while the tag is incomplete); tags.size() when the
// offset stands between tags.
size_t tagAt(const std::vector<ScannedTag>& tags, size_t offset);

// Where a start tag's element ends: the index of its end tag (matched by
// name and nesting), the tag itself for an empty element, or tags.size()
// when it is never closed.
size_t matchingEnd(const std::vector<ScannedTag>& tags, size_t start);

}  // namespace lsp
}  // namespace mediacodecs
