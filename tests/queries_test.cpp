// SPDX-License-Identifier: Apache-2.0
// The catalogue queries: copies into caller-owned objects, which stay as
// they were when a name is unknown, and lookups that never create entries.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Every member of a record, including the ones this library never fills.
std::string describe(const CodecInfo& info) {
    // The encoder flag and extraWord are printed for every record, while the collections add text
    // only for the entries they hold. A stale entry left behind by a query therefore shows up as
    // extra text.
    std::string out = info.isEncoder ? "encoder" : "decoder";
    out += " extraWord=" + std::to_string(info.extraWord);
    for (const ProfileLevel& pl : info.profileLevels) {
        out += " pl=" + std::to_string(pl.profile) + "/" + std::to_string(pl.level);
    }
    for (uint32_t v : info.extraValues) out += " extra=" + std::to_string(v);
    for (const TypeInfo& type : info.types) {
        out += std::string(" | type ") + type.name.c_str();
        for (const auto& e : type.limitDetails) {
            out += std::string(" limit ") + e.first.c_str() + "=" + e.second.c_str();
        }
        for (const auto& e : type.featureValues) {
            out += std::string(" value ") + e.first.c_str() + "=" + e.second.c_str();
        }
        for (const auto& e : type.featureFlags) {
            // A flag stored as false prints "=0" instead of being left out, so a stored false and
            // a missing flag compare as different.
            out += std::string(" flag ") + e.first.c_str() + "=" + (e.second ? "1" : "0");
        }
    }
    return out;
}

// A record holding something in every member, to show what a query replaced.
CodecInfo prefilledRecord() {
    CodecInfo info;
    // Between them the two types put an entry in each of the three maps. The catalogue's first
    // decoder also uses the key "bitrate-range", so a query that kept existing keys would show 7-8
    // there instead of 1-100.
    info.types.resize(2);
    info.types[0].name = AString("video/x-stale");
    info.types[0].limitDetails[AString("bitrate-range")] = AString("7-8");
    info.types[0].featureFlags[AString("stale")] = true;
    info.types[1].featureValues[AString("stale")] = AString("yes");
    info.profileLevels.push_back(ProfileLevel{3, 4});
    info.extraValues.push_back(17);
    // describe() prints this in decimal, as extraWord=23130. A query that skipped the member would
    // leave that number where the catalogue's records have 0.
    info.extraWord = 0x5a5a;
    info.isEncoder = true;
    return info;
}

// The checks below rely on these details: a setting with an empty value, a quirk given twice, a
// codec with two types, and a codec with no child elements. The first codec's Limit and Feature
// elements stand before its nested Type and so belong to the type named in its own type attribute.
const char kCatalogue[] = R"(<MediaCodecs>
<Settings>
  <Setting name="max-video-sessions" value="4"/>
  <Setting name="acme-mode" value=""/>
</Settings>
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Limit name="bitrate" range="1-100"/>
    <Feature name="tunnel-play" required="true"/>
    <Feature name="profile" value="main"/>
    <Quirk name="needs-warmup"/>
    <Quirk name="needs-warmup"/>
    <Quirk name="slow-flush"/>
    <Type name="video/x-acme-hd"><Limit name="size" min="2x2" max="64x64"/></Type>
  </MediaCodec>
  <MediaCodec name="plain.audio.decoder" type="audio/x-plain"/>
</Decoders>
</MediaCodecs>
)";

class Queries : public ::testing::Test {
  protected:
    // Runs before each test on a new fixture object, so the tests share no catalogue. The
    // profiling results are an empty root and add nothing to the main list. A failed ASSERT here
    // makes GoogleTest skip the test body, so the tests use parser without checking it again.
    void SetUp() override {
        tree.writeMain(kCatalogue);
        tree.write("data/misc/media/media_codecs_profiling_results.xml", "<MediaCodecs/>");
        parser = tree.load(&collector);
        ASSERT_EQ(parser->initCheck(), kStatusOk);
    }

    // Members are destroyed in reverse order, so the parser goes first, while the collector whose
    // address it was given still exists. Keep parser last.
    TempTree tree;
    DiagnosticCollector collector;
    std::unique_ptr<MediaCodecsXmlParser> parser;
};

