// SPDX-License-Identifier: Apache-2.0
// Load benchmark: for each tree size, the full load through the root-directory
// constructor (BM_Load) against expat alone reading the same files the same
// way (BM_ExpatFloor). The trees are generated once, into a temporary
// directory, and checked to load cleanly before any timing; the files are in
// the page cache from then on. After the runs a summary gives the time per
// byte of both and their ratio per size.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ExpatFloor.h"
#include "MediaCodecsXmlParser.h"
#include "TreeGenerator.h"

namespace velmora {
namespace bench {
namespace {

struct PreparedTree {
    std::string root;
    size_t bytes = 0;
    // Why the tree cannot be measured; empty when it can.
    std::string error;
};

// The generated trees, each written once on first use and removed at exit.
class TreeCache {
  public:
    ~TreeCache() {
        std::error_code ec;
        if (!mDir.empty()) std::filesystem::remove_all(mDir, ec);
    }

    const PreparedTree& get(TreeSize size) {
        auto it = mTrees.find(size);
        if (it == mTrees.end()) it = mTrees.emplace(size, prepare(size)).first;
        return it->second;
    }

  private:
    PreparedTree prepare(TreeSize size) {
        PreparedTree tree;
        if (mDir.empty()) {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "xmlparser-bench-XXXXXX");
            if (mkdtemp(&pattern[0]) == nullptr) {
                tree.error = "cannot create a temporary directory";
                return tree;
            }
            mDir = pattern;
        }
        tree.root = mDir + "/" + treeSizeName(size);
        const DeviceTree generated = generateDeviceTree(kDefaultSeed, treeSizeBytes(size));
        tree.bytes = generated.totalBytes();
        if (!writeDeviceTree(generated, tree.root, &tree.error)) return tree;

        // The tree must load cleanly, or the figures would measure an
        // aborted load.
        DiagnosticCollector collector;
        MediaCodecsXmlParser parser(tree.root.c_str(), &collector);
        const std::vector<Diagnostic>& diagnostics = collector.diagnostics();
        if (parser.initCheck() != kStatusOk || !diagnostics.empty()) {
            tree.error = "generated tree does not load cleanly: status " +
                         std::to_string(parser.initCheck()) + ", " +
                         std::to_string(diagnostics.size()) + " messages";
            return tree;
        }
        const FloorResult floor = runExpatFloor(tree.root);
        if (floor.failures != 0 || floor.bytes != tree.bytes) {
            tree.error = "expat floor did not read the whole tree";
        }
        return tree;
    }

    std::string mDir;
    std::map<TreeSize, PreparedTree> mTrees;
};

TreeCache& trees() {
    static TreeCache cache;
    return cache;
}

void BM_Load(benchmark::State& state, TreeSize size) {
    const PreparedTree& tree = trees().get(size);
    if (!tree.error.empty()) {
        state.SkipWithError(tree.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto parser = std::make_unique<MediaCodecsXmlParser>(tree.root.c_str());
        benchmark::DoNotOptimize(parser->initCheck());
        // Freeing the catalogue is not part of the load.
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.bytes));
}

void BM_ExpatFloor(benchmark::State& state, TreeSize size) {
    const PreparedTree& tree = trees().get(size);
    if (!tree.error.empty()) {
        state.SkipWithError(tree.error.c_str());
        return;
    }
    for (auto _ : state) {
        FloorResult result = runExpatFloor(tree.root);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.bytes));
}

// The console report, followed by a summary of time per byte and the ratio
// Load / Floor for each size measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // Single runs, or the mean of repetitions when there are several.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type != Run::RT_Iteration && !mean) continue;
            const auto bytes = run.counters.find("bytes_per_second");
            if (bytes == run.counters.end() || bytes->second.value <= 0) continue;
            // The rate is taken over real time (UseRealTime).
            Sample& sample = mSamples[run.run_name.function_name];
            if (mean && !sample.fromMean) sample = Sample{0, 0, true};
            if (!mean && sample.fromMean) continue;
            sample.nsPerByte += 1e9 / bytes->second.value;
            sample.runs += 1;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        FILE* out = stdout;
        fprintf(out, "\n%-8s %14s %14s %12s %18s\n", "tree", "load ns/byte", "floor ns/byte",
                "load/floor", "load vs typical");
        double typical = 0;
        for (TreeSize size : {TreeSize::kTypical, TreeSize::kLarge, TreeSize::kHuge}) {
            const double load = mean(std::string("BM_Load/") + treeSizeName(size));
            const double floor = mean(std::string("BM_ExpatFloor/") + treeSizeName(size));
            if (load <= 0 && floor <= 0) continue;
            if (size == TreeSize::kTypical) typical = load;
            char ratio[32] = "-";
            if (load > 0 && floor > 0) snprintf(ratio, sizeof ratio, "%.3f", load / floor);
            char scaling[32] = "-";
            if (typical > 0 && load > 0) {
                snprintf(scaling, sizeof scaling, "%+.1f%%", (load / typical - 1) * 100);
            }
            fprintf(out, "%-8s %14.3f %14.3f %12s %18s\n", treeSizeName(size), load, floor, ratio,
                    scaling);
        }
        fflush(out);
    }

  private:
    struct Sample {
        double nsPerByte = 0;
        int runs = 0;
        // Taken from the mean of repetitions rather than from single runs.
        bool fromMean = false;
    };
    double mean(const std::string& name) const {
        const auto it = mSamples.find(name);
        return it == mSamples.end() ? 0 : it->second.nsPerByte / it->second.runs;
    }

    std::map<std::string, Sample> mSamples;
};

void registerBenchmarks() {
    for (TreeSize size : {TreeSize::kTypical, TreeSize::kLarge, TreeSize::kHuge}) {
        const std::string name = treeSizeName(size);
        benchmark::RegisterBenchmark(("BM_Load/" + name).c_str(), BM_Load, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_ExpatFloor/" + name).c_str(), BM_ExpatFloor, size)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

}  // namespace
}  // namespace bench
}  // namespace velmora

int main(int argc, char** argv) {
    velmora::bench::registerBenchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    velmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
