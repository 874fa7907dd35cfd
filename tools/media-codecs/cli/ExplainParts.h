// SPDX-License-Identifier: Apache-2.0
// What explain shows of a codec or of the settings, shared by the units of
// explain only: the entries with their final values and writes
// (ExplainModel.cpp), and their text and JSON forms (ExplainText.cpp,
// ExplainJson.cpp). Explain.cpp records the writes and answers the request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/Catalogue.h"
#include "cli/Explain.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {

// One write to the catalogue that concerns the entries explained.
using Write = CatalogueWrite;

// Where the main list failed.
struct Failure {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
    std::string message;
};

// What the explanation lists, in catalogue order.
enum class Group { kLimit, kFeatureFlag, kFeatureValue };

struct Explained {
    Group group = Group::kLimit;
    std::string key;
    // The value in the catalogue, or none when the entry is not there.
    std::optional<std::string> value;
    std::vector<const Write*> writes;
};

struct ExplainedType {
    std::string name;
    bool inCatalogue = false;
    std::vector<const Write*> writes;
    std::vector<Explained> entries;
};

struct ExplainedQuirk {
    std::string name;
    // Times the quirk stands in the catalogue's list.
    size_t count = 0;
    std::vector<const Write*> writes;
};

struct ExplainedCodec {
    std::string name;
    bool inCatalogue = false;
    bool isEncoder = false;
    std::vector<const Write*> writes;
    std::vector<ExplainedType> types;
    std::vector<ExplainedQuirk> quirks;
};

struct ExplainedSetting {
    std::string name;
    std::optional<std::string> value;
    std::vector<const Write*> writes;
};

std::string str(const velmora::AString& s);

// The codec's entries: what the catalogue holds of it, and the writes of it
// (pointers into writes, which must outlive the result).
ExplainedCodec explainCodec(const velmora::MediaCodecsXmlParser& parser, const std::string& name,
                            const std::vector<Write>& writes);
// The settings the same way.
std::vector<ExplainedSetting> explainSettings(const velmora::MediaCodecsXmlParser& parser,
                                              const std::vector<Write>& writes);

// The value as explain shows it: feature flags as required or optional.
std::string valueText(Group group, const std::string& value);
// "main list", "performance list" or "profiling results".
const char* fileRole(velmora::ConfigFile which);

// The text forms. failure: where the main list failed, if it did.
void renderCodecText(const ExplainedCodec& codec, const ExplainRequest& request,
                     const std::optional<Failure>& failure, std::ostream& out);
void renderSettingsText(const std::vector<ExplainedSetting>& settings, std::ostream& out);

// The JSON forms; prefix is the root without its trailing "/", which file
// paths are given without.
Json codecJson(const ExplainedCodec& codec, const ExplainRequest& request,
               const std::string& prefix, const std::optional<Failure>& failure);
Json settingsJson(const std::vector<ExplainedSetting>& settings, const std::string& prefix);
Json failureJson(const std::string& prefix, const std::optional<Failure>& failure, int32_t status);

}  // namespace mediacodecs
