// SPDX-License-Identifier: Apache-2.0
// check --fix and check --diff on small trees: a file reached through a
// symbolic link, owner, group and mode kept, a fix left out because it would
// lose a codec, a fix that only a first round brings out, and the diff that
// patch applies to give the files --fix writes.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"
#include "check/Fix.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

const char kMain[] = "vendor/etc/media_codecs.xml";

// A performance list and profiling results that add nothing to see.
void writeQuietFiles(const TempTree& tree) {
    tree.write("etc/media_codecs_performance.xml",
               doc("<Decoders><MediaCodec name=\"base.dec\" type=\"audio/x-base\"/></Decoders>"));
    tree.write(kProfilingResults, doc(""));
}

// "N findings remain" as --fix words it for the tree as it now is.
std::string remaining(const TempTree& tree) {
    const ToolRun json = runTool({"check", "--format", "json", "--root", tree.root()});
    const size_t n = Json::parse(json.out).at("findings").size();
    if (n == 0) return "no finding remains";
    return std::to_string(n) + (n == 1 ? " finding remains" : " findings remain");
}

// Each row: the main list before, what --fix prints before the check of the
// fixed tree ("M" for the main list's path), and the main list after.
TEST(ToolFix, RoundsRefusalsAndTheirLines) {
    struct Row {
        int sourceLine;
        const char* name;
        std::string before;
        std::vector<std::string> printed;
        std::string after;
    };
    const std::string codec = "<MediaCodec name=\"acme.dec\" type=\"video/x-acme\">";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "a fix that a first round brings out: the section, then the Limit in it",
         "<Decodrs>" + codec + "\n<Limt name=\"size\" range=\"1x1-8x8\"/>\n</MediaCodec></Decodrs>",
         {"M:2:2: fixed: 'Decodrs' -> 'Decoders' [unknown-element]",
          "M:4:16: fixed: 'Decodrs' -> 'Decoders' [unknown-element]",
          "M:3:2: fixed: 'Limt' -> 'Limit' [unknown-element]",
          "fixed 2 findings in 2 rounds"},
         "<Decoders>" + codec + "\n<Limit name=\"size\" range=\"1x1-8x8\"/>\n</MediaCodec></Decoders>"},
        {__LINE__, "a fix that would refuse the Limit and empty the codec map is left out",
         "<Decoders>" + codec + "\n<Limt name=\"channel-count\" min=\"1\" max=\"8\"/>\n</MediaCodec></Decoders>",
         {"M:3:2: not fixed: renaming 'Limt' to 'Limit' would lose codec 'acme.dec' [unknown-element]",
          "no certain fix"},
         "<Decoders>" + codec + "\n<Limt name=\"channel-count\" min=\"1\" max=\"8\"/>\n</MediaCodec></Decoders>"},
        {__LINE__, "of two fixes, the one that loses nothing is applied",
         "<Decoders>" + codec + "\n<Limt name=\"size\" range=\"1x1-8x8\"/>\n<Limt name=\"channel-count\" min=\"1\"/>\n</MediaCodec></Decoders>",
         {"M:3:2: fixed: 'Limt' -> 'Limit' [unknown-element]",
          "M:4:2: not fixed: renaming 'Limt' to 'Limit' would lose codec 'acme.dec' [unknown-element]",
          "fixed 1 finding in 1 round"},
         "<Decoders>" + codec + "\n<Limit name=\"size\" range=\"1x1-8x8\"/>\n<Limt name=\"channel-count\" min=\"1\"/>\n</MediaCodec></Decoders>"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(doc(row.before));
        writeQuietFiles(tree);
        const std::string main = tree.path(kMain);
        const ToolRun run = runTool({"check", "--fix", "--root", tree.root()});
        EXPECT_EQ(readFile(main), doc(row.after));
        std::string expected;
        for (const std::string& line : row.printed) {
            expected += line[0] == 'M' ? main + line.substr(1) + "\n" : line;
        }
        const ToolRun after = runTool({"check", "--root", tree.root()});
        EXPECT_EQ(run.out, expected + "; " + remaining(tree) + "\n" + after.out);
        EXPECT_EQ(run.status, after.status);
        EXPECT_EQ(run.err, "");
    }
}

