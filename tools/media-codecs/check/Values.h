// SPDX-License-Identifier: Apache-2.0
// What the load stores as text without looking at it, and how it will be
// read: the boolean attributes, the limit names it knows, and the shape
// each limit value must have for the codec framework to read it later.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mediacodecs {

// How the load reads a boolean attribute: true, yes and y in any letter
// case, and a decimal number other than zero (an optional blank start and a
// sign included), are true; every other text is false.
bool readsAsTrue(const std::string& text);

// Whether text is one of the spellings meant as a boolean: true, yes, y,
// false, no, n in any letter case, or decimal digits alone.
bool isBooleanSpelling(std::string_view text);

// Every limit name the load knows ("measured-frame-rate-" names stand for
// a family of their own).
std::vector<std::string> knownLimitNames();

// Whether name is a limit the load knows.
bool isKnownLimit(const std::string& name);

// For a limitDetails key the load wrote (such as "size-range"), what its
// value must look like, in words ("a range of sizes such as
// 64x64-1920x1080"), when value does not have that shape; nullptr when it
// does, or when nothing is known of the key. Allocates nothing: the check
// asks it of every limit the load writes.
const char* limitValueProblem(std::string_view key, std::string_view value);

// The same spellings as isBooleanSpelling, as a regular expression of XML
// Schema (anchored at both ends by the schema).
std::string booleanPattern();

// What a Limit attribute's value must look like, as a regular expression
// of XML Schema, whatever the limit's name: a value of any shape the limit
// values take ("min", "max", "value"), a range of any shape ("range"), a
// list ("ranges"), a default ("default"); "" for an attribute whose value
// has no shape of its own ("name", "in", "scale").
std::string limitAttributePattern(std::string_view attribute);

// For a value of the right shape stored under key: the first LOW-HIGH
// range in it whose low end is above its high end (a size's width or
// height, a ratio's value), as *low and *high; false when there is none.
bool backwardsRange(std::string_view key, std::string_view value, std::string_view* low,
                    std::string_view* high);

// Whether a default is a number outside the LOW-HIGH range of numbers
// given beside it.
bool outsideRange(std::string_view value, std::string_view range);

// The limitDetails key a Limit of this name (and in attribute) stores its
// value under, "" for a name the load does not know.
std::string limitKeyOf(const std::string& name, const std::string& in);

// Whether text starts or ends with a blank (space, tab, line feed or
// carriage return).
bool hasStrayBlanks(std::string_view text);

}  // namespace mediacodecs
