// SPDX-License-Identifier: Apache-2.0
// Wording of the findings: where an element stands and where it belongs, in
// the terms an integrator knows from the files, and the nearest meaningful
// name for a typo.

#include "check/Findings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "check/EditDistance.h"

namespace mediacodecs {

namespace {

using Parser = velmora::MediaCodecsXmlParser;

// "12:5", or "PATH:12:5" when the place is in another file than the event.
std::string placeFrom(const velmora::LoadLocation& from, const velmora::LoadLocation& place) {
    std::string out;
    // The path is added when the two files differ by name, and also when the event has no file to
    // compare with. A place without a file gets line and column alone.
    if (place.file != nullptr && (from.file == nullptr || strcmp(from.file, place.file) != 0)) {
        out = std::string(place.file) + ":";
    }
    return out + std::to_string(place.line) + ":" + std::to_string(place.column);
}

std::string lowered(const std::string& s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, which a plain char holding a UTF-8
    // byte can be, hence the cast to unsigned char first.
    for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Paired sections share one phrase, so the Decoders bit alone already yields "in Decoders or
// Encoders". Bits for Settings and a decoder give "in Settings or in a MediaCodec"; a mask with
// none of the tested bits gives an empty string.
std::string belongsIn(uint32_t sections) {
    auto has = [&](Parser::Section s) { return (sections & (1u << s)) != 0; };
    std::vector<const char*> places;
    if (has(Parser::kSectionTopLevel)) places.push_back("at the top level");
    if (has(Parser::kSectionSettings)) places.push_back("in Settings");
    if (has(Parser::kSectionDecoders) || has(Parser::kSectionEncoders)) {
        places.push_back("in Decoders or Encoders");
    }
    if (has(Parser::kSectionDecoder) || has(Parser::kSectionEncoder)) {
        places.push_back("in a MediaCodec");
    }
    if (has(Parser::kSectionDecoderType) || has(Parser::kSectionEncoderType)) {
        places.push_back("in a Type");
    }
    std::string out;
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0) out += " or ";
        out += places[i];
    }
    return out;
}

// The switch has no default: the Include section breaks out to the final return, which also
// answers for a value outside the enumeration. The results are string literals, so callers may
// keep the pointer.
const char* standingIn(Parser::Section section) {
    switch (section) {
        case Parser::kSectionTopLevel:
            return "at the top level";
        case Parser::kSectionSettings:
            return "in Settings";
        case Parser::kSectionDecoders:
            return "in Decoders";
        case Parser::kSectionEncoders:
            return "in Encoders";
        case Parser::kSectionDecoder:
        case Parser::kSectionEncoder:
            return "in MediaCodec";
        case Parser::kSectionDecoderType:
        case Parser::kSectionEncoderType:
            return "in Type";
        case Parser::kSectionInclude:
            break;
    }
    return "inside an Include element";
}

// Works in two passes. A candidate equal to name except for case wins outright, and edit distance
// is tried only when there is none. Candidates identical to name are skipped in both passes, so a
// name is never suggested for itself.
Suggestion suggestName(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string folded = lowered(name);
    Suggestion out;
    size_t sameLetters = 0;
    for (const std::string& c : candidates) {
        if (c != name && lowered(c) == folded) {
            if (sameLetters++ == 0) out.name = c;
        }
    }
    if (sameLetters > 0) {
        out.certain = sameLetters == 1;
        return out;
    }
    constexpr size_t kMaxEdits = 2;
    // One more than the limit, so the first candidate accepted below always replaces it.
    size_t bestDistance = kMaxEdits + 1;
    size_t atBest = 0;
    for (const std::string& c : candidates) {
        if (c == name) continue;
        // Both sides are already lowercased, so the exact comparison ignores case. "Lmit" against
        // "Limit" is one edit, below the shorter length of 4, and is kept; "ab" against "cd" is
        // two edits, not below 2, and is dropped.
        const size_t distance = editDistance(folded, lowered(c), LetterCase::kExact, kMaxEdits);
        // A short name two edits away from another short one is no likely typo.
        if (distance > kMaxEdits || distance >= std::min(name.size(), c.size())) continue;
        // A strictly closer candidate restarts the tie count. On a tie the earlier candidate keeps
        // its place as the name, and the count makes the suggestion uncertain; a repeat of that
        // same name is not a tie.
        if (distance < bestDistance) {
            out.name = c;
            bestDistance = distance;
            atBest = 1;
        } else if (distance == bestDistance && c != out.name) {
            ++atBest;
        }
    }
    // False as well when nothing was close enough: the count is then 0 and the name empty.
    out.certain = atBest == 1;
    return out;
}

// The list must not be null and must end in a null pointer, the loop's only stop. The strings are
// copied, so the result does not depend on the list afterwards.
std::vector<std::string> namesOf(const char* const* list) {
    std::vector<std::string> out;
    for (const char* const* c = list; *c != nullptr; ++c) out.emplace_back(*c);
    return out;
}

// Starts with "; " so that it can be appended to a finished message. An uncertain suggestion is
// worded the same way, since certain is not looked at here.
std::string didYouMean(const Suggestion& suggestion) {
    return suggestion.name.empty() ? "" : "; did you mean '" + suggestion.name + "'?";
}

std::string describePassedOver(const velmora::PassedOverElement& e) {
    const std::string name = std::string("'") + e.element + "'";
    switch (e.reason) {
        case velmora::PassOverReason::kUnknownName:
            // The candidates are only the names meaningful in the section where the element
            // stands, so a suggestion is one that could be used at that spot.
            return "unknown element " + name + " " + standingIn(e.section) +
                   didYouMean(
                       suggestName(e.element, namesOf(Parser::elementsMeaningfulIn(e.section))));
        case velmora::PassOverReason::kMisplaced:
            return name + " " + standingIn(e.section) + " is ignored: it belongs " +
                   belongsIn(e.meaningfulIn);
        case velmora::PassOverReason::kInsideInclude:
            return name +
                   " inside an Include element is ignored: only Include means something "
                   "there; move it out of the Include";
        case velmora::PassOverReason::kInsideIgnored:
            break;
    }
    return name + " ignored inside the ignored '" + (e.enclosing != nullptr ? e.enclosing : "") +
           "' at " + placeFrom(e.at, e.enclosingAt);
}

// The opening tag may stand in another file than the end tag, as with an included file's root;
// placeFrom then puts that file's path before the line and column.
std::string describeSectionEnd(const velmora::SectionEnd& e) {
    const std::string what =
        e.rootOfIncludedFile
            ? std::string("end tag of '") + e.element + "', the root element of this included file,"
            : std::string("end tag of the inner '") + e.element + "'";
    return what + " ends the section opened at " + placeFrom(e.at, e.openedAt) +
           ": what follows is read " + standingIn(e.resumed);
}

std::string describeAttribute(const velmora::AttributeNote& e) {
    const std::string attribute =
        std::string("attribute '") + e.attribute + "' of '" + e.element + "'";
    // The reason is tested before any names, so a defaulted attribute is reported as such even if
    // a case below would match it. Only this branch reads the value, which must not be null here.
    if (e.reason == velmora::AttributeReason::kDtdDefault) {
        return attribute + " is not in the file: the DTD's default \"" + e.value + "\" is used";
    }
    if (strcmp(e.element, "Limit") == 0 && strcmp(e.attribute, "ranges") == 0) {
        return attribute + " has no effect: a range limit takes no 'ranges'; remove it";
    }
    if (strcmp(e.element, "Feature") == 0) {
        return std::string("'") + e.attribute +
               "' has no effect on a feature with a value: the load keeps only the value; "
               "remove it";
    }
    if (strcmp(e.element, "Type") == 0 && strcmp(e.attribute, "update") == 0) {
        return attribute +
               " ignored: the enclosing MediaCodec decides whether its types are created or "
               "updated";
    }
    return attribute + " has no effect";
}

std::string describeEntity(const velmora::SkippedEntity& e) {
    const std::string reference =
        std::string(e.parameterEntity ? "%" : "&") + (e.name != nullptr ? e.name : "") + ";";
    // A system identifier is what marks the entity as external; without one, the reference is
    // reported as undeclared. A parameter entity named x is shown as "%x;", a general one as
    // "&x;".
    if (e.systemId != nullptr) {
        return "external entity '" + reference + "' (\"" + e.systemId + "\") not read";
    }
    return "entity reference '" + reference + "' skipped: the entity is not declared";
}

std::string describeText(const velmora::IgnoredText& e) {
    // The run without its blanks around, shortened.
    std::string text(e.text, e.length);
    // Blanks are trimmed before the length is checked, so indentation does not use up the bytes
    // shown. A run of blanks alone finds no first character and becomes empty.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // Cut after kShown bytes at most, at the start of a character: never
    // inside a UTF-8 sequence.
    constexpr size_t kShown = 40;
    if (text.size() > kShown) {
        // text[cut] is the first byte left out. If a two-byte character fills bytes 39 and 40,
        // byte 40 is a continuation byte, so cut steps back to 39 and the whole character is
        // dropped. The size check above keeps text[40] in range.
        size_t cut = kShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    return "text \"" + text + "\" in '" + e.element +
           "' ignored: text means nothing in these files";
}

std::string describeRefusal(const velmora::LoadRefusal& e) {
    // For elements other than these two, missing stays null and the message goes straight from
    // "refused" to the status name in parentheses.
    const char* missing = strcmp(e.element, "Include") == 0 ? "href"
                          : strcmp(e.element, "Type") == 0  ? "name"
                                                            : nullptr;
    std::string out = std::string("'") + e.element + "' refused";
    if (missing != nullptr) out += std::string(": it has no '") + missing + "' attribute";
    return out + " (" + velmora::statusName(e.status) + ")";
}

// osError is an errno value, which the caller has to save before another call changes it. The text
// from strerror is copied into the result at once, as a later strerror call may overwrite it.
std::string describeIncludeOpenFailure(const std::string& path, int osError) {
    return "included file " + path + " cannot be opened: " + strerror(osError);
}

}  // namespace mediacodecs