// The JSON offers only the fixes --fix applies: the refused one has none.
TEST(ToolFix, JsonOffersOnlyCertainFixes) {
    TempTree tree;
    tree.writeMain(
        doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n"
            "<Limt name=\"size\" range=\"1x1-8x8\"/>\n"
            "<Limt name=\"channel-count\" min=\"1\"/>\n</MediaCodec></Decoders>"));
    writeQuietFiles(tree);
    const Json findings =
        Json::parse(runTool({"check", "--format", "json", "--root", tree.root()}).out)
            .at("findings");
    std::vector<std::pair<int, size_t>> fixesByLine;
    for (const Json& f : findings) {
        if (f.at("rule") == "unknown-element") {
            fixesByLine.emplace_back(f.at("line").get<int>(), f.at("fixes").size());
        }
    }
    EXPECT_EQ(fixesByLine, (std::vector<std::pair<int, size_t>>{{3, 1}, {4, 0}}));
}

// A main list that is a symbolic link to a shared file: the link stays, the
// shared file is fixed, and its owner, group and mode stay what they were
// (another owner only where the test may give one).
TEST(ToolFix, WritesThroughLinksKeepingOwnerAndMode) {
    TempTree tree;
    const std::string shared = tree.path("shared/media_codecs.xml");
    tree.write("shared/media_codecs.xml",
               doc("<Settings><Setting name=\"depth\" vlaue=\"1\"/></Settings>"));
    tree.symlink("../../shared/media_codecs.xml", kMain);
    writeQuietFiles(tree);
    ASSERT_EQ(chmod(shared.c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(shared.c_str(), 4242, 4243), 0);
    }
    struct stat before {};
    ASSERT_EQ(stat(shared.c_str(), &before), 0);

    const ToolRun run = runTool({"check", "--fix", "--root", tree.root()});
    EXPECT_EQ(run.err, "");
    struct stat link {};
    ASSERT_EQ(lstat(tree.path(kMain).c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(tree.path(kMain)), "../../shared/media_codecs.xml");
    EXPECT_EQ(readFile(shared), doc("<Settings><Setting name=\"depth\" value=\"1\"/></Settings>"));
    struct stat after {};
    ASSERT_EQ(stat(shared.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (root) {
        EXPECT_EQ(after.st_uid, 4242u);
    }
    // No temporary file is left beside it.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tree.path("shared"))) {
        EXPECT_EQ(entry.path().filename(), "media_codecs.xml");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// A file with a second hard link is not rewritten, nor is any other file of
// the tree: the fixes are written all or none.
TEST(ToolFix, HardLinkedFileStopsEveryWrite) {
    TempTree tree;
    tree.writeMain(
        doc("<Include href=\"media_codecs_a.xml\"/>\n<Include href=\"media_codecs_b.xml\"/>"));
    tree.write("vendor/etc/media_codecs_a.xml",
               doc("<Settings><Settng name=\"a\" value=\"1\"/></Settings>"));
    tree.write("vendor/etc/media_codecs_b.xml",
               doc("<Settings><Settng name=\"b\" value=\"1\"/></Settings>"));
    writeQuietFiles(tree);
    const std::string b = tree.path("vendor/etc/media_codecs_b.xml");
    ASSERT_EQ(link(b.c_str(), tree.path("b-copy.xml").c_str()), 0);
    const std::string aBefore = readFile(tree.path("vendor/etc/media_codecs_a.xml"));
    const std::string bBefore = readFile(b);
    const ToolRun run = runTool({"check", "--fix", "--root", tree.root()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "media-codecs: " + b +
                           ": has 2 hard links, which a rewrite would separate; nothing written\n");
    EXPECT_EQ(readFile(tree.path("vendor/etc/media_codecs_a.xml")), aBefore);
    EXPECT_EQ(readFile(b), bBefore);
}

// --diff prints the two rounds' changes as one diff, changes nothing, and
// patch applies it to give the files --fix writes.
TEST(ToolFix, DiffShowsWhatFixWouldWrite) {
    TempTree tree;
    const std::string main =
        "<MediaCodecs>\n<Decodrs>\n"
        "<MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n"
        "<Limit name=\"size\" range=\"1x1-8x8\"/>\n<Limit name=\"alignment\" value=\"2x2\"/>\n"
        "<Limit name=\"block-size\" value=\"16x16\"/>\n<Limit name=\"bitrate\" range=\"1-9\"/>\n"
        "<Limt name=\"complexity\" default=\"1\" range=\"0-2\"/>\n"
        "</MediaCodec>\n</Decodrs>\n</MediaCodecs>";
    tree.writeMain(main);
    writeQuietFiles(tree);
    const ToolRun run = runTool({"check", "--diff", "--root", tree.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "--- a/vendor/etc/media_codecs.xml\n"
              "+++ b/vendor/etc/media_codecs.xml\n"
              "@@ -1,11 +1,11 @@\n"
              " <MediaCodecs>\n"
              "-<Decodrs>\n"
              "+<Decoders>\n"
              " <MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n"
              " <Limit name=\"size\" range=\"1x1-8x8\"/>\n"
              " <Limit name=\"alignment\" value=\"2x2\"/>\n"
              " <Limit name=\"block-size\" value=\"16x16\"/>\n"
              " <Limit name=\"bitrate\" range=\"1-9\"/>\n"
              "-<Limt name=\"complexity\" default=\"1\" range=\"0-2\"/>\n"
              "+<Limit name=\"complexity\" default=\"1\" range=\"0-2\"/>\n"
              " </MediaCodec>\n"
              "-</Decodrs>\n"
              "+</Decoders>\n"
              " </MediaCodecs>\n"
              "\\ No newline at end of file\n");
    EXPECT_EQ(readFile(tree.path(kMain)), main);

    // patch, the diff's own consumer, gives the bytes --fix writes.
    TempTree copy;
    std::filesystem::copy(tree.root(), copy.root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::string diffFile = tree.path("fix.diff");
    {
        FILE* f = fopen(diffFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(run.out.c_str(), f);
        fclose(f);
    }
    const std::string patch = "patch --quiet -p1 -d '" + copy.root() + "' < '" + diffFile + "'";
    ASSERT_EQ(std::system(patch.c_str()), 0);
    EXPECT_EQ(runTool({"check", "--fix", "--root", tree.root()}).err, "");
    EXPECT_EQ(readFile(copy.path(kMain)), readFile(tree.path(kMain)));
    EXPECT_NE(readFile(tree.path(kMain)), main);

    // Nothing left to change: no diff, status 0.
    const ToolRun clean = runTool({"check", "--diff", "--root", tree.root()});
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(clean.status, 0);
}

// --diff prints a line as the file has it where that is safe to print, so
// that patch applies it (tabs, a CRLF line end), and escapes what could
// reorder or hide the text (a right-to-left override in a name).
TEST(ToolFix, DiffLinesAsTheFileHasThem) {
    struct Row {
        int sourceLine;
        const char* name;
        std::string main;
        std::string hunk;
        bool patchApplies;
    };
    const std::string rlo = "\xE2\x80\xAE";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "tab and CRLF kept",
         "<MediaCodecs>\r\n\t<Settings><Setting name=\"a\" vlaue=\"1\"/></Settings>\r\n</MediaCodecs>\r\n",
         "@@ -1,3 +1,3 @@\n <MediaCodecs>\r\n-\t<Settings><Setting name=\"a\" vlaue=\"1\"/></Settings>\r\n"
         "+\t<Settings><Setting name=\"a\" value=\"1\"/></Settings>\r\n </MediaCodecs>\r\n",
         true},
        {__LINE__, "an override escaped",
         "<MediaCodecs>\n<Settings><Setting name=\"a" + rlo + "b\" vlaue=\"1\"/></Settings>\n</MediaCodecs>\n",
         "@@ -1,3 +1,3 @@\n <MediaCodecs>\n-<Settings><Setting name=\"a\\u202eb\" vlaue=\"1\"/></Settings>\n"
         "+<Settings><Setting name=\"a\\u202eb\" value=\"1\"/></Settings>\n </MediaCodecs>\n",
         false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(row.main);
        writeQuietFiles(tree);
        const ToolRun run = runTool({"check", "--diff", "--root", tree.root()});
        EXPECT_EQ(
            run.out,
            "--- a/vendor/etc/media_codecs.xml\n+++ b/vendor/etc/media_codecs.xml\n" + row.hunk);
        EXPECT_EQ(run.status, 1);
        if (!row.patchApplies) continue;
        const std::string diffFile = tree.path("fix.diff");
        FILE* f = fopen(diffFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(run.out.c_str(), f);
        fclose(f);
        const std::string patch = "patch --quiet -p1 -d '" + tree.root() + "' < '" + diffFile + "'";
        ASSERT_EQ(std::system(patch.c_str()), 0);
        std::string fixed = row.main;
        fixed.replace(fixed.find("vlaue"), 5, "value");
        EXPECT_EQ(readFile(tree.path(kMain)), fixed);
    }
}

// The rounds stop at their bound and say whether certain fixes were left:
// a section whose misspelt name hides a misspelt Limit takes two.
TEST(ToolFix, RoundsStopAtTheirBound) {
    TempTree tree;
    tree.writeMain(
        doc("<Decodrs><MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n"
            "<Limt name=\"size\" range=\"1x1-8x8\"/>\n</MediaCodec></Decodrs>"));
    writeQuietFiles(tree);
    const mediacodecs::CheckOptions options;
    const mediacodecs::FixPlan one = mediacodecs::planFixes(tree.root(), options, 1);
    EXPECT_EQ(one.rounds, 1u);
    EXPECT_EQ(one.findingsFixed, 1u);
    EXPECT_TRUE(one.roundsExhausted);
    ASSERT_EQ(one.files.size(), 1u);
    EXPECT_EQ(one.files[0].after,
              doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n"
                  "<Limt name=\"size\" range=\"1x1-8x8\"/>\n</MediaCodec></Decoders>"));
    const mediacodecs::FixPlan two = mediacodecs::planFixes(tree.root(), options, 2);
    EXPECT_EQ(two.rounds, 2u);
    EXPECT_EQ(two.findingsFixed, 2u);
    EXPECT_FALSE(two.roundsExhausted);
    // Nothing is written by the rounds themselves.
    EXPECT_EQ(readFile(tree.path(kMain)), one.files[0].before);
}

// --fix and --diff go alone: together, or with --format, they are a usage
// error that changes nothing.
TEST(ToolFix, FixAndDiffGoAlone) {
    struct Row {
        int sourceLine;
        std::vector<std::string> options;
        std::string error;
    };
    const Row rows[] = {
        {__LINE__,
         {"--fix", "--diff"},
         "media-codecs: check --diff shows what --fix would write; give one of them\n"},
        {__LINE__,
         {"--diff", "--format", "json"},
         "media-codecs: check --diff prints text; leave out --format\n"},
        {__LINE__,
         {"--fix", "--format", "sarif"},
         "media-codecs: check --fix prints text; leave out --format\n"},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.error);
        TempTree tree;
        const std::string main = doc("<Settings><Setting name=\"depth\" vlaue=\"1\"/></Settings>");
        tree.writeMain(main);
        std::vector<std::string> args{"check", "--root", tree.root()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.error + "Try 'media-codecs check --help'.\n");
        EXPECT_EQ(readFile(tree.path(kMain)), main);
    }
}

// A fix's line and column count characters as the load counts them: a
// byte of ISO-8859-1 is a character whatever its value, a character of
// UTF-16 two bytes, its byte-order mark none.
TEST(ToolFix, FixPlacesCountCharactersInTheFilesEncoding) {
    const auto utf16le = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (const char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    struct Row {
        int sourceLine;
        const char* what;
        std::string bytes;
        const char* rule;
        // Where its fix starts.
        int line;
        int column;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "ISO-8859-1, bytes 0xA0 to 0xBF before the name",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<MediaCodecs><!-- \xB0\xAB\xA0 --><Decoders><MediaCodec name=\"a.decoder\" "
         "type=\"audio/x-a\"><Limt name=\"bitrate\" range=\"1-2\"/></MediaCodec></Decoders>"
         "</MediaCodecs>\n",
         "unknown-element", 2, 83},
        {__LINE__, "UTF-16 with its byte-order mark",
         utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<MediaCodecs>\n"
                 "<!-- media-codecs: disable-next-line ignored-text -->\n"
                 "<Decoders><MediaCodec name=\"a.decoder\" type=\"audio/x-a\"/></Decoders>\n"
                 "</MediaCodecs>\n"),
         "unused-suppression", 3, 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.what);
        TempTree tree;
        tree.writeMain(row.bytes);
        const ToolRun run = runTool({"check", "--root", tree.root(), "--format", "json"});
        const Json findings = Json::parse(run.out).at("findings");
        ASSERT_EQ(findings.size(), 1u) << run.out;
        EXPECT_EQ(findings[0].at("rule"), row.rule);
        ASSERT_EQ(findings[0].at("fixes").size(), 1u) << run.out;
        const Json& fix = findings[0].at("fixes")[0];
        EXPECT_EQ(fix.at("line"), row.line);
        EXPECT_EQ(fix.at("column"), row.column);
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
