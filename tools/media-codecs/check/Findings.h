// SPDX-License-Identifier: Apache-2.0
// The words of `check` for what the load passed over: each function turns
// one observer event into the message of one warning (or, for a refusal, an
// error), saying what was ignored and why. Names and texts that come from
// the configuration files are quoted, never trusted to be printable: the
// printer escapes every line as a whole (escapeText).
#pragma once

#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

std::string describePassedOver(const velmora::PassedOverElement& event);
std::string describeSectionEnd(const velmora::SectionEnd& event);
std::string describeAttribute(const velmora::AttributeNote& event);
std::string describeEntity(const velmora::SkippedEntity& event);
std::string describeText(const velmora::IgnoredText& event);
std::string describeRefusal(const velmora::LoadRefusal& event);
// An included file that could not be opened, named by its full path.
std::string describeIncludeOpenFailure(const std::string& path, int osError);

// "in Decoders or Encoders": the sections an element name belongs in
// (bit 1 << section each), in words.
std::string belongsIn(uint32_t sections);

// Where an element of a section stands, as the files show it: "at the top
// level", "in Settings", "in MediaCodec", ...
const char* standingIn(velmora::MediaCodecsXmlParser::Section section);

// A name to suggest for a typo.
struct Suggestion {
    // "" when no candidate is close enough.
    std::string name;
    // Whether it is the one candidate that fits: the only one that differs
    // in letter case alone, or the only one at the smallest distance. Only
    // a certain suggestion becomes a fix.
    bool certain = false;
};

// The candidate closest to name: one that differs only in letter case, else
// the nearest within two edits (ignoring case), not counting one as close
// as the shorter name is long.
Suggestion suggestName(const std::string& name, const std::vector<std::string>& candidates);

// The candidates of a null-terminated list.
std::vector<std::string> namesOf(const char* const* list);

// "; did you mean 'NAME'?" for a suggestion, "" for none.
std::string didYouMean(const Suggestion& suggestion);

}  // namespace mediacodecs
