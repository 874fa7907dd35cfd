// SPDX-License-Identifier: Apache-2.0
// Include elements: where included files are looked up, the file name rule,
// how an include's elements land in the section around it, how a failing
// include stops the files above it, and the guards against include loops,
// deep nesting and runaway fan-out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Exercises include handling of the codec-list parser from end to end: a test writes XML files
// into a temporary directory tree, loads them through loadWithLog, then compares the parser's
// status, the exact log lines and the settings, codecs or quirks left behind. The tree has to be
// complete before the load, since that is when the files are read. Table-driven tests build a
// fresh tree per row, so files from one row cannot satisfy an include in the next. Refused
// includes are mostly given a target that does exist, so that a wrongly accepted one shows up as
// extra data and not as a mere open failure. Elements placed before and after an include show
// where parsing stopped.
TEST(Include, ReadsFromTheDirectoryOfTheMainList) {
    TempTree tree;
    tree.writeMain(settingsDoc(R"(<Include href="media_codecs_audio.xml"/>)"));
    tree.write("vendor/etc/media_codecs_audio.xml",
               R"(<Part><Setting name="origin" value="vendor"/></Part>)");
    // Same name in the other configuration directories: never consulted.
    tree.write("odm/etc/media_codecs_audio.xml",
               R"(<Part><Setting name="origin" value="odm"/></Part>)");
    tree.write("etc/media_codecs_audio.xml",
               R"(<Part><Setting name="origin" value="etc"/></Part>)");

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    EXPECT_EQ(settingsOf(*loaded.parser),
              (std::map<std::string, std::string>{{"origin", "vendor"}}));
}

// Three top-level files use the same href, and the lookup directory must change with the file
// being read. A directory fixed once for the whole load would give three reads of one part and
// leave two of the expected settings out.
TEST(Include, EachTopLevelFileIncludesFromItsOwnDirectory) {
    TempTree tree;
    tree.writeMain(settingsDoc(R"(<Include href="media_codecs_part.xml"/>)"));
    tree.write("etc/media_codecs_performance.xml",
               settingsDoc(R"(<Include href="media_codecs_part.xml"/>)"));
    // The part for this list is expected from data/misc/media, so the lookup has to follow the
    // directory of kProfilingResults and not just the configuration directories.
    tree.write(kProfilingResults, settingsDoc(R"(<Include href="media_codecs_part.xml"/>)"));
    // Each directory's part names its own setting, so a part read from the
    // wrong directory shows as a missing or a duplicated setting.
    tree.write("vendor/etc/media_codecs_part.xml",
               R"(<Part><Setting name="part-in-vendor" value="1"/></Part>)");
    tree.write("etc/media_codecs_part.xml",
               R"(<Part><Setting name="part-in-etc" value="1"/></Part>)");
    tree.write("data/misc/media/media_codecs_part.xml",
               R"(<Part><Setting name="part-in-data" value="1"/></Part>)");

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    EXPECT_EQ(settingsOf(*loaded.parser),
              (std::map<std::string, std::string>{
                  {"part-in-data", "1"}, {"part-in-etc", "1"}, {"part-in-vendor", "1"}}));
}

// The lookup directory belongs to the top-level file and is passed down unchanged through nested
// includes. It is not recomputed from the location of the included file, whether that is taken as
// the link or as its target.
TEST(Include, IncludesOfIncludesAreLookedUpBesideTheTopLevelFile) {
    TempTree tree;
    tree.writeMain(settingsDoc(R"(<Include href="media_codecs_outer.xml"/>)"));
    // The outer file really lives in /odm/etc; the file it includes is still
    // taken from /vendor/etc, the main list's directory.
    tree.write("odm/etc/media_codecs_outer.xml",
               R"(<Outer><Include href="media_codecs_inner.xml"/></Outer>)");
    // The link target comes first, then the link's place in the tree. Opening the outer file
    // through vendor/etc therefore reads the copy in odm/etc.
    tree.symlink(tree.path("odm/etc/media_codecs_outer.xml"), "vendor/etc/media_codecs_outer.xml");
    tree.write("vendor/etc/media_codecs_inner.xml",
               R"(<Inner><Setting name="inner" value="vendor"/></Inner>)");
    // The decoy beside the link's target: a lookup that resolved the link first would find this
    // file and yield inner=odm, which the expected map rules out.
    tree.write("odm/etc/media_codecs_inner.xml",
               R"(<Inner><Setting name="inner" value="odm"/></Inner>)");

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    EXPECT_EQ(settingsOf(*loaded.parser),
              (std::map<std::string, std::string>{{"inner", "vendor"}}));
}

