// SPDX-License-Identifier: Apache-2.0
// Feature elements: value features and flags, the optional/required flag
// table, refusals, and where in a file a Feature takes effect.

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

constexpr char kPerformanceList[] = "vendor/etc/media_codecs_performance.xml";
constexpr char kCodec[] = "acme.video.decoder";

using Flags = std::map<std::string, bool>;
using Values = std::map<std::string, std::string>;

Flags flagsOf(const TypeInfo& type) {
    Flags out;
    for (const auto& entry : type.featureFlags) out.emplace(entry.first.c_str(), entry.second);
    return out;
}

Values valuesOf(const TypeInfo& type) {
    Values out;
    for (const auto& entry : type.featureValues) {
        out.emplace(entry.first.c_str(), entry.second.c_str());
    }
    return out;
}

std::string bothOrNeither(const std::string& name) {
    return E("feature '" + name + "' is both/neither optional and required");
}

struct Row {
    int sourceLine;
    // Feature elements placed in one Type element.
    const char* features;
    // The type's feature maps afterwards.
    Flags flags;
    Values values;
    // The one line logged, if any.
    std::string line;
    status_t status;
};

// A row whose features are all stored, logging nothing.
Row ok(const char* features, Flags flags, Values values = {}, int sourceLine = __builtin_LINE()) {
    return {sourceLine, features, std::move(flags), std::move(values), "", kStatusOk};
}
// A row whose last feature is refused with line; the flags the features
// before it stored stay.
Row refused(const char* features, std::string line, Flags kept = {},
            int sourceLine = __builtin_LINE()) {
    return {sourceLine, features, std::move(kept), {}, std::move(line), kStatusInvalid};
}

const Row kRows[] = {
    // The flag table.
    ok(R"(<Feature name="tunnel-play"/>)", {{"tunnel-play", false}}),
    ok(R"(<Feature name="tunnel-play" required="true"/>)", {{"tunnel-play", true}}),
    ok(R"(<Feature name="tunnel-play" required="false"/>)", {{"tunnel-play", false}}),
    ok(R"(<Feature name="tunnel-play" optional="true"/>)", {{"tunnel-play", false}}),
    ok(R"(<Feature name="tunnel-play" optional="false"/>)", {{"tunnel-play", true}}),
    ok(R"(<Feature name="tunnel-play" optional="true" required="false"/>)",
       {{"tunnel-play", false}}),
    ok(R"(<Feature name="tunnel-play" optional="false" required="true"/>)",
       {{"tunnel-play", true}}),
    refused(R"(<Feature name="tunnel-play" optional="true" required="true"/>)",
            bothOrNeither("tunnel-play")),
    refused(R"(<Feature name="tunnel-play" optional="false" required="false"/>)",
            bothOrNeither("tunnel-play")),
    // The flags are boolean texts.
    ok(R"(<Feature name="tunnel-play" optional="yes"/>)", {{"tunnel-play", false}}),
    ok(R"(<Feature required="1" name="tunnel-play"/>)", {{"tunnel-play", true}}),
    refused(R"(<Feature name="tunnel-play" optional="no" required="0"/>)",
            bothOrNeither("tunnel-play")),
    // Value features.
    ok(R"(<Feature name="acme-profile" value="main"/>)", {}, {{"acme-profile", "main"}}),
    ok(R"(<Feature name="acme-profile" value=""/>)", {}, {{"acme-profile", ""}}),
    ok(R"(<Feature name="acme-profile" value="main" required="true"/>)", {},
       {{"acme-profile", "main"}}),
    refused(R"(<Feature name="acme-profile" value="main" optional="true" required="true"/>)",
            bothOrNeither("acme-profile")),
    // Repeated names: the later one replaces within a map; the maps are separate.
    ok(R"(<Feature name="tunnel-play" required="true"/>
        <Feature name="tunnel-play"/>)",
       {{"tunnel-play", false}}),
    ok(R"(<Feature name="acme-profile" value="main"/>
        <Feature name="acme-profile" value="high"/>)",
       {}, {{"acme-profile", "high"}}),
    ok(R"(<Feature name="adaptive" value="on"/>
        <Feature name="adaptive" required="true"/>)",
       {{"adaptive", true}}, {{"adaptive", "on"}}),
    // Refusals.
    refused(R"(<Feature/>)", E("feature with no 'name' attribute")),
    refused(R"(<Feature required="true" value="1"/>)", E("feature with no 'name' attribute")),
    refused(R"(<Feature name="tunnel-play" lang="en"/>)",
            E("addFeature: unrecognized attribute: lang")),
    refused(R"(<Feature Name="tunnel-play"/>)", E("addFeature: unrecognized attribute: Name")),
    // A refused feature stops the file; what came before stays.
    refused(R"(<Feature name="adaptive"/>
        <Feature name="tunnel-play" optional="1" required="1"/>
        <Feature name="secure-playback"/>)",
            bothOrNeither("tunnel-play"), {{"adaptive", false}}),
};

