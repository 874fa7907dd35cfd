// SPDX-License-Identifier: Apache-2.0
// Located diagnostics: every message the load logs also reaches a collecting
// observer with its priority, the status it led to, the file being read, the
// position of the element being handled (or of the syntax error) and the
// top-level file whose load it belongs to.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Each test builds a small tree of XML files, loads it with a log capture and a diagnostic
// collector in place, and checks the outcome twice. The collected diagnostics are flattened to
// one-line strings and compared with literal rows, so a change of position, path, text or order
// shows as a plain string difference. The same diagnostics are then turned back into log lines and
// compared with what was captured, which ties the two outputs to each other. Because positions are
// written out as numbers, shifting a line or an indent in a test's XML means recounting its
// expected rows.
const char kMain[] = "vendor/etc/media_codecs.xml";
const char kPerformance[] = "vendor/etc/media_codecs_performance.xml";
const char kProfiling[] = "data/misc/media/media_codecs_profiling_results.xml";

// One diagnostic as "<priority> <file>:<line>:<column> <message> [<top-level file>]",
// with the tree's root taken off both paths.
std::string row(const TempTree& tree, const Diagnostic& d) {
    // The comparison includes the slash after the root, so only paths below the root are
    // shortened. With root /tmp/a, /tmp/a/vendor/x.xml becomes vendor/x.xml, while /tmp/ab/x.xml
    // stays whole.
    auto device = [&](const AString& path) {
        const std::string full(path.c_str(), path.size());
        return full.compare(0, tree.root().size() + 1, tree.root() + "/") == 0
                   ? full.substr(tree.root().size() + 1)
                   : full;
    };
    // The message is copied as it is, so a path inside it keeps the root; expected rows have to
    // build that part with tree.path().
    return std::to_string(d.priority) + " " + device(d.file) + ":" + std::to_string(d.line) + ":" +
           std::to_string(d.column) + " " + std::string(d.message.c_str()) + " [" +
           device(d.topLevelFile) + "]";
}

std::vector<std::string> rows(const TempTree& tree, const DiagnosticCollector& collector) {
    std::vector<std::string> out;
    for (const Diagnostic& d : collector.diagnostics()) out.push_back(row(tree, d));
    return out;
}

// The log lines the diagnostics stand for: same priority, same text.
std::vector<std::string> logLines(const DiagnosticCollector& collector) {
    std::vector<std::string> out;
    for (const Diagnostic& d : collector.diagnostics()) {
        const std::string text(d.message.c_str());
        // Warnings and errors are the two priorities expected here; another one yields a bare "?",
        // without the marking that W or E would add.
        out.push_back(d.priority == kLogWarn ? W(text) : d.priority == kLogError ? E(text) : "?");
    }
    return out;
}

// Expected as the last row by each test that writes no profiling results. The position is 0:0
// because no element was being read, and the file is its own top-level file. Only the path inside
// the message carries the root.
std::string missingProfiling(const TempTree& tree) {
    return "5 " + std::string(kProfiling) + ":0:0 unable to open media codecs configuration xml " +
           "file: " + tree.path(kProfiling) + " [" + kProfiling + "]";
}

TEST(Diagnostics, RefusedElementInIncludedFileIsPlacedAtItsStartTag) {
    TempTree tree;
    tree.writeMain(
        "<MediaCodecs>\n"
        "  <Decoders>\n"
        "    <Include href=\"media_codecs_video.xml\"/>\n"
        "  </Decoders>\n"
        "</MediaCodecs>\n");
    // The refused Limit spans three lines; its place is where its tag starts.
    tree.write("vendor/etc/media_codecs_video.xml",
               "<Included>\n"
               "  <MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">\n"
               "      <Limit name=\"alignment\" value=\"2x2\"/>\n"
               "\t<Limit name=\"alignment\"\n"
               "             value=\"2x2\"\n"
               "             min=\"1x1\"/>\n"
               "  </MediaCodec>\n"
               "</Included>\n");
    // The capture and the collector must both exist before tree.load(), since the messages under
    // test are logged during the load.
    LogCapture log;
    DiagnosticCollector collector;
    auto parser = tree.load(&collector);
    EXPECT_EQ(parser->initCheck(), kStatusInvalid);
    EXPECT_EQ(rows(tree, collector),
              (std::vector<std::string>{
                  "6 vendor/etc/media_codecs_video.xml:4:2 limit 'alignment' with 'min' "
                  "attribute [vendor/etc/media_codecs.xml]",
                  missingProfiling(tree)}));
    EXPECT_EQ(log.lines(), logLines(collector));
}

