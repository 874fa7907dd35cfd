// SPDX-License-Identifier: Apache-2.0
// Allocation failure: every allocation of a load (ours and expat's, the
// XML parser's creation included) is made to fail in turn, and every load
// ends with a status and a consistent catalogue; each query, made to fail
// the same way, answers kStatusNoMemory and leaves its output as it was.
// This program replaces the global operator new (FailingAllocator), so the
// address sanitizer's leak check at its exit covers every failed load.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FailingAllocator.h"
#include "Sanitizers.h"
#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// A log that takes lines without allocating, so that the failures injected
// into a load fall on the load alone.
class FixedLog {
  public:
    FixedLog() {
        mPrevious = setLogSink([this](int priority, const char* tag, const char* message) {
            if (mCount == kLines) return;
            snprintf(mLines[mCount++], kLineSize, "%c/%s: %s", "??VDIWEF"[priority & 7], tag,
                     message);
        });
    }
    ~FixedLog() { setLogSink(std::move(mPrevious)); }
    FixedLog(const FixedLog&) = delete;
    FixedLog& operator=(const FixedLog&) = delete;

    void clear() { mCount = 0; }
    std::vector<std::string> lines() const {
        return std::vector<std::string>(mLines, mLines + mCount);
    }

  private:
    static constexpr size_t kLines = 64;
    static constexpr size_t kLineSize = 512;
    char mLines[kLines][kLineSize];
    size_t mCount = 0;
    LogSink mPrevious;
};

