// SPDX-License-Identifier: Apache-2.0
// A finding repeated at more than 50 places of one file is one finding in
// every form of check's report, with the count and the next places as notes,
// while the summary, the exit status, the suppressions, the baseline and
// the fixes still take every occurrence.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

// count misspelt Limits in one codec, then quotas unknown elements in
// another; before the first Limit, the lines of prefix.
std::string repeatedTree(int count, int quotas, const std::string& prefix = "") {
    std::string limits = prefix;
    for (int i = 0; i < count; ++i) {
        limits += "      <Limt name=\"bitrate\" range=\"1-" + std::to_string(i + 1) + "\"/>\n";
    }
    std::string quota;
    for (int i = 0; i < quotas; ++i) quota += "      <Quota/>\n";
    return "<MediaCodecs>\n  <Decoders>\n    <MediaCodec name=\"a.decoder\" type=\"audio/x-a\">\n" +
           limits + "    </MediaCodec>\n    <MediaCodec name=\"b.decoder\" type=\"audio/x-b\">\n" +
           quota + "    </MediaCodec>\n  </Decoders>\n</MediaCodecs>\n";
}

size_t occurrencesOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const char kFolded[] = "(the same at 51 places in this file; the first 5 are shown)";

// 51 Limt elements fold into one finding; the 50 Quota elements, at the
// bound, stay 50 findings; every form says so in its own way.
TEST(ToolFold, RepeatsAboveTheBoundAreOneFindingInEveryForm) {
    TempTree tree;
    tree.writeMain(repeatedTree(51, 50));
    struct Row {
        int sourceLine;
        const char* format;
        // What each finding of the form starts with.
        const char* eachFinding;
        // How often the form writes a finding's words, and a note's.
        size_t words;
        size_t notes;
    };
    // Checkstyle has no notes; Code Climate lists their places only.
    const Row rows[] = {
        {__LINE__, "text", ": warning: ", 1, 4},
        {__LINE__, "github", "::warning ", 1, 4},
        {__LINE__, "junit", "<failure ", 2, 4},
        {__LINE__, "checkstyle", "<error ", 1, 0},
        {__LINE__, "codeclimate", "\"check_name\"", 1, 0},
        {__LINE__, "json", "\"rule\": ", 1, 4},
        {__LINE__, "sarif", "\"ruleIndex\": ", 1, 4},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.format);
        const ToolRun run = runTool({"check", "--root", tree.root(), "--format", row.format});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(occurrencesOf(run.out, row.eachFinding), 51u) << run.out;
        EXPECT_EQ(occurrencesOf(run.out, kFolded), row.words) << run.out;
        EXPECT_EQ(occurrencesOf(run.out, "the same again here"), row.notes) << run.out;
    }
    const Json climate =
        Json::parse(runTool({"check", "--root", tree.root(), "--format", "codeclimate"}).out);
    EXPECT_EQ(climate[0]["other_locations"].size(), 4u);
    const ToolRun text = runTool({"check", "--root", tree.root()});
    EXPECT_NE(text.out.find(":4:7: warning: unknown element 'Limt' in MediaCodec; did you mean "
                            "'Limit'? " +
                            std::string(kFolded) + " [unknown-element]\n" + tree.root() +
                            "/vendor/etc/media_codecs.xml:5:7: note: the same again here\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n0 errors, 101 warnings;"), std::string::npos) << text.out;
    EXPECT_EQ(runTool({"check", "--strict", "--root", tree.root()}).status, 1);

    const Json json =
        Json::parse(runTool({"check", "--root", tree.root(), "--format", "json"}).out);
    ASSERT_EQ(json["findings"].size(), 51u);
    EXPECT_EQ(json["findings"][0]["occurrences"], 51);
    EXPECT_EQ(json["findings"][0]["notes"][3]["line"], 8);
    EXPECT_FALSE(json["findings"][1].contains("occurrences"));
    EXPECT_EQ(json["warnings"], 101);
    const Json sarif =
        Json::parse(runTool({"check", "--root", tree.root(), "--format", "sarif"}).out);
    const Json& results = sarif["runs"][0]["results"];
    ASSERT_EQ(results.size(), 51u);
    EXPECT_EQ(results[0]["occurrenceCount"], 51);
    EXPECT_EQ(results[0]["relatedLocations"].size(), 4u);
    EXPECT_FALSE(results[1].contains("occurrenceCount"));
}

