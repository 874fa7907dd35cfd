// SPDX-License-Identifier: Apache-2.0
// What the language features offer and explain about the configuration
// format's words beyond the library's and check's own tables: the spellings
// a boolean attribute is written with, the units of an aspect ratio, and
// each element's role in the section where it means something.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {
namespace lsp {

// Whether the element's handler reads the attribute as a boolean.
bool isBooleanAttribute(std::string_view element, std::string_view attribute);

// Spellings of a boolean value, the ones read true first.
const std::vector<std::string_view>& booleanSpellings();

// The values of a Limit's "in" attribute.
const std::vector<std::string_view>& limitUnits();

// What an element meaningful in section does there, in a sentence.
std::string roleOf(std::string_view element, velmora::MediaCodecsXmlParser::Section section);

}  // namespace lsp
}  // namespace mediacodecs