// An accepted name starts with exactly media_codecs_, ends with exactly .xml, and has only ASCII
// letters, digits or underscores between. The middle may be empty, as in media_codecs_.xml. Case
// matters in the prefix and suffix but not in the middle, where media_codecs_Video_2.xml passes.
TEST(Include, FileNameRule) {
    struct Row {
        int sourceLine;
        const char* href;
        bool accepted;
    };
    // The refused rows each break one part of the rule: a slash, a hyphen, a space, non-ASCII
    // bytes, wrong case, text after the suffix, a missing suffix, a missing underscore, a missing
    // prefix, and no name at all. The bytes \xc3\xa9 are one accented letter in UTF-8, so a letter
    // test that depends on the locale could let them through.
    const Row rows[] = {
        {__LINE__, "media_codecs_audio.xml", true},
        {__LINE__, "media_codecs_.xml", true},
        {__LINE__, "media_codecs_Video_2.xml", true},
        {__LINE__, "media_codecs_dir/media_codecs_a.xml", false},
        {__LINE__, "media_codecs_a-b.xml", false},
        {__LINE__, "media_codecs_a b.xml", false},
        {__LINE__, "media_codecs_caf\xc3\xa9.xml", false},
        {__LINE__, "MEDIA_CODECS_audio.xml", false},
        {__LINE__, "Media_codecs_audio.xml", false},
        {__LINE__, "media_codecs_audio.XML", false},
        {__LINE__, "media_codecs_audio.xml.bak", false},
        {__LINE__, "media_codecs_audio", false},
        {__LINE__, "media_codecsaudio.xml", false},
        {__LINE__, "codecs_audio.xml", false},
        {__LINE__, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.href);
        TempTree tree;
        // The href is pasted into the XML without escaping, so a new row must not contain a double
        // quote, an ampersand or a less-than sign. Such a row would break the document itself
        // before the name rule was tested.
        tree.writeMain(settingsDoc(std::string(R"(<Setting name="before" value="1"/>
<Include href=")") + row.href + R"("/>
<Setting name="after" value="1"/>)"));
        // The named file exists, so a refused name that reached the file
        // system would show as the "included" setting.
        if (*row.href != '\0') {
            // Skipped for the empty href, because the path would then be the directory vendor/etc/
            // and not a file.
            tree.write(std::string("vendor/etc/") + row.href,
                       R"(<Part><Setting name="included" value="1"/></Part>)");
        }

        Loaded loaded = loadWithLog(tree);
        if (row.accepted) {
            EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
            EXPECT_EQ(loaded.lines, std::vector<std::string>{});
            // All three settings are present, so an accepted include is read and parsing then
            // carries on with the element behind it.
            EXPECT_EQ(settingsOf(*loaded.parser),
                      (std::map<std::string, std::string>{
                          {"after", "1"}, {"before", "1"}, {"included", "1"}}));
        } else {
            EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
            // The message ends with the name exactly as written in the href. For the empty href it
            // therefore ends right after the colon and space.
            EXPECT_EQ(loaded.lines, std::vector<std::string>{
                                        E(std::string("invalid include file name: ") + row.href)});
            // Parsing stops at the refused Include: "before" is already stored and stays, while
            // "after" is not reached.
            EXPECT_EQ(settingsOf(*loaded.parser),
                      (std::map<std::string, std::string>{{"before", "1"}}));
        }
    }
}

// An unknown attribute refuses the whole element even when a valid href stands beside it. The
// place of the attribute makes no difference, so the href may not be acted on until the attributes
// have all been looked at.
TEST(Include, AttributesOtherThanHrefAreRefused) {
    struct Row {
        int sourceLine;
        const char* attributes;
        std::vector<std::string> lines;
    };
    // Attribute names are case-sensitive, so HREF counts as unknown and does not serve as the file
    // name. That row expects one line, with no second complaint about the absent href.
    const Row rows[] = {
        {__LINE__,
         R"(href="media_codecs_part.xml" lang="en")",
         {E("includeXMLFile: unrecognized attribute: lang")}},
        {__LINE__,
         R"(lang="en" href="media_codecs_part.xml")",
         {E("includeXMLFile: unrecognized attribute: lang")}},
        {__LINE__,
         R"(HREF="media_codecs_part.xml")",
         {E("includeXMLFile: unrecognized attribute: HREF")}},
        // Without any href the element is refused silently.
        {__LINE__, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.attributes);
        TempTree tree;
        tree.writeMain(settingsDoc(std::string("<Include ") + row.attributes + "/>"));
        // The href in the first two rows names this file, so an include carried out in spite of
        // the bad attribute would leave the "included" setting.
        tree.write("vendor/etc/media_codecs_part.xml",
                   R"(<Part><Setting name="included" value="1"/></Part>)");

        Loaded loaded = loadWithLog(tree);
        EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
        EXPECT_EQ(loaded.lines, row.lines);
        EXPECT_EQ(settingsOf(*loaded.parser), (std::map<std::string, std::string>{}));
    }
}

// The failure passes from the missing file through the middle file to the main list, and each of
// them stops at its Include. Settings read earlier survive, so main-before and middle-before stay
// while both "after" settings are absent.
TEST(Include, MissingFileStopsEveryFileAboveIt) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"/>
</Decoders>
<Settings>
  <Setting name="main-before" value="1"/>
  <Include href="media_codecs_middle.xml"/>
  <Setting name="main-after" value="1"/>
</Settings>
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen"/>
</Encoders>)"));
    tree.write("vendor/etc/media_codecs_middle.xml", R"(<Middle>
  <Setting name="middle-before" value="1"/>
  <Include href="media_codecs_gone.xml"/>
  <Setting name="middle-after" value="1"/>
</Middle>)");
    // The next top-level file is read as usual.
    tree.write("vendor/etc/media_codecs_performance.xml",
               settingsDoc(R"(<Setting name="performance" value="1"/>)"));

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusNotFound);
    // A single line is expected, naming the file that could not be opened. The files above it stop
    // without adding messages of their own.
    EXPECT_EQ(loaded.lines, std::vector<std::string>{
                                unableToOpen(tree.path("vendor/etc/media_codecs_gone.xml"))});
    EXPECT_EQ(settingsOf(*loaded.parser),
              (std::map<std::string, std::string>{
                  {"main-before", "1"}, {"middle-before", "1"}, {"performance", "1"}}));
    // Two different causes leave this empty. acme.video.decoder was read before the failure and is
    // discarded with the failed main list, whereas lumen.audio.encoder stands behind the Include
    // and is not reached.
    EXPECT_EQ(codecNames(*loaded.parser), std::vector<std::string>{});
}

