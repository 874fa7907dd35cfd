// SPDX-License-Identifier: Apache-2.0
// Limit elements: the attribute rules of range and plain limits, the keys
// they write into a media type's limit details, the message that wins when
// several rules are broken, and where in a file a Limit takes effect.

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

using Entries = std::map<std::string, std::string>;

Entries entriesOf(const TypeInfo& type) {
    Entries out;
    for (const auto& entry : type.limitDetails) {
        out.emplace(entry.first.c_str(), entry.second.c_str());
    }
    return out;
}

// "limit '<name>' <what>"
std::string formError(const std::string& name, const std::string& what) {
    return E("limit '" + name + "' " + what);
}

// "limit '<name>' with '<attribute>' attribute": one the limit must not have.
std::string extra(const std::string& name, const std::string& attribute) {
    return E("limit '" + name + "' with '" + attribute + "' attribute");
}

// "limit '<name>' with no '<attribute>' attribute": one the limit needs.
std::string missing(const std::string& name, const std::string& attribute) {
    return E("limit '" + name + "' with no '" + attribute + "' attribute");
}

std::string ignored(const std::string& name) {
    return W("Ignoring unrecognized limit '" + name + "'");
}

const char kOnlyOne[] = "has only 'min' or 'max' attribute";
const char kMinMaxAndMore[] = "has 'min' and 'max' as well as 'range' or 'value' attributes";
const char kRangeAndValue[] = "has both 'range' and 'value' attributes";
const char kNoRange[] = "with no 'range', 'value' or 'min'/'max' attributes";

struct Row {
    int sourceLine;
    // Limit elements placed in one Type element.
    const char* limits;
    // The type's limit details afterwards.
    Entries entries;
    // The one line logged, if any.
    std::string line;
    status_t status;
};

// A row whose limits are all stored, logging nothing.
Row ok(const char* limits, Entries entries, int sourceLine = __builtin_LINE()) {
    return {sourceLine, limits, std::move(entries), "", kStatusOk};
}
// A row whose last limit is passed over with a warning.
Row skipped(const char* limits, std::string line, int sourceLine = __builtin_LINE()) {
    return {sourceLine, limits, {}, std::move(line), kStatusOk};
}
// A row whose last limit is refused with line; what the limits before it
// stored stays.
Row refused(const char* limits, std::string line, Entries kept = {},
            int sourceLine = __builtin_LINE()) {
    return {sourceLine, limits, std::move(kept), std::move(line), kStatusInvalid};
}

