// SPDX-License-Identifier: Apache-2.0
// Global settings (create or update, across top-level files) and codec quirks
// (order, updates, refusals, and their life beyond a failed main list).

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

using Settings = std::map<std::string, std::string>;

// One message serves both mistakes: creating a name that exists and updating one that does not.
// Only the stored settings show which of the two happened.
const std::string kNoSuchSetting = E("addSettingFromAttributes: updating non-existing setting");

TEST(Settings, CreateAndUpdate) {
    struct Row {
        int sourceLine;
        const char* name;
        const char* settings;
        Settings expected;
        std::vector<std::string> lines;
        status_t status;
    };
    // Empty and missing differ: an empty value is stored, a missing value attribute is refused. A
    // refused element stores nothing, even with a valid name and value beside the unknown
    // attribute, and it ends the file: in the duplicate row acme-mode stays fast and acme-after is
    // not stored. Settings stored before the refusal survive the kStatusInvalid result.
    const Row rows[] = {
        {__LINE__,
         "create, empty value stored",
         R"(<Setting name="acme-max-sessions" value="4"/>
            <Setting name="acme-label" value=""/>)",
         {{"acme-label", ""}, {"acme-max-sessions", "4"}},
         {},
         kStatusOk},
        {__LINE__,
         "duplicate without update keeps the first and stops",
         R"(<Setting name="acme-mode" value="fast"/>
            <Setting name="acme-mode" value="slow"/>
            <Setting name="acme-after" value="1"/>)",
         {{"acme-mode", "fast"}},
         {kNoSuchSetting},
         kStatusInvalid},
        {__LINE__,
         "update replaces",
         R"(<Setting name="acme-mode" value="fast"/>
            <Setting name="acme-mode" value="slow" update="true"/>)",
         {{"acme-mode", "slow"}},
         {},
         kStatusOk},
        {__LINE__,
         "update of a missing name",
         R"(<Setting name="acme-mode" value="slow" update="true"/>)",
         {},
         {kNoSuchSetting},
         kStatusInvalid},
        {__LINE__,
         "attribute order is free",
         R"(<Setting value="fast" name="acme-mode"/>
            <Setting update="yes" value="slow" name="acme-mode"/>)",
         {{"acme-mode", "slow"}},
         {},
         kStatusOk},
        {__LINE__,
         "value missing",
         R"(<Setting name="acme-mode"/>)",
         {},
         {E("addSettingFromAttributes: name or value unspecified")},
         kStatusInvalid},
        {__LINE__,
         "no attributes",
         R"(<Setting/>)",
         {},
         {E("addSettingFromAttributes: name or value unspecified")},
         kStatusInvalid},
        {__LINE__,
         "unrecognised attribute beside valid ones",
         R"(<Setting name="acme-mode" value="fast" lang="en"/>)",
         {},
         {E("addSettingFromAttributes: unrecognized attribute: lang")},
         kStatusInvalid},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(settingsDoc(row.settings));
        Loaded loaded = loadWithLog(tree);
        EXPECT_EQ(loaded.parser->initCheck(), row.status);
        EXPECT_EQ(loaded.lines, row.lines);
        EXPECT_EQ(settingsOf(*loaded.parser), row.expected);
    }
}

