// SPDX-License-Identifier: Apache-2.0
// The configuration vocabulary as a schema sees it, built from the
// library's element table (which elements each section accepts, the
// section each one opens, the attributes each takes) and from check's
// value shapes and words. The writers of SchemaWriters.cpp turn the one
// model into XML Schema, RELAX NG and a DTD, so the three never disagree.
#pragma once

#include <string>
#include <vector>

namespace mediacodecs {

struct SchemaAttribute {
    std::string name;
    // The element is refused without it.
    bool required = false;
    // Read as a boolean: written in the spellings of booleanPattern().
    bool boolean = false;
    // The only values taken, when the load takes a fixed set.
    std::vector<std::string> choices;
    // A regular expression of XML Schema the value matches; "" for any.
    std::string pattern;
    std::string documentation;
};

struct SchemaChild {
    std::string element;
    // The SchemaType that describes it here.
    std::string type;
    // What it does in the parent, as the hover says it.
    std::string documentation;
};

// The content and attributes of an element: one for each section an
// element opens (Decoders, Decoder, DecoderType, ...), one for each element
// without content (Setting, Limit, ...), and one for each kind of root.
struct SchemaType {
    std::string name;
    // The element it describes (the one that opens the section).
    std::string element;
    std::string documentation;
    std::vector<SchemaAttribute> attributes;
    // In any order and number; text other than blanks is not taken.
    std::vector<SchemaChild> children;
};

struct SchemaRoot {
    std::string element;
    std::string type;
    std::string documentation;
};

struct SchemaModel {
    std::vector<SchemaRoot> roots;
    std::vector<SchemaType> types;
    // The spellings of a boolean value, as a regular expression.
    std::string booleanPattern;
    // Why the tables cannot be written as a schema (an element whose
    // content would depend on where it stands), or "".
    std::string problem;
};

// The model of the vocabulary the library and check know.
SchemaModel buildSchemaModel();

}  // namespace mediacodecs