const Row kRows[] = {
    // Range forms.
    ok(R"(<Limit name="bitrate" min="1" max="10"/>)", {{"bitrate-range", "1-10"}}),
    ok(R"(<Limit name="frame-rate" value="30"/>)", {{"frame-rate-range", "30-30"}}),
    ok(R"(<Limit name="size" range="16x16-1920x1080"/>)", {{"size-range", "16x16-1920x1080"}}),
    ok(R"(<Limit name="bitrate" min="" max=""/>)", {{"bitrate-range", "-"}}),
    refused(R"(<Limit name="size" min="16x16"/>)", formError("size", kOnlyOne)),
    refused(R"(<Limit name="size" max="16x16"/>)", formError("size", kOnlyOne)),
    refused(R"(<Limit name="size" min="1x1" max="2x2" value="1x1"/>)",
            formError("size", kMinMaxAndMore)),
    refused(R"(<Limit name="size" min="1x1" max="2x2" range="1x1-2x2"/>)",
            formError("size", kMinMaxAndMore)),
    refused(R"(<Limit name="size" value="1x1" range="1x1-2x2"/>)",
            formError("size", kRangeAndValue)),
    // The range is looked for before "default", "scale" and "in".
    refused(R"(<Limit name="aspect-ratio" in="pixels"/>)", formError("aspect-ratio", kNoRange)),
    refused(R"(<Limit name="bitrate" default="5" scale="log" in="pixels"/>)",
            formError("bitrate", kNoRange)),
    refused(R"(<Limit name="quality" default="50"/>)", formError("quality", kNoRange)),
    // Every name of the range group, the "measured-frame-rate-" prefix alone included.
    ok(R"(<Limit name="block-count" range="1-8160"/>)", {{"block-count-range", "1-8160"}}),
    ok(R"(<Limit name="blocks-per-second" range="1-489600"/>)",
       {{"blocks-per-second-range", "1-489600"}}),
    ok(R"(<Limit name="measured-blocks-per-second" range="1-2"/>)",
       {{"measured-blocks-per-second-range", "1-2"}}),
    ok(R"(<Limit name="measured-frame-rate-320x240" range="100-200"/>)",
       {{"measured-frame-rate-320x240-range", "100-200"}}),
    ok(R"(<Limit name="measured-frame-rate-" range="1-2"/>)",
       {{"measured-frame-rate--range", "1-2"}}),
    refused(R"(<Limit name="measured-frame-rate" range="1-2"/>)",
            extra("measured-frame-rate", "range")),
    refused(R"(<Limit name="Bitrate" range="1-10"/>)", extra("Bitrate", "range")),
    // "ranges" means nothing to a range limit.
    ok(R"(<Limit name="bitrate" range="1-10" ranges="8000,16000"/>)", {{"bitrate-range", "1-10"}}),
    // Quality and complexity.
    refused(R"(<Limit name="quality" range="0-100"/>)", missing("quality", "default")),
    refused(R"(<Limit name="quality" range="0-100" scale="log"/>)", missing("quality", "default")),
    ok(R"(<Limit name="quality" range="0-100" default="80"/>)",
       {{"quality-scale", "linear"}, {"quality-default", "80"}, {"quality-range", "0-100"}}),
    ok(R"(<Limit name="quality" range="0-100" default="80" scale="log"/>)",
       {{"quality-scale", "log"}, {"quality-default", "80"}, {"quality-range", "0-100"}}),
    refused(R"(<Limit name="quality" range="0-100" default="80" in="pixels"/>)",
            extra("quality", "in")),
    ok(R"(<Limit name="complexity" range="0-10" default="5"/>)",
       {{"complexity-default", "5"}, {"complexity-range", "0-10"}}),
    refused(R"(<Limit name="complexity" range="0-10"/>)", missing("complexity", "default")),
    refused(R"(<Limit name="complexity" range="0-10" default="5" scale="log"/>)",
            extra("complexity", "scale")),
    // Forbidden extras of the other range limits, in the order they are tested.
    refused(R"(<Limit name="bitrate" range="1-10" default="5"/>)", extra("bitrate", "default")),
    refused(R"(<Limit name="bitrate" range="1-10" scale="log" default="5"/>)",
            extra("bitrate", "default")),
    refused(R"(<Limit name="bitrate" range="1-10" scale="log"/>)", extra("bitrate", "scale")),
    refused(R"(<Limit name="bitrate" range="1-10" in="pixels" scale="log"/>)",
            extra("bitrate", "scale")),
    refused(R"(<Limit name="bitrate" range="1-10" in="pixels"/>)", extra("bitrate", "in")),
    // Aspect ratio.
    refused(R"(<Limit name="aspect-ratio" range="1:1-2:1"/>)", missing("aspect-ratio", "in")),
    refused(R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixel"/>)",
            E("limit 'aspect-ratio' with invalid 'in' attribute (pixel)")),
    refused(R"(<Limit name="aspect-ratio" range="1:1-2:1" in="Pixels"/>)",
            E("limit 'aspect-ratio' with invalid 'in' attribute (Pixels)")),
    refused(R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixels" default="1"/>)",
            extra("aspect-ratio", "default")),
    refused(R"(<Limit name="aspect-ratio" range="1:1-2:1" in="blocks" scale="log"/>)",
            extra("aspect-ratio", "scale")),
    ok(R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixels"/>)",
       {{"pixel-aspect-ratio-range", "1:1-2:1"}}),
    ok(R"(<Limit name="aspect-ratio" min="1:2" max="2:1" in="blocks"/>)",
       {{"block-aspect-ratio-range", "1:2-2:1"}}),
    // Channel count and concurrent instances: "max" only.
    ok(R"(<Limit name="channel-count" max="8"/>)", {{"max-channel-count", "8"}}),
    ok(R"(<Limit name="concurrent-instances" max="16"/>)", {{"max-concurrent-instances", "16"}}),
    refused(R"(<Limit name="channel-count"/>)", missing("channel-count", "max")),
    skipped(R"(<Limit name="channel-count" max=""/>)", ignored("channel-count")),
    refused(R"(<Limit name="channel-count" max="8" in="pixels" default="2"/>)",
            extra("channel-count", "default")),
    refused(R"(<Limit name="channel-count" max="8" scale="log" in="pixels"/>)",
            extra("channel-count", "in")),
    refused(R"(<Limit name="channel-count" max="8" range="1-8" min="1"/>)",
            extra("channel-count", "min")),
    refused(R"(<Limit name="channel-count" max="8" ranges="1-8" range="1-8"/>)",
            extra("channel-count", "range")),
    refused(R"(<Limit name="channel-count" max="8" scale="log" ranges="1-8"/>)",
            extra("channel-count", "ranges")),
    refused(R"(<Limit name="channel-count" max="8" value="8" scale="log"/>)",
            extra("channel-count", "scale")),
    refused(R"(<Limit name="concurrent-instances" max="8" value="8"/>)",
            extra("concurrent-instances", "value")),
    // Sample rate: "ranges" only.
    ok(R"(<Limit name="sample-rate" ranges="8000,16000,48000"/>)",
       {{"sample-rate-ranges", "8000,16000,48000"}}),
    refused(R"(<Limit name="sample-rate" ranges="8000" max="48000"/>)",
            extra("sample-rate", "max")),
    refused(R"(<Limit name="sample-rate"/>)", missing("sample-rate", "ranges")),
    skipped(R"(<Limit name="sample-rate" ranges=""/>)", ignored("sample-rate")),
    // Alignment and block size: "value" only.
    ok(R"(<Limit name="alignment" value="2x2"/>)", {{"alignment", "2x2"}}),
    ok(R"(<Limit name="block-size" value="16x16"/>)", {{"block-size", "16x16"}}),
    refused(R"(<Limit name="alignment"/>)", missing("alignment", "value")),
    refused(R"(<Limit name="block-size" value="16x16" range="1-2"/>)",
            extra("block-size", "range")),
    skipped(R"(<Limit name="alignment" value=""/>)", ignored("alignment")),
    // Names in neither group accept nothing but "name".
    skipped(R"(<Limit name="acme-tiles"/>)", ignored("acme-tiles")),
    skipped(R"(<Limit name=""/>)", ignored("")),
    refused(R"(<Limit name="acme-tiles" value="4"/>)", extra("acme-tiles", "value")),
    refused(R"(<Limit name="acme-tiles" max="4"/>)", extra("acme-tiles", "max")),
    refused(R"(<Limit name="acme-tiles" ranges="4"/>)", extra("acme-tiles", "ranges")),
    // Attribute names are checked before anything else, the name included.
    refused(R"(<Limit/>)", E("limit with no 'name' attribute")),
    refused(R"(<Limit min="1" max="2"/>)", E("limit with no 'name' attribute")),
    refused(R"(<Limit name="bitrate" range="1-10" step="2"/>)",
            E("addLimit: unrecognized limit: step")),
    refused(R"(<Limit unit="kbps"/>)", E("addLimit: unrecognized limit: unit")),
    refused(R"(<Limit Name="bitrate" range="1-10"/>)", E("addLimit: unrecognized limit: Name")),
    // Several limits in one type: same keys replace, others stay.
    ok(R"(<Limit name="bitrate" range="1-10"/>
        <Limit name="size" range="1x1-2x2"/>
        <Limit name="bitrate" min="5" max="50"/>)",
       {{"bitrate-range", "5-50"}, {"size-range", "1x1-2x2"}}),
    ok(R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixels"/>
        <Limit name="aspect-ratio" range="1:2-1:1" in="blocks"/>)",
       {{"pixel-aspect-ratio-range", "1:1-2:1"}, {"block-aspect-ratio-range", "1:2-1:1"}}),
    // A refused limit stops the file; what came before stays.
    refused(R"(<Limit name="bitrate" range="1-10"/>
        <Limit name="quality" range="0-100"/>
        <Limit name="size" range="1x1-2x2"/>)",
            missing("quality", "default"), {{"bitrate-range", "1-10"}}),
};