// Suppressions and the baseline take each occurrence before the rest fold;
// --diff and --fix mend every one.
TEST(ToolFold, SuppressionsBaselineAndFixesTakeEveryOccurrence) {
    TempTree tree;
    tree.writeMain(
        repeatedTree(51, 0, "      <!-- media-codecs: disable-next-line unknown-element -->\n"));
    const ToolRun suppressed = runTool({"check", "--root", tree.root()});
    EXPECT_EQ(occurrencesOf(suppressed.out, ": warning: unknown element 'Limt'"), 50u);
    EXPECT_EQ(suppressed.out.find("the same at"), std::string::npos) << suppressed.out;

    tree.writeMain(repeatedTree(20, 0));
    const std::string baseline = tree.path("baseline");
    const ToolRun written = runTool({"check", "--root", tree.root(), "--write-baseline", baseline});
    EXPECT_EQ(written.out, "20 findings recorded in " + baseline + "\n");
    tree.writeMain(repeatedTree(71, 0));
    const ToolRun recorded =
        runTool({"check", "--root", tree.root(), "--write-baseline", tree.path("all")});
    EXPECT_EQ(recorded.out, "71 findings recorded in " + tree.path("all") + "\n");
    const ToolRun checked = runTool({"check", "--root", tree.root(), "--baseline", baseline});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(occurrencesOf(checked.out, ": warning: "), 1u) << checked.out;
    EXPECT_NE(checked.out.find(":24:7: warning: unknown element 'Limt' in MediaCodec; did you "
                               "mean 'Limit'? (the same at 51 places in this file;"),
              std::string::npos)
        << checked.out;
    EXPECT_NE(checked.out.find("\n0 errors, 51 warnings;"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("baseline: 20 findings matched, 0 entries gone"), std::string::npos)
        << checked.out;

    const ToolRun diff = runTool({"check", "--root", tree.root(), "--diff"});
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_EQ(occurrencesOf(diff.out, "\n-      <Limt "), 71u);
    EXPECT_EQ(occurrencesOf(diff.out, "\n+      <Limit "), 71u);
    const ToolRun fixed = runTool({"check", "--root", tree.root(), "--fix"});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_NE(fixed.out.find("fixed 71 findings in 1 round; no finding remains\n"),
              std::string::npos)
        << fixed.out;
}

// A file included three times gives each of its findings once, thousands
// of them among findings of other files, in the order of the file.
TEST(ToolFold, AFileIncludedThreeTimesGivesEachFindingOnce) {
    TempTree tree;
    std::string included = "<Included>\n";
    for (int i = 0; i < 2000; ++i) included += "<Riddle" + std::to_string(i) + "/>\n";
    tree.write("vendor/etc/media_codecs_riddles.xml", included + "</Included>\n");
    std::string main = "<MediaCodecs>\n";
    for (int i = 0; i < 3; ++i) {
        main +=
            "<Include href=\"media_codecs_riddles.xml\"/>\n<Enigma" + std::to_string(i) + "/>\n";
    }
    tree.writeMain(main + "</MediaCodecs>\n");
    const ToolRun run = runTool({"check", "--root", tree.root()});
    EXPECT_NE(run.out.find("\n1 error, 2003 warnings"), std::string::npos) << run.err;
    // The riddles' findings, line by line: 2 to 2001, each once, in order.
    std::vector<int> lines;
    std::istringstream out(run.out);
    const std::string riddles = tree.path("vendor/etc/media_codecs_riddles.xml") + ":";
    for (std::string line; std::getline(out, line);) {
        if (line.compare(0, riddles.size(), riddles) != 0) continue;
        if (line.find(":1: warning: unknown element 'Riddle") == std::string::npos) continue;
        lines.push_back(std::stoi(line.substr(riddles.size())));
    }
    ASSERT_EQ(lines.size(), 2000u);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], static_cast<int>(i) + 2);
    for (const char* enigma : {"'Enigma0'", "'Enigma1'", "'Enigma2'"}) {
        EXPECT_EQ(occurrencesOf(run.out, enigma), 1u) << enigma;
    }
}

// The findings of an included file share the note naming its Include; a
// note one of them gains (a first definition, the places of a folded
// repeat) is its own and no other finding of the file shows it.
TEST(ToolFold, NotesOfOneFindingStayItsOwnInAnIncludedFile) {
    TempTree tree;
    std::string codecs = repeatedTree(51, 3);
    codecs.replace(0, std::string("<MediaCodecs>\n  <Decoders>\n").size(), "<Included>\n");
    codecs.replace(codecs.find("  </Decoders>\n</MediaCodecs>\n"), std::string::npos,
                   "    <MediaCodec name=\"a.decoder\" type=\"audio/x-a\"/>\n</Included>\n");
    tree.write("vendor/etc/media_codecs_more.xml", codecs);
    tree.writeMain(
        "<MediaCodecs>\n  <Decoders>\n    <Include href=\"media_codecs_more.xml\"/>\n"
        "  </Decoders>\n</MediaCodecs>\n");
    const ToolRun run = runTool({"check", "--root", tree.root()});
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    const std::string more = tree.path("vendor/etc/media_codecs_more.xml");
    const std::string included = main + ":3:5: note: 'media_codecs_more.xml' is included here\n";
    // The folded Limt, the three Quota and the codec defined again: one
    // Include note each, the folded one's four places and the first
    // definition on their own finding only.
    EXPECT_EQ(occurrencesOf(run.out, included), 5u) << run.out;
    EXPECT_EQ(occurrencesOf(run.out, "the same again here"), 4u) << run.out;
    EXPECT_EQ(occurrencesOf(run.out, "is first defined here"), 1u) << run.out;
    EXPECT_NE(
        run.out.find(more + ":2:5: note: codec 'a.decoder' is first defined here\n" + included),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(std::string(kFolded) + " [unknown-element]\n" + included + more +
                           ":4:7: note: the same again here\n"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace testing
}  // namespace velmora
