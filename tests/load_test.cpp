// SPDX-License-Identifier: Apache-2.0
// Loading of the configuration files: where the main and performance lists
// are looked for, how each file is read block by block, and what a failure of
// each top-level file does to the catalogue and to initCheck().
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// A Decoders section declaring one codec per name, each with one media type.
std::string decoders(const std::vector<std::string>& names) {
    // Names go into the XML unescaped, so they must be free of quotes, '<' and '&'. An empty list
    // still gives a well-formed, empty Decoders section.
    std::string xml = "<Decoders>\n";
    for (const std::string& name : names) {
        xml += "  <MediaCodec name=\"" + name + "\" type=\"video/x-acme\"/>\n";
    }
    return xml + "</Decoders>";
}

// What a load in a child process reports back: the status, the codec names
// and the exact log lines, one per line.
std::string outcome(status_t status, const std::vector<std::string>& codecs,
                    const std::vector<std::string>& log) {
    // The child builds this text from its parser and the parent builds the expected text with the
    // same function, so status, names and log lines are compared as one string. The order of both
    // lists therefore matters.
    std::string out = "status " + std::to_string(status) + "\n";
    for (const std::string& name : codecs) out += "codec " + name + "\n";
    for (const std::string& line : log) out += "log " + line + "\n";
    return out;
}

// The same pair of lists is written into several configuration directories, and each codec is
// named after the directory it lies in. The names in the catalogue then tell which copy was read.
TEST(LoadSearch, FirstConfigurationDirectoryHoldingTheListWins) {
    struct Row {
        // Each row carries the line it is written on, since the checks run in one shared loop and
        // their own line cannot tell the rows apart.
        int sourceLine;
        const char* label;
        std::vector<std::string> dirs;  // directories holding both lists
        const char* expectedDir;
    };
    const Row rows[] = {
        {__LINE__, "odm, vendor and etc", {"odm/etc", "vendor/etc", "etc"}, "odm/etc"},
        {__LINE__, "vendor and etc", {"vendor/etc", "etc"}, "vendor/etc"},
        {__LINE__, "odm and etc", {"odm/etc", "etc"}, "odm/etc"},
        {__LINE__, "etc only", {"etc"}, "etc"},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.label);
        TempTree tree;
        for (const std::string& dir : row.dirs) {
            tree.write(dir + "/media_codecs.xml", doc(decoders({"main.from." + dir})));
            tree.write(dir + "/media_codecs_performance.xml", doc(decoders({"perf.from." + dir})));
        }
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusOk);
        const std::string dir = row.expectedDir;
        // Exact equality also shows that the directories are not merged: with odm/etc, vendor/etc
        // and etc all filled, only main.from.odm/etc and perf.from.odm/etc may appear.
        EXPECT_EQ(codecNames(*parser),
                  (std::vector<std::string>{"main.from." + dir, "perf.from." + dir}));
        // No row writes profiling results, so the warning about them is expected in each load and
        // anything beyond it fails the test.
        EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
    }
}

