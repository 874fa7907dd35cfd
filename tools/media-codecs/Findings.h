// SPDX-License-Identifier: Apache-2.0
// The words of `check` for what the load passed over: each function turns
// one observer event into the message of one warning (or, for a refusal, an
// error), saying what was ignored and why. Names and texts that come from
// the configuration files are quoted, never trusted to be printable: the
// printer escapes every line as a whole (escapeText).
#pragma once

#include <string>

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

// The name among candidates (a null-terminated list) closest to name: one
// that differs only in letter case, else the nearest within two edits
// (ignoring case); "" when none is that close.
std::string closestName(const std::string& name, const char* const* candidates);

}  // namespace mediacodecs
