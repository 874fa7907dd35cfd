// SPDX-License-Identifier: Apache-2.0
// The size of a loaded catalogue, found by walking it through the public
// queries: the bytes of every stored string, and the nodes and arrays that
// hold them, counted as the allocator hands them out.
#pragma once

#include <cstddef>

#include "MediaCodecsXmlParser.h"

namespace velmora {
namespace bench {

struct CatalogueSize {
    size_t settings = 0;
    size_t codecs = 0;
    size_t types = 0;
    size_t limitEntries = 0;
    size_t featureValues = 0;
    size_t featureFlags = 0;
    size_t quirks = 0;
    // Bytes of text of every name and value (without terminators).
    size_t textBytes = 0;
    // Heap bytes of strings too long for their inline buffer.
    size_t stringHeapBytes = 0;
    // Heap bytes of map nodes and vector arrays.
    size_t structureBytes = 0;

    // Every setting, codec, type, limit entry, feature and quirk.
    size_t entries() const {
        return settings + codecs + types + limitEntries + featureValues + featureFlags + quirks;
    }
    size_t totalBytes() const { return stringHeapBytes + structureBytes; }
};

// Walks the catalogue of parser. Allocation sizes are rounded as the C
// library's allocator does on a 64-bit system (a chunk header of 8 bytes,
// 16-byte granules, 32 bytes at least); vector arrays are counted at the
// capacity that appending one item at a time leaves.
CatalogueSize measureCatalogue(const MediaCodecsXmlParser& parser);

}  // namespace bench
}  // namespace velmora