// Every row puts something other than a plain file at the odm/etc path and a good list in
// vendor/etc. A path that is passed over must leave no error behind: the search simply goes on to
// vendor/etc.
TEST(LoadSearch, OnlyRegularFilesCountAfterFollowingLinks) {
    struct Row {
        int sourceLine;
        const char* label;
        // Prepares odm/etc/media_codecs.xml as something other than a plain file.
        std::function<void(const TempTree&)> prepareOdm;
        // "linked.decoder" means the odm/etc entry was used, "vendor.decoder" that the search went
        // past it.
        const char* expectedCodec;
    };
    const Row rows[] = {
        {__LINE__, "a directory is passed over",
         [](const TempTree& t) { t.mkdir("odm/etc/media_codecs.xml"); }, "vendor.decoder"},
        {__LINE__, "a link to a regular file is found",
         [](const TempTree& t) {
             t.write("elsewhere/real.xml", doc(decoders({"linked.decoder"})));
             t.symlink(t.path("elsewhere/real.xml"), "odm/etc/media_codecs.xml");
         },
         "linked.decoder"},
        {__LINE__, "a relative link to a regular file is found",
         [](const TempTree& t) {
             t.write("odm/etc/real.xml", doc(decoders({"linked.decoder"})));
             // The target is resolved from the directory of the link, odm/etc, and not from the
             // working directory of the test.
             t.symlink("real.xml", "odm/etc/media_codecs.xml");
         },
         "linked.decoder"},
        {__LINE__, "a link to a directory is passed over",
         [](const TempTree& t) {
             t.mkdir("elsewhere/dir");
             t.symlink(t.path("elsewhere/dir"), "odm/etc/media_codecs.xml");
         },
         "vendor.decoder"},
        {__LINE__, "a dangling link is passed over",
         [](const TempTree& t) {
             // The target is never created, so following the link finds nothing, although the link
             // itself exists.
             t.symlink(t.path("elsewhere/missing.xml"), "odm/etc/media_codecs.xml");
         },
         "vendor.decoder"},
        {__LINE__, "a FIFO is passed over",
         [](const TempTree& t) {
             t.mkdir("odm/etc");
             // Opening a FIFO to read blocks until a writer appears, so a search that opened it
             // instead of checking its type could hang here. A failed ASSERT leaves only this
             // lambda; the row then runs on with the failure recorded.
             ASSERT_EQ(mkfifo(t.path("odm/etc/media_codecs.xml").c_str(), 0644), 0);
         },
         "vendor.decoder"},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.label);
        TempTree tree;
        row.prepareOdm(tree);
        tree.writeMain(doc(decoders({"vendor.decoder"})));
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusOk);
        EXPECT_EQ(codecNames(*parser), std::vector<std::string>{row.expectedCodec});
        EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
    }
}

// The search picks a file by its existence and type, not by whether it can be read. The unreadable
// odm/etc list is thus chosen, fails to open, and the readable vendor/etc list is not used in its
// place.
TEST(LoadSearch, UnreadableRegularFileIsStillChosenAndFails) {
    TempTree tree;
    tree.write("odm/etc/media_codecs.xml", doc(decoders({"odm.decoder"})));
    tree.writeMain(doc(decoders({"vendor.decoder"})));
    // Readable and traversable for everyone except the chosen file itself.
    for (const char* dir : {"", "odm", "odm/etc", "vendor", "vendor/etc"}) {
        // The empty entry stands for the root of the tree itself. The unprivileged user needs
        // search permission on each directory of the path; without it the file could not even be
        // found, and the test would exercise a different case.
        ASSERT_EQ(chmod((tree.root() + "/" + dir).c_str(), 0755), 0) << dir;
    }
    ASSERT_EQ(chmod(tree.path("vendor/etc/media_codecs.xml").c_str(), 0644), 0);
    // Mode 0 forbids opening the file, but its type can still be looked up, because that needs
    // permissions on the directories only.
    ASSERT_EQ(chmod(tree.path("odm/etc/media_codecs.xml").c_str(), 0), 0);

    // Root opens any file, so the load runs as an unprivileged user then.
    const ChildResult child = runInChild([&tree](std::string* out) {
        // The group is changed first, because a process that has given up root through setuid may
        // no longer change its group. The drop cannot be undone, which is why it happens in a
        // child process and not in the test itself.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            *out = std::string("cannot drop privileges: ") + strerror(errno);
            return 1;
        }
        // The capture has to exist before the parser, whose constructor does the loading and
        // logging. Both live in the child, so the lines reach the parent only through the output
        // text.
        LogCapture log;
        MediaCodecsXmlParser parser(tree.root().c_str());
        *out = outcome(parser.initCheck(), codecNames(parser), log.lines());
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The names are empty although vendor/etc holds a good list. The lines stand in load order:
    // the failed main list first, the profiling results last.
    EXPECT_EQ(child.output, outcome(kStatusNotFound, {},
                                    {unableToOpen(tree.path("odm/etc/media_codecs.xml")),
                                     profilingMissing(tree)}));
}

// The performance list is found in etc although no directory holds a main list, so neither search
// depends on the other. The status reports the missing main list even though two codecs were
// loaded.
TEST(LoadSequence, MissingMainListIsSilentAndLaterFilesAreStillRead) {
    TempTree tree;
    tree.write("etc/media_codecs_performance.xml", doc(decoders({"perf.decoder"})));
    tree.write(kProfilingResults, doc(decoders({"profiled.decoder"})));
    LogCapture log;
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusNotFound);
    // The profiling results exist here, so even their usual warning is absent.
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(codecNames(*parser), (std::vector<std::string>{"perf.decoder", "profiled.decoder"}));
}

