// SPDX-License-Identifier: Apache-2.0
#include "check/Vocabulary.h"

#include "check/Findings.h"

namespace mediacodecs {

using P = velmora::MediaCodecsXmlParser;

// A Type's update gives false, in line with its row in the attribute table below, which says it is
// not read. Any pair not named here also gives false, such as Limit with min.
bool isBooleanAttribute(std::string_view element, std::string_view attribute) {
    if (attribute == "update") return element == "Setting" || element == "MediaCodec";
    return element == "Feature" && (attribute == "required" || attribute == "optional");
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The three true spellings must stay in front of the three false ones, because the
// header promises that order.
const std::vector<std::string_view>& booleanSpellings() {
    static const std::vector<std::string_view> kSpellings{"true", "yes", "1", "false", "no", "0"};
    return kSpellings;
}

// The words for the "in" attribute in kAttributeRoles name the same two units, so a change to this
// list has to be made there too.
const std::vector<std::string_view>& limitUnits() {
    static const std::vector<std::string_view> kUnits{"pixels", "blocks"};
    return kUnits;
}

// The section changes the sentence only for Include, MediaCodec, Limit and Feature; the other
// elements read the same wherever they stand. The caller must pass a section where the element
// means something, since that is not tested here.
std::string roleOf(std::string_view element, P::Section section) {
    // Any section other than these three counts as a decoder's, so a MediaCodec asked about under
    // kSectionInclude would be described as "a decoder".
    const bool encoder = section == P::kSectionEncoders || section == P::kSectionEncoder ||
                         section == P::kSectionEncoderType;
    // Inside a Type a Limit or Feature belongs to that media type; elsewhere it goes to whichever
    // type of the codec is active, and the sentences must tell the two apart.
    const bool inType = section == P::kSectionDecoderType || section == P::kSectionEncoderType;
    if (element == "Include") {
        // The include section is handled first, so standingIn is asked only about the other
        // sections.
        return section == P::kSectionInclude
                   ? "Reads the named file here, but inside another Include only its own "
                     "Include elements mean something."
                   : std::string(
                         "Reads the named file of the same directory here, as if its "
                         "elements stood ") +
                         standingIn(section) + ".";
    }
    if (element == "Settings") return "Opens the global settings: Setting elements go inside.";
    if (element == "Decoders") return "Opens the decoders: MediaCodec elements go inside.";
    if (element == "Encoders") return "Opens the encoders: MediaCodec elements go inside.";
    if (element == "Setting") {
        return "Defines a global setting, or replaces one with update=\"true\".";
    }
    if (element == "MediaCodec") {
        return std::string("Declares ") + (encoder ? "an encoder" : "a decoder") +
               " with its first media type, or reopens one with update=\"true\".";
    }
    if (element == "Type") {
        return "Adds a media type to the codec, or reopens one when the MediaCodec updates.";
    }
    if (element == "Quirk") return "Adds a quirk to the codec's list.";
    if (element == "Limit") {
        return std::string("Stores a limit of ") +
               (inType ? "this media type" : "the codec's active media type") +
               " under the keys its name derives.";
    }
    if (element == "Feature") {
        return std::string("Declares a feature of ") +
               (inType ? "this media type" : "the codec's active media type") +
               ": a value, or required or optional.";
    }
    return "";
}

// Elements that are not named, such as Settings or Decoders, need no attribute. A MediaCodec needs
// only its name here: its type is not reported as required.
bool isRequiredAttribute(std::string_view element, std::string_view attribute) {
    if (element == "Include") return attribute == "href";
    if (element == "Setting") return attribute == "name" || attribute == "value";
    // Include and Setting have already returned, so this list holds just the elements whose single
    // required attribute is name.
    const bool named = element == "MediaCodec" || element == "Type" || element == "Quirk" ||
                       element == "Limit" || element == "Feature";
    return named && attribute == "name";
}

namespace {

// The members point at string literals and own nothing, which lets the table be constexpr; a row
// must not be filled from a temporary string.
struct AttributeRole {
    std::string_view element;
    std::string_view attribute;
    const char* words;
};

// One row an attribute each element takes, in the words of check's rules.
constexpr AttributeRole kAttributeRoles[] = {
    {"Include", "href",
     "The file to read here: named media_codecs_NAME.xml with ASCII letters, digits, '.' and "
     "'_' only, in the directory of the top-level file."},
    {"Setting", "name", "The global setting's name."},
    {"Setting", "value", "The setting's value, stored as written."},
    {"Setting", "update",
     "Whether this replaces a setting defined before (read as a boolean); without it a setting "
     "defined twice is refused."},
    {"MediaCodec", "name", "The codec's name."},
    {"MediaCodec", "type", "The codec's first media type."},
    {"MediaCodec", "update",
     "Whether this reopens a codec defined before (read as a boolean); without it a codec "
     "defined twice is refused."},
    {"Type", "name", "The media type's name."},
    {"Type", "update",
     "Not read: a Type follows the update of its MediaCodec, which check compares it with."},
    {"Quirk", "name", "The quirk's name, added to the codec's list."},
    {"Limit", "name",
     "The limit's name; it decides which of the other attributes the Limit takes and the keys "
     "it writes."},
    {"Limit", "min", "The lower end of a range limit, given with max."},
    {"Limit", "max",
     "The upper end of a range limit, given with min; alone, the bound of channel-count and "
     "concurrent-instances."},
    {"Limit", "range", "The whole range of a range limit, as LOW-HIGH."},
    {"Limit", "value",
     "One value: a one-point range of a range limit, the size of alignment and block-size."},
    {"Limit", "default", "The default of quality and complexity."},
    {"Limit", "scale", "The scale of quality."},
    {"Limit", "in", "The unit of aspect-ratio: pixels or blocks."},
    {"Limit", "ranges", "The sample rates and ranges of sample-rate, separated by commas."},
    {"Feature", "name", "The feature's name."},
    {"Feature", "optional",
     "Whether the feature may be left out (read as a boolean); the opposite of required."},
    {"Feature", "required",
     "Whether the feature is required (read as a boolean); the opposite of optional."},
    {"Feature", "value", "The feature's value, stored as written instead of a flag."},
};

}  // namespace

// Scans the table for an exact, case-sensitive match of both words and returns a copy of the row's
// text. Limit with in finds the aspect-ratio sentence, while Quirk with value matches no row and
// gives "". With two rows for one pair, the first would win.
std::string attributeRoleOf(std::string_view element, std::string_view attribute) {
    for (const AttributeRole& row : kAttributeRoles) {
        if (row.element == element && row.attribute == attribute) return row.words;
    }
    return "";
}

}  // namespace mediacodecs