// Each row inside the second Type element of acme.video.decoder; the first
// type holds no feature.
void expectRows(RowPlace place) {
    for (const Row& row : kRows) {
        SCOPED_ROW_TRACE(row, row.features);
        runRow(place, row.features, row.status, row.line,
               [&row](const TypeInfo& first, const TypeInfo& second) {
                   EXPECT_EQ(flagsOf(first), Flags{});
                   EXPECT_EQ(valuesOf(first), Values{});
                   EXPECT_EQ(flagsOf(second), row.flags);
                   EXPECT_EQ(valuesOf(second), row.values);
               });
    }
}

// In a new codec of the main list, where the status shows in initCheck (a
// refused feature empties the codec map).
TEST(Features, InATypeOfTheMainList) {
    expectRows(RowPlace::kTypeOfMainList);
}

// In a type reopened by the performance list: its failures are forgiven, so
// the type shows that a refused feature stored nothing.
TEST(Features, InATypeReopenedByThePerformanceList) {
    expectRows(RowPlace::kTypeReopenedByPerformanceList);
}

TEST(Features, PlacementInCodecsTypesAndUpdates) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Feature name="adaptive-playback" required="true"/>
    <Type name="video/x-acme-hd">
      <Feature name="tunnel-play"/>
    </Type>
    <Feature name="secure-playback" required="true"/>
  </MediaCodec>
  <MediaCodec name="acme.bare.decoder">
    <Feature name="tunnel-play"/>
  </MediaCodec>
</Decoders>)"));
    tree.write(kPerformanceList, doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" update="true">
    <Feature name="acme-profile" value="main"/>
  </MediaCodec>
  <MediaCodec name="acme.video.decoder" type="video/x-acme-hd" update="true">
    <Feature name="tunnel-play" required="true"/>
  </MediaCodec>
</Decoders>)"));
    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    // No type is active after a Type has ended, nor in a codec declared
    // without a type.
    EXPECT_EQ(loaded.lines,
              (std::vector<std::string>{W("ignoring Feature specified outside of a Type"),
                                        W("ignoring Feature specified outside of a Type")}));
    CodecInfo info;
    ASSERT_EQ(loaded.parser->getCodecInfo(kCodec, &info), kStatusOk);
    ASSERT_EQ(info.types.size(), 2u);
    EXPECT_EQ(flagsOf(info.types[0]), (Flags{{"adaptive-playback", true}}));
    EXPECT_EQ(valuesOf(info.types[0]), (Values{{"acme-profile", "main"}}));
    EXPECT_EQ(flagsOf(info.types[1]), (Flags{{"tunnel-play", true}}));
    EXPECT_EQ(valuesOf(info.types[1]), Values{});
    ASSERT_EQ(loaded.parser->getCodecInfo("acme.bare.decoder", &info), kStatusOk);
    EXPECT_TRUE(info.types.empty());
}

}  // namespace
}  // namespace testing
}  // namespace velmora
