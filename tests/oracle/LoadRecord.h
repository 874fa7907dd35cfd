// SPDX-License-Identifier: Apache-2.0
// One load of a tree through the library with an observer that records, in
// load order, every catalogue change with its location and the Include
// elements it came through, every other located event, and the catalogue's
// size; what the oracle holds check's findings against.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "XmlIndex.h"

namespace oracle {

// A place in a file, by full path.
struct Place {
    std::string file;
    Position at;
};

struct RecordedEvent {
    // Position in load order.
    size_t sequence = 0;
    bool change = false;
    // Full path of the top-level file whose load it belongs to.
    std::string topLevelFile;
    // Where it arose, then the Include elements it came through, innermost
    // first.
    Place place;
    std::vector<Place> includedFrom;
};

// How much the catalogue holds.
struct CatalogueSize {
    size_t codecs = 0;
    size_t types = 0;
    // Settings, limits, features and quirks.
    size_t values = 0;
    std::vector<std::string> codecNames;
};

struct LoadRecord {
    std::vector<RecordedEvent> events;
    CatalogueSize size;
};

LoadRecord recordLoad(const std::string& root);

}  // namespace oracle