TEST_F(Queries, UnknownNameLeavesOutputsUntouchedAndCreatesNothing) {
    // Names match byte for byte: no letter case folding, no prefix, no trimming.
    const char* const names[] = {"nova.video.decoder",  "ACME.VIDEO.DECODER",  "acme.video",
                                 "acme.video.decoder ", "acme.video.decoderx", ""};
    const size_t before = collector.diagnostics().size();
    for (const char* name : names) {
        SCOPED_TRACE(std::string("name '") + name + "'");
        const std::string notFound = E(std::string("Codec not found with name '") + name + "'");
        // Opened anew for each name, so the count starts at zero: one line after the first query,
        // two after the second, four after the repeats.
        LogCapture log;

        CodecInfo info = prefilledRecord();
        EXPECT_EQ(parser->getCodecInfo(name, &info), kStatusNotFound);
        EXPECT_EQ(describe(info), describe(prefilledRecord()));
        EXPECT_EQ(log.lines(), std::vector<std::string>{notFound});

        std::vector<AString> quirks{AString("stale-1"), AString("stale-2")};
        EXPECT_EQ(parser->getQuirks(name, &quirks), kStatusNotFound);
        // The extra parentheses keep the commas of the braced list from splitting the macro's
        // arguments.
        EXPECT_EQ(strings(quirks), (std::vector<std::string>{"stale-1", "stale-2"}));
        EXPECT_EQ(log.lines(), (std::vector<std::string>{notFound, notFound}));

        // A failed lookup made no entry that a later query could find.
        EXPECT_EQ(parser->getCodecInfo(name, &info), kStatusNotFound);
        EXPECT_EQ(parser->getQuirks(name, &quirks), kStatusNotFound);
        EXPECT_EQ(log.lines().size(), 4u);
        EXPECT_EQ(codecNames(*parser),
                  (std::vector<std::string>{"acme.video.decoder", "plain.audio.decoder"}));
    }
    // The queries' messages are not load diagnostics.
    EXPECT_EQ(collector.diagnostics().size(), before);
}

