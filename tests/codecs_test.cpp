// SPDX-License-Identifier: Apache-2.0
// MediaCodec and Type elements: creating and reopening codecs and their media
// types, the boolean texts of the configuration format, the encoder flag, and
// what every refused element leaves behind.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Parses small codec lists written into temporary trees and compares the resulting status, log
// lines, codecs, quirks and settings with expected values. The list files are written first, the
// log capture is opened next, and then the parser is loaded, because loading is what reads the
// files and logs. The two table tests build a fresh tree and parser for each block, so no row sees
// another row's codecs. The create and update table runs each fragment in the main list and again
// in the performance list, since a failure in the first makes the parser's status invalid while a
// failure in the second does not.
const char kPerformanceList[] = "etc/media_codecs_performance.xml";

// Feeds one text to four attributes in three fresh trees: required and optional on Feature, update
// on MediaCodec, and update on Setting. They have to agree on whether the text is true, so a
// change to the conversion that reaches just one element fails here under that element's trace.
TEST(Booleans, TextsConvertTheSameForEveryAttributeThatTakesThem) {
    struct Row {
        // Each row passes __LINE__, so the number is the row's own place in the source; no
        // expectation compares it.
        int sourceLine;
        const char* text;  // attribute text as written in the file
        // What the text means as a boolean. For optional the stored flag is the opposite, since
        // the flag records whether the feature is required.
        bool expected;
    };
    // The long numbers test overflow. 4294967296 is 2 to the power 32 and 18446744073709551616 is
    // 2 to the power 64, so a conversion that kept just the low 32 or 64 bits would read them as
    // zero, while the rows expect true.
    const Row rows[] = {
        // The three words in any letter case.
        {__LINE__, "true", true},
        {__LINE__, "TRUE", true},
        {__LINE__, "tRuE", true},
        {__LINE__, "yes", true},
        {__LINE__, "Yes", true},
        {__LINE__, "YES", true},
        {__LINE__, "y", true},
        {__LINE__, "Y", true},
        // Other words, and the words with anything around them.
        {__LINE__, "false", false},
        {__LINE__, "no", false},
        {__LINE__, "n", false},
        {__LINE__, "on", false},
        {__LINE__, "off", false},
        {__LINE__, "t", false},
        {__LINE__, "ye", false},
        {__LINE__, "yess", false},
        {__LINE__, "truex", false},
        {__LINE__, "yes ", false},
        {__LINE__, " yes", false},
        // Whole decimal numbers that are not zero.
        {__LINE__, "1", true},
        {__LINE__, "2", true},
        {__LINE__, "0010", true},
        {__LINE__, "+1", true},
        {__LINE__, "-1", true},
        {__LINE__, "4294967296", true},
        {__LINE__, "18446744073709551616", true},
        {__LINE__, "-99999999999999999999999999", true},
        {__LINE__, "0", false},
        {__LINE__, "00", false},
        {__LINE__, "-0", false},
        {__LINE__, "+0", false},
        // Blanks: leading ones are skipped by the conversion, trailing ones are not.
        {__LINE__, " 1", true},
        {__LINE__, "&#9;1", true},
        {__LINE__, "&#10;2", true},
        {__LINE__, "1 ", false},
        {__LINE__, " ", false},
        {__LINE__, "", false},
        {__LINE__, "+", false},
        {__LINE__, "-", false},
        // Not decimal, or not whole.
        {__LINE__, "0x1", false},
        {__LINE__, "1.0", false},
        {__LINE__, "1e3", false},
        {__LINE__, "١", false},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, std::string("text \"") + row.text + "\"");
        // A std::string lets each + below join raw literals, as two character pointers cannot be
        // added. The text goes into the file unescaped, so "&#9;1" reaches the XML parser as a
        // character reference and turns into a tab followed by 1.
        const std::string text = row.text;
        {
            SCOPED_TRACE("Feature required and optional");
            TempTree tree;
            // The same text goes through two opposite attributes. With "yes", by-required is
            // stored as true and by-optional as false; with "no" the two swap.
            tree.writeMain(
                doc(R"(<Decoders><MediaCodec name="acme.video.decoder" type="video/x-acme">
  <Feature name="by-required" required=")" +
                    text + R"("/>
  <Feature name="by-optional" optional=")" +
                    text + R"("/>
</MediaCodec></Decoders>)"));
            LogCapture log;
            auto parser = tree.load();
            EXPECT_EQ(parser->initCheck(), kStatusOk);
            // A text that counts as false is not an error. "yess" or "0x1" loads without a message
            // of its own, so the line about the profiling list is the only one.
            EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
            CodecInfo info;
            ASSERT_EQ(parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
            // The size is asserted before the index below, which would be undefined on an empty
            // vector.
            ASSERT_EQ(info.types.size(), 1u);
            const auto& flags = info.types[0].featureFlags;
            ASSERT_EQ(flags.size(), 2u);
            EXPECT_EQ(flags.at(AString("by-required")), row.expected);
            EXPECT_EQ(flags.at(AString("by-optional")), !row.expected);
        }
        {
            SCOPED_TRACE("MediaCodec update");
            TempTree tree;
            // The first element creates the codec. The second reopens it or tries to create it
            // again, depending on the text: "Y" reopens it and adds the quirk, while "0" means
            // create, which clashes with the codec already there.
            tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"/>
  <MediaCodec name="acme.video.decoder" update=")" +
                               text + R"("><Quirk name="reopened"/></MediaCodec>
</Decoders>)"));
            LogCapture log;
            auto parser = tree.load();
            std::vector<AString> quirks;
            // kStatusOk is expected for the refused texts too: the quirk list of the codec
            // outlives the failed main list, although the codec itself does not.
            ASSERT_EQ(parser->getQuirks("acme.video.decoder", &quirks), kStatusOk);
            if (row.expected) {
                EXPECT_EQ(parser->initCheck(), kStatusOk);
                EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
                ASSERT_EQ(quirks.size(), 1u);
                EXPECT_STREQ(quirks[0].c_str(), "reopened");
            } else {
                // The refused element fails the main list, and initCheck reports that. One message
                // serves both mismatches, an update without a codec and a creation over an
                // existing one; these rows hit the second.
                EXPECT_EQ(parser->initCheck(), kStatusInvalid);
                EXPECT_EQ(log.lines(),
                          (std::vector<std::string>{
                              E("addMediaCodecFromAttributes: updating non-existing codec or vice "
                                "versa"),
                              profilingMissing(tree)}));
                // The Quirk sits inside the refused element and so is not applied to the codec
                // created before it.
                EXPECT_TRUE(quirks.empty());
            }
        }
        {
            SCOPED_TRACE("Setting update");
            TempTree tree;
            tree.writeMain(doc(R"(<Settings>
  <Setting name="max-video-sessions" value="1"/>
  <Setting name="max-video-sessions" value="2" update=")" +
                               text + R"("/>
</Settings>)"));
            LogCapture log;
            auto parser = tree.load();
            std::map<AString, AString> settings;
            parser->getGlobalSettings(&settings);
            // An update replaces the value under the same key and a refusal leaves it alone, so
            // one entry is expected either way. The assertion also guards begin() below, which
            // must not be dereferenced on an empty map; when it fails it leaves the whole test,
            // later rows included.
            ASSERT_EQ(settings.size(), 1u);
            const std::string value = settings.begin()->second.c_str();
            if (row.expected) {
                EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
                EXPECT_EQ(value, "2");
            } else {
                // The setting does exist here. The same text is logged when a Setting that is not
                // an update repeats an existing name.
                EXPECT_EQ(log.lines(),
                          (std::vector<std::string>{
                              E("addSettingFromAttributes: updating non-existing setting"),
                              profilingMissing(tree)}));
                // The first value survives the failure: settings read before the error stay
                // available, unlike the codecs of a failed main list.
                EXPECT_EQ(value, "1");
            }
        }
    }
}

// The main list of the create/update table: one decoder with two types and a
// quirk, one encoder.
const char kBaselineList[] = R"(<MediaCodecs>
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="created"/>
    <Type name="video/x-acme-hd"/>
  </MediaCodec>
</Decoders>
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen"/>
</Encoders>
)";
// Dump text of the baseline decoder. A dump lists codecs sorted by name, and within a codec the
// types in order of declaration and then the quirks, so a row has to join its pieces in name
// order.
const char kAcme[] =
    "codec acme.video.decoder decoder\n  type video/x-acme\n  type video/x-acme-hd\n"
    "  quirk created\n";
