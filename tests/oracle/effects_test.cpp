// SPDX-License-Identifier: Apache-2.0
// The oracle's effect half must be able to fail: findings written by hand
// for one small tree, each with a true or a false effect, and the number of
// broken promises the half finds in each.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Effects.h"
#include "LoadRecord.h"
#include "TableRow.h"
#include "TestSupport.h"

namespace oracle {
namespace {

using Json = nlohmann::json;

// Findings name files by their path on the device, not by where the temporary tree lies.
const char kMain[] = "/vendor/etc/media_codecs.xml";

// Builds a finding whose end is four columns on in the same line. A null effect leaves the member
// out altogether, which one row below needs.
Json finding(uint32_t line, uint32_t column, const char* effect, const char* rule = "r") {
    Json f = {{"file", kMain},    {"line", line},
              {"column", column}, {"end", {{"line", line}, {"column", column + 4}}},
              {"rule", rule},     {"topLevelFile", kMain}};
    if (effect != nullptr) f["effect"] = effect;
    return f;
}

TEST(OracleEffects, TrueEffectsPassAndFalseOnesAreFound) {
    velmora::testing::TempTree tree;
    // Each literal is one line of the file, and the rows below name elements by those lines:
    // Disabled is 3, Ghost 6, acme.dec2 7, the Include 11. A line added here shifts them all. Tags
    // begin in column 1, so column 2 falls inside the start tag.
    tree.writeMain(
        "<MediaCodecs>\n"
        "<Decoders>\n"
        "<Disabled>\n"
        "<MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/>\n"
        "</Disabled>\n"
        "<Ghost><Limit name=\"size\" range=\"1x1-8x8\"/></Ghost>\n"
        "<MediaCodec name=\"acme.dec2\" type=\"video/x-acme\">\n"
        "<Limit name=\"size\" range=\"1x1-8x8\"/>\n"
        "</MediaCodec>\n"
        "</Decoders>\n"
        "<Include href=\"media_codecs_absent.xml\"/>\n"
        "<Settings><Setting name=\"late\" value=\"1\"/></Settings>\n"
        "</MediaCodecs>\n");
    tree.write(velmora::testing::kProfilingResults, "<MediaCodecs/>\n");
    // One load serves every row, since the rows differ only in what they say about it.
    const LoadRecord record = recordLoad(tree.root());

    Json stopped = finding(11, 2, "file-stopped", "open-failure");
    // Has no place of its own, line and column being 0, and points through cause at the file,
    // line, column and rule of stopped.
    Json consequence = finding(0, 0, "consequence");
    consequence["cause"] = {{"file", kMain}, {"line", 11}, {"column", 2}, {"rule", "open-failure"}};
    Json lostCause = consequence;
    lostCause["cause"]["line"] = 12;
    // Written out by hand because finding() fills in a file and a position, and this one must have
    // null for them.
    Json none = {{"file", nullptr}, {"line", nullptr}, {"column", nullptr}, {"effect", "none"}};
    Json withoutEnd = finding(7, 2, "read");
    withoutEnd.erase("end");
    // sourceLine is the line the row itself stands on, which the loop body shared by all rows
    // could not tell; broken is the number of promises checkEffects must report.
    struct Row {
        int sourceLine;
        const char* name;
        Json findings;
        size_t broken;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "wrapper whose codec is read", {finding(3, 2, "passed-over-content-read")}, 0},
        {__LINE__, "the same wrapper said passed over", {finding(3, 2, "passed-over")}, 1},
        {__LINE__, "the same wrapper said to stop the file", {finding(3, 2, "file-stopped")}, 1},
        {__LINE__, "element with nothing read inside", {finding(6, 2, "passed-over")}, 0},
        {__LINE__, "the same said read", {finding(6, 2, "read")}, 1},
        {__LINE__, "the same said its content is read", {finding(6, 2, "passed-over-content-read")}, 1},
        {__LINE__, "a codec read", {finding(7, 2, "read")}, 0},
        {__LINE__, "the same codec said refused", {finding(7, 2, "refused")}, 1},
        {__LINE__, "the same codec said passed over", {finding(7, 2, "passed-over")}, 1},
        {__LINE__, "the Include that stops the file", {stopped}, 0},
        {__LINE__, "a consequence of it", {stopped, consequence}, 0},
        {__LINE__, "a consequence of nothing", {stopped, lostCause}, 1},
        {__LINE__, "a finding about the tree", {none}, 0},
        {__LINE__, "none said of an element", {finding(7, 2, "none")}, 1},
        {__LINE__, "no effect member", {finding(7, 2, nullptr)}, 1},
        {__LINE__, "an effect of no kind", {finding(7, 2, "ignored")}, 1},
        {__LINE__, "no end member", {withoutEnd}, 1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        const Json doc = {{"findings", row.findings}};
        const std::vector<std::string> broken = checkEffects(tree.root(), record, doc);
        // A wrong count does not end the loop, so the other rows still run. The first message is
        // printed only if there is one, as a row expecting 1 may get none.
        EXPECT_EQ(broken.size(), row.broken) << (broken.empty() ? "" : broken[0]);
    }
}

// A file included twice is read twice: the codec its second reading
// refuses was written at the same place by the first, and only what comes
// after the second reading's stop counts against the stop.
TEST(OracleEffects, StopInTheSecondReadingOfAFile) {
    velmora::testing::TempTree tree;
    tree.writeMain(
        "<MediaCodecs>\n<Decoders>\n<Include href=\"media_codecs_a.xml\"/>\n"
        "<Include href=\"media_codecs_a.xml\"/>\n</Decoders>\n"
        "<Settings><Setting name=\"late\" value=\"1\"/></Settings>\n</MediaCodecs>\n");
    // The path has no leading "/" here, while the finding below names the same file with one.
    tree.write("vendor/etc/media_codecs_a.xml",
               "<Included>\n<MediaCodec name=\"acme.x\" type=\"video/x-acme\"/>\n"
               "<MediaCodec name=\"acme.y\" type=\"video/x-acme\"/>\n</Included>\n");
    tree.write(velmora::testing::kProfilingResults, "<MediaCodecs/>\n");
    const LoadRecord record = recordLoad(tree.root());
    Json stopped = finding(2, 2, "file-stopped", "codec-defined-twice");
    // Only file changes: topLevelFile stays the main file, through which this one is included.
    stopped["file"] = "/vendor/etc/media_codecs_a.xml";
    // Compared with an empty list rather than by size, so that a failure prints the messages
    // themselves.
    EXPECT_EQ(checkEffects(tree.root(), record, Json{{"findings", {stopped}}}),
              std::vector<std::string>{});
    // Said of the first Include, the writes of the file it reads come after.
    EXPECT_EQ(checkEffects(tree.root(), record,
                           Json{{"findings", {finding(3, 2, "file-stopped", "open-failure")}}})
                  .size(),
              1u);
}

}  // namespace
}  // namespace oracle
