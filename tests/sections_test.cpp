// SPDX-License-Identifier: Apache-2.0
// The document structure: which element means something in which section,
// how ignored elements leave the section alone, how end tags close sections
// by name, and Limit/Feature elements placed directly in a codec.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Appended to every document of the tables: a codec that is declared only if
// the parse is still going and back at the top level.
const char kMarker[] = R"(
<Decoders><MediaCodec name="zz.marker.decoder" type="video/x-marker"/></Decoders>)";
// Codecs are dumped in name order, and the zz prefix sorts after the codec names in the tables, so
// this text can simply be appended to a row's expected dump.
const char kMarkerDump[] = "codec zz.marker.decoder decoder\n  type video/x-marker\n";

struct Row {
    // Given as __LINE__, which ties a row to its place in the table.
    int sourceLine;
    const char* label;
    const char* body;      // content of the root element
    const char* expected;  // dumpCatalogue() without the marker codec
};

// Loads each row's document and checks the catalogue and that nothing was
// logged but the missing profiling results.
void expectSilentLoads(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Row& row = rows[i];
        SCOPED_ROW_TRACE(row, row.label);
        TempTree tree;
        // The marker follows the body inside the same root. If the body stopped the parse, the
        // marker codec would be missing. If it left Encoders open, the marker's own Decoders tag
        // would be ignored and the codec would be dumped as an encoder.
        tree.writeMain(doc(std::string(row.body) + kMarker));
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusOk);
        // Exactly one line is expected, so a warning about an ignored element would fail the row
        // just as an error would.
        EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
        EXPECT_EQ(dumpCatalogue(*parser), std::string(row.expected) + kMarkerDump);
    }
}

// Names that open a section are left to the next test; the names here have no effect on the root.
// Some do have a meaning further down: a Setting with only a version attribute would be refused
// inside Settings, yet as the root it is passed over and its children are handled at the top
// level.
TEST(Sections, RootNameIsNeverExamined) {
    const std::string content = R"(
<Settings><Setting name="max-video-sessions" value="4"/></Settings>
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"><Quirk name="needs-warmup"/></MediaCodec>
</Decoders>
<Encoders><MediaCodec name="lumen.audio.encoder" type="audio/x-lumen"/></Encoders>
)";
    const char* const roots[] = {
        "MediaCodecs", "acme-configuration", "MediaCodec", "Setting", "Type", "Quirk", "Limit",
        "Feature"};
    for (const char* root : roots) {
        SCOPED_TRACE(root);
        TempTree tree;
        tree.writeMain(std::string("<") + root + " version=\"2\">" + content + "</" + root + ">\n");
        LogCapture log;
        auto parser = tree.load();
        EXPECT_EQ(parser->initCheck(), kStatusOk);
        EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
        // The dump lists settings first, then the codecs by name, each with its types before its
        // quirks.
        EXPECT_EQ(dumpCatalogue(*parser),
                  "setting max-video-sessions=4\n"
                  "codec acme.video.decoder decoder\n"
                  "  type video/x-acme\n"
                  "  quirk needs-warmup\n"
                  "codec lumen.audio.encoder encoder\n"
                  "  type audio/x-lumen\n");
    }
}

TEST(Sections, RootThatOpensASectionActsAsThatSection) {
    TempTree tree;
    // Written without doc(), so Encoders is the root itself. Its start tag opens the section as it
    // would one level down, and the MediaCodec directly below it becomes an encoder.
    tree.writeMain(R"(<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen"/>
</Encoders>
)");
    LogCapture log;
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
    EXPECT_EQ(dumpCatalogue(*parser), "codec lumen.audio.encoder encoder\n  type audio/x-lumen\n");
}

