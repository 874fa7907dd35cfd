// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Takes one decoder through the whole path: a document written as the main list, a load of the
// temporary tree, and the result read back through getCodecInfo and getQuirks.
TEST(Smoke, LoadsOneDecoderWithLimitAndFeature) {
    TempTree tree;
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.vid.dec" type="video/x-acme">
    <Limit name="size" min="16x16" max="1920x1080"/>
    <Feature name="tunnel-play" required="true"/>
    <Quirk name="needs-warmup"/>
  </MediaCodec>
</Decoders>)"));
    LogCapture log;
    auto parser = tree.load();
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    // The tree holds no profiling results file, so that one warning is expected and an extra line
    // fails the test.
    EXPECT_EQ(log.lines(), std::vector<std::string>{profilingMissing(tree)});
    CodecInfo info;
    ASSERT_EQ(parser->getCodecInfo("acme.vid.dec", &info), kStatusOk);
    ASSERT_EQ(info.types.size(), 1u);
    // The limit written as size is looked up as size-range, its min and max joined by a hyphen.
    EXPECT_STREQ(info.types[0].limitDetails[AString("size-range")].c_str(), "16x16-1920x1080");
    EXPECT_TRUE(info.types[0].featureFlags[AString("tunnel-play")]);
    std::vector<AString> quirks;
    ASSERT_EQ(parser->getQuirks("acme.vid.dec", &quirks), kStatusOk);
    ASSERT_EQ(quirks.size(), 1u);
    EXPECT_STREQ(quirks[0].c_str(), "needs-warmup");
}

}  // namespace
}  // namespace testing
}  // namespace velmora
