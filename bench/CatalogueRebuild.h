// SPDX-License-Identifier: Apache-2.0
// The catalogue's own cost: a loaded catalogue flattened into C strings, and
// the very same catalogue built again from them with the same maps, strings
// and allocator, then freed. What that costs is the part of a load that no
// reading of the files can avoid.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace velmora {
namespace bench {

// One name and value of a map, as C strings into FlatCatalogue::text.
struct FlatEntry {
    const char* key;
    const char* value;
};

struct FlatType {
    const char* name;
    std::vector<FlatEntry> limits;
    std::vector<FlatEntry> featureValues;
    // value is null for false and non-null for true.
    std::vector<FlatEntry> featureFlags;
};

struct FlatCodec {
    const char* name;
    bool isEncoder = false;
    std::vector<FlatType> types;
    std::vector<const char*> quirks;
};

struct FlatCatalogue {
    std::vector<FlatEntry> settings;
    std::vector<FlatCodec> codecs;
    // Owns every text the entries point to.
    std::vector<std::string> text;
};

// The catalogue of parser, walked through the public queries.
void flattenCatalogue(const MediaCodecsXmlParser& parser, FlatCatalogue* flat);

// Builds the settings, codec and quirk maps of flat, in catalogue order and
// with the load's own calls (one lookup-or-insert per entry), and frees them
// again. Returns the number of entries built.
size_t rebuildCatalogue(const FlatCatalogue& flat);

}  // namespace bench
}  // namespace velmora
