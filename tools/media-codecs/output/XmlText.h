// SPDX-License-Identifier: Apache-2.0
// Text in the XML and HTML outputs. xmlText, for the XML reports (JUnit,
// Checkstyle): escaped as every text output
// is (Escape.h: no control character, no byte that is not UTF-8, no
// character that breaks or reorders lines), then with the five XML
// entities, so it fits in an attribute value or character data alike.
#pragma once

#include <string>
#include <string_view>

namespace mediacodecs {

std::string xmlText(std::string_view text);

// text with "&", "<", ">" and '"' written as XML's entities and "'" as
// apostrophe (left as it is for nullptr), nothing else changed: the one
// escaping of markup that the XML reports, the schemas and the report's
// HTML share. Text from files is passed through escapeText first.
std::string markupEscaped(std::string_view text, const char* apostrophe = "&apos;");

// The text form of a finding's place: FILE:LINE:COLUMN, or FILE.
struct FindingPlace;
std::string placeText(const FindingPlace& at);

}  // namespace mediacodecs