TEST(LoadSequence, MissingOptionalFilesGiveOneWarningAndKeepStatus) {
    TempTree tree;
    tree.writeMain(doc(decoders({"main.decoder"})));
    LogCapture log;
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    // No message at all for the performance list, one for the profiling results.
    EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
    EXPECT_EQ(codecNames(*parser), std::vector<std::string>{"main.decoder"});

    // With no file at all the log is the same as above, and only the status tells that the main
    // list is missing.
    TempTree empty;
    LogCapture emptyLog;
    auto nothing = empty.load();
    EXPECT_EQ(nothing->initCheck(), kStatusNotFound);
    EXPECT_EQ(emptyLog.lines(), std::vector<std::string>{profilingMissing(empty)});
}

// The text in parentheses is the XML parser's reason. A root that is never closed gives the same
// reason as an empty file, since in both the input ends before one complete root element was seen.
TEST(LoadSequence, DocumentsWithoutElementsAreMalformed) {
    struct Row {
        int sourceLine;
        const char* label;
        const char* content;
        const char* message;
    };
    const Row rows[] = {
        {__LINE__, "empty file", "", "malformed (no element found)"},
        {__LINE__, "only blanks", " \n\t\n", "malformed (no element found)"},
        {__LINE__, "only a comment", "<!-- nothing -->\n", "malformed (no element found)"},
        {__LINE__, "root never closed", "<MediaCodecs>\n<Decoders/>\n",
         "malformed (no element found)"},
        {__LINE__, "second root", "<MediaCodecs/>\n<MediaCodecs/>\n",
         "malformed (junk after document element)"},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.label);
        TempTree tree;
        // The content is written as it stands, without doc(), because the rows are about the root
        // element itself being absent, open or repeated.
        tree.writeMain(row.content);
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusMalformed);
        // The warning after the error shows that a malformed main list does not end the load: the
        // profiling results are still looked for.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{E(row.message), profilingMissing(tree)}));
    }
}

// A document of exactly size bytes whose codec element starts at byte
// codecAt (padding goes into a comment before it).
std::string sizedDocument(size_t size, size_t codecAt) {
    const std::string head = "<MediaCodecs>\n<!--";
    const std::string mid = "-->\n<Decoders>";
    const std::string codec = "<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/>";
    const std::string tail = "</Decoders>\n<!--";
    const std::string end = "-->\n</MediaCodecs>\n";
    // The fixed pieces come to 18 + 14 + 59 + 16 + 19 = 126 bytes. For size 200 and codecAt 40 the
    // first comment gets 40 - 32 = 8 bytes of padding and the second 200 - 126 - 8 = 66.
    const size_t fixed = head.size() + mid.size() + codec.size() + tail.size() + end.size();
    // The lengths are unsigned, so a layout that does not fit would wrap to a huge padding length
    // below. With the codec at 40 the smallest size is 134. ASSERT macros cannot be used in a
    // function that returns a value, hence the recorded failure and the empty result, which the
    // caller's size check then stops at.
    if (codecAt < head.size() + mid.size() || size < fixed + codecAt - head.size() - mid.size()) {
        ADD_FAILURE() << "cannot lay out " << size << " bytes with the codec at " << codecAt;
        return "";
    }
    const size_t before = codecAt - head.size() - mid.size();
    const size_t after = size - fixed - before;
    return head + std::string(before, 'x') + mid + codec + tail + std::string(after, 'x') + end;
}

TEST(LoadSequence, ReadsFilesAroundTheBlockSize) {
    struct Row {
        int sourceLine;
        size_t size;
        size_t codecAt;
    };
    // 512 bytes is one full block followed by an empty final one; the other
    // sizes put the end of the file or the codec element across a block edge.
    const Row rows[] = {{__LINE__, 200, 40},   {__LINE__, 511, 40},   {__LINE__, 512, 40},
                        {__LINE__, 512, 392},  {__LINE__, 513, 40},   {__LINE__, 600, 480},
                        {__LINE__, 1024, 480}, {__LINE__, 1100, 1000}};
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, ::testing::Message()
                                  << row.size << " bytes, codec at " << row.codecAt);
        TempTree tree;
        const std::string content = sizedDocument(row.size, row.codecAt);
        ASSERT_EQ(content.size(), row.size);
        tree.writeMain(content);
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusOk);
        EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
        // The whole dump is compared, so an element cut by a block edge must come out once, with
        // its name and type intact.
        EXPECT_EQ(dumpCatalogue(*parser),
                  "codec acme.video.decoder decoder\n  type video/x-acme\n");
    }
}

