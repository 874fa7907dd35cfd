// SPDX-License-Identifier: Apache-2.0
// floor-tree: reads a device tree with expat alone, the floor of a load.
//
//   floor-tree [--time N] DIR
//
// --time N  reads N more times and prints the fastest and the median.
//
// Exits with 1 when a file cannot be read or parsed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ExpatFloor.h"
#include "TreeGenerator.h"

int main(int argc, char** argv) {
    int repeat = 0;
    int arg = 1;
    if (arg + 1 < argc && strcmp(argv[arg], "--time") == 0) {
        repeat = atoi(argv[arg + 1]);
        arg += 2;
    }
    if (argc - arg != 1) {
        fprintf(stderr, "usage: floor-tree [--time N] DIR\n");
        return 2;
    }
    const std::string root = argv[arg];
    const velmora::bench::FloorResult result = velmora::bench::runExpatFloor(root);
    if (result.failures != 0 || result.files == 0) {
        fprintf(stderr, "floor-tree: %s: %zu files read, %zu failed\n", root.c_str(), result.files,
                result.failures);
        return 1;
    }
    printf("%zu files, %zu bytes, %zu elements\n", result.files, result.bytes, result.elements);

    if (repeat > 0) {
        std::vector<double> ns;
        for (int i = 0; i < repeat; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const velmora::bench::FloorResult again = velmora::bench::runExpatFloor(root);
            const auto stop = std::chrono::steady_clock::now();
            if (again.bytes != result.bytes) return 1;
            ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
        }
        std::sort(ns.begin(), ns.end());
        printf("floor: fastest %.3f ms, median %.3f ms, %.3f ns/byte\n", ns.front() / 1e6,
               ns[ns.size() / 2] / 1e6, ns.front() / static_cast<double>(result.bytes));
    }
    return 0;
}