// Differs from kAcme in the kind alone: types and quirk stay as they are when an update turns the
// encoder flag.
const char kAcmeAsEncoder[] =
    "codec acme.video.decoder encoder\n  type video/x-acme\n  type video/x-acme-hd\n"
    "  quirk created\n";
const char kLumen[] = "codec lumen.audio.encoder encoder\n  type audio/x-lumen\n";
// A codec of its own, not the baseline encoder with its flag turned. Its name sorts before
// lumen.audio.encoder, so its text goes between kAcme and kLumen.
const char kLumenAsDecoder[] = "codec lumen.audio.decoder decoder\n  type audio/x-lumen\n";
// Declared after every table fragment; present only when the fragment passed.
const char kMarker[] =
    R"(<Decoders><MediaCodec name="zz.marker.decoder" type="video/x-marker"/></Decoders>)";
// The zz prefix makes this codec sort last, so its text can simply be appended to a row's expected
// dump.
const char kMarkerDump[] = "codec zz.marker.decoder decoder\n  type video/x-marker\n";

// Each fragment starts from the same baseline codecs. The first block checks how a failure shows
// in the parser's status, the second what the elements before the failure left in place.
TEST(CodecsAndTypes, CreateAndUpdateOutcomes) {
    struct Row {
        int sourceLine;
        const char* label;
        std::string fragment;  // elements after the baseline's
        // What initCheck returns with the fragment in the main list. For the performance list it
        // just decides whether the marker codec is expected.
        status_t status;
        // Lines logged for the fragment itself. An empty vector does not imply success: a Type
        // without a name is refused with kStatusInvalid and no message.
        std::vector<std::string> messages;
        // Elements before the refused one keep their effect. The quirk "updated" stays when a
        // later Type names a type the codec lacks, but is absent when the MediaCodec element
        // around it is refused.
        std::string leftBehind;  // the codecs when the fragment is a file of its own
    };
    // Copies as std::string, because rows join them with literals and two character pointers
    // cannot be added.
    const std::string acme = kAcme;
    const std::string lumen = kLumen;
    // The codec's update attribute governs the Type elements inside it; their own is accepted but
    // has no effect. In a created codec, a Type with update "true" still adds video/x-nova-hd, and
    // a second Type of that name is refused even with update "true". In an updated codec, a Type
    // with update "false" still reopens the type it names.
    const Row rows[] = {
        // Creating.
        {__LINE__,
         "create with a type and Type elements",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova" update="false">
  <Type name="video/x-nova-hd" update="true"/><Type name="video/x-nova-uhd"/>
</MediaCodec></Decoders>)",
         kStatusOk,
         {},
         acme + lumen +
             "codec nova.video.decoder decoder\n  type video/x-nova\n  type video/x-nova-hd\n"
             "  type video/x-nova-uhd\n"},
        {__LINE__,
         "create of an existing codec",
         R"(<Encoders><MediaCodec name="acme.video.decoder" type="video/x-other"><Quirk name="q"/>
</MediaCodec></Encoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: updating non-existing codec or vice versa")},
         acme + lumen},
        {__LINE__,
         "create with update false of an existing codec",
         R"(<Decoders><MediaCodec name="lumen.audio.encoder" update="no"/></Decoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: updating non-existing codec or vice versa")},
         acme + lumen},
        {__LINE__,
         "Type repeating the codec's first type",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova">
  <Type name="video/x-nova"/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {E("addTypeFromAttributes: re-defining existing type without update")},
         acme + lumen + "codec nova.video.decoder decoder\n  type video/x-nova\n"},
        {__LINE__,
         "two Type elements of one name, the second with update",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova">
  <Type name="video/x-nova-hd"/><Type name="video/x-nova-hd" update="true"/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {E("addTypeFromAttributes: re-defining existing type without update")},
         acme + lumen +
             "codec nova.video.decoder decoder\n  type video/x-nova\n  type video/x-nova-hd\n"},
        {__LINE__,
         "unrecognized MediaCodec attribute after valid ones",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova" kind="hw"/></Decoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: unrecognized attribute: kind")},
         acme + lumen},
        {__LINE__,
         "MediaCodec without a name",
         R"(<Decoders><MediaCodec type="video/x-nova" update="true"/></Decoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: name not found")},
         acme + lumen},
        {__LINE__,
         "MediaCodec without attributes",
         R"(<Decoders><MediaCodec/></Decoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: name not found")},
         acme + lumen},
        {__LINE__,
         "unrecognized Type attribute",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova">
  <Type name="video/x-nova-hd" kind="hw"/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {E("addTypeFromAttributes: unrecognized attribute: kind")},
         acme + lumen + "codec nova.video.decoder decoder\n  type video/x-nova\n"},
        {__LINE__,
         "Type without a name",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova">
  <Type update="true"/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {},
         acme + lumen + "codec nova.video.decoder decoder\n  type video/x-nova\n"},
        {__LINE__,
         "Type without attributes",
         R"(<Decoders><MediaCodec name="nova.video.decoder" type="video/x-nova">
  <Type/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {},
         acme + lumen + "codec nova.video.decoder decoder\n  type video/x-nova\n"},
        // Reopening.
        {__LINE__,
         "update without type reopens the first type",
         R"(<Decoders><MediaCodec name="acme.video.decoder" update="true">
  <Limit name="bitrate" range="1-2"/><Feature name="tunnel-play"/><Quirk name="updated"/>
</MediaCodec></Decoders>)",
         kStatusOk,
         {},
         "codec acme.video.decoder decoder\n  type video/x-acme\n    limit bitrate-range=1-2\n"
         "    flag tunnel-play=0\n  type video/x-acme-hd\n  quirk created\n  quirk updated\n" +
             lumen},
        {__LINE__,
         "update with type reopens that type",
         R"(<Decoders><MediaCodec name="acme.video.decoder" update="yes" type="video/x-acme-hd">
  <Limit name="bitrate" range="1-2"/></MediaCodec></Decoders>)",
         kStatusOk,
         {},
         "codec acme.video.decoder decoder\n  type video/x-acme\n  type video/x-acme-hd\n"
         "    limit bitrate-range=1-2\n  quirk created\n" +
             lumen},
        {__LINE__,
         "Type in an update reopens whatever its own update says",
         R"(<Decoders><MediaCodec name="acme.video.decoder" update="1">
  <Type name="video/x-acme-hd" update="false"><Limit name="bitrate" range="1-2"/></Type>
  <Type name="video/x-acme"><Feature name="secure-playback" value="on"/></Type>
</MediaCodec></Decoders>)",
         kStatusOk,
         {},
         "codec acme.video.decoder decoder\n  type video/x-acme\n    value secure-playback=on\n"
         "  type video/x-acme-hd\n    limit bitrate-range=1-2\n  quirk created\n" +
             lumen},
        {__LINE__,
         "update of a codec that does not exist",
         R"(<Decoders><MediaCodec name="nova.video.decoder" update="true" type="video/x-nova"/>
</Decoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: updating non-existing codec or vice versa")},
         acme + lumen},
        {__LINE__,
         "update with a type the codec lacks",
         R"(<Decoders><MediaCodec name="acme.video.decoder" update="true" type="video/x-none">
  <Quirk name="updated"/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {E("addMediaCodecFromAttributes: updating non-existing type")},
         acme + lumen},
        {__LINE__,
         "Type in an update naming a type the codec lacks",
         R"(<Decoders><MediaCodec name="acme.video.decoder" update="true">
  <Quirk name="updated"/><Type name="video/x-none"/></MediaCodec></Decoders>)",
         kStatusInvalid,
         {E("addTypeFromAttributes: updating non-existing type")},
         "codec acme.video.decoder decoder\n  type video/x-acme\n  type video/x-acme-hd\n"
         "  quirk created\n  quirk updated\n" +
             lumen},
        // The encoder flag follows the section of every Type element that
        // passes its attribute checks, whatever becomes of it.
        {__LINE__,
         "decoder updated among the encoders without a Type",
         R"(<Encoders><MediaCodec name="acme.video.decoder" update="true"/></Encoders>)",
         kStatusOk,
         {},
         acme + lumen},
        {__LINE__,
         "decoder updated among the encoders with a Type",
         R"(<Encoders><MediaCodec name="acme.video.decoder" update="true">
  <Type name="video/x-acme-hd"/></MediaCodec></Encoders>)",
         kStatusOk,
         {},
         kAcmeAsEncoder + lumen},
        {__LINE__,
         "decoder updated among the encoders with a Type it lacks",
         R"(<Encoders><MediaCodec name="acme.video.decoder" update="true">
  <Type name="video/x-none"/></MediaCodec></Encoders>)",
         kStatusInvalid,
         {E("addTypeFromAttributes: updating non-existing type")},
         kAcmeAsEncoder + lumen},
        {__LINE__,
         "decoder updated among the encoders with a refused Type attribute",
         R"(<Encoders><MediaCodec name="acme.video.decoder" update="true">
  <Type name="video/x-acme" kind="hw"/></MediaCodec></Encoders>)",
         kStatusInvalid,
         {E("addTypeFromAttributes: unrecognized attribute: kind")},
         acme + lumen},
        {__LINE__,
         "encoder updated among the decoders with a Type",
         R"(<Decoders><MediaCodec name="lumen.audio.encoder" update="true">
  <Type name="audio/x-lumen"/></MediaCodec></Decoders>)",
         kStatusOk,
         {},
         acme + "codec lumen.audio.encoder decoder\n  type audio/x-lumen\n"},
        {__LINE__,
         "new codec in a second Decoders element",
         R"(<Decoders><MediaCodec name="lumen.audio.decoder" type="audio/x-lumen"/></Decoders>)",
         kStatusOk,
         {},
         acme + kLumenAsDecoder + lumen},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.label);
        {
            SCOPED_TRACE("in the main list, after the baseline");
            TempTree tree;
            // kBaselineList has no closing root tag, so the fragment lands inside the same root
            // element, after the baseline's sections, and finds their codecs already declared.
            tree.writeMain(kBaselineList + row.fragment + "\n</MediaCodecs>\n");
            LogCapture log;
            auto parser = tree.load();
            // The codecs are not compared here, because a failed main list discards them; the next
            // block does that.
            EXPECT_EQ(parser->initCheck(), row.status);
            // The profiling list is looked for last, even after a failed main list, so its line
            // follows the fragment's messages.
            std::vector<std::string> expected = row.messages;
            expected.push_back(profilingMissing(tree));
            EXPECT_EQ(log.lines(), expected);
        }
        {
            SCOPED_TRACE("in the performance list, which keeps what it made");
            TempTree tree;
            // Closed right away, so the baseline loads in full and the fragment meets its codecs
            // from another file.
            tree.writeMain(kBaselineList + std::string("</MediaCodecs>\n"));
            // The marker follows the fragment in the same file. An error in the fragment ends the
            // parse before the marker is created, which shows that nothing after the error was
            // read.
            tree.write(kPerformanceList, doc(row.fragment + kMarker));
            LogCapture log;
            auto parser = tree.load();
            // A refused performance list does not change the status, so the log and the dump are
            // what tell a refused row from a passed one.
            EXPECT_EQ(parser->initCheck(), kStatusOk);
            std::vector<std::string> expected = row.messages;
            expected.push_back(profilingMissing(tree));
            EXPECT_EQ(log.lines(), expected);
            // For "Type without a name" this is the baseline plus nova.video.decoder with its
            // first type, and no marker. For a row that passed, the marker's text comes on top.
            EXPECT_EQ(dumpCodecs(*parser),
                      row.leftBehind + (row.status == kStatusOk ? kMarkerDump : ""));
        }
    }
}