// A directory can be opened for reading, and only the read then fails. That is why the message
// speaks of read and not of a file that could not be opened.
TEST(LoadSequence, DirectoryInPlaceOfAFileIsAReadError) {
    {
        SCOPED_TRACE("profiling results path is a directory: forgiven");
        TempTree tree;
        tree.writeMain(doc(decoders({"main.decoder"})));
        // This path is fixed and not searched for, so unlike a directory in place of the main list
        // it is not passed over. The failure is logged, but the status stays that of the main
        // list.
        tree.mkdir(kProfilingResults);
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusOk);
        EXPECT_EQ(log.lines(), std::vector<std::string>{E("failed in call to read")});
        EXPECT_EQ(codecNames(*parser), std::vector<std::string>{"main.decoder"});
    }
    {
        SCOPED_TRACE("main list includes a directory: the main list fails");
        TempTree tree;
        // The include stands between two codecs: main.decoder is already declared when it fails,
        // late.decoder is still to come. Neither may be in the catalogue afterwards.
        tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="main.decoder" type="video/x-acme"/>
  <Include href="media_codecs_dir.xml"/>
  <MediaCodec name="late.decoder" type="video/x-acme"/>
</Decoders>)"));
        tree.mkdir("vendor/etc/media_codecs_dir.xml");
        tree.write("etc/media_codecs_performance.xml", doc(decoders({"perf.decoder"})));
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusReadError);
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{E("failed in call to read"), profilingMissing(tree)}));
        // The performance list is read after the main list has failed, and what it declares stays.
        EXPECT_EQ(codecNames(*parser), std::vector<std::string>{"perf.decoder"});
    }
}

TEST(LoadSequence, TextCommentsAndProcessingInstructionsHaveNoEffect) {
    const std::string plain = doc(R"(<Settings>
  <Setting name="max-video-sessions" value="4"/>
</Settings>
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="needs-warmup"/>
    <Limit name="bitrate" range="1-100"/>
    <Feature name="tunnel-play" required="true"/>
    <Type name="video/x-acme-hd">
      <Limit name="size" min="2x2" max="64x64"/>
    </Type>
  </MediaCodec>
</Decoders>
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen"/>
</Encoders>)");
    // The noise holds elements that would change the result if they were taken for markup: codecs
    // in a comment and in CDATA, a hidden setting and quirk, and a bitrate limit in the CDATA of
    // the second type.
    const std::string noisy = R"(<?xml version="1.0" encoding="utf-8"?>
<!-- <MediaCodec name="commented.decoder" type="video/x-none"/> -->
<?acme-tool generated="yes"?>
<MediaCodecs>some text
<Settings>text &amp; more<!-- <Setting name="hidden" value="1"/> -->
  <Setting name="max-video-sessions" value="4"/><?pi inside settings?>
</Settings>
<![CDATA[<Decoders><MediaCodec name="cdata.decoder" type="x"/></Decoders>]]>
<Decoders>decoders text
  <MediaCodec name="acme.video.decoder" type="video/x-acme">codec text &lt;Quirk/&gt;
    <Quirk name="needs-warmup"/><!-- <Quirk name="hidden"/> -->
    <Limit name="bitrate" range="1-100"/><?pi in codec?>
    <Feature name="tunnel-play" required="true"/>
    <Type name="video/x-acme-hd">type text<![CDATA[<Limit name="bitrate" range="5-6"/>]]>
      <Limit name="size" min="2x2" max="64x64"/><?pi in type?>
    </Type>
  </MediaCodec>
</Decoders>
<Encoders><!-- comment -->
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen">encoder text</MediaCodec>
</Encoders>
trailing text</MediaCodecs>
<!-- after the root --><?after the root?>
)";
    TempTree plainTree;
    plainTree.writeMain(plain);
    LogCapture plainLog;
    auto expected = plainTree.load();
    // A failed reference load would make the comparison below worthless, so the test stops here.
    ASSERT_EQ(expected->initCheck(), kStatusOk);

    TempTree tree;
    tree.writeMain(noisy);
    LogCapture log;
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
    EXPECT_EQ(dumpCatalogue(*parser), dumpCatalogue(*expected));
    // Comparing with written-out text as well catches a mistake that changes both loads in the
    // same way.
    EXPECT_EQ(dumpCatalogue(*parser),
              "setting max-video-sessions=4\n"
              "codec acme.video.decoder decoder\n"
              "  type video/x-acme\n"
              "    limit bitrate-range=1-100\n"
              "    flag tunnel-play=1\n"
              "  type video/x-acme-hd\n"
              "    limit size-range=2x2-64x64\n"
              "  quirk needs-warmup\n"
              "codec lumen.audio.encoder encoder\n"
              "  type audio/x-lumen\n");
}