// An element with no meaning in the current section causes neither an error nor a warning, and its
// attributes are not judged. Ignoring it does not skip its children: they are handled by the
// section that is still open. The children of the top-level MediaCodec are dropped because they
// have no meaning at the top level either.
TEST(Sections, MisplacedElementsAreIgnoredSilently) {
    // In the row with a Type in a Type, the inner start tag changes nothing, so its Limit goes to
    // video/x-acme-hd, the type still open. In the row with section elements in a codec, the
    // Encoders tag does not turn acme.dec into an encoder. Names that differ only in case count as
    // unknown, so a MediaCodec below the lower-case decoders stands at the top level and is
    // dropped.
    const Row rows[] = {
        {__LINE__, "Setting at the top level", R"(<Setting name="s" value="1"/>)", ""},
        {__LINE__, "Setting among the decoders",
         R"(<Decoders><Setting name="s" value="1"/></Decoders>)", ""},
        {__LINE__, "Setting in a codec and in a type",
         R"(<Decoders><MediaCodec name="acme.dec" type="video/x-acme">
  <Setting name="s" value="1"/>
  <Type name="video/x-acme-hd"><Setting name="t" value="2"/></Type>
</MediaCodec></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n  type video/x-acme-hd\n"},
        {__LINE__, "MediaCodec with children at the top level",
         R"(<MediaCodec name="top.dec" type="video/x-top">
  <Type name="video/x-more"><Limit name="bitrate" range="1-2"/></Type>
  <Limit name="bitrate" range="1-2"/><Feature name="f"/><Quirk name="q"/>
</MediaCodec>)",
         ""},
        {__LINE__, "MediaCodec with children in Settings",
         R"(<Settings><MediaCodec name="set.dec" type="video/x-set">
  <Limit name="bitrate" range="1-2"/><Feature name="f"/><Quirk name="q"/>
</MediaCodec></Settings>)",
         ""},
        {__LINE__, "Type, Limit, Feature and Quirk among the decoders",
         R"(<Decoders><Type name="video/x-loose"/><Limit name="bitrate" range="1-2"/>
<Feature name="f"/><Quirk name="q"/></Decoders>)",
         ""},
        {__LINE__, "Type, Limit, Feature and Quirk among the encoders",
         R"(<Encoders><Type name="audio/x-loose"/><Limit name="bitrate" range="1-2"/>
<Feature name="f"/><Quirk name="q"/></Encoders>)",
         ""},
        {__LINE__, "Quirk in a type",
         R"(<Decoders><MediaCodec name="acme.dec" type="video/x-acme">
  <Type name="video/x-acme-hd"><Quirk name="q"/></Type>
</MediaCodec></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n  type video/x-acme-hd\n"},
        {__LINE__, "Type in a type: its content belongs to the outer type",
         R"(<Decoders><MediaCodec name="acme.dec" type="video/x-acme">
  <Type name="video/x-acme-hd"><Type name="video/x-inner"><Limit name="bitrate" range="1-2"/></Type></Type>
</MediaCodec></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n  type video/x-acme-hd\n"
         "    limit bitrate-range=1-2\n"},
        {__LINE__, "MediaCodec in a type",
         R"(<Encoders><MediaCodec name="lumen.enc" type="audio/x-lumen">
  <Type name="audio/x-lumen-hq"><MediaCodec name="inner.enc" type="audio/x-inner"/></Type>
</MediaCodec></Encoders>)",
         "codec lumen.enc encoder\n  type audio/x-lumen\n  type audio/x-lumen-hq\n"},
        {__LINE__, "section elements in a codec",
         R"(<Decoders><MediaCodec name="acme.dec" type="video/x-acme">
  <Settings/><Encoders/><Decoders/>
</MediaCodec></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n"},
        {__LINE__, "element names are case-sensitive",
         R"(<decoders><MediaCodec name="lower.dec" type="video/x-lower"/></decoders>
<SETTINGS><Setting name="s" value="1"/></SETTINGS>
<Decoders><mediacodec name="lower.dec" type="video/x-lower"/>
  <MediaCodec name="acme.dec" type="video/x-acme">
    <type name="video/x-lower"/><limit name="bitrate" range="1-2"/><feature name="f"/>
    <quirk name="q"/>
  </MediaCodec>
</Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n"},
        {__LINE__, "unknown elements with any attributes everywhere",
         R"(<Unknown colour="red"/>
<Settings><Unknown colour="red"/><Setting name="s" value="1"/></Settings>
<Decoders><Unknown colour="red"/>
  <MediaCodec name="acme.dec" type="video/x-acme"><Unknown colour="red"/>
    <Type name="video/x-acme-hd"><Unknown colour="red"/></Type>
  </MediaCodec>
</Decoders>)",
         "setting s=1\ncodec acme.dec decoder\n  type video/x-acme\n  type video/x-acme-hd\n"},
    };
    // The count is taken here, where rows is still an array; inside the function it is only a
    // pointer.
    expectSilentLoads(rows, sizeof rows / sizeof rows[0]);
}