// The root element of an included file, here Quirks or Limits, has no meaning of its own. Its
// children are handled as if they stood in place of the Include, once directly under a MediaCodec
// and once inside a Type.
TEST(Include, IncludedElementsLandInTheSectionOfTheIncludeElement) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Include href="media_codecs_acme_quirks.xml"/>
    <Quirk name="own-quirk"/>
    <Type name="video/x-acme-hd">
      <Include href="media_codecs_acme_hd.xml"/>
      <Limit name="bitrate" range="1-40000000"/>
    </Type>
  </MediaCodec>
</Decoders>)"));
    tree.write("vendor/etc/media_codecs_acme_quirks.xml", R"(<Quirks>
  <Quirk name="included-quirk-a"/>
  <Quirk name="included-quirk-b"/>
</Quirks>)");
    tree.write("vendor/etc/media_codecs_acme_hd.xml", R"(<Limits>
  <Limit name="size" min="64x64" max="3840x2160"/>
  <Feature name="adaptive-playback" required="true"/>
</Limits>)");

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    // The order follows the reading order: the included file is read in full at the Include, so
    // its two quirks precede own-quirk.
    EXPECT_EQ(quirksOf(*loaded.parser, "acme.video.decoder"),
              (std::vector<std::string>{"included-quirk-a", "included-quirk-b", "own-quirk"}));
    CodecInfo info;
    ASSERT_EQ(loaded.parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    // An ASSERT, because the lines below index both entries. The first type comes from the
    // MediaCodec's type attribute and the second from the nested Type element.
    ASSERT_EQ(info.types.size(), 2u);
    // The included limits must attach to the Type that was open at the Include. Had they gone to
    // the codec's first type, this map would hold them.
    EXPECT_TRUE(info.types[0].limitDetails.empty());
    const TypeInfo& hd = info.types[1];
    EXPECT_STREQ(hd.name.c_str(), "video/x-acme-hd");
    // The limit named size has its min and max joined with a hyphen, 64x64 and 3840x2160 becoming
    // 64x64-3840x2160, and is stored as size-range. The bitrate limit already has a range, which
    // is kept as written under bitrate-range. One entry comes from the included file and the other
    // from the main list.
    EXPECT_EQ(hd.limitDetails, (std::map<AString, AString>{{"size-range", "64x64-3840x2160"},
                                                           {"bitrate-range", "1-40000000"}}));
    EXPECT_EQ(hd.featureFlags, (std::map<AString, bool>{{"adaptive-playback", true}}));
}