// The codec map is emptied when the main list fails, but its settings and quirks stay. The files
// after it are read as usual and fill the map again.
TEST(LoadPolicy, MainListFailingHalfWayEmptiesCodecsOnly) {
    struct Row {
        int sourceLine;
        const char* label;
        const char* fragment;  // placed in Decoders after the first codec
        status_t status;
        // The one message of the failure; "$VENDOR" stands for the vendor/etc path.
        std::string message;
    };
    // The refused element declares the codec of the same name a second time without update="true".
    // The same message serves an update of a codec that does not exist.
    const Row rows[] = {
        {__LINE__, "syntax error", "<Broken></Mismatch>", kStatusMalformed,
         E("malformed (mismatched tag)")},
        {__LINE__, "refused element",
         R"(<MediaCodec name="acme.video.decoder" type="video/x-acme"/>)", kStatusInvalid,
         E("addMediaCodecFromAttributes: updating non-existing codec or vice versa")},
        {__LINE__, "missing include", R"(<Include href="media_codecs_absent.xml"/>)",
         kStatusNotFound, "$VENDOR/media_codecs_absent.xml"},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.label);
        TempTree tree;
        tree.writeMain(doc(std::string(R"(<Settings>
  <Setting name="main-setting" value="1"/>
</Settings>
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="main-quirk"/>
  </MediaCodec>
  )") + row.fragment + R"(
  <MediaCodec name="never.decoder" type="video/x-acme"/>
</Decoders>)"));
        tree.write("etc/media_codecs_performance.xml", doc(R"(<Settings>
  <Setting name="perf-setting" value="2"/>
</Settings>
)" + decoders({"perf.decoder"})));
        tree.write(kProfilingResults, doc(decoders({"profiled.decoder"})));

        std::string message = row.message;
        // The rows are made before the tree exists, so they cannot hold its path. "$VENDOR" is 7
        // characters long; substr(7) leaves "/media_codecs_absent.xml", which is put behind the
        // vendor/etc path of this tree.
        if (message.rfind("$VENDOR", 0) == 0) {
            message = unableToOpen(tree.path("vendor/etc") + message.substr(7));
        }
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), row.status);
        // Profiling results are present in every row, so the failure of the main list is the only
        // line.
        EXPECT_EQ(log.lines(), std::vector<std::string>{message});
        EXPECT_EQ(codecNames(*parser),
                  (std::vector<std::string>{"perf.decoder", "profiled.decoder"}));
        EXPECT_EQ(settingsOf(*parser), (std::map<std::string, std::string>{{"main-setting", "1"},
                                                                           {"perf-setting", "2"}}));
        std::vector<AString> quirks;
        // The quirk is still found although its codec is no longer among the names: quirks are not
        // dropped with the codec map.
        ASSERT_EQ(parser->getQuirks("acme.video.decoder", &quirks), kStatusOk);
        ASSERT_EQ(quirks.size(), 1u);
        EXPECT_STREQ(quirks[0].c_str(), "main-quirk");
        EXPECT_EQ(parser->getQuirks("never.decoder", &quirks), kStatusNotFound);
    }
}