// An ignored start tag opens nothing and its end tag does not match the open section, so the
// children are handled as if Group were not there. Encoders inside Decoders shows the same with a
// name that has a meaning elsewhere: the MediaCodec in it is stored as a decoder, because Decoders
// was opened first.
TEST(Sections, IgnoredElementsLeaveTheSectionAsItWas) {
    const Row rows[] = {
        {__LINE__, "Setting inside another element inside Settings",
         R"(<Settings><Group><Setting name="s" value="1"/></Group></Settings>)", "setting s=1\n"},
        {__LINE__, "MediaCodec inside another element inside Decoders",
         R"(<Decoders><Group kind="video"><MediaCodec name="acme.dec" type="video/x-acme">
  <Limit name="bitrate" range="1-2"/></MediaCodec></Group></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n    limit bitrate-range=1-2\n"},
        {__LINE__, "MediaCodec inside another element inside Encoders",
         R"(<Encoders><Group><Group><MediaCodec name="lumen.enc" type="audio/x-lumen"/></Group></Group></Encoders>)",
         "codec lumen.enc encoder\n  type audio/x-lumen\n"},
        {__LINE__, "Encoders inside Decoders keeps the decoders' section",
         R"(<Decoders><Encoders><MediaCodec name="acme.dec" type="video/x-acme"/></Encoders></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n"},
        {__LINE__, "Type and Limit inside another element inside a codec",
         R"(<Decoders><MediaCodec name="acme.dec" type="video/x-acme">
  <Group><Type name="video/x-acme-hd"><Group><Limit name="bitrate" range="1-2"/></Group></Type></Group>
</MediaCodec></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n  type video/x-acme-hd\n"
         "    limit bitrate-range=1-2\n"},
    };
    expectSilentLoads(rows, sizeof rows / sizeof rows[0]);
}

// Sections are closed by name, without counting depth. An ignored element with the same name as
// the open section therefore closes it with its own end tag, and an empty element counts as a
// start and an end. After the inner empty Settings, setting b stands at the top level and is
// dropped.
TEST(Sections, FirstEndTagOfTheSectionsNameEndsIt) {
    // Trace of the nested decoder: the inner MediaCodec start is ignored inside outer.dec, so
    // video/x-second is added to outer.dec, and the inner end tag then closes that codec. The
    // after-inner quirk and video/x-third now stand among the decoders and are ignored, the second
    // MediaCodec end tag closes nothing, and next.dec is declared as usual. Attributes of the
    // ignored starts are not judged either: the update of the undeclared inner.enc and the Type
    // without a name log nothing.
    const Row rows[] = {
        {__LINE__, "an inner empty Settings ends the settings",
         R"(<Settings>
  <Setting name="a" value="1"/>
  <Settings/>
  <Setting name="b" value="2"/>
</Settings>)",
         "setting a=1\n"},
        {__LINE__, "an inner empty Decoders ends the decoders",
         R"(<Decoders>
  <MediaCodec name="acme.dec" type="video/x-acme"/>
  <Decoders/>
  <MediaCodec name="later.dec" type="video/x-acme"/>
</Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n"},
        {__LINE__, "a MediaCodec nested in a decoder ends the outer codec",
         R"(<Decoders>
  <MediaCodec name="outer.dec" type="video/x-outer">
    <MediaCodec name="inner.dec" type="video/x-inner">
      <Type name="video/x-second"/>
    </MediaCodec>
    <Quirk name="after-inner"/>
    <Type name="video/x-third"/>
  </MediaCodec>
  <MediaCodec name="next.dec" type="video/x-next"/>
</Decoders>)",
         "codec next.dec decoder\n  type video/x-next\n"
         "codec outer.dec decoder\n  type video/x-outer\n  type video/x-second\n"},
        {__LINE__, "a MediaCodec nested in an encoder ends the outer codec",
         R"(<Encoders>
  <MediaCodec name="outer.enc" type="audio/x-outer">
    <MediaCodec name="inner.enc" update="true"><Quirk name="inner-quirk"/></MediaCodec>
    <Quirk name="after-inner"/>
  </MediaCodec>
  <MediaCodec name="next.enc" type="audio/x-next"/>
</Encoders>)",
         "codec next.enc encoder\n  type audio/x-next\n"
         "codec outer.enc encoder\n  type audio/x-outer\n  quirk inner-quirk\n"},
        {__LINE__, "an inner empty Type ends the type",
         R"(<Decoders><MediaCodec name="acme.dec" type="video/x-acme">
  <Type name="video/x-acme-hd"><Type/><Quirk name="in-codec-again"/></Type>
</MediaCodec></Decoders>)",
         "codec acme.dec decoder\n  type video/x-acme\n  type video/x-acme-hd\n"
         "  quirk in-codec-again\n"},
    };
    expectSilentLoads(rows, sizeof rows / sizeof rows[0]);
}