// A false word is accepted in update and means create. Trace: acme-new is created, acme-mode is
// created as fast, and the third element, not being an update, is refused as a duplicate, which
// leaves fast in place.
TEST(Settings, FalseUpdateValuesBehaveAsAbsent) {
    for (const char* update : {"false", "no", "0"}) {
        SCOPED_TRACE(update);
        TempTree tree;
        // A std::string, because + cannot join string literals with a plain char pointer.
        const std::string u = update;
        // A new name is created; an existing one is a duplicate.
        tree.writeMain(settingsDoc(R"(<Setting name="acme-new" value="1" update=")" + u + R"("/>
<Setting name="acme-mode" value="fast"/>
<Setting name="acme-mode" value="slow" update=")" +
                                   u + R"("/>)"));
        Loaded loaded = loadWithLog(tree);
        EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
        EXPECT_EQ(loaded.lines, std::vector<std::string>{kNoSuchSetting});
        EXPECT_EQ(settingsOf(*loaded.parser), (Settings{{"acme-mode", "fast"}, {"acme-new", "1"}}));
    }
}

TEST(Settings, LaterTopLevelFilesMustSayUpdate) {
    TempTree tree;
    tree.writeMain(settingsDoc(R"(<Setting name="acme-mode" value="fast"/>
<Setting name="acme-depth" value="1"/>)"));
    // The settings of the main list are already there, with acme-depth at 1. This list changes it
    // to 2, then is refused at acme-mode because update is absent, so acme-performance is not
    // stored.
    tree.write("vendor/etc/media_codecs_performance.xml", settingsDoc(R"(
<Setting name="acme-depth" value="2" update="1"/>
<Setting name="acme-mode" value="slow"/>
<Setting name="acme-performance" value="1"/>)"));
    // Applied although the performance list failed; its update changes acme-mode from fast to
    // measured.
    tree.write(kProfilingResults,
               settingsDoc(R"(<Setting name="acme-mode" value="measured" update="true"/>)"));

    Loaded loaded = loadWithLog(tree);
    // The performance list's failure is forgiven; what it changed before the
    // refused element stays, nothing after it is read.
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{kNoSuchSetting});
    EXPECT_EQ(settingsOf(*loaded.parser),
              (Settings{{"acme-depth", "2"}, {"acme-mode", "measured"}}));
}

TEST(Quirks, KeptInOrderWithDuplicates) {
    TempTree tree;
    // The quirk inside the nested Type is dropped without a message, while the one after that Type
    // is still added. Unlike Limit and Feature, a Quirk directly in a codec does not need an
    // active type.
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="needs-warmup"/>
    <Quirk name="drops-eos"/>
    <Type name="video/x-acme-hd">
      <Quirk name="inside-a-type"/>
    </Type>
    <Quirk name="needs-warmup"/>
  </MediaCodec>
  <MediaCodec name="acme.audio.decoder" type="audio/x-acme"/>
</Decoders>)"));
    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    EXPECT_EQ(quirksOf(*loaded.parser, "acme.video.decoder"),
              (std::vector<std::string>{"needs-warmup", "drops-eos", "needs-warmup"}));
    EXPECT_EQ(quirksOf(*loaded.parser, "acme.audio.decoder"), std::vector<std::string>{});
}

TEST(Quirks, UpdateAppendsAfterTheExistingOnes) {
    TempTree tree;
    // Reopening a codec with update neither clears its list nor removes duplicates: first and
    // second come from the declaration, third from the update in this file, and first once more
    // from the performance list.
    tree.writeMain(doc(R"(
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen">
    <Quirk name="first"/>
    <Quirk name="second"/>
  </MediaCodec>
  <MediaCodec name="lumen.audio.encoder" update="true">
    <Quirk name="third"/>
  </MediaCodec>
</Encoders>)"));
    tree.write("vendor/etc/media_codecs_performance.xml", doc(R"(
<Encoders>
  <MediaCodec name="lumen.audio.encoder" update="true">
    <Quirk name="first"/>
  </MediaCodec>
</Encoders>)"));
    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    EXPECT_EQ(quirksOf(*loaded.parser, "lumen.audio.encoder"),
              (std::vector<std::string>{"first", "second", "third", "first"}));
}

// Quirk lists live apart from the codec records. Dropping the codecs of a failed main list removes
// the record but not the list, so the name is unknown to getCodecInfo() while its quirks can still
// be read.
TEST(Quirks, RefusedQuirkAppendsNothingAndEarlierQuirksOutliveTheCodec) {
    struct Row {
        int sourceLine;
        const char* attributes;
        std::string line;
    };
    // An unknown attribute is refused whether it stands before or after a valid name. Attribute
    // names are case-sensitive, and Name is reported as unrecognized rather than as a missing
    // name. Only the last row, a Quirk without attributes, gets the missing-name message.
    const Row rows[] = {
        {__LINE__, R"(name="late-start" lang="en")", E("addQuirk: unrecognized attribute: lang")},
        {__LINE__, R"(lang="en" name="late-start")", E("addQuirk: unrecognized attribute: lang")},
        {__LINE__, R"(Name="late-start")", E("addQuirk: unrecognized attribute: Name")},
        {__LINE__, "", E("addQuirk: name not found")},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.attributes);
        TempTree tree;
        // The refused element stands between two valid ones: the first has already been added and
        // stays, and the absence of the second shows that handling stopped.
        tree.writeMain(doc(std::string(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="before"/>
    <Quirk )") + row.attributes +
                           R"(/>
    <Quirk name="after"/>
  </MediaCodec>
</Decoders>)"));
        Loaded loaded = loadWithLog(tree);
        EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
        EXPECT_EQ(loaded.lines, std::vector<std::string>{row.line});
        // The failed main list took its codecs along, but not their quirks.
        CodecInfo info;
        EXPECT_EQ(loaded.parser->getCodecInfo("acme.video.decoder", &info), kStatusNotFound);
        EXPECT_EQ(quirksOf(*loaded.parser, "acme.video.decoder"),
                  std::vector<std::string>{"before"});
    }
}

TEST(Quirks, CodecDeclaredAgainAfterAFailedMainListStartsWithNoQuirks) {
    TempTree tree;
    // The second declaration lacks update and is refused, which fails the main list and drops
    // acme.video.decoder. Its quirk list, holding from-main, is left behind.
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="from-main"/>
  </MediaCodec>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"/>
</Decoders>)"));
    // With the codec gone this counts as a first declaration and needs no update. It starts the
    // quirk list afresh; appending to the old list would give from-main and from-performance.
    tree.write("vendor/etc/media_codecs_performance.xml", doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Quirk name="from-performance"/>
  </MediaCodec>
</Decoders>)"));
    Loaded loaded = loadWithLog(tree);
    // The codec is found again, but the main list's failure still decides the status.
    EXPECT_EQ(loaded.parser->initCheck(), kStatusInvalid);
    // The single message belongs to the main list; the performance list's declaration is accepted.
    EXPECT_EQ(loaded.lines,
              std::vector<std::string>{
                  E("addMediaCodecFromAttributes: updating non-existing codec or vice versa")});
    CodecInfo info;
    EXPECT_EQ(loaded.parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    EXPECT_EQ(quirksOf(*loaded.parser, "acme.video.decoder"),
              std::vector<std::string>{"from-performance"});
}

}  // namespace
}  // namespace testing
}  // namespace velmora