TEST(LoadPolicy, OptionalFilesFailingHalfWayKeepWhatTheyMade) {
    TempTree tree;
    // The main list succeeds, so the status must stay OK through both failures that follow.
    tree.writeMain(doc(decoders({"main.decoder"})));
    // The performance list reopens a codec of the main list, adds its own,
    // then refuses an element; the profiling results break off in syntax.
    tree.write("odm/etc/media_codecs_performance.xml", doc(R"(<Decoders>
  <MediaCodec name="main.decoder" update="true">
    <Limit name="measured-frame-rate-320x240" range="100-200"/>
  </MediaCodec>
  <MediaCodec name="perf.decoder" type="video/x-perf"/>
  <MediaCodec name="perf.decoder" type="video/x-perf"/>
  <MediaCodec name="perf.late.decoder" type="video/x-perf"/>
</Decoders>)"));
    // The second codec is left open, so the end tag of Decoders does not match it. Its start tag
    // has been handled by then, which is enough to declare the codec and its type.
    tree.write(kProfilingResults, R"(<MediaCodecs>
<Decoders>
  <MediaCodec name="profiled.decoder" type="video/x-profiled"/>
  <MediaCodec name="profiled.late.decoder" type="video/x-profiled">
</Decoders>
</MediaCodecs>
)");
    LogCapture log;
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  E("addMediaCodecFromAttributes: updating non-existing codec or vice versa"),
                  E("malformed (mismatched tag)")}));
    // The syntax error comes after profiled.late.decoder was declared.
    EXPECT_EQ(dumpCatalogue(*parser),
              "codec main.decoder decoder\n"
              "  type video/x-acme\n"
              "    limit measured-frame-rate-320x240-range=100-200\n"
              "codec perf.decoder decoder\n"
              "  type video/x-perf\n"
              "codec profiled.decoder decoder\n"
              "  type video/x-profiled\n"
              "codec profiled.late.decoder decoder\n"
              "  type video/x-profiled\n");
}

// A file is read up to MediaCodecsXmlParser::kMaxFileSize bytes: one of
// exactly that size loads as any other, one byte more ends its read with
// one error and READ_ERROR, top-level or included, the codec map emptied
// for the main list as for any failure of it.
TEST(LoadPolicy, AFileIsReadUpToItsSizeBound) {
    const size_t bound = MediaCodecsXmlParser::kMaxFileSize;
    // The error message below spells the bound out as 67108864, which is 64 * 1024 * 1024. If the
    // constant changes, the test stops here rather than at a puzzling text difference.
    ASSERT_EQ(bound, size_t{64} << 20);
    const auto sized = [](size_t size) {
        // The codec stands at the very start, so it is declared long before the bound is reached.
        // Its absence after a failure therefore shows that the map was emptied. The size must be
        // at least that of head and tail together, or the subtraction wraps.
        const std::string head =
            "<MediaCodecs><Decoders><MediaCodec name=\"big.decoder\" type=\"video/x-big\"/>"
            "</Decoders><!--";
        const std::string tail = "--></MediaCodecs>\n";
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    };
    struct Row {
        int sourceLine;
        const char* name;
        size_t size;
        bool included;
    };
    const Row rows[] = {
        {__LINE__, "a main list of the bound", bound, false},
        {__LINE__, "a main list one byte over", bound + 1, false},
        {__LINE__, "an included file of the bound", bound, true},
        {__LINE__, "an included file one byte over", bound + 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        // An empty but valid file keeps the warning about missing profiling results out of the
        // log.
        tree.write(kProfilingResults, "<MediaCodecs/>");
        // This is the file the error has to name: the main list, or the included file when the row
        // puts the large content there.
        std::string path = tree.path("vendor/etc/media_codecs.xml");
        if (row.included) {
            tree.writeMain(doc("<Include href=\"media_codecs_big.xml\"/>"));
            path = tree.path("vendor/etc/media_codecs_big.xml");
            tree.write("vendor/etc/media_codecs_big.xml", sized(row.size));
        } else {
            tree.writeMain(sized(row.size));
        }
        LogCapture log;
        const auto parser = tree.load();
        if (row.size <= bound) {
            EXPECT_EQ(parser->initCheck(), kStatusOk);
            EXPECT_EQ(log.lines(), std::vector<std::string>{});
            EXPECT_EQ(codecNames(*parser), std::vector<std::string>{"big.decoder"});
        } else {
            EXPECT_EQ(parser->initCheck(), kStatusReadError);
            EXPECT_EQ(log.lines(),
                      std::vector<std::string>{E("file larger than 67108864 bytes: " + path)});
            EXPECT_EQ(codecNames(*parser), std::vector<std::string>{});
        }
    }
}

// A refused element does not stop the block being parsed, only the reading of further blocks. A
// syntax error later in the same block is thus still found, logged second, and its status replaces
// that of the refusal.
TEST(LoadPolicy, SyntaxErrorInTheSameBlockWinsOverAHandlerFailure) {
    struct Row {
        int sourceLine;
        const char* label;
        size_t padding;  // bytes of comment between the refused element and the syntax error
        status_t status;
        std::vector<std::string> messages;
    };
    const std::string refused = E("addMediaCodecFromAttributes: unrecognized attribute: colour");
    // Blocks are 512 bytes, so 600 bytes of padding push the mismatched tag into a later block,
    // which is never parsed. With no padding the short document has both within its first block.
    const Row rows[] = {
        {__LINE__, "same block", 0, kStatusMalformed, {refused, E("malformed (mismatched tag)")}},
        {__LINE__, "later block", 600, kStatusInvalid, {refused}},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.label);
        TempTree tree;
        tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" colour="red" type="video/x-acme"/>
  <!--)" + std::string(row.padding, 'p') +
                           R"(-->
  <Oops>
</Decoders>)"));
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), row.status);
        std::vector<std::string> expected = row.messages;
        // The path in this warning belongs to the tree, so it can be added only after the tree is
        // made.
        expected.push_back(profilingMissing(tree));
        EXPECT_EQ(log.lines(), expected);
        EXPECT_EQ(codecNames(*parser), std::vector<std::string>{});
    }
}