TEST(Include, InnerDecodersEndsTheOuterDecodersSection) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <Include href="media_codecs_video.xml"/>
  <MediaCodec name="acme.ignored.decoder" type="video/x-ignored"/>
</Decoders>
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen"/>
</Encoders>)"));
    // This file is a full document with its own Decoders element, not a neutral wrapper such as
    // Part. That is what makes its end tag act on the section of the including file.
    tree.write("vendor/etc/media_codecs_video.xml", doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"/>
</Decoders>)"));

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    // The included Decoders end tag closed the outer Decoders section, so the
    // MediaCodec after the Include stood at top level and was ignored.
    EXPECT_EQ(codecNames(*loaded.parser),
              (std::vector<std::string>{"acme.video.decoder", "lumen.audio.encoder"}));
    CodecInfo info;
    ASSERT_EQ(loaded.parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    // The two flags show that each codec took its direction from the section it stood in. The
    // Encoders section opened after the early close still works normally.
    EXPECT_FALSE(info.isEncoder);
    ASSERT_EQ(loaded.parser->getCodecInfo("lumen.audio.encoder", &info), kStatusOk);
    EXPECT_TRUE(info.isEncoder);
}

// The codec from the href lands in Decoders, while acme.inside.decoder, written between the
// Include tags, is dropped. acme.after.decoder is accepted again, so the end tag of the Include
// brings back the Decoders section.
TEST(Include, ContentOfAnIncludeElementIsIgnoredAndTheSectionRestored) {
    for (const bool nestedExists : {true, false}) {
        SCOPED_TRACE(nestedExists ? "nested include present" : "nested include missing");
        TempTree tree;
        tree.writeMain(doc(R"(
<Decoders>
  <Include href="media_codecs_video.xml">
    <MediaCodec name="acme.inside.decoder" type="video/x-inside"/>
    <Include href="media_codecs_nested.xml"/>
  </Include>
  <MediaCodec name="acme.after.decoder" type="video/x-after"/>
</Decoders>)"));
        tree.write("vendor/etc/media_codecs_video.xml",
                   R"(<Part><MediaCodec name="acme.video.decoder" type="video/x-acme"/></Part>)");
        // An Include inside the content is still read, but its elements stand
        // in the Include section and mean nothing.
        if (nestedExists) {
            tree.write("vendor/etc/media_codecs_nested.xml",
                       R"(<Part><MediaCodec name="acme.nested.decoder" type="video/x-n"/></Part>)");
        }

        Loaded loaded = loadWithLog(tree);
        if (nestedExists) {
            EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
            EXPECT_EQ(loaded.lines, std::vector<std::string>{});
            // The names are expected in sorted order, not reading order: acme.video.decoder is
            // read first but listed second.
            EXPECT_EQ(codecNames(*loaded.parser),
                      (std::vector<std::string>{"acme.after.decoder", "acme.video.decoder"}));
        } else {
            // Ignored content can still fail the load. The nested Include is carried out although
            // its elements would count for nothing, so its missing file ends the main list and the
            // codecs are lost.
            EXPECT_EQ(loaded.parser->initCheck(), kStatusNotFound);
            EXPECT_EQ(loaded.lines, std::vector<std::string>{unableToOpen(
                                        tree.path("vendor/etc/media_codecs_nested.xml"))});
            EXPECT_EQ(codecNames(*loaded.parser), std::vector<std::string>{});
        }
    }
}

// A loop is detected by file name along the chain of files currently open, before the repeated
// file is read again. Each Setting stands ahead of its Include, so the settings show how far the
// chain got.
TEST(Include, RecursiveIncludesAreRefused) {
    struct Row {
        int sourceLine;
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        status_t status;
        std::string line;
        std::map<std::string, std::string> settings;
    };
    // In the second row the chain is main list, a, b, and then a once more. The refusal names a,
    // the file about to be repeated, and not b, which asks for it.
    const Row rows[] = {
        {__LINE__,
         "file including itself",
         {{"vendor/etc/media_codecs.xml",
           settingsDoc(R"(<Include href="media_codecs_self.xml"/>)")},
          {"vendor/etc/media_codecs_self.xml", R"(<Self>
  <Setting name="self" value="1"/>
  <Include href="media_codecs_self.xml"/>
</Self>)"}},
         kStatusInvalid,
         E("includeXMLFile: recursive include: media_codecs_self.xml"),
         {{"self", "1"}}},
        {__LINE__,
         "two files including each other",
         {{"vendor/etc/media_codecs.xml", settingsDoc(R"(<Include href="media_codecs_a.xml"/>)")},
          {"vendor/etc/media_codecs_a.xml",
           R"(<A><Setting name="a" value="1"/><Include href="media_codecs_b.xml"/></A>)"},
          {"vendor/etc/media_codecs_b.xml",
           R"(<B><Setting name="b" value="1"/><Include href="media_codecs_a.xml"/></B>)"}},
         kStatusInvalid,
         E("includeXMLFile: recursive include: media_codecs_a.xml"),
         {{"a", "1"}, {"b", "1"}}},
        // The top-level file is part of the chain; the performance list's
        // failure is forgiven and what it set before stays.
        {__LINE__,
         "performance list including itself",
         {{"vendor/etc/media_codecs.xml", settingsDoc(R"(<Setting name="main" value="1"/>)")},
          {"vendor/etc/media_codecs_performance.xml", settingsDoc(R"(
<Setting name="performance-before" value="1"/>
<Include href="media_codecs_performance.xml"/>
<Setting name="performance-after" value="1"/>)")}},
         kStatusOk,
         E("includeXMLFile: recursive include: media_codecs_performance.xml"),
         {{"main", "1"}, {"performance-before", "1"}}},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        // The main list is among the row's files, so no separate writeMain call is needed.
        for (const auto& file : row.files) tree.write(file.first, file.second);

        Loaded loaded = loadWithLog(tree);
        EXPECT_EQ(loaded.parser->initCheck(), row.status);
        EXPECT_EQ(loaded.lines, std::vector<std::string>{row.line});
        EXPECT_EQ(settingsOf(*loaded.parser), row.settings);
    }
}

// Levels count included files below the top-level file, so level1, named in the main list, is the
// first. The seventeenth file exists too, which makes its refusal a matter of depth and not of a
// missing file.
TEST(Include, SixteenLevelsOfNestingAreReadAndTheSeventeenthIsRefused) {
    for (const int levels : {16, 17}) {
        SCOPED_TRACE(levels);
        TempTree tree;
        tree.writeMain(settingsDoc(R"(<Include href="media_codecs_level1.xml"/>)"));
        std::map<std::string, std::string> expected;
        for (int level = 1; level <= levels; ++level) {
            const std::string n = std::to_string(level);
            std::string content = "<Level><Setting name=\"level" + n + "\" value=\"" + n + "\"/>";
            if (level < levels) {
                content +=
                    "<Include href=\"media_codecs_level" + std::to_string(level + 1) + ".xml\"/>";
            }
            content += "</Level>";
            tree.write("vendor/etc/media_codecs_level" + n + ".xml", content);
            // Level 17 is left out in both rounds. Levels 1 to 16 store their setting before their
            // own Include, so the refusal at the bottom takes none of them away.
            if (level <= 16) expected.emplace("level" + n, n);
        }

        Loaded loaded = loadWithLog(tree);
        if (levels == 16) {
            EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
            EXPECT_EQ(loaded.lines, std::vector<std::string>{});
        } else {
            EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
            EXPECT_EQ(loaded.lines,
                      std::vector<std::string>{
                          E("includeXMLFile: include nesting too deep: media_codecs_level17.xml")});
        }
        EXPECT_EQ(settingsOf(*loaded.parser), expected);
    }
}

// The loop check must look at the open chain alone and not at all files seen so far. By the time
// an Include of the shared file is met again, the earlier read of it has ended.
TEST(Include, TheSameFileIsReadAgainEachTimeItIsIncluded) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.audio.decoder" type="audio/x-acme">
    <Include href="media_codecs_shared.xml"/>
    <Include href="media_codecs_shared.xml"/>
    <Include href="media_codecs_left.xml"/>
    <Include href="media_codecs_right.xml"/>
  </MediaCodec>
</Decoders>)"));
    tree.write("vendor/etc/media_codecs_shared.xml", R"(<Q><Quirk name="shared"/></Q>)");
    // Two branches including one file: not a loop.
    tree.write("vendor/etc/media_codecs_left.xml",
               R"(<Q><Quirk name="left"/><Include href="media_codecs_shared.xml"/></Q>)");
    tree.write("vendor/etc/media_codecs_right.xml",
               R"(<Q><Quirk name="right"/><Include href="media_codecs_shared.xml"/></Q>)");

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    // Repeated quirks are kept, not merged. The first two entries come from the direct includes,
    // then left and right each add their own quirk followed by the shared one.
    EXPECT_EQ(quirksOf(*loaded.parser, "acme.audio.decoder"),
              (std::vector<std::string>{"shared", "shared", "left", "shared", "right", "shared"}));
}

// A codec whose one Include reads a wide file that includes a leaf file
// (includes - 1) times: includes files read in all, and every leaf read
// leaves one quirk.
void writeWideTree(const TempTree& tree, int includes, bool performanceListToo) {
    // The %s is a plain marker replaced by withAttributes, not a printf format. It lets both
    // top-level files share the text while the codec's attributes differ.
    const std::string codec = R"(
<Decoders>
  <MediaCodec name="acme.audio.decoder" %s>
    <Include href="media_codecs_wide.xml"/>
  </MediaCodec>
</Decoders>)";
    auto withAttributes = [&](const std::string& attributes) {
        std::string text = codec;
        text.replace(text.find("%s"), 2, attributes);
        return doc(text);
    };
    tree.writeMain(withAttributes(R"(type="audio/x-acme")"));
    if (performanceListToo) {
        // With update="true" the performance list adds to the codec already declared by the main
        // list, so the quirks of both files collect under one name.
        tree.write("vendor/etc/media_codecs_performance.xml", withAttributes(R"(update="true")"));
    }
    std::string wide = "<Wide>\n";
    // Starting at 1 leaves room for the wide file itself in the total: for includes = 1024 it
    // writes 1023 leaf includes, and 1 + 1023 = 1024 files are read. The smallest meaningful value
    // is 1, a wide file with no leaves.
    for (int i = 1; i < includes; ++i) wide += "<Include href=\"media_codecs_leaf.xml\"/>\n";
    wide += "</Wide>\n";
    tree.write("vendor/etc/media_codecs_wide.xml", wide);
    tree.write("vendor/etc/media_codecs_leaf.xml", R"(<Leaf><Quirk name="leaf"/></Leaf>)");
}

// The limit counts reads and not distinct files, since just two different files are included here.
// Nesting stays at two levels, so the depth limit plays no part.
TEST(Include, ATopLevelFileReadsAtMost1024IncludedFiles) {
    struct Row {
        int sourceLine;
        const char* name;
        int includes;
        bool performanceListToo;
        status_t status;
        std::vector<std::string> lines;
        size_t quirks;
    };
    const std::string tooMany = E("includeXMLFile: too many included files: media_codecs_leaf.xml");
    // With 1025 includes the wide file and 1023 leaves use up the allowance of 1024, and the last
    // leaf is refused. The quirk count is thus 1023 in both of the first two rows, and the status
    // and log line tell them apart. In the third row each list contributes 1023, giving 2046.
    const Row rows[] = {
        {__LINE__, "1024 includes", 1024, false, kStatusOk, {}, 1023},
        {__LINE__, "1025 includes", 1025, false, kStatusInvalid, {tooMany}, 1023},
        // The count starts again with every top-level file.
        {__LINE__, "1024 includes in each of two top-level files", 1024, true, kStatusOk, {}, 2046},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        writeWideTree(tree, row.includes, row.performanceListToo);

        Loaded loaded = loadWithLog(tree);
        EXPECT_EQ(loaded.parser->initCheck(), row.status);
        EXPECT_EQ(loaded.lines, row.lines);
        // Quirks outlive the codecs of a failed main list.
        const std::vector<std::string> quirks = quirksOf(*loaded.parser, "acme.audio.decoder");
        EXPECT_EQ(quirks.size(), row.quirks);
        // The expected vector takes its length from the actual one, so this checks the contents
        // alone and a wrong count is reported just once, by the line above.
        EXPECT_EQ(std::vector<std::string>(quirks.size(), "leaf"), quirks);
    }
}

// The chain is exactly sixteen levels deep and has no loop, so neither of those guards applies and
// the file count alone has to stop it.
TEST(Include, DeepFanOutStopsAfter1024Files) {
    // Four includes of the next level in every level, sixteen levels deep:
    // without the bound this would read over four billion files.
    TempTree tree;
    std::string main = R"(<Decoders><MediaCodec name="acme.audio.decoder" type="audio/x-acme">)";
    for (int i = 0; i < 4; ++i) main += R"(<Include href="media_codecs_level1.xml"/>)";
    main += "</MediaCodec></Decoders>";
    tree.writeMain(doc(main));
    for (int level = 1; level <= 16; ++level) {
        const std::string n = std::to_string(level);
        std::string content = "<Level><Quirk name=\"level" + n + "\"/>";
        // Level 16 gets no includes, because a seventeenth level would be refused for its depth
        // before the count was reached.
        for (int i = 0; level < 16 && i < 4; ++i) {
            content +=
                "<Include href=\"media_codecs_level" + std::to_string(level + 1) + ".xml\"/>";
        }
        content += "</Level>";
        tree.write("vendor/etc/media_codecs_level" + n + ".xml", content);
    }

    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
    // Depth first, the 1025th include is the third level-15 file below the
    // fourth level-14 file below the fourth level-13 file below the third
    // level-12 file below the first level-11 file.
    EXPECT_EQ(loaded.lines,
              std::vector<std::string>{
                  E("includeXMLFile: too many included files: media_codecs_level15.xml")});
    // Each file stores its quirk before its first Include, so 1024 files read give 1024 quirks.
    // Subtrees from level 15, 14, 13 and 12 hold 5, 21, 85 and 341 files. The first descent to
    // level 11 reads 11, two full level-12 subtrees make 693, and the third level-12 file 694.
    // Three level-13 subtrees and the fourth file make 950, three level-14 subtrees and the fourth
    // file 1014, and two level-15 subtrees 1024.
    EXPECT_EQ(quirksOf(*loaded.parser, "acme.audio.decoder").size(), 1024u);
}

}  // namespace
}  // namespace testing
}  // namespace velmora