// Each row inside the second Type element of acme.video.decoder; the first
// type holds no limit.
void expectRows(RowPlace place) {
    for (const Row& row : kRows) {
        SCOPED_ROW_TRACE(row, row.limits);
        runRow(place, row.limits, row.status, row.line,
               [&row](const TypeInfo& first, const TypeInfo& second) {
                   EXPECT_EQ(entriesOf(first), Entries{});
                   EXPECT_EQ(entriesOf(second), row.entries);
               });
    }
}

// In a new codec of the main list, where the status shows in initCheck (a
// refused limit empties the codec map).
TEST(Limits, InATypeOfTheMainList) {
    expectRows(RowPlace::kTypeOfMainList);
}

// In a type reopened by the performance list: its failures are forgiven, so
// the type shows that a refused limit wrote nothing.
TEST(Limits, InATypeReopenedByThePerformanceList) {
    expectRows(RowPlace::kTypeReopenedByPerformanceList);
}

TEST(Limits, DirectlyInACodecApplyToItsActiveType) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Limit name="size" min="16x16" max="1920x1080"/>
    <Type name="video/x-acme-hd">
      <Limit name="size" min="64x64" max="3840x2160"/>
    </Type>
    <Limit name="bitrate" range="1-2"/>
    <Type name="video/x-acme-sd">
      <Limit name="frame-rate" range="1-30"/>
    </Type>
  </MediaCodec>
  <MediaCodec name="acme.bare.decoder">
    <Limit name="bitrate" range="1-2"/>
  </MediaCodec>