// Without a type attribute no type is open, so a Limit or Feature directly inside the codec has
// nothing to attach to and is skipped with a warning. A Quirk belongs to the codec and is kept,
// and a Type element opens a type for its own children.
TEST(CodecsAndTypes, CodecWithoutTypeAttributeStartsWithoutTypes) {
    TempTree tree;
    // An update without a type attribute reopens the codec's first type. empty.video.decoder has
    // none, so the Feature in its update is ignored as well.
    tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="bare.video.decoder">
    <Limit name="bitrate" range="1-2"/>
    <Feature name="early"/>
    <Quirk name="kept"/>
    <Type name="video/x-bare"><Limit name="bitrate" range="3-4"/></Type>
  </MediaCodec>
  <MediaCodec name="empty.video.decoder"/>
  <MediaCodec name="empty.video.decoder" update="true">
    <Feature name="never"/>
  </MediaCodec>
</Decoders>
<Encoders>
  <MediaCodec name="bare.audio.encoder"/>
</Encoders>)"));
    LogCapture log;
    auto parser = tree.load();
    // Skipped elements are warnings, not errors: parsing goes on and the status stays kStatusOk.
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    // The first two warnings come from bare.video.decoder in document order, the third from the
    // reopened empty.video.decoder.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               W("ignoring Limit specified outside of a Type"),
                               W("ignoring Feature specified outside of a Type"),
                               W("ignoring Feature specified outside of a Type"),
                               profilingMissing(tree),
                           }));
    // The range 1-2 is dropped for good, not held back for the type that follows, which gets 3-4
    // alone. bare.audio.encoder counts as an encoder without any Type element, so creation takes
    // the flag from the section too.
    EXPECT_EQ(dumpCodecs(*parser),
              "codec bare.audio.encoder encoder\n"
              "codec bare.video.decoder decoder\n"
              "  type video/x-bare\n"
              "    limit bitrate-range=3-4\n"
              "  quirk kept\n"
              "codec empty.video.decoder decoder\n");
    // The vector starts with an entry to show that getQuirks replaces the contents instead of
    // adding to them. A codec without quirks is still found, hence kStatusOk with an empty result.
    std::vector<AString> quirks{AString("stale")};
    EXPECT_EQ(parser->getQuirks("bare.audio.encoder", &quirks), kStatusOk);
    EXPECT_TRUE(quirks.empty());
}