TEST(Diagnostics, SyntaxErrorIsPlacedAtTheErrorPosition) {
    TempTree tree;
    // Padding pushes the error past the first 512-byte block.
    const std::string padding(600, ' ');
    tree.writeMain(
        "<MediaCodecs>\n"
        "<!--" +
        padding +
        "-->\n"
        "  <Decoders>\n"
        "    <MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">\n"
        "      <Limit name=\"size\" min=16x16/>\n"
        "    </MediaCodec>\n"
        "  </Decoders>\n"
        "</MediaCodecs>\n");
    LogCapture log;
    DiagnosticCollector collector;
    auto parser = tree.load(&collector);
    EXPECT_EQ(parser->initCheck(), kStatusMalformed);
    EXPECT_EQ(rows(tree, collector),
              (std::vector<std::string>{
                  "6 vendor/etc/media_codecs.xml:5:30 malformed (not well-formed (invalid "
                  "token)) [vendor/etc/media_codecs.xml]",
                  missingProfiling(tree)}));
    EXPECT_EQ(log.lines(), logLines(collector));
}

TEST(Diagnostics, FileThatCannotBeOpenedIsNamedWithoutPosition) {
    TempTree tree;
    tree.writeMain(doc("<Include href=\"media_codecs_gone.xml\"/>"));
    // A second missing include, reached from another top-level file, makes the last field of the
    // rows differ.
    tree.write(kPerformance,
               "<MediaCodecs>\n"
               "    <Include href=\"media_codecs_performance_gone.xml\"/>\n"
               "</MediaCodecs>\n");
    LogCapture log;
    DiagnosticCollector collector;
    auto parser = tree.load(&collector);
    EXPECT_EQ(parser->initCheck(), kStatusNotFound);
    // The file named is the include that could not be opened, not the one that refers to it; the
    // including side shows only through the top-level file in brackets.
    EXPECT_EQ(rows(tree, collector),
              (std::vector<std::string>{
                  "5 vendor/etc/media_codecs_gone.xml:0:0 unable to open media codecs "
                  "configuration xml file: " +
                      tree.path("vendor/etc/media_codecs_gone.xml") + " [" + kMain + "]",
                  "5 vendor/etc/media_codecs_performance_gone.xml:0:0 unable to open media "
                  "codecs configuration xml file: " +
                      tree.path("vendor/etc/media_codecs_performance_gone.xml") + " [" +
                      kPerformance + "]",
                  missingProfiling(tree)}));
    EXPECT_EQ(log.lines(), logLines(collector));
}

TEST(Diagnostics, WarningsArePlacedAndTheLoadGoesOn) {
    TempTree tree;
    tree.writeMain(
        "<MediaCodecs>\n"
        "  <Decoders>\n"
        "    <MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">\n"
        "      <Type name=\"video/x-acme-lite\"/>\n"
        "      <Limit name=\"size\" min=\"2x2\" max=\"64x64\"/>\n"
        "    </MediaCodec>\n"
        "    <MediaCodec name=\"lumen.video.decoder\" type=\"video/x-lumen\">\n"
        "      <Limit name=\"sharpness\"/>\n"
        "    </MediaCodec>\n"
        "  </Decoders>\n"
        "</MediaCodecs>\n");
    // With a profiling file present, the missing-file warning is not logged, so the expected rows
    // hold nothing but the two warnings from the main list.
    tree.write(kProfiling, doc(""));
    LogCapture log;
    DiagnosticCollector collector;
    auto parser = tree.load(&collector);
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    EXPECT_EQ(rows(tree, collector),
              (std::vector<std::string>{
                  "5 vendor/etc/media_codecs.xml:5:7 ignoring Limit specified outside of a "
                  "Type [vendor/etc/media_codecs.xml]",
                  "5 vendor/etc/media_codecs.xml:8:7 Ignoring unrecognized limit 'sharpness' "
                  "[vendor/etc/media_codecs.xml]"}));
    EXPECT_EQ(log.lines(), logLines(collector));
    CodecInfo info;
    // Finding the second codec shows that an unrecognized limit does not cost the codec that
    // contains it.
    EXPECT_EQ(parser->getCodecInfo("lumen.video.decoder", &info), kStatusOk);
}

TEST(Diagnostics, QueriesRecordNothing) {
    TempTree tree;
    tree.writeMain(
        doc("<Decoders><MediaCodec name=\"acme.video.decoder\" "
            "type=\"video/x-acme\"/></Decoders>"));
    tree.write(kProfiling, doc(""));
    LogCapture log;
    DiagnosticCollector collector;
    auto parser = tree.load(&collector);
    ASSERT_EQ(parser->initCheck(), kStatusOk);

    CodecInfo info;
    std::vector<AString> quirks;
    EXPECT_EQ(parser->getCodecInfo("lumen.unknown.decoder", &info), kStatusNotFound);
    EXPECT_EQ(parser->getQuirks("lumen.unknown.decoder", &quirks), kStatusNotFound);
    // The capture has been running since before the load, so this total covers load and queries
    // together: one line for each failed lookup and none from the load.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(collector.diagnostics().empty());
}

}  // namespace
}  // namespace testing
}  // namespace velmora
