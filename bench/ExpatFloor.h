// SPDX-License-Identifier: Apache-2.0
// The floor of a load: expat alone reading the files of a device tree, with
// the load's own open, read loop (512-byte blocks into XML_GetBuffer, a final
// empty block) and one XML parser per file, and handlers that do nothing but
// follow Include elements where the load would. Whatever the load spends
// beyond this is the catalogue's own cost.
#pragma once

#include <cstddef>
#include <string>

namespace velmora {
namespace bench {

struct FloorResult {
    // Files opened and parsed to their end.
    size_t files = 0;
    // Bytes read from them.
    size_t bytes = 0;
    // Start tags seen, a check that the parse went through the documents.
    size_t elements = 0;
    // Files that could not be opened or failed to parse.
    size_t failures = 0;
};

// Reads the tree below rootDir in the load's order: the main list and the
// performance list (first of /odm/etc, /vendor/etc, /etc), then the
// profiling results, each with its includes from the top-level file's directory.
FloorResult runExpatFloor(const std::string& rootDir);

}  // namespace bench
}  // namespace velmora
