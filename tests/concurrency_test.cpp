// SPDX-License-Identifier: Apache-2.0
// A constructed parser answers its const queries from several threads at
// once, and several parsers may load at the same time in different threads
// while one log sink (or a sink being replaced) receives all their messages.
// Meant to run under ThreadSanitizer as well; workers record what they saw
// and the main thread makes every assertion.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Builds numbered configuration trees, loads or queries parsers from eight threads at once, and
// compares the outcome with values derived from each tree's number. The number is part of codec
// names, limits, quirks and expected log lines, so data or messages that cross from one parser to
// another show up as a mismatch. Workers wait at a common start line and write their results to
// slots of their own. The main thread joins them before it reads those slots, so the results
// themselves need no lock.
constexpr int kThreads = 8;

// Spins until every worker has arrived, so that their work overlaps.
class StartLine {
  public:
    // The count must equal the number of threads that call arriveAndWait; with fewer callers they
    // would spin forever.
    explicit StartLine(int count) : mWaiting(count) {}
    // The counter goes down and is not reset, so one object serves one start. With eight workers,
    // the first seven leave it at 1 and keep yielding; the eighth brings it to 0 and releases
    // them.
    void arriveAndWait() {
        mWaiting.fetch_sub(1);
        while (mWaiting.load() > 0) std::this_thread::yield();
    }

  private:
    std::atomic<int> mWaiting;
};

// Compares field by field, so a field added to TypeInfo has to be added here too, or differences
// in it would go unnoticed.
bool sameType(const TypeInfo& a, const TypeInfo& b) {
    return a.name == b.name && a.featureValues == b.featureValues &&
           a.featureFlags == b.featureFlags && a.limitDetails == b.limitDetails;
}

// The sizes must be compared first: std::equal gets no end for b and would read past a shorter
// b.types. Types in a different order count as a difference.
bool sameCodec(const CodecInfo& a, const CodecInfo& b) {
    return a.isEncoder == b.isEncoder && a.types.size() == b.types.size() &&
           std::equal(a.types.begin(), a.types.end(), b.types.begin(), sameType);
}

// A tree of its own for parser `index`: a decoder and an encoder with limits,
// features and quirks, a setting, an include, and one warning that names the
// index.
void writeTree(const TempTree& tree, int index) {
    // Index 5 gives the setting "5" and the bitrate range "8000-50000". Index 0 gives
    // "8000-00000", which is expected back unchanged, so the range is checked as text and not as
    // numbers.
    const std::string n = std::to_string(index);
    tree.writeMain(doc("<Settings><Setting name=\"acme-tree\" value=\"" + n +
                       "\"/></Settings>\n"
                       "<Decoders>\n"
                       "  <MediaCodec name=\"acme.video.decoder." +
                       n +
                       "\" type=\"video/x-acme\">\n"
                       "    <Limit name=\"size\" min=\"16x16\" max=\"1920x1088\"/>\n"
                       "    <Limit name=\"acme-limit-" +
                       n +
                       "\"/>\n"
                       "    <Feature name=\"seamless-resize\" required=\"true\"/>\n"
                       "    <Quirk name=\"acme-warmup-" +
                       n +
                       "\"/>\n"
                       "  </MediaCodec>\n"
                       "  <Include href=\"media_codecs_audio.xml\"/>\n"
                       "</Decoders>\n"
                       "<Encoders>\n"
                       "  <MediaCodec name=\"lumen.audio.encoder." +
                       n +
                       "\">\n"
                       "    <Type name=\"audio/x-lumen\">\n"
                       "      <Limit name=\"bitrate\" range=\"8000-" +
                       n +
                       "0000\"/>\n"
                       "      <Limit name=\"complexity\" value=\"3\" default=\"3\"/>\n"
                       "    </Type>\n"
                       "  </MediaCodec>\n"
                       "</Encoders>"));
    // The main list includes this file by its bare name from within its Decoders section. Its
    // codec is one of the three names checked after loading, so a lost include would be noticed.
    tree.write("vendor/etc/media_codecs_audio.xml",
               "<Included>\n"
               "  <MediaCodec name=\"lumen.audio.decoder." +
                   n +
                   "\" type=\"audio/x-lumen\">\n"
                   "    <Limit name=\"channel-count\" max=\"" +
                   n +
                   "\"/>\n"
                   "    <Limit name=\"sample-rate\" ranges=\"8000,48000\"/>\n"
                   "  </MediaCodec>\n"
                   "</Included>\n");
}