// A codec's type attribute makes that type active for Limit and Feature elements placed directly
// in the codec. A nested Type takes over while it is open, and after its end no type is active,
// not even the first one. Later elements are then dropped with a warning.
TEST(Sections, LimitAndFeatureDirectlyInACodecNeedAnActiveType) {
    TempTree tree;
    // The update names no type, yet its frame-rate limit lands in video/x-acme, the type of the
    // original declaration: opening the codec again makes that type active again.
    tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Limit name="bitrate" range="1-10"/>
    <Feature name="adaptive-playback"/>
    <Type name="video/x-acme-hd">
      <Limit name="bitrate" range="5-50"/>
      <Feature name="secure-playback" required="true"/>
    </Type>
    <Limit name="complexity" range="0-10"/>
    <Feature name="late-feature" bogus="1"/>
    <Quirk name="still-handled"/>
    <Type name="video/x-acme-uhd"/>
    <Feature name="later-feature"/>
  </MediaCodec>
  <MediaCodec name="acme.video.decoder" update="true">
    <Limit name="frame-rate" range="1-60"/>
  </MediaCodec>
</Decoders>
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen">
    <Feature name="bitrate-modes" value="CBR"/>
    <Type name="audio/x-lumen-hq"/>
    <Limit name="bitrate" range="1-2"/>
  </MediaCodec>
</Encoders>)"));
    LogCapture log;
    auto parser = tree.load();
    // Four elements are dropped, in document order: complexity, late-feature and later-feature in
    // the decoder, then bitrate in the encoder. These warnings do not fail the load.
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    // The elements after a Type are not handed to their handlers at all, so
    // their own faults (no default, an unknown attribute) never show.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               W("ignoring Limit specified outside of a Type"),
                               W("ignoring Feature specified outside of a Type"),
                               W("ignoring Feature specified outside of a Type"),
                               W("ignoring Limit specified outside of a Type"),
                               profilingMissing(tree),
                           }));
    // A limit belongs to one type, so video/x-acme keeps 1-10 and video/x-acme-hd has its own
    // 5-50. A Feature with only a name is stored as a flag of 0, one with required="true" as 1.
    EXPECT_EQ(dumpCatalogue(*parser),
              "codec acme.video.decoder decoder\n"
              "  type video/x-acme\n"
              "    limit bitrate-range=1-10\n"
              "    limit frame-rate-range=1-60\n"
              "    flag adaptive-playback=0\n"
              "  type video/x-acme-hd\n"
              "    limit bitrate-range=5-50\n"
              "    flag secure-playback=1\n"
              "  type video/x-acme-uhd\n"
              "  quirk still-handled\n"
              "codec lumen.audio.encoder encoder\n"
              "  type audio/x-lumen\n"
              "    value bitrate-modes=CBR\n"
              "  type audio/x-lumen-hq\n");
}

// A refused element ends the handling of the rest of its file, across sections, but not of the
// next file. The elements after it would leave traces if they were handled: complexity would log a
// warning for standing outside a Type, the quirk would be in the codec's list, and the setting
// would be in the dump.
TEST(Sections, RefusedElementStopsAllLaterHandling) {
    TempTree tree;
    tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Type name="video/x-acme-hd">
      <Limit name="bitrate" range="1-2"/>
      <Feature name="refused" optional="true" required="true"/>
      <Limit name="frame-rate" range="1-60"/>
    </Type>
    <Limit name="complexity" range="0-10"/>
    <Quirk name="after-failure"/>
  </MediaCodec>
  <MediaCodec name="later.decoder" type="video/x-acme"/>
</Decoders>
<Settings><Setting name="after-failure" value="1"/></Settings>)"));
    // Still read after the main list has failed, and what it declares stays in the catalogue.
    tree.write(
        "etc/media_codecs_performance.xml",
        doc(R"(<Decoders><MediaCodec name="perf.decoder" type="video/x-perf"/></Decoders>)"));
    LogCapture log;
    auto parser = tree.load();
    // The performance list loads without an error, but that does not hide the main list's failure.
    EXPECT_EQ(parser->initCheck(), kStatusInvalid);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               E("feature 'refused' is both/neither optional and required"),
                               profilingMissing(tree)}));
    // Codecs of the failed main list are gone; its quirk entry stays, empty.
    EXPECT_EQ(dumpCatalogue(*parser), "codec perf.decoder decoder\n  type video/x-perf\n");
    // Filled beforehand, so an empty result shows that the query found an entry and replaced the
    // list, and that the after-failure quirk was not added.
    std::vector<AString> quirks{AString("stale")};
    EXPECT_EQ(parser->getQuirks("acme.video.decoder", &quirks), kStatusOk);
    EXPECT_TRUE(quirks.empty());
}

}  // namespace
}  // namespace testing
}  // namespace velmora
