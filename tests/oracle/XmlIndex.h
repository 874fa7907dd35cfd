// SPDX-License-Identifier: Apache-2.0
// The elements of one configuration file as expat sees them, found without
// the tool's help: each element's name, parent, the bytes of its start tag,
// end tag and attributes, and the positions of its tags as the library
// reports locations (line, column in characters from 1, a byte-order mark
// not counted). The oracle mutates files through it and decides with it
// which catalogue changes stand inside an element.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace oracle {

// A line and column as the library's locations count them.
struct Position {
    uint32_t line = 0;
    uint32_t column = 0;

    bool operator<(const Position& o) const {
        return line != o.line ? line < o.line : column < o.column;
    }
    bool operator==(const Position& o) const { return line == o.line && column == o.column; }
    bool operator<=(const Position& o) const { return !(o < *this); }
};

struct IndexedAttribute {
    // The bytes of the name, and of the value between its quotes.
    size_t nameOffset = 0;
    size_t nameLength = 0;
    size_t valueOffset = 0;
    size_t valueLength = 0;
};

struct IndexedElement {
    std::string name;
    // Index of the parent element; -1 for the root.
    long parent = -1;
    // Bytes: the start tag's "<" and one past its ">"; the end tag's "<"
    // and one past its ">" (both equal to the start tag's end for an
    // empty-element tag).
    size_t startOffset = 0;
    size_t startEnd = 0;
    size_t endOffset = 0;
    size_t endEnd = 0;
    bool empty = false;
    // Whether the end tag was seen (false after a syntax error).
    bool closed = false;
    // Where the start tag and the end tag begin.
    Position start;
    Position end;
    // Where the start tag's ">" stands.
    Position startTagEnd;
    std::vector<IndexedAttribute> attributes;
};

struct XmlIndex {
    // In document order of their start tags, up to a syntax error.
    std::vector<IndexedElement> elements;
    // Whether the whole file parsed.
    bool wellFormed = false;

    // The element a finding at position is about: the innermost whose start
    // tag spans it, else the innermost whose extent contains it; -1 when
    // none does.
    long elementAt(const Position& position) const;
    // The innermost element whose start tag spans position, or -1.
    long startTagAt(const Position& position) const;
};

XmlIndex indexXml(const std::string& bytes);

}  // namespace oracle