// Every element kind, in all three top-level files, with an include below
// an include, messages of both priorities, and names and values too long to
// be kept inside a string object. The performance list and the profiling
// results only update, so a failed main list leaves no codec.
void writeSweepTree(const TempTree& tree) {
    tree.writeMain(doc(R"(
<Settings>
  <Setting name="sweep-render-queue-depth" value="4"/>
  <Setting name="sweep-setting-with-a-name-too-long-for-the-string-object" value="a value too long to be kept inside the string object"/>
</Settings>
<Include href="media_codecs_sweep_decoders.xml"/>
<Encoders>
  <MediaCodec name="sweep.video.encoder.with.a.name.too.long.for.the.string" type="video/x-sweep">
    <Quirk name="requires-allocation-on-the-output-port-of-the-encoder"/>
    <Limit name="quality" range="0-100" default="80"/>
    <Limit name="complexity" range="0-10" default="5"/>
    <Limit name="aspect-ratio" in="pixels" range="1-8"/>
    <Limit name="bitrate" min="1000" max="20000000"/>
    <Feature name="intra-refresh" required="true"/>
    <Type name="video/x-sweep-hd">
      <Limit name="size" min="64x64" max="1920x1080"/>
      <Feature name="bitrate-modes" value="vbr,cbr"/>
    </Type>
  </MediaCodec>
</Encoders>)"));
    tree.write("vendor/etc/media_codecs_sweep_decoders.xml", R"(<Included>
<Decoders>
  <MediaCodec name="sweep.audio.decoder" type="audio/x-sweep">
    <Limit name="channel-count" max="8"/>
    <Limit name="sample-rate" ranges="8000,16000,48000"/>
    <Limit name="sweep-unknown-limit"/>
    <Feature name="low-latency" optional="true"/>
    <Include href="media_codecs_sweep_more.xml"/>
  </MediaCodec>
  <MediaCodec name="sweep.video.decoder">
    <Limit name="alignment" value="2x2"/>
    <Type name="video/x-sweep">
      <Limit name="block-size" value="16x16"/>
      <Limit name="frame-rate" range="1-120"/>
    </Type>
  </MediaCodec>
</Decoders>
</Included>
)");
    tree.write("vendor/etc/media_codecs_sweep_more.xml", R"(<Included>
  <Quirk name="sweep-included-quirk"/>
  <Limit name="concurrent-instances" max="16"/>
</Included>
)");
    tree.write("vendor/etc/media_codecs_performance.xml", doc(R"(
<Encoders>
  <MediaCodec name="sweep.video.encoder.with.a.name.too.long.for.the.string" update="true">
    <Limit name="measured-frame-rate-1920x1080-ten-bit-high-profile" range="30-60"/>
  </MediaCodec>
</Encoders>)"));
    tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(R"(
<Settings>
  <Setting name="sweep-render-queue-depth" value="6" update="true"/>
</Settings>
<Decoders>
  <MediaCodec name="sweep.audio.decoder" update="true">
    <Limit name="bitrate" range="8000-320000"/>
    <Limit name="sample-rate" ranges="8000,11025,16000,22050,32000,44100,48000,96000"/>
    <Feature name="sweep-profiled-modes" value="a value too long to be kept inside the string"/>
  </MediaCodec>
</Decoders>)"));
}

bool isFailureLine(const std::string& line) {
    return line == E("out of memory") || line == E("failed in call to XML_ParserCreate()");
}

bool isFailureMessage(const Diagnostic& d) {
    return strcmp(d.message.c_str(), "out of memory") == 0 ||
           strcmp(d.message.c_str(), "failed in call to XML_ParserCreate()") == 0;
}

struct Reference {
    std::vector<std::string> log;
    std::string catalogue;
    std::vector<std::string> codecs;
};

Reference referenceLoad(const TempTree& tree) {
    FixedLog log;
    const MediaCodecsXmlParser parser(tree.root().c_str());
    EXPECT_EQ(parser.initCheck(), kStatusOk);
    return Reference{log.lines(), dumpCatalogue(parser), codecNames(parser)};
}

// The one failed allocation of a load, as the log and the catalogue show
// it: logged once, after what the load logs without a failure up to there;
// the main list's status kStatusNoMemory with no codec left, or kStatusOk
// with every codec; whatever the load kept answers every query. With an
// observer, also: the failure is located in the file being read, and it
// belongs to the main list exactly when the main list failed.
void expectOneFailure(const MediaCodecsXmlParser& parser, const std::vector<std::string>& log,
                      const Reference& reference, const TempTree& tree,
                      const DiagnosticCollector* observer) {
    size_t failureLines = 0;
    size_t before = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (!isFailureLine(log[i])) continue;
        ++failureLines;
        before = std::min(before, i);
    }
    EXPECT_EQ(failureLines, 1u);
    // Up to the failure, the load logged what it logs without one.
    ASSERT_LE(before, reference.log.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(before)),
              std::vector<std::string>(reference.log.begin(),
                                       reference.log.begin() + static_cast<long>(before)));

    const status_t status = parser.initCheck();
    ASSERT_TRUE(status == kStatusOk || status == kStatusNoMemory) << status;
    EXPECT_EQ(codecNames(parser),
              status == kStatusOk ? reference.codecs : std::vector<std::string>());
    for (const std::string& name : codecNames(parser)) {
        CodecInfo info;
        EXPECT_EQ(parser.getCodecInfo(name.c_str(), &info), kStatusOk) << name;
        EXPECT_FALSE(info.types.empty()) << name;
        // A write that ran out of memory left the entry as it was, or wrote
        // nothing: the tree gives every limit and feature a value.
        for (const TypeInfo& type : info.types) {
            for (const auto& [key, value] : type.limitDetails) {
                EXPECT_FALSE(value.empty()) << name << " " << key.c_str();
            }
            for (const auto& [key, value] : type.featureValues) {
                EXPECT_FALSE(value.empty()) << name << " " << key.c_str();
            }
        }
        std::vector<AString> quirks;
        EXPECT_EQ(parser.getQuirks(name.c_str(), &quirks), kStatusOk) << name;
    }
    dumpCatalogue(parser);
    if (observer == nullptr) return;

    const std::vector<Diagnostic>& diagnostics = observer->diagnostics();
    if (diagnostics.empty()) {
        // The observer's own record could not be made: nothing was read.
        EXPECT_EQ(status, kStatusNoMemory);
        EXPECT_EQ(log, std::vector<std::string>{E("out of memory")});
        return;
    }
    // The observer heard every message the log received, and only those.
    ASSERT_EQ(diagnostics.size(), log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ((diagnostics[i].priority == kLogError ? E : W)(diagnostics[i].message.c_str()),
                  log[i]);
    }
    const Diagnostic* failure = nullptr;
    for (const Diagnostic& d : diagnostics) {
        if (isFailureMessage(d)) failure = &d;
    }
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->status, kStatusNoMemory);
    const bool beforeAnyFile = failure->topLevelFile.empty();
    // Only the one buffer of the load's paths comes before the first file.
    if (beforeAnyFile) {
        EXPECT_TRUE(failure->file.empty());
        EXPECT_EQ(diagnostics.size(), 1u);
    } else {
        EXPECT_FALSE(failure->file.empty());
    }
    const bool inMainList =
        beforeAnyFile || tree.path("vendor/etc/media_codecs.xml") == failure->topLevelFile.c_str();
    EXPECT_EQ(inMainList, status == kStatusNoMemory);
}

