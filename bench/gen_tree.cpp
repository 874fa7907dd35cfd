// SPDX-License-Identifier: Apache-2.0
// gen-tree: writes a generated device tree to a directory.
//
//   gen-tree [--seed N] SIZE DIR
//
// SIZE is "typical", "large", "huge" or a number of bytes. The same seed and
// size always write the same files.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TreeGenerator.h"

using velmora::bench::DeviceTree;
using velmora::bench::TreeSize;

int main(int argc, char** argv) {
    uint64_t seed = velmora::bench::kDefaultSeed;
    int arg = 1;
    if (arg + 1 < argc && strcmp(argv[arg], "--seed") == 0) {
        seed = strtoull(argv[arg + 1], nullptr, 10);
        arg += 2;
    }
    if (argc - arg != 2) {
        fprintf(stderr, "usage: gen-tree [--seed N] typical|large|huge|BYTES DIR\n");
        return 2;
    }
    size_t bytes = 0;
    TreeSize size;
    if (velmora::bench::parseTreeSize(argv[arg], &size)) {
        bytes = velmora::bench::treeSizeBytes(size);
    } else {
        char* end = nullptr;
        bytes = strtoull(argv[arg], &end, 10);
        if (*argv[arg] == '\0' || *end != '\0') {
            fprintf(stderr, "gen-tree: not a size: %s\n", argv[arg]);
            return 2;
        }
    }
    const DeviceTree tree = velmora::bench::generateDeviceTree(seed, bytes);
    std::string error;
    if (!velmora::bench::writeDeviceTree(tree, argv[arg + 1], &error)) {
        fprintf(stderr, "gen-tree: %s\n", error.c_str());
        return 1;
    }
    const auto& c = tree.counts;
    printf(
        "%zu bytes in %zu files (%zu includes): %zu settings, %zu codecs, %zu types, "
        "%zu limits, %zu features, %zu quirks, %zu codec updates\n",
        tree.totalBytes(), c.files, c.includes, c.settings, c.codecs, c.types, c.limits, c.features,
        c.quirks, c.codecUpdates);
    return 0;
}