// The unrecognized limit is skipped and the load still succeeds. The order is fixed, since the
// limit is met while the main list is parsed and the profiling list is looked for afterwards.
std::vector<std::string> expectedLines(const TempTree& tree, int index) {
    return {W("Ignoring unrecognized limit 'acme-limit-" + std::to_string(index) + "'"),
            profilingMissing(tree)};
}

// What one thread read from one parser.
struct Snapshot {
    std::map<AString, AString> settings;
    std::vector<AString> names;
    std::map<AString, CodecInfo> infos;
    std::map<AString, std::vector<AString>> quirks;
    status_t initStatus = kStatusNotLoaded;
};

// Names come first because they are the keys for the other two queries. The lookup statuses are
// dropped here; a lookup that did not find its codec would log a line, and the query test counts
// lines.
Snapshot readAll(const MediaCodecsXmlParser& parser) {
    Snapshot s;
    s.initStatus = parser.initCheck();
    parser.getGlobalSettings(&s.settings);
    parser.getCodecNames(&s.names);
    for (const AString& name : s.names) {
        // operator[] inserts an empty entry, which the call then fills through the pointer.
        // Entries of a std::map do not move when later names are added.
        parser.getCodecInfo(name.c_str(), &s.infos[name]);
        parser.getQuirks(name.c_str(), &s.quirks[name]);
    }
    return s;
}

bool sameSnapshot(const Snapshot& a, const Snapshot& b) {
    // infos is left to the loop below, because codecs are compared by sameCodec. Its size has to
    // match here: the loop walks a alone and would miss an extra codec in b.
    if (a.initStatus != b.initStatus || a.settings != b.settings || a.names != b.names ||
        a.quirks != b.quirks || a.infos.size() != b.infos.size()) {
        return false;
    }
    for (const auto& entry : a.infos) {
        const auto other = b.infos.find(entry.first);
        if (other == b.infos.end() || !sameCodec(entry.second, other->second)) return false;
    }
    return true;
}

TEST(Concurrency, EightThreadsQueryOneParser) {
    TempTree tree;
    writeTree(tree, 5);
    LogCapture log;
    std::unique_ptr<MediaCodecsXmlParser> parser = tree.load();
    ASSERT_EQ(log.lines(), expectedLines(tree, 5));
    // Drops the two lines logged by loading, so the count at the end covers the queries alone.
    log.clear();
    // Read before the workers start, so it holds the answers of a single thread for theirs to be
    // compared with.
    const Snapshot reference = readAll(*parser);
    ASSERT_EQ(reference.initStatus, kStatusOk);
    ASSERT_EQ(reference.names.size(), 3u);

    constexpr int kRounds = 50;
    StartLine start(kThreads);
    // One element per thread. Writing different elements of a vector of int is no data race; a
    // vector of bool packs its elements and would not give that guarantee.
    std::vector<int> mismatches(kThreads, 0);
    // Starts at the expected status and is written just when a lookup returns something else, so
    // one odd result among 50 rounds is still visible after the join.
    std::vector<status_t> unknownStatus(kThreads, kStatusNotFound);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while workers run. The other
        // variables are taken by reference and outlive the workers, which are joined in this
        // scope.
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int round = 0; round < kRounds; ++round) {
                if (!sameSnapshot(readAll(*parser), reference)) ++mismatches[t];
                CodecInfo info;
                std::vector<AString> quirks;
                const status_t a = parser->getCodecInfo("acme.unknown.codec", &info);
                const status_t b = parser->getQuirks("acme.unknown.codec", &quirks);
                if (a != kStatusNotFound || b != kStatusNotFound)
                    unknownStatus[t] = a != kStatusNotFound ? a : b;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(mismatches[t], 0);
        EXPECT_EQ(unknownStatus[t], kStatusNotFound);
    }
    // Each lookup of the unknown name logs one whole line, and nothing else
    // is logged.
    const std::vector<std::string> lines = log.lines();
    // 8 threads times 50 rounds times 2 lookups makes 800 lines. A line logged by readAll would
    // push the count higher.
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kRounds * 2));
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), E("Codec not found with name 'acme.unknown.codec'")),
        static_cast<long>(lines.size()));
    // The queries created nothing.
    EXPECT_TRUE(sameSnapshot(readAll(*parser), reference));
}

