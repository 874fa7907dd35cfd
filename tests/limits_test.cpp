// Limit elements: the attribute rules of range and plain limits, the keys
// they write into a media type's limit details, the message that wins when
// several rules are broken, and where in a file a Limit takes effect.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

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

// "limit '<name>' with <prefix>'<attribute>' attribute"
std::string attributeError(const std::string& name, const std::string& prefix,
                           const std::string& attribute) {
    return E("limit '" + name + "' with " + prefix + "'" + attribute + "' attribute");
}

std::string ignored(const std::string& name) {
    return W("Ignoring unrecognized limit '" + name + "'");
}

const char kOnlyOne[] = "has only 'min' or 'max' attribute";
const char kMinMaxAndMore[] = "has 'min' and 'max' as well as 'range' or 'value' attributes";
const char kRangeAndValue[] = "has both 'range' and 'value' attributes";
const char kNoRange[] = "with no 'range', 'value' or 'min'/'max' attributes";

struct Row {
    // Limit elements placed in one Type element.
    const char* limits;
    // The type's limit details afterwards.
    Entries entries;
    // The one line logged, if any.
    std::string line;
    status_t status;
};

const Row kRows[] = {
    // Range forms.
    {R"(<Limit name="bitrate" min="1" max="10"/>)", {{"bitrate-range", "1-10"}}, "", kStatusOk},
    {R"(<Limit name="frame-rate" value="30"/>)", {{"frame-rate-range", "30-30"}}, "", kStatusOk},
    {R"(<Limit name="size" range="16x16-1920x1080"/>)",
     {{"size-range", "16x16-1920x1080"}},
     "",
     kStatusOk},
    {R"(<Limit name="bitrate" min="" max=""/>)", {{"bitrate-range", "-"}}, "", kStatusOk},
    {R"(<Limit name="size" min="16x16"/>)", {}, formError("size", kOnlyOne), kStatusInvalid},
    {R"(<Limit name="size" max="16x16"/>)", {}, formError("size", kOnlyOne), kStatusInvalid},
    {R"(<Limit name="size" min="1x1" max="2x2" value="1x1"/>)",
     {},
     formError("size", kMinMaxAndMore),
     kStatusInvalid},
    {R"(<Limit name="size" min="1x1" max="2x2" range="1x1-2x2"/>)",
     {},
     formError("size", kMinMaxAndMore),
     kStatusInvalid},
    {R"(<Limit name="size" value="1x1" range="1x1-2x2"/>)",
     {},
     formError("size", kRangeAndValue),
     kStatusInvalid},
    // The range is looked for before "default", "scale" and "in".
    {R"(<Limit name="aspect-ratio" in="pixels"/>)",
     {},
     formError("aspect-ratio", kNoRange),
     kStatusInvalid},
    {R"(<Limit name="bitrate" default="5" scale="log" in="pixels"/>)",
     {},
     formError("bitrate", kNoRange),
     kStatusInvalid},
    {R"(<Limit name="quality" default="50"/>)", {}, formError("quality", kNoRange), kStatusInvalid},
    // Every name of the range group, the "measured-frame-rate-" prefix alone included.
    {R"(<Limit name="block-count" range="1-8160"/>)",
     {{"block-count-range", "1-8160"}},
     "",
     kStatusOk},
    {R"(<Limit name="blocks-per-second" range="1-489600"/>)",
     {{"blocks-per-second-range", "1-489600"}},
     "",
     kStatusOk},
    {R"(<Limit name="measured-blocks-per-second" range="1-2"/>)",
     {{"measured-blocks-per-second-range", "1-2"}},
     "",
     kStatusOk},
    {R"(<Limit name="measured-frame-rate-320x240" range="100-200"/>)",
     {{"measured-frame-rate-320x240-range", "100-200"}},
     "",
     kStatusOk},
    {R"(<Limit name="measured-frame-rate-" range="1-2"/>)",
     {{"measured-frame-rate--range", "1-2"}},
     "",
     kStatusOk},
    {R"(<Limit name="measured-frame-rate" range="1-2"/>)",
     {},
     attributeError("measured-frame-rate", "", "range"),
     kStatusInvalid},
    {R"(<Limit name="Bitrate" range="1-10"/>)",
     {},
     attributeError("Bitrate", "", "range"),
     kStatusInvalid},
    // "ranges" means nothing to a range limit.
    {R"(<Limit name="bitrate" range="1-10" ranges="8000,16000"/>)",
     {{"bitrate-range", "1-10"}},
     "",
     kStatusOk},
    // Quality and complexity.
    {R"(<Limit name="quality" range="0-100"/>)",
     {},
     attributeError("quality", "no ", "default"),
     kStatusInvalid},
    {R"(<Limit name="quality" range="0-100" scale="log"/>)",
     {},
     attributeError("quality", "no ", "default"),
     kStatusInvalid},
    {R"(<Limit name="quality" range="0-100" default="80"/>)",
     {{"quality-scale", "linear"}, {"quality-default", "80"}, {"quality-range", "0-100"}},
     "",
     kStatusOk},
    {R"(<Limit name="quality" range="0-100" default="80" scale="log"/>)",
     {{"quality-scale", "log"}, {"quality-default", "80"}, {"quality-range", "0-100"}},
     "",
     kStatusOk},
    {R"(<Limit name="quality" range="0-100" default="80" in="pixels"/>)",
     {},
     attributeError("quality", "", "in"),
     kStatusInvalid},
    {R"(<Limit name="complexity" range="0-10" default="5"/>)",
     {{"complexity-default", "5"}, {"complexity-range", "0-10"}},
     "",
     kStatusOk},
    {R"(<Limit name="complexity" range="0-10"/>)",
     {},
     attributeError("complexity", "no ", "default"),
     kStatusInvalid},
    {R"(<Limit name="complexity" range="0-10" default="5" scale="log"/>)",
     {},
     attributeError("complexity", "", "scale"),
     kStatusInvalid},
    // Forbidden extras of the other range limits, in the order they are tested.
    {R"(<Limit name="bitrate" range="1-10" default="5"/>)",
     {},
     attributeError("bitrate", "", "default"),
     kStatusInvalid},
    {R"(<Limit name="bitrate" range="1-10" scale="log" default="5"/>)",
     {},
     attributeError("bitrate", "", "default"),
     kStatusInvalid},
    {R"(<Limit name="bitrate" range="1-10" scale="log"/>)",
     {},
     attributeError("bitrate", "", "scale"),
     kStatusInvalid},
    {R"(<Limit name="bitrate" range="1-10" in="pixels" scale="log"/>)",
     {},
     attributeError("bitrate", "", "scale"),
     kStatusInvalid},
    {R"(<Limit name="bitrate" range="1-10" in="pixels"/>)",
     {},
     attributeError("bitrate", "", "in"),
     kStatusInvalid},
    // Aspect ratio.
    {R"(<Limit name="aspect-ratio" range="1:1-2:1"/>)",
     {},
     attributeError("aspect-ratio", "no ", "in"),
     kStatusInvalid},
    {R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixel"/>)",
     {},
     E("limit 'aspect-ratio' with invalid 'in' attribute (pixel)"),
     kStatusInvalid},
    {R"(<Limit name="aspect-ratio" range="1:1-2:1" in="Pixels"/>)",
     {},
     E("limit 'aspect-ratio' with invalid 'in' attribute (Pixels)"),
     kStatusInvalid},
    {R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixels" default="1"/>)",
     {},
     attributeError("aspect-ratio", "", "default"),
     kStatusInvalid},
    {R"(<Limit name="aspect-ratio" range="1:1-2:1" in="blocks" scale="log"/>)",
     {},
     attributeError("aspect-ratio", "", "scale"),
     kStatusInvalid},
    {R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixels"/>)",
     {{"pixel-aspect-ratio-range", "1:1-2:1"}},
     "",
     kStatusOk},
    {R"(<Limit name="aspect-ratio" min="1:2" max="2:1" in="blocks"/>)",
     {{"block-aspect-ratio-range", "1:2-2:1"}},
     "",
     kStatusOk},
    // Channel count and concurrent instances: "max" only.
    {R"(<Limit name="channel-count" max="8"/>)", {{"max-channel-count", "8"}}, "", kStatusOk},
    {R"(<Limit name="concurrent-instances" max="16"/>)",
     {{"max-concurrent-instances", "16"}},
     "",
     kStatusOk},
    {R"(<Limit name="channel-count"/>)",
     {},
     attributeError("channel-count", "no ", "max"),
     kStatusInvalid},
    {R"(<Limit name="channel-count" max=""/>)", {}, ignored("channel-count"), kStatusOk},
    {R"(<Limit name="channel-count" max="8" in="pixels" default="2"/>)",
     {},
     attributeError("channel-count", "", "default"),
     kStatusInvalid},
    {R"(<Limit name="channel-count" max="8" scale="log" in="pixels"/>)",
     {},
     attributeError("channel-count", "", "in"),
     kStatusInvalid},
    {R"(<Limit name="channel-count" max="8" range="1-8" min="1"/>)",
     {},
     attributeError("channel-count", "", "min"),
     kStatusInvalid},
    {R"(<Limit name="channel-count" max="8" ranges="1-8" range="1-8"/>)",
     {},
     attributeError("channel-count", "", "range"),
     kStatusInvalid},
    {R"(<Limit name="channel-count" max="8" scale="log" ranges="1-8"/>)",
     {},
     attributeError("channel-count", "", "ranges"),
     kStatusInvalid},
    {R"(<Limit name="channel-count" max="8" value="8" scale="log"/>)",
     {},
     attributeError("channel-count", "", "scale"),
     kStatusInvalid},
    {R"(<Limit name="concurrent-instances" max="8" value="8"/>)",
     {},
     attributeError("concurrent-instances", "", "value"),
     kStatusInvalid},
    // Sample rate: "ranges" only.
    {R"(<Limit name="sample-rate" ranges="8000,16000,48000"/>)",
     {{"sample-rate-ranges", "8000,16000,48000"}},
     "",
     kStatusOk},
    {R"(<Limit name="sample-rate" ranges="8000" max="48000"/>)",
     {},
     attributeError("sample-rate", "", "max"),
     kStatusInvalid},
    {R"(<Limit name="sample-rate"/>)",
     {},
     attributeError("sample-rate", "no ", "ranges"),
     kStatusInvalid},
    {R"(<Limit name="sample-rate" ranges=""/>)", {}, ignored("sample-rate"), kStatusOk},
    // Alignment and block size: "value" only.
    {R"(<Limit name="alignment" value="2x2"/>)", {{"alignment", "2x2"}}, "", kStatusOk},
    {R"(<Limit name="block-size" value="16x16"/>)", {{"block-size", "16x16"}}, "", kStatusOk},
    {R"(<Limit name="alignment"/>)",
     {},
     attributeError("alignment", "no ", "value"),
     kStatusInvalid},
    {R"(<Limit name="block-size" value="16x16" range="1-2"/>)",
     {},
     attributeError("block-size", "", "range"),
     kStatusInvalid},
    {R"(<Limit name="alignment" value=""/>)", {}, ignored("alignment"), kStatusOk},
    // Names in neither group accept nothing but "name".
    {R"(<Limit name="acme-tiles"/>)", {}, ignored("acme-tiles"), kStatusOk},
    {R"(<Limit name=""/>)", {}, ignored(""), kStatusOk},
    {R"(<Limit name="acme-tiles" value="4"/>)",
     {},
     attributeError("acme-tiles", "", "value"),
     kStatusInvalid},
    {R"(<Limit name="acme-tiles" max="4"/>)",
     {},
     attributeError("acme-tiles", "", "max"),
     kStatusInvalid},
    {R"(<Limit name="acme-tiles" ranges="4"/>)",
     {},
     attributeError("acme-tiles", "", "ranges"),
     kStatusInvalid},
    // Attribute names are checked before anything else, the name included.
    {R"(<Limit/>)", {}, E("limit with no 'name' attribute"), kStatusInvalid},
    {R"(<Limit min="1" max="2"/>)", {}, E("limit with no 'name' attribute"), kStatusInvalid},
    {R"(<Limit name="bitrate" range="1-10" step="2"/>)",
     {},
     E("addLimit: unrecognized limit: step"),
     kStatusInvalid},
    {R"(<Limit unit="kbps"/>)", {}, E("addLimit: unrecognized limit: unit"), kStatusInvalid},
    {R"(<Limit Name="bitrate" range="1-10"/>)",
     {},
     E("addLimit: unrecognized limit: Name"),
     kStatusInvalid},
    // Several limits in one type: same keys replace, others stay.
    {R"(<Limit name="bitrate" range="1-10"/>
        <Limit name="size" range="1x1-2x2"/>
        <Limit name="bitrate" min="5" max="50"/>)",
     {{"bitrate-range", "5-50"}, {"size-range", "1x1-2x2"}},
     "",
     kStatusOk},
    {R"(<Limit name="aspect-ratio" range="1:1-2:1" in="pixels"/>
        <Limit name="aspect-ratio" range="1:2-1:1" in="blocks"/>)",
     {{"pixel-aspect-ratio-range", "1:1-2:1"}, {"block-aspect-ratio-range", "1:2-1:1"}},
     "",
     kStatusOk},
    // A refused limit stops the file; what came before stays.
    {R"(<Limit name="bitrate" range="1-10"/>
        <Limit name="quality" range="0-100"/>
        <Limit name="size" range="1x1-2x2"/>)",
     {{"bitrate-range", "1-10"}},
     attributeError("quality", "no ", "default"),
     kStatusInvalid},
};

// Each row inside the second Type element of acme.video.decoder; the first
// type holds no limit.
void expectRows(RowPlace place) {
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.limits);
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
