// SPDX-License-Identifier: Apache-2.0
// load-tree: loads a device tree through the root-directory constructor and
// checks that it loaded cleanly (kStatusOk, not one message).
//
//   load-tree [--catalogue] [--rebuild] [--time N] DIR
//   load-tree --baseline DIR
//
// --catalogue  also prints the catalogue's size, walked through the queries,
//              beside the heap the load left in use.
// --rebuild    also flattens the catalogue into C strings and builds it once
//              more from them (velmora::bench::rebuildCatalogue, which
//              bench/compare counts on its own): the catalogue's own cost.
// --time N     loads N more times and prints the fastest and the median.
// --baseline   loads without any check or output: the process's own memory
//              when DIR holds no tree.
//
// Exits with 1 when the load fails or logs anything.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CatalogueRebuild.h"
#include "CatalogueSize.h"
#include "MediaCodecsXmlParser.h"
#include "TreeGenerator.h"

using velmora::MediaCodecsXmlParser;

namespace {

size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Frees the measured load's catalogue: bench/compare counts this call (the
// destructor) with the root-directory constructor as the full load.
__attribute__((noinline)) void freeMeasuredLoad(std::unique_ptr<MediaCodecsXmlParser>* parser) {
    parser->reset();
}

}  // namespace

int main(int argc, char** argv) {
    bool catalogue = false;
    bool rebuild = false;
    bool baseline = false;
    int repeat = 0;
    int arg = 1;
    for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (strcmp(argv[arg], "--catalogue") == 0) {
            catalogue = true;
        } else if (strcmp(argv[arg], "--rebuild") == 0) {
            rebuild = true;
        } else if (strcmp(argv[arg], "--baseline") == 0) {
            baseline = true;
        } else if (strcmp(argv[arg], "--time") == 0 && arg + 1 < argc) {
            repeat = atoi(argv[++arg]);
        } else {
            break;
        }
    }
    if (argc - arg != 1) {
        fprintf(stderr,
                "usage: load-tree [--catalogue] [--rebuild] [--time N] DIR | --baseline DIR\n");
        return 2;
    }
    const char* root = argv[arg];

    const size_t heapBefore = heapInUse();
    auto parser = std::make_unique<MediaCodecsXmlParser>(root);
    const size_t heapAfter = heapInUse();
    if (baseline) return 0;

    if (parser->initCheck() != velmora::kStatusOk) {
        fprintf(stderr, "load-tree: %s: status %d\n", root, parser->initCheck());
        return 1;
    }

    if (catalogue) {
        const velmora::bench::CatalogueSize size = velmora::bench::measureCatalogue(*parser);
        printf(
            "entries %zu (settings %zu, codecs %zu, types %zu, limit entries %zu, "
            "feature values %zu, feature flags %zu, quirks %zu)\n",
            size.entries(), size.settings, size.codecs, size.types, size.limitEntries,
            size.featureValues, size.featureFlags, size.quirks);
        printf("text bytes %zu\n", size.textBytes);
        printf("catalogue bytes %zu (string buffers %zu, nodes and arrays %zu), %.1f per entry\n",
               size.totalBytes(), size.stringHeapBytes, size.structureBytes,
               static_cast<double>(size.totalBytes()) / static_cast<double>(size.entries()));
        printf("heap in use after the load %zu\n", heapAfter - heapBefore);
    }

    if (rebuild) {
        velmora::bench::FlatCatalogue flat;
        velmora::bench::flattenCatalogue(*parser, &flat);
        printf("rebuilt %zu entries\n", velmora::bench::rebuildCatalogue(flat));
    }

    // The measured load has no observer, as on a device; a second load with
    // one counts the messages (bench/compare counts only the first), once the
    // first catalogue is gone, so that the peak memory holds one catalogue.
    freeMeasuredLoad(&parser);
    velmora::DiagnosticCollector collector;
    { const MediaCodecsXmlParser observed(root, &collector); }
    if (!collector.diagnostics().empty()) {
        fprintf(stderr, "load-tree: %s: %zu messages\n", root, collector.diagnostics().size());
        return 1;
    }

    if (repeat > 0) {
        const double bytes = static_cast<double>(velmora::bench::bytesOnDisk(root));
        std::vector<double> ns;
        for (int i = 0; i < repeat; ++i) {
            parser.reset();
            const auto start = std::chrono::steady_clock::now();
            parser = std::make_unique<MediaCodecsXmlParser>(root);
            const auto stop = std::chrono::steady_clock::now();
            ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count());
        }
        std::sort(ns.begin(), ns.end());
        printf("load: fastest %.3f ms, median %.3f ms, %.3f ns/byte\n", ns.front() / 1e6,
               ns[ns.size() / 2] / 1e6, ns.front() / bytes);
    }
    return 0;
}