// Each parser's own lines in the order it logged them, picked out of the
// shared capture by the tree's root path or index.
std::vector<std::string> linesOf(const std::vector<std::string>& all, const TempTree& tree,
                                 int index) {
    // The closing quote keeps index 1 from matching a limit such as 'acme-limit-10'.
    const std::string marker = "'acme-limit-" + std::to_string(index) + "'";
    std::vector<std::string> mine;
    for (const std::string& line : all) {
        // The slash does the same for paths: a root does not match a longer root that merely
        // begins with it.
        if (line.find(tree.root() + "/") != std::string::npos ||
            line.find(marker) != std::string::npos) {
            mine.push_back(line);
        }
    }
    return mine;
}

// A failed ASSERT in this helper leaves the helper alone, so the calling test goes on with the
// next parser.
void expectLoaded(const MediaCodecsXmlParser& parser, const DiagnosticCollector& collector,
                  const TempTree& tree, int index) {
    const std::string n = std::to_string(index);
    const Snapshot s = readAll(parser);
    EXPECT_EQ(s.initStatus, kStatusOk);
    std::vector<std::string> names;
    for (const AString& name : s.names) names.emplace_back(name.c_str());
    EXPECT_EQ(names,
              (std::vector<std::string>{"acme.video.decoder." + n, "lumen.audio.decoder." + n,
                                        "lumen.audio.encoder." + n}));
    ASSERT_EQ(s.settings.size(), 1u);
    EXPECT_STREQ(s.settings.begin()->second.c_str(), n.c_str());
    const CodecInfo& audio = s.infos.at(AString(("lumen.audio.decoder." + n).c_str()));
    ASSERT_EQ(audio.types.size(), 1u);
    // The attribute becomes part of the key: max on channel-count is stored as max-channel-count,
    // and range on bitrate as bitrate-range.
    EXPECT_STREQ(audio.types[0].limitDetails.at(AString("max-channel-count")).c_str(), n.c_str());
    const CodecInfo& encoder = s.infos.at(AString(("lumen.audio.encoder." + n).c_str()));
    EXPECT_TRUE(encoder.isEncoder);
    ASSERT_EQ(encoder.types.size(), 1u);
    EXPECT_STREQ(encoder.types[0].limitDetails.at(AString("bitrate-range")).c_str(),
                 ("8000-" + n + "0000").c_str());
    const std::vector<AString>& quirks = s.quirks.at(AString(("acme.video.decoder." + n).c_str()));
    ASSERT_EQ(quirks.size(), 1u);
    EXPECT_STREQ(quirks[0].c_str(), ("acme-warmup-" + n).c_str());
    // Each parser's observer hears its own messages only.
    std::vector<std::string> messages;
    for (const Diagnostic& d : collector.diagnostics()) {
        // The priority picks the formatting function; whatever is not a warning is formatted with
        // E.
        messages.push_back((d.priority == kLogWarn ? W : E)(d.message.c_str()));
    }
    EXPECT_EQ(messages, expectedLines(tree, index));
}