TEST(LoadDefaultPaths, DefaultConstructorReadsTheFixedPaths) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to chroot into a private device tree; without it the "
                        "default constructor would read this machine's own /odm, /vendor, /etc "
                        "and /data";
    }
    TempTree tree;
    // The main list is taken from vendor/etc and the performance list from etc, each from the
    // first directory that holds it. The etc copy of the main list must therefore not show up in
    // the names.
    tree.writeMain(doc(decoders({"vendor.decoder"})));
    tree.write("etc/media_codecs.xml", doc(decoders({"shadowed.decoder"})));
    tree.write("etc/media_codecs_performance.xml", doc(decoders({"perf.decoder"})));
    // Includes of the profiling results come from its own directory.
    tree.write(kProfilingResults, doc(R"(<Decoders>
  <MediaCodec name="profiled.decoder" type="video/x-profiled"/>
  <Include href="media_codecs_profiled_extra.xml"/>
  <Include href="media_codecs_missing.xml"/>
  <MediaCodec name="never.decoder" type="video/x-profiled"/>
</Decoders>)"));
    // The included codec has no Decoders element around it in its own file; it counts as a decoder
    // through the section that holds the Include.
    tree.write("data/misc/media/media_codecs_profiled_extra.xml",
               R"(<Included><MediaCodec name="extra.decoder" type="video/x-extra"/></Included>)");
    for (const char* dir : {"", "data", "data/misc", "data/misc/media"}) {
        ASSERT_EQ(chmod((tree.root() + "/" + dir).c_str(), 0755), 0) << dir;
    }

    const ChildResult child = runInChild([&tree](std::string* out) {
        // A changed root would last for the rest of the process, so it is set in the child. chroot
        // leaves the working directory where it was, outside the new root, and chdir moves it
        // inside.
        if (chroot(tree.root().c_str()) != 0 || chdir("/") != 0) {
            *out = std::string("chroot: ") + strerror(errno);
            // A code of its own lets the parent tell a refused chroot, which skips the test, from
            // a load that went wrong.
            return 77;
        }
        LogCapture log;
        MediaCodecsXmlParser parser;
        *out = outcome(parser.initCheck(), codecNames(parser), log.lines());
        return 0;
    });
    if (child.exitCode == 77) GTEST_SKIP() << "chroot is not permitted here: " << child.output;
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // The names come in alphabetical order, not in load order. The missing include ends the
    // profiling results before never.decoder, but extra.decoder stays and the status remains OK.
    // The logged path starts at /data because the tree is the root directory of the child.
    EXPECT_EQ(
        child.output,
        outcome(kStatusOk, {"extra.decoder", "perf.decoder", "profiled.decoder", "vendor.decoder"},
                {unableToOpen("/data/misc/media/media_codecs_missing.xml")}));
}

}  // namespace
}  // namespace testing
}  // namespace velmora