// Twice: as on the device, and with an observer that collects the messages
// (its own allocations fail in turn as well).
TEST(AllocationFailure, EachAllocationOfALoadFailsInTurn) {
    TempTree tree;
    writeSweepTree(tree);
    const Reference reference = referenceLoad(tree);
    ASSERT_FALSE(reference.log.empty());

    FixedLog log;
    std::set<std::string> failureKinds;
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "with an observer" : "without an observer");
        uint64_t loads = 0;
        for (uint64_t failAt = 1;; ++failAt) {
            SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
            log.clear();
            DiagnosticCollector collector;
            std::optional<MediaCodecsXmlParser> parser;
            FailingAllocator::arm(failAt);
            if (observed) {
                parser.emplace(tree.root().c_str(), &collector);
            } else {
                parser.emplace(tree.root().c_str());
            }
            FailingAllocator::disarm();
            ++loads;
            if (!FailingAllocator::fired()) {
                // Past the last allocation: the load is the reference load.
                EXPECT_EQ(parser->initCheck(), kStatusOk);
                EXPECT_EQ(log.lines(), reference.log);
                EXPECT_EQ(dumpCatalogue(*parser), reference.catalogue);
                break;
            }
            const std::vector<std::string> lines = log.lines();
            for (const std::string& line : lines) {
                if (isFailureLine(line)) failureKinds.insert(line);
            }
            expectOneFailure(*parser, lines, reference, tree, observed ? &collector : nullptr);
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(loads, 100u);
        RecordProperty(observed ? "observedLoads" : "loads", std::to_string(loads));
    }
    // Both ways of running out showed up, expat's creation among them.
    EXPECT_EQ(failureKinds, (std::set<std::string>{E("out of memory"),
                                                   E("failed in call to XML_ParserCreate()")}));
}

// With every allocation from the chosen one on failing, the load still
// ends; the line "out of memory" needs no allocation of its own, so it is
// always logged.
TEST(AllocationFailure, EveryAllocationFromOneOnFails) {
    TempTree tree;
    writeSweepTree(tree);
    FixedLog log;
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "with an observer" : "without an observer");
        for (uint64_t failAt = 1;; ++failAt) {
            SCOPED_TRACE("allocations from " + std::to_string(failAt) + " on fail");
            log.clear();
            DiagnosticCollector collector;
            std::optional<MediaCodecsXmlParser> parser;
            FailingAllocator::arm(failAt, true);
            if (observed) {
                parser.emplace(tree.root().c_str(), &collector);
            } else {
                parser.emplace(tree.root().c_str());
            }
            FailingAllocator::disarm();
            if (!FailingAllocator::fired()) break;
            const std::vector<std::string> lines = log.lines();
            bool logged = false;
            for (const std::string& line : lines) logged = logged || isFailureLine(line);
            EXPECT_TRUE(logged);
            const status_t status = parser->initCheck();
            EXPECT_TRUE(status == kStatusOk || status == kStatusNoMemory) << status;
            for (const std::string& name : codecNames(*parser)) {
                CodecInfo info;
                EXPECT_EQ(parser->getCodecInfo(name.c_str(), &info), kStatusOk) << name;
            }
            if (::testing::Test::HasFailure()) break;
        }
    }
}

