// SPDX-License-Identifier: Apache-2.0
// The configuration format's words beyond the library's tables: the
// spellings a boolean attribute is written with, the units of an aspect
// ratio, the attributes an element needs, and what each element and
// attribute does where it means something. The language server's
// completion and hover and the schemas `schema` writes read them here, so
// that an editor and a generic XML tool say the same thing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

// Whether the element's handler reads the attribute as a boolean.
bool isBooleanAttribute(std::string_view element, std::string_view attribute);

// Spellings of a boolean value, the ones read true first.
const std::vector<std::string_view>& booleanSpellings();

// The values of a Limit's "in" attribute.
const std::vector<std::string_view>& limitUnits();

// Whether the element's handler refuses the element without the attribute
// (the missing-attribute rule).
bool isRequiredAttribute(std::string_view element, std::string_view attribute);

// What an element meaningful in section does there, in a sentence.
std::string roleOf(std::string_view element, velmora::MediaCodecsXmlParser::Section section);

// What an attribute the element takes means, in a sentence; "" for an
// attribute the element does not take.
std::string attributeRoleOf(std::string_view element, std::string_view attribute);

}  // namespace mediacodecs
