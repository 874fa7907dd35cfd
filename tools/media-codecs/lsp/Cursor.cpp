// SPDX-License-Identifier: Apache-2.0
#include "lsp/Cursor.h"

#include "check/Values.h"

namespace mediacodecs {
namespace lsp {

namespace {

// Turns a byte offset into what an editor feature needs to know about that place. cursorAt finds
// the tag there and narrows it down by name, attribute value and attribute name, while
// openElements replays the tags before an index as a stack that enclosingCodec searches from the
// inside out. The results hold indexes and pointers into the scanned tags, so those tags must
// outlive them.
bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
}

}  // namespace

Cursor cursorAt(const std::vector<ScannedTag>& tags, const std::string& text, size_t offset) {
    Cursor cursor;
    cursor.tag = tagAt(tags, offset);
    if (cursor.tag == tags.size()) {
        // Only bytes before the cursor are taken: with the cursor between "ab" and "cd" the word
        // is "ab". The offset must not exceed the text's size.
        size_t begin = offset;
        while (begin > 0 && isWordByte(text[begin - 1])) --begin;
        cursor.word = ByteRange{begin, offset};
        return cursor;
    }
    const ScannedTag& tag = tags[cursor.tag];
    if (tag.kind == ScannedTag::Kind::kEnd) {
        cursor.place = Cursor::Place::kEndTag;
        cursor.word = ByteRange{tag.nameBegin, tag.nameEnd};
        return cursor;
    }
    // The position just behind the name still counts as in it, so a name can be completed after
    // its last letter.
    if (offset <= tag.nameEnd) {
        cursor.place = Cursor::Place::kElementName;
        cursor.word = ByteRange{tag.nameBegin, tag.nameEnd};
        return cursor;
    }
    cursor.place = Cursor::Place::kAttributeName;
    cursor.word = ByteRange{offset, offset};
    for (const ScannedAttribute& a : tag.attributes) {
        if (a.hasValue && offset >= a.valueBegin && offset <= a.valueEnd) {
            cursor.place = Cursor::Place::kAttributeValue;
            cursor.attribute = &a;
            // An unclosed value is replaced only up to the cursor, which leaves the text behind it
            // alone.
            cursor.word = ByteRange{a.valueBegin, a.valueClosed ? a.valueEnd : offset};
            return cursor;
        }
        // Right before a name is not in it: the cursor writes a new one.
        if (offset > a.nameBegin && offset <= a.nameEnd) {
            cursor.attribute = &a;
            cursor.word = ByteRange{a.nameBegin, a.nameEnd};
        }
    }
    return cursor;
}

std::vector<size_t> openElements(const std::vector<ScannedTag>& tags, size_t end) {
    std::vector<size_t> open;
    for (size_t i = 0; i < end && i < tags.size(); ++i) {
        if (tags[i].kind == ScannedTag::Kind::kStart) {
            open.push_back(i);
        } else if (tags[i].kind == ScannedTag::Kind::kEnd) {
            for (size_t j = open.size(); j > 0; --j) {
                if (tags[open[j - 1]].name == tags[i].name) {
                    // Drops the match and whatever was left unclosed inside it: with a, b, c open,
                    // an end tag b leaves a. An end tag without a match changes nothing.
                    open.resize(j - 1);
                    break;
                }
            }
        }
    }
    return open;
}

const ScannedTag* enclosingCodec(const std::vector<ScannedTag>& tags, size_t end) {
    const std::vector<size_t> open = openElements(tags, end);
    for (size_t j = open.size(); j > 0; --j) {
        if (tags[open[j - 1]].name == "MediaCodec") return &tags[open[j - 1]];
    }
    return nullptr;
}

bool updates(const ScannedTag& tag) {
    const ScannedAttribute* update = tag.attribute("update");
    return update != nullptr && readsAsTrue(update->value);
}

}  // namespace lsp
}  // namespace mediacodecs