// Each query with each of its allocations failing in turn: kStatusNoMemory
// (or nothing, for the void queries) and the caller's object as it was;
// once no allocation fails, the copy it makes.
TEST(AllocationFailure, QueriesThatCannotCopyLeaveTheirOutputAsItWas) {
    TempTree tree;
    writeSweepTree(tree);
    FixedLog log;
    const MediaCodecsXmlParser parser(tree.root().c_str());
    ASSERT_EQ(parser.initCheck(), kStatusOk);
    const char kCodec[] = "sweep.video.encoder.with.a.name.too.long.for.the.string";
    const AString marker("marker-of-the-caller");

    CodecInfo expectedInfo;
    ASSERT_EQ(parser.getCodecInfo(kCodec, &expectedInfo), kStatusOk);
    std::vector<AString> expectedQuirks;
    ASSERT_EQ(parser.getQuirks(kCodec, &expectedQuirks), kStatusOk);
    const std::map<std::string, std::string> expectedSettings = settingsOf(parser);
    const std::vector<std::string> expectedNames = codecNames(parser);

    // Each row calls its query into a pre-filled output with the failAt-th
    // allocation failing and returns true when the output is the pre-filled
    // one afterwards, false when it is the copy; anything else fails.
    struct Query {
        int sourceLine;
        const char* name;
        std::function<bool(uint64_t failAt)> run;
    };
    const Query queries[] = {
        {__LINE__, "getCodecInfo",
         [&](uint64_t failAt) {
             CodecInfo info;
             info.extraWord = 7;
             FailingAllocator::arm(failAt);
             const status_t status = parser.getCodecInfo(kCodec, &info);
             FailingAllocator::disarm();
             if (status == kStatusNoMemory) {
                 EXPECT_EQ(info.extraWord, 7u);
                 EXPECT_TRUE(info.types.empty());
                 return true;
             }
             EXPECT_EQ(status, kStatusOk);
             EXPECT_EQ(info.types.size(), expectedInfo.types.size());
             EXPECT_EQ(info.extraWord, 0u);
             return false;
         }},
        {__LINE__, "getQuirks",
         [&](uint64_t failAt) {
             std::vector<AString> quirks{marker};
             FailingAllocator::arm(failAt);
             const status_t status = parser.getQuirks(kCodec, &quirks);
             FailingAllocator::disarm();
             if (status == kStatusNoMemory) {
                 EXPECT_TRUE(quirks.size() == 1 && quirks[0] == marker);
                 return true;
             }
             EXPECT_EQ(status, kStatusOk);
             EXPECT_TRUE(quirks == expectedQuirks);
             return false;
         }},
        {__LINE__, "getGlobalSettings",
         [&](uint64_t failAt) {
             std::map<AString, AString> settings{{marker, marker}};
             FailingAllocator::arm(failAt);
             parser.getGlobalSettings(&settings);
             FailingAllocator::disarm();
             if (settings.size() == 1 && settings.count(marker) == 1) return true;
             std::map<std::string, std::string> copied;
             for (const auto& e : settings) copied.emplace(e.first.c_str(), e.second.c_str());
             EXPECT_EQ(copied, expectedSettings);
             return false;
         }},
        {__LINE__, "getCodecNames",
         [&](uint64_t failAt) {
             std::vector<AString> names{marker};
             FailingAllocator::arm(failAt);
             const velmora::status_t status = parser.getCodecNames(&names);
             FailingAllocator::disarm();
             if (names.size() == 1 && names[0] == marker) {
                 EXPECT_EQ(status, velmora::kStatusNoMemory);
                 return true;
             }
             EXPECT_EQ(status, velmora::kStatusOk);
             EXPECT_EQ(names.size(), expectedNames.size());
             return false;
         }},
    };
    for (const Query& query : queries) {
        SCOPED_ROW_TRACE(query, query.name);
        for (uint64_t failAt = 1;; ++failAt) {
            SCOPED_TRACE("allocation " + std::to_string(failAt) + " fails");
            const bool untouched = query.run(failAt);
            EXPECT_EQ(untouched, FailingAllocator::fired());
            if (!FailingAllocator::fired() || ::testing::Test::HasFailure()) break;
        }
    }
}

// A real shortage rather than an injected one: a large tree under an
// address-space limit, in a child process, ends with kStatusNoMemory and
// "out of memory" instead of ending the process.
TEST(AllocationFailure, LargeTreeUnderAnAddressSpaceLimit) {
#ifdef QUILLSTREAM_UNDER_SANITIZER
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than any limit allows";
#else
    TempTree tree;
    tree.writeMain(crowdedDecodersDoc(200000));

    const ChildResult child = runInChild([&](std::string* out) {
        FixedLog log;
        // What the process already maps, and 48 MiB more: less than the
        // catalogue of this tree needs.
        size_t mapped = 0;
        if (FILE* status = fopen("/proc/self/status", "r")) {
            char line[256];
            while (fgets(line, sizeof line, status) != nullptr) {
                unsigned long kib = 0;
                if (sscanf(line, "VmSize: %lu kB", &kib) == 1) mapped = kib * 1024;
            }
            fclose(status);
        }
        struct rlimit limit = {mapped + (48u << 20), mapped + (48u << 20)};
        if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) return 3;
        char report[1024];
        {
            const MediaCodecsXmlParser parser(tree.root().c_str());
            std::vector<std::string> lines = log.lines();
            snprintf(report, sizeof report, "status %d\nlines %zu\nfirst %s\n",
                     static_cast<int>(parser.initCheck()), lines.size(),
                     lines.empty() ? "" : lines[0].c_str());
        }
        *out = report;
        return 0;
    });
    ASSERT_EQ(child.signal, 0) << "the child ended by signal " << child.signal;
    ASSERT_EQ(child.exitCode, 0);
    const std::string& received = child.output;
    // The profiling results file is absent: its warning follows.
    EXPECT_EQ(received, "status " + std::to_string(kStatusNoMemory) + "\nlines 2\nfirst " +
                            E("out of memory") + "\n");
#endif
}

}  // namespace
}  // namespace testing
}  // namespace velmora