TEST(Concurrency, EightParsersLoadAtOnceIntoOneCapturingSink) {
    std::vector<std::unique_ptr<TempTree>> trees;
    for (int i = 0; i < kThreads; ++i) {
        trees.push_back(std::make_unique<TempTree>());
        writeTree(*trees.back(), i);
    }
    // Sized in advance, so each worker assigns its own element and no vector grows while other
    // threads use it.
    std::vector<std::unique_ptr<MediaCodecsXmlParser>> parsers(kThreads);
    std::vector<DiagnosticCollector> collectors(kThreads);
    LogCapture log;
    StartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            parsers[i] = trees[i]->load(&collectors[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::vector<std::string> all = log.lines();
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * 2));
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("parser " + std::to_string(i));
        // Lines of different parsers may interleave in the capture, so each parser's lines are
        // picked out first. Within one parser the order still has to hold.
        EXPECT_EQ(linesOf(all, *trees[i], i), expectedLines(*trees[i], i));
        expectLoaded(*parsers[i], collectors[i], *trees[i], i);
    }
}

// While parsers load, another thread keeps swapping the sink between two
// collectors: every message arrives whole at exactly one of them.
TEST(Concurrency, SinkReplacedWhileParsersLoad) {
    std::vector<std::unique_ptr<TempTree>> trees;
    for (int i = 0; i < kThreads; ++i) {
        trees.push_back(std::make_unique<TempTree>());
        writeTree(*trees.back(), i);
    }
    struct Collector {
        std::mutex mutex;
        std::vector<std::string> lines;
        // The returned sink keeps this, so the collector has to outlive the time its sink is
        // installed.
        LogSink sink() {
            return [this](int priority, const char* tag, const char* message) {
                std::string line;
                // Formatting fills a local string before the lock is taken, so threads wait for
                // each other just while a line is appended.
                formatLogLine(priority, tag, message, &line);
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back(std::move(line));
            };
        }
    };
    Collector first;
    Collector second;
    const LogSink previous = setLogSink(first.sink());

    std::atomic<bool> loading{true};
    std::thread swapper([&] {
        // The sink of first is already installed, so the first swap goes to second.
        bool useSecond = true;
        while (loading.load()) {
            setLogSink(useSecond ? second.sink() : first.sink());
            useSecond = !useSecond;
            std::this_thread::yield();
        }
    });
    std::vector<std::unique_ptr<MediaCodecsXmlParser>> parsers(kThreads);
    std::vector<std::unique_ptr<DiagnosticCollector>> collectors(kThreads);
    StartLine start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            for (int round = 0; round < 20; ++round) {
                // A fresh collector per round means that the one left at the end holds the last
                // round's messages alone, which is what expectLoaded compares.
                collectors[i] = std::make_unique<DiagnosticCollector>();
                parsers[i] = trees[i]->load(collectors[i].get());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // The order matters. The swapper runs until this flag is false, so joining it earlier would
    // wait forever. Restoring the previous sink before the join could be undone by one more swap,
    // leaving a sink that points into a local collector.
    loading = false;
    swapper.join();
    setLogSink(previous);

    // Read without the mutex, since the workers and the swapper have been joined and can no longer
    // append.
    std::vector<std::string> received = first.lines;
    received.insert(received.end(), second.lines.begin(), second.lines.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kThreads; ++i) {
        const std::vector<std::string> lines = expectedLines(*trees[i], i);
        // Each round logs the tree's two lines again: 8 trees times 20 rounds times 2 lines makes
        // 320.
        for (int round = 0; round < 20; ++round) {
            expected.insert(expected.end(), lines.begin(), lines.end());
        }
    }
    // Timing decides which collector gets a line and in what order, so just the sorted union can
    // be compared. A lost, doubled or torn line still makes it differ.
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("parser " + std::to_string(i));
        expectLoaded(*parsers[i], *collectors[i], *trees[i], i);
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
