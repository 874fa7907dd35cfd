// SPDX-License-Identifier: Apache-2.0
// The load's pool of texts holds one string for each text however many
// records carry it, and keeps each where it is while it grows; the writes of
// a load read their file, codec and media type from the place they share.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "check/Catalogue.h"

namespace velmora {
namespace testing {
namespace {

using mediacodecs::Catalogue;
using mediacodecs::CatalogueWrite;
using mediacodecs::LoadOptions;
using mediacodecs::OptionalText;
using mediacodecs::SharedText;
using mediacodecs::TextPool;
using mediacodecs::WritePlace;

// Short texts (held inside the string) and long ones (a block of their
// own), many more than the pool's first index holds.
std::string nthText(int i) {
    return i % 2 == 0 ? "t" + std::to_string(i)
                      : "/vendor/etc/media_codecs_part_" + std::to_string(i) + ".xml";
}

TEST(TextPool, EqualTextsAreOneStringWhereverTheyWereInterned) {
    constexpr int kTexts = 20000;
    TextPool pool;
    std::vector<const std::string*> first;
    for (int i = 0; i < kTexts; ++i) first.push_back(pool.intern(nthText(i)).pooled());
    std::set<const std::string*> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kTexts));
    for (int i = 0; i < kTexts; ++i) {
        const std::string text = nthText(i);
        SCOPED_TRACE(text);
        ASSERT_EQ(*first[i], text);
        EXPECT_EQ(pool.intern(text.c_str()).pooled(), first[i]);
        EXPECT_EQ(pool.intern(std::string(text)).pooled(), first[i]);
    }
    EXPECT_EQ(pool.intern("").pooled(), nullptr);
    EXPECT_EQ(pool.intern(static_cast<const char*>(nullptr)).pooled(), nullptr);
}

TEST(TextPool, ForgettingTheWritesKeepsEveryInternedText) {
    TextPool pool;
    const SharedText codec = pool.intern("acme.video.decoder.vertex");
    const SharedText file = pool.intern("/vendor/etc/media_codecs.xml");
    const OptionalText absent = pool.value(nullptr);
    const OptionalText empty = pool.value("");
    const OptionalText value = pool.value("1-4096");
    EXPECT_FALSE(absent.has_value());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "");
    EXPECT_EQ(*value, "1-4096");
    EXPECT_EQ(pool.value("1-4096").operator->(), value.operator->());
    const WritePlace* place =
        pool.place(WritePlace{ConfigFile::kMainList, file, codec, {}, nullptr});
    EXPECT_EQ(pool.place(WritePlace{ConfigFile::kMainList, file, codec, {}, nullptr}), place);
    EXPECT_NE(pool.place(WritePlace{ConfigFile::kPerformanceList, file, codec, {}, nullptr}),
              place);
    // A write whose element's attributes are kept has a place of its own,
    // and the plain write after it does not take those attributes.
    const std::vector<mediacodecs::Entry>* attributes = pool.keep({{"name", "bitrate"}});
    const WritePlace* kept =
        pool.place(WritePlace{ConfigFile::kMainList, file, codec, {}, attributes});
    EXPECT_EQ(kept->attributes, attributes);
    const WritePlace* plain =
        pool.place(WritePlace{ConfigFile::kMainList, file, codec, {}, nullptr});
    EXPECT_NE(plain, kept);
    EXPECT_EQ(plain->attributes, nullptr);

    pool.forgetWrites();
    EXPECT_EQ(codec.str(), "acme.video.decoder.vertex");
    EXPECT_EQ(file.str(), "/vendor/etc/media_codecs.xml");
    EXPECT_EQ(pool.intern("acme.video.decoder.vertex").pooled(), codec.pooled());
    EXPECT_EQ(*pool.value("1-4096"), "1-4096");
}

TEST(CatalogueWrites, EachWriteReadsItsOwnFileCodecAndType) {
    TempTree tree;
    tree.writeMain(
        "<MediaCodecs><Decoders>\n"
        "<MediaCodec name=\"acme.decoder.one\" type=\"video/x-acme\">\n"
        "<Limit name=\"size\" min=\"2x2\" max=\"64x64\"/>\n"
        "<Limit name=\"bitrate\" range=\"1-10\"/>\n"
        "</MediaCodec>\n"
        "<MediaCodec name=\"acme.decoder.two\">\n"
        "<Type name=\"audio/x-acme\"><Limit name=\"channel-count\" max=\"2\"/></Type>\n"
        "<Type name=\"audio/x-acme-wide\"><Feature name=\"tunneled\"/></Type>\n"
        "</MediaCodec>\n"
        "</Decoders></MediaCodecs>\n");
    LoadOptions options;
    options.codecs = false;
    options.writes = true;
    const Catalogue catalogue = mediacodecs::loadCatalogue(tree.root(), options);
    std::vector<std::string> seen;
    for (const CatalogueWrite& w : catalogue.writes) {
        EXPECT_EQ(w.which(), ConfigFile::kMainList);
        EXPECT_EQ(w.file().str(), tree.path("vendor/etc/media_codecs.xml"));
        seen.push_back(w.codec() + " " + w.type() + " " + w.key.str() + " " +
                       w.value.value_or("-") + " @" + std::to_string(w.line));
    }
    const std::vector<std::string> expected = {
        "acme.decoder.one video/x-acme  decoder @2",
        "acme.decoder.one video/x-acme size-range 2x2-64x64 @3",
        "acme.decoder.one video/x-acme bitrate-range 1-10 @4",
        "acme.decoder.two   decoder @6",
        "acme.decoder.two audio/x-acme  - @7",
        "acme.decoder.two audio/x-acme max-channel-count 2 @7",
        "acme.decoder.two audio/x-acme-wide  - @8",
        "acme.decoder.two audio/x-acme-wide tunneled false @8",
    };
    EXPECT_EQ(seen, expected);
    // The writes of one codec's media type in a row share one place.
    ASSERT_EQ(catalogue.writes.size(), expected.size());
    EXPECT_EQ(catalogue.writes[1].place, catalogue.writes[2].place);
    EXPECT_NE(catalogue.writes[2].place, catalogue.writes[3].place);
}

}  // namespace
}  // namespace testing
}  // namespace velmora
