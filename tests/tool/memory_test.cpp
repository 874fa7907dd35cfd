// SPDX-License-Identifier: Apache-2.0
// Memory that runs out anywhere in a run of the tool: each subcommand is run
// on a large tree under address-space limits that step through the whole
// range from the smallest in which the tool starts at all to the smallest in
// which it answers, and every run either gives the complete answer (the
// output, standard error and exit status of a run without a limit) or ends
// with the one message "out of memory" and exit status 2; never a signal,
// never another status, never a shorter answer reported as a success, and
// never the terminate handler's last resort (memory that ran out again while
// the first failure unwound the stack, which it words apart).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Sanitizers.h"
#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

constexpr size_t kKiB = size_t{1} << 10;
constexpr size_t kMiB = size_t{1} << 20;

// A tree whose load, check and output all need tens of MiB: many codecs,
// each with a limit and two unknown elements (findings without a certain
// fix: check --format json loads the tree again to judge certain fixes,
// which would make the dozens of runs of a sweep slow), and a performance
// list that updates some of them.
void writeLargeTree(const TempTree& tree) {
    std::string codecs;
    std::string updates;
    for (int i = 0; i < 8000; ++i) {
        const std::string name = "crowd.video.decoder." + std::to_string(i);
        codecs += "<MediaCodec name=\"" + name +
                  "\" type=\"video/x-crowd\"><Limit name=\"bitrate\" range=\"1-" +
                  std::to_string(i + 1) + "\"/><Quota name=\"size\"/><Frob/></MediaCodec>\n";
        if (i % 10 == 0) {
            updates += "<MediaCodec name=\"" + name +
                       "\" update=\"true\"><Limit name=\"measured-frame-rate-64x64\" "
                       "range=\"30-60\"/></MediaCodec>\n";
        }
    }
    tree.writeMain(doc("<Decoders>\n" + codecs + "</Decoders>"));
    tree.write("vendor/etc/media_codecs_performance.xml", doc(updates));
}

const TempTree& largeTree() {
    static const TempTree tree;
    static const bool written = (writeLargeTree(tree), true);
    (void)written;
    return tree;
}

// The smallest limit, in whole MiB, under which the tool starts (the
// dynamic loader maps it and its libraries).
size_t smallestStartingLimit() {
    static const size_t limit = [] {
        for (size_t mib = 1; mib < 256; ++mib) {
            if (runTool({"--version"}, Stdout::kCaptured, mib * kMiB).status == 0) return mib;
        }
        return size_t{256};
    }();
    return limit;
}

struct Sweep {
    int sourceLine;
    const char* name;
    std::vector<std::string> args;
    // The step through the failing range, in KiB; 0 for ten steps. A fine
    // step finds the stages of a run that are narrow in memory: the few
    // allocations between a value built and the next, where memory that
    // runs out unwinds through what was just built.
    size_t stepKiB = 0;
};

bool complete(const ToolRun& run, const ToolRun& reference) {
    return run.signal == 0 && run.status == reference.status && run.out == reference.out &&
           run.err == reference.err;
}

// One run under a limit of kib KiB: the complete answer, or out of memory;
// true for the complete answer.
bool checkRun(const Sweep& sweep, const ToolRun& reference, size_t kib) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const ToolRun run = runTool(sweep.args, Stdout::kCaptured, kib * kKiB);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err.find("while unwinding"), std::string::npos)
        << "the terminate handler was reached: " << run.err;
    if (complete(run, reference)) return true;
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "media-codecs: out of memory\n");
    return false;
}

void sweep(const Sweep& sweep) {
    SCOPED_ROW_TRACE(sweep, sweep.name);
    const ToolRun reference = runTool(sweep.args);
    ASSERT_EQ(reference.signal, 0);
    ASSERT_NE(reference.status, 2) << reference.err;
    ASSERT_FALSE(reference.out.empty());
    const size_t low = smallestStartingLimit();
    // The smallest limit that answers, by doubling then halving the range.
    size_t high = low;
    while (!checkRun(sweep, reference, high * 1024) && high < 4096) high *= 2;
    ASSERT_LT(high, 4096u) << "no limit below 4 GiB answers";
    size_t failing = low;
    while (failing + 1 < high) {
        const size_t middle = failing + (high - failing) / 2;
        if (checkRun(sweep, reference, middle * 1024)) {
            high = middle;
        } else {
            failing = middle;
        }
    }
    // Then steps through the range where it fails, so that memory runs out
    // at different stages of the run: the load, the snapshot, the check,
    // the output.
    const size_t lowKiB = low * 1024;
    const size_t highKiB = high * 1024;
    if (sweep.stepKiB == 0) {
        const size_t steps = 10;
        for (size_t i = 0; i <= steps; ++i) {
            checkRun(sweep, reference, lowKiB + (highKiB - lowKiB) * i / steps);
        }
        return;
    }
    for (size_t kib = lowKiB; kib <= highKiB; kib += sweep.stepKiB) {
        checkRun(sweep, reference, kib);
    }
}

#if defined(QUILLSTREAM_UNDER_SANITIZER)
#define SKIP_UNDER_SANITIZERS() \
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than any limit allows"
#else
#define SKIP_UNDER_SANITIZERS() (void)0
#endif

// One test a subcommand, so that CTest runs them side by side.
TEST(ToolMemory, ShowAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    sweep({__LINE__, "show", {"show", "--root", largeTree().root()}});
}

TEST(ToolMemory, ShowJsonAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    // Every 32 KiB: building the document's values is a stage a few
    // allocations wide.
    sweep({__LINE__, "show --json", {"show", "--json", "--root", largeTree().root()}, 32});
}

TEST(ToolMemory, CheckAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    sweep({__LINE__, "check", {"check", "--root", largeTree().root()}});
}

TEST(ToolMemory, CheckJsonAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    sweep({__LINE__,
           "check --format json",
           {"check", "--format", "json", "--root", largeTree().root()}});
}

TEST(ToolMemory, CheckSarifAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    sweep({__LINE__,
           "check --format sarif",
           {"check", "--format", "sarif", "--root", largeTree().root()}});
}

TEST(ToolMemory, ExplainAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    sweep(
        {__LINE__, "explain", {"explain", "--root", largeTree().root(), "crowd.video.decoder.70"}});
    sweep({__LINE__,
           "explain --json",
           {"explain", "--json", "--root", largeTree().root(), "crowd.video.decoder.70"}});
}

TEST(ToolMemory, DiffAnswersOrRunsOutOfMemory) {
    SKIP_UNDER_SANITIZERS();
    TempTree other;
    other.writeMain(
        doc("<Decoders><MediaCodec name=\"crowd.video.decoder.7\" "
            "type=\"video/x-crowd\"/></Decoders>"));
    sweep({__LINE__, "diff", {"diff", largeTree().root(), other.root()}});
    sweep({__LINE__, "diff --json", {"diff", "--json", largeTree().root(), other.root()}});
}

}  // namespace
}  // namespace testing
}  // namespace velmora
