// SPDX-License-Identifier: Apache-2.0
// What the language features offer and explain about the configuration
// format's words beyond the library's own tables: the limit names the load
// knows, the spellings a boolean attribute is read true or false from, the
// rule an included file's name must follow, and each element's role in the
// section where it means something.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {
namespace lsp {

// Whether the element's handler reads the attribute as a boolean.
bool isBooleanAttribute(std::string_view element, std::string_view attribute);

// Whether the load reads the text of a boolean attribute as true: "true",
// "yes" or "y" in any letter case, or a whole decimal number that is not 0.
bool readsTrue(std::string_view text);

// Spellings of a boolean value, the ones read true first.
const std::vector<std::string_view>& booleanSpellings();

// Every limit name with a rule of its own, range limits first.
const std::vector<std::string_view>& limitNames();

// The values of a Limit's "in" attribute.
const std::vector<std::string_view>& limitUnits();

// Whether name may be included: ASCII letters, digits, "." and "_" only,
// beginning with "media_codecs_" and ending with ".xml".
bool isIncludableName(std::string_view name);

// What an element meaningful in section does there, in a sentence.
std::string roleOf(std::string_view element, velmora::MediaCodecsXmlParser::Section section);

// The section's name as the documentation writes it ("Decoders, outside a
// MediaCodec").
std::string sectionName(velmora::MediaCodecsXmlParser::Section section);

}  // namespace lsp
}  // namespace mediacodecs