TEST(CodecsAndTypes, CreatingACodecAgainStartsItsQuirksOver) {
    // The main list fails after declaring the codec with a quirk; its codecs go
    // but the quirks stay, until the performance list declares the codec anew.
    TempTree tree;
    // The third element repeats acme.video.decoder without update and fails the list. By then the
    // quirks of both codecs have been recorded.
    tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"><Quirk name="from-main"/></MediaCodec>
  <MediaCodec name="lumen.video.decoder" type="video/x-lumen"><Quirk name="kept"/></MediaCodec>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"/>
</Decoders>)"));
    // This creation passes because the failed main list took its codec away. Had the codec
    // remained, it would be refused like the "create of an existing codec" row in the table.
    tree.write(kPerformanceList, doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme-hd"><Quirk name="from-perf"/></MediaCodec>
</Decoders>)"));
    LogCapture log;
    auto parser = tree.load();
    // The performance list loads without an error of its own, but that does not lift the main
    // list's failure.
    EXPECT_EQ(parser->initCheck(), kStatusInvalid);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  E("addMediaCodecFromAttributes: updating non-existing codec or vice versa"),
                  profilingMissing(tree)}));
    // from-main is gone, because creating a codec empties the quirks left under its name. An
    // update keeps them, as the "updated" rows of the table show.
    EXPECT_EQ(dumpCodecs(*parser),
              "codec acme.video.decoder decoder\n  type video/x-acme-hd\n  quirk from-perf\n");
    std::vector<AString> quirks;
    // Quirks are found by name independently of the codecs, so this lookup succeeds for a name the
    // dump no longer lists. Nothing created lumen.video.decoder again, so its quirk was not
    // cleared.
    ASSERT_EQ(parser->getQuirks("lumen.video.decoder", &quirks), kStatusOk);
    ASSERT_EQ(quirks.size(), 1u);
    EXPECT_STREQ(quirks[0].c_str(), "kept");
}

}  // namespace
}  // namespace testing
}  // namespace velmora