TEST_F(Queries, FoundRecordReplacesEveryMemberOfTheOutput) {
    LogCapture log;
    // A range attribute is stored under the limit's name plus "-range", and min 2x2 with max 64x64
    // is joined into size-range=2x2-64x64. A Feature with required="true" becomes a flag of 1,
    // while one with a value goes to the values.
    const std::string acme =
        "decoder extraWord=0"
        " | type video/x-acme limit bitrate-range=1-100 value profile=main flag tunnel-play=1"
        " | type video/x-acme-hd limit size-range=2x2-64x64";
    CodecInfo info = prefilledRecord();
    ASSERT_EQ(parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    EXPECT_EQ(describe(info), acme);
    // A second copy into the same record replaces again, it does not append.
    ASSERT_EQ(parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    EXPECT_EQ(describe(info), acme);
    // The same record now shrinks from two types to one, so the second type and the map entries of
    // the first must go.
    ASSERT_EQ(parser->getCodecInfo("plain.audio.decoder", &info), kStatusOk);
    EXPECT_EQ(describe(info), "decoder extraWord=0 | type audio/x-plain");

    std::vector<AString> quirks{AString("stale")};
    ASSERT_EQ(parser->getQuirks("acme.video.decoder", &quirks), kStatusOk);
    EXPECT_EQ(strings(quirks),
              (std::vector<std::string>{"needs-warmup", "needs-warmup", "slow-flush"}));
    // A codec without Quirk elements still has its (empty) list.
    ASSERT_EQ(parser->getQuirks("plain.audio.decoder", &quirks), kStatusOk);
    EXPECT_TRUE(quirks.empty());

    // One key is foreign to the catalogue, the other is shared but has another value. Merging
    // would give three entries, and inserting without overwriting would keep 99. Replacing gives
    // two entries, with max-video-sessions at 4.
    std::map<AString, AString> settings{{AString("stale"), AString("1")},
                                        {AString("max-video-sessions"), AString("99")}};
    parser->getGlobalSettings(&settings);
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_STREQ(settings.begin()->first.c_str(), "acme-mode");
    EXPECT_STREQ(settings.begin()->second.c_str(), "");
    EXPECT_STREQ(settings.rbegin()->first.c_str(), "max-video-sessions");
    EXPECT_STREQ(settings.rbegin()->second.c_str(), "4");

    std::vector<AString> names{AString("stale")};
    parser->getCodecNames(&names);
    EXPECT_EQ(strings(names),
              (std::vector<std::string>{"acme.video.decoder", "plain.audio.decoder"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(Queries, CopiesAreIndependentOfTheCatalogue) {
    CodecInfo info;
    ASSERT_EQ(parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    const std::string stored = describe(info);

    CodecInfo copy = info;
    EXPECT_EQ(describe(copy), stored);
    // The changes touch several levels: a string edited in place, a map entry overwritten and
    // another added, a new type, and a plain member. Storage shared with the copy at one of these
    // levels would change describe(info).
    copy.types[0].name.append("-changed");
    copy.types[0].limitDetails[AString("bitrate-range")] = AString("0-0");
    copy.types[1].featureFlags[AString("added")] = false;
    copy.types.emplace_back();
    copy.isEncoder = true;
    EXPECT_EQ(describe(info), stored);

    // Self-assignment through a reference: an assignment that released its own storage before
    // reading the source would lose the contents here.
    CodecInfo& alias = info;
    info = alias;
    EXPECT_EQ(describe(info), stored);

    TypeInfo type = info.types[0];
    type.featureValues[AString("profile")] = AString("high");
    EXPECT_STREQ(info.types[0].featureValues.at(AString("profile")).c_str(), "main");

    // Changing what a query handed out does not reach the catalogue.
    info.types.clear();
    CodecInfo again;
    ASSERT_EQ(parser->getCodecInfo("acme.video.decoder", &again), kStatusOk);
    EXPECT_EQ(describe(again), stored);

    std::vector<AString> quirks;
    ASSERT_EQ(parser->getQuirks("acme.video.decoder", &quirks), kStatusOk);
    // The list is changed in place and then emptied before the query is repeated, so the three
    // quirks that come back can only be the stored ones.
    quirks[0].append("-changed");
    quirks.clear();
    ASSERT_EQ(parser->getQuirks("acme.video.decoder", &quirks), kStatusOk);
    EXPECT_EQ(strings(quirks),
              (std::vector<std::string>{"needs-warmup", "needs-warmup", "slow-flush"}));
}

// Bytes are compared as unsigned values: 'A' is 0x41, '_' 0x5F, 'a' 0x61, 'z' 0x7A, and 'é' starts
// with 0xC3 in UTF-8, so it comes last. As a signed char, 0xC3 would be negative and come first.
// '-' (0x2D) precedes '.' (0x2E), which puts acme.video-decoder before acme.video.decoder, and a
// name precedes longer names that begin with it.
TEST(QueryOrder, CodecNamesComeInUnsignedByteOrder) {
    TempTree tree;
    // Declared out of order, across sections and files.
    tree.writeMain(R"(<MediaCodecs>
<Encoders>
  <MediaCodec name="zeta.audio.encoder" type="audio/x-zeta"/>
  <MediaCodec name="acme.video" type="video/x-acme"/>
</Encoders>
<Decoders>
  <MediaCodec name="élan.video.decoder" type="video/x-elan"/>
  <MediaCodec name="acme.video.decoder.secure" type="video/x-acme"/>
  <MediaCodec name="Acme.video.decoder" type="video/x-acme"/>
  <MediaCodec name="acme.video.decoder" type="video/x-acme"/>
</Decoders>
</MediaCodecs>
)");
    tree.write("etc/media_codecs_performance.xml", doc(R"(<Decoders>
  <MediaCodec name="acme.video-decoder" type="video/x-acme"/>
  <MediaCodec name="_lumen.decoder" type="audio/x-lumen"/>
</Decoders>)"));
    LogCapture log;
    auto parser = tree.load();
    ASSERT_EQ(parser->initCheck(), kStatusOk);
    EXPECT_EQ(codecNames(*parser), (std::vector<std::string>{
                                       "Acme.video.decoder",
                                       "_lumen.decoder",
                                       "acme.video",
                                       "acme.video-decoder",
                                       "acme.video.decoder",
                                       "acme.video.decoder.secure",
                                       "zeta.audio.encoder",
                                       "élan.video.decoder",
                                   }));
}

TEST(QueryEmpty, EmptyCatalogueEmptiesTheOutputs) {
    TempTree tree;
    LogCapture log;
    // No list was written, so the load ends with kStatusNotFound. The parser can still be queried,
    // and both queries clear what the caller passed in.
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusNotFound);
    std::map<AString, AString> settings{{AString("stale"), AString("1")}};
    parser->getGlobalSettings(&settings);
    EXPECT_TRUE(settings.empty());
    std::vector<AString> names{AString("stale")};
    parser->getCodecNames(&names);
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace testing
}  // namespace velmora
