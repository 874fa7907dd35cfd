// SPDX-License-Identifier: Apache-2.0
#include "lsp/Vocabulary.h"

#include "check/Findings.h"

namespace mediacodecs {
namespace lsp {

using P = velmora::MediaCodecsXmlParser;

// Answers fixed questions about the elements and attributes of the codec XML: which attributes are
// boolean, which spellings and units are on offer, and what an element does in the section where
// it stands. The two lists are built on first use and handed out by reference, while roleOf() puts
// its sentence together on each call. Names are compared exactly, case included.
bool isBooleanAttribute(std::string_view element, std::string_view attribute) {
    if (attribute == "update") return element == "Setting" || element == "MediaCodec";
    return element == "Feature" && (attribute == "required" || attribute == "optional");
}

const std::vector<std::string_view>& booleanSpellings() {
    // Static, so the returned reference stays valid after the call; the views point at string
    // literals.
    static const std::vector<std::string_view> kSpellings{"true", "yes", "1", "false", "no", "0"};
    return kSpellings;
}

const std::vector<std::string_view>& limitUnits() {
    static const std::vector<std::string_view> kUnits{"pixels", "blocks"};
    return kUnits;
}

std::string roleOf(std::string_view element, P::Section section) {
    // Any section not listed here words a MediaCodec as a decoder.
    const bool encoder = section == P::kSectionEncoders || section == P::kSectionEncoder ||
                         section == P::kSectionEncoderType;
    // Inside a Type element, a Limit or Feature is described as belonging to that type; elsewhere,
    // as belonging to the codec's active one. A Limit in kSectionEncoderType thus reads "Stores a
    // limit of this media type".
    const bool inType = section == P::kSectionDecoderType || section == P::kSectionEncoderType;
    if (element == "Include") {
        // An Include nested in another gets its own wording, since the section it stands in gives
        // its other elements no meaning.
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
    // An element not known here has no role text, so the result is empty.
    return "";
}

}  // namespace lsp
}  // namespace mediacodecs
