// SPDX-License-Identifier: Apache-2.0
// The layout of one fuzz input: the files of a small device tree joined by
// lines that hold only "%%". The fuzz target writes an input out as a tree;
// the benchmark's equivalence trees read the fuzz corpus the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace velmora::fuzz {

// What separates one file of the input from the next.
constexpr char kSeparator[] = "\n%%\n";

// The device path of each file, in input order.
constexpr const char* kPartPaths[] = {
    "vendor/etc/media_codecs.xml",
    "vendor/etc/media_codecs_f0.xml",
    "vendor/etc/media_codecs_f1.xml",
    "vendor/etc/media_codecs_f2.xml",
    "vendor/etc/media_codecs_f3.xml",
    "vendor/etc/media_codecs_performance.xml",
    "data/misc/media/media_codecs_profiling_results.xml",
};
constexpr size_t kPartCount = sizeof kPartPaths / sizeof kPartPaths[0];

// Files 1 to 4 are include files; a copy also goes to the profiling
// directory, so that the lists of either directory can include them.
inline bool isIncludePart(size_t part) {
    return part >= 1 && part <= 4;
}

// The device path of an include file's copy in the profiling directory.
inline std::string includeCopyPath(size_t part) {
    return std::string("data/misc/media/") + (strrchr(kPartPaths[part], '/') + 1);
}

// Calls visit(part, bytes, length) for each file the input reaches, in
// order, and returns how many it reached. The last file reached keeps any
// separators that follow it.
template <typename Visit>
size_t splitInput(const uint8_t* data, size_t size, Visit&& visit) {
    const size_t separatorLength = sizeof kSeparator - 1;
    size_t start = 0;
    for (size_t part = 0; part < kPartCount; ++part) {
        size_t end = size;
        if (part + 1 < kPartCount && size - start >= separatorLength) {
            const void* found = memmem(data + start, size - start, kSeparator, separatorLength);
            if (found != nullptr) {
                end = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
            }
        }
        visit(part, data + start, end - start);
        if (end == size) return part + 1;
        start = end + separatorLength;
    }
    return kPartCount;
}

}  // namespace velmora::fuzz
