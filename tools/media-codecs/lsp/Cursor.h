// SPDX-License-Identifier: Apache-2.0
// What stands at a byte of a document for the language features: the tag
// and the part of it the cursor is in, the word being written there, and
// the elements open around it.
#pragma once

#include <string>
#include <vector>

#include "lsp/Features.h"
#include "lsp/XmlScan.h"

namespace mediacodecs {
namespace lsp {

struct Cursor {
    enum class Place {
        // Between tags.
        kContent,
        // In a start tag's name (just after its "<" too).
        kElementName,
        // In an end tag.
        kEndTag,
        // In a start tag, after its name, outside every attribute value.
        kAttributeName,
        // Inside an attribute's quotes.
        kAttributeValue,
    };
    Place place = Place::kContent;
    // The tag (tags.size() between tags) and the attribute of kAttributeValue
    // or of the attribute name being written (nullptr when none).
    size_t tag = 0;
    const ScannedAttribute* attribute = nullptr;
    // The word a completion replaces: the name or value being written.
    ByteRange word;
};

Cursor cursorAt(const std::vector<ScannedTag>& tags, const std::string& text, size_t offset);

// Indexes of the start tags still open before tag index end, outermost
// first; an end tag closes the innermost open element of its name.
std::vector<size_t> openElements(const std::vector<ScannedTag>& tags, size_t end);

// The innermost open MediaCodec start tag before tag index end, or nullptr.
const ScannedTag* enclosingCodec(const std::vector<ScannedTag>& tags, size_t end);

// Whether the tag's "update" attribute reads true.
bool updates(const ScannedTag& tag);

}  // namespace lsp
}  // namespace mediacodecs