</Decoders>
<Encoders>
  <MediaCodec name="lumen.audio.encoder" type="audio/x-lumen">
    <Limit name="channel-count" max="6"/>
  </MediaCodec>
</Encoders>)"));
    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    // Once a Type has ended no type is active until the next Type; a codec
    // declared without a type has none.
    EXPECT_EQ(loaded.lines,
              (std::vector<std::string>{W("ignoring Limit specified outside of a Type"),
                                        W("ignoring Limit specified outside of a Type")}));
    CodecInfo info;
    ASSERT_EQ(loaded.parser->getCodecInfo(kCodec, &info), kStatusOk);
    ASSERT_EQ(info.types.size(), 3u);
    EXPECT_EQ(entriesOf(info.types[0]), (Entries{{"size-range", "16x16-1920x1080"}}));
    EXPECT_EQ(entriesOf(info.types[1]), (Entries{{"size-range", "64x64-3840x2160"}}));
    EXPECT_EQ(entriesOf(info.types[2]), (Entries{{"frame-rate-range", "1-30"}}));
    ASSERT_EQ(loaded.parser->getCodecInfo("acme.bare.decoder", &info), kStatusOk);
    EXPECT_TRUE(info.types.empty());
    ASSERT_EQ(loaded.parser->getCodecInfo("lumen.audio.encoder", &info), kStatusOk);
    ASSERT_EQ(info.types.size(), 1u);
    EXPECT_EQ(entriesOf(info.types[0]), (Entries{{"max-channel-count", "6"}}));
}

TEST(Limits, UpdateOfAnExistingCodecInThePerformanceList) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Limit name="size" min="16x16" max="1920x1080"/>
    <Limit name="bitrate" range="1-10"/>
    <Type name="video/x-acme-hd">
      <Limit name="size" min="64x64" max="3840x2160"/>
    </Type>
  </MediaCodec>
</Decoders>)"));
    tree.write(kPerformanceList, doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" update="true">
    <Limit name="measured-frame-rate-1920x1080" range="60-90"/>
    <Limit name="bitrate" range="1-20"/>
  </MediaCodec>
  <MediaCodec name="acme.video.decoder" type="video/x-acme-hd" update="true">
    <Limit name="measured-frame-rate-3840x2160" range="20-30"/>
  </MediaCodec>
  <MediaCodec name="acme.video.decoder" update="true">
    <Type name="video/x-acme-hd">
      <Limit name="blocks-per-second" range="1-100"/>
    </Type>
  </MediaCodec>
</Decoders>)"));
    Loaded loaded = loadWithLog(tree);
    EXPECT_EQ(loaded.parser->initCheck(), kStatusOk);
    EXPECT_EQ(loaded.lines, std::vector<std::string>{});
    CodecInfo info;
    ASSERT_EQ(loaded.parser->getCodecInfo(kCodec, &info), kStatusOk);
    ASSERT_EQ(info.types.size(), 2u);
    // An update without "type" reopens the first type.
    EXPECT_EQ(entriesOf(info.types[0]),
              (Entries{{"size-range", "16x16-1920x1080"},
                       {"bitrate-range", "1-20"},
                       {"measured-frame-rate-1920x1080-range", "60-90"}}));
    EXPECT_EQ(entriesOf(info.types[1]), (Entries{{"size-range", "64x64-3840x2160"},
                                                 {"measured-frame-rate-3840x2160-range", "20-30"},
                                                 {"blocks-per-second-range", "1-100"}}));
}

}  // namespace
}  // namespace testing
}  // namespace velmora
