// SPDX-License-Identifier: Apache-2.0
// Generator of device trees for the load benchmark: a main codec list with
// settings and includes, included audio and video files, a performance list
// that updates measured limits of the declared codecs, and a profiling results
// file. The same seed and size always give the same bytes. Every generated
// tree loads without a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {
namespace bench {

// The named tree sizes the benchmark runs.
enum class TreeSize {
    // About 100 KB over 5 files: a phone's worth of codecs.
    kTypical,
    // About 2 MB.
    kLarge,
    // About 32 MB, for scaling and memory.
    kHuge,
};

// "typical", "large" or "huge".
const char* treeSizeName(TreeSize size);
// Parses a size name; false when text names none.
bool parseTreeSize(const char* text, TreeSize* size);
// The number of bytes a tree of that size aims at.
size_t treeSizeBytes(TreeSize size);

// The seed the benchmark and the comparison script use.
constexpr uint64_t kDefaultSeed = 20261220;

// One file of a tree, by device path ("vendor/etc/media_codecs.xml").
struct TreeFile {
    std::string devicePath;
    std::string content;
};

// What a generated tree declares, for reports.
struct TreeCounts {
    size_t files = 0;
    size_t includes = 0;
    size_t settings = 0;
    size_t codecs = 0;
    size_t types = 0;
    size_t limits = 0;
    size_t features = 0;
    size_t quirks = 0;
    // MediaCodec elements with update="true" (performance list, profiling results).
    size_t codecUpdates = 0;
};

struct DeviceTree {
    std::vector<TreeFile> files;
    TreeCounts counts;

    // Sum of the sizes of all files.
    size_t totalBytes() const;
};

// Generates a tree of about targetBytes bytes (never less than a typical
// tree's shape: main list, one audio and one video file, performance list and
// profiling results).
DeviceTree generateDeviceTree(uint64_t seed, size_t targetBytes);

// Writes every file of tree below root, creating directories. Returns false
// with a message in *error on the first failure.
bool writeDeviceTree(const DeviceTree& tree, const std::string& root, std::string* error);

// Sum of the sizes of the regular files below root (0 when there are none).
size_t bytesOnDisk(const std::string& root);

}  // namespace bench
}  // namespace velmora
