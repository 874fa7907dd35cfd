// SPDX-License-Identifier: Apache-2.0
// Conversions between byte offsets, load locations and protocol positions,
// over text with multi-byte characters, characters outside the Basic
// Multilingual Plane, byte-order marks and every kind of line end; and the
// load's own columns, which the conversion must agree with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "TestSupport.h"
#include "lsp/Positions.h"

namespace mediacodecs::lsp {
namespace {

using velmora::testing::TempTree;

// "é" is 2 bytes, "€" 3, "𝄞" (U+1D11E) 4 bytes and two UTF-16 units.
constexpr char kText[] = "ab\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9Ex\rlast\n";

TEST(Positions, OffsetsAndPositionsInEveryEncoding) {
    struct Row {
        size_t offset;
        uint32_t line;
        uint32_t utf8;
        uint32_t utf16;
        uint32_t utf32;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0},    // start
        {2, 0, 2, 2, 2},    // before "\r\n"
        {4, 1, 0, 0, 0},    // after "\r\n"
        {6, 1, 2, 1, 1},    // after "é"
        {9, 1, 5, 2, 2},    // after "€"
        {13, 1, 9, 4, 3},   // after "𝄞": two UTF-16 units
        {14, 1, 10, 5, 4},  // before a lone "\r"
        {15, 2, 0, 0, 0},   // after it
        {19, 2, 4, 4, 4},   // before the last "\n"
        {20, 3, 0, 0, 0},   // the empty line after it
    };
    const std::string text = kText;
    for (const Row& row : rows) {
        SCOPED_TRACE("offset " + std::to_string(row.offset));
        const uint32_t units[] = {row.utf8, row.utf16, row.utf32};
        const PositionEncoding encodings[] = {PositionEncoding::kUtf8, PositionEncoding::kUtf16,
                                              PositionEncoding::kUtf32};
        for (size_t e = 0; e < 3; ++e) {
            SCOPED_TRACE(encodingName(encodings[e]));
            const Position p{row.line, units[e]};
            EXPECT_EQ(positionOf(text, row.offset, encodings[e]), p);
            EXPECT_EQ(offsetOf(text, p, encodings[e]), row.offset);
        }
    }
}

TEST(Positions, PositionsOutsideTheTextOrInsideACharacter) {
    const std::string text = kText;
    struct Row {
        const char* what;
        Position position;
        PositionEncoding encoding;
        size_t offset;
    };
    const Row rows[] = {
        {"past the end of a line: its end", {0, 40}, PositionEncoding::kUtf16, 2},
        {"past the last line: the end of the text", {9, 0}, PositionEncoding::kUtf16, 20},
        {"between two halves of a surrogate pair: the character's start",
         {1, 3},
         PositionEncoding::kUtf16,
         9},
        {"inside a UTF-8 sequence: the character's start", {1, 3}, PositionEncoding::kUtf8, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(offsetOf(text, row.position, row.encoding), row.offset);
    }
    // An offset inside a character counts as the character's start.
    EXPECT_EQ(positionOf(text, 11, PositionEncoding::kUtf16), (Position{1, 2}));
    EXPECT_EQ(positionOf(text, 999, PositionEncoding::kUtf32), (Position{3, 0}));
}

TEST(Positions, BytesThatAreNotUtf8CountAsOneCharacterEach) {
    // A lone continuation byte, a lead byte without its continuation, an
    // overlong encoding of "/" and an encoded surrogate.
    const std::string text =
        "\x80"
        "\xE2("
        "\xC0\xAF"
        "\xED\xA0\x80"
        "z";
    for (const PositionEncoding e :
         {PositionEncoding::kUtf8, PositionEncoding::kUtf16, PositionEncoding::kUtf32}) {
        SCOPED_TRACE(encodingName(e));
        EXPECT_EQ(positionOf(text, text.size() - 1, e), (Position{0, 8}));
        EXPECT_EQ(offsetOf(text, Position{0, 8}, e), text.size() - 1);
    }
}

TEST(Positions, LoadLocationsSkipTheByteOrderMarkOnTheFirstLineOnly) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Row {
        std::string text;
        uint32_t line;
        uint32_t column;
        size_t offset;
        Position utf16;
    };
    const Row rows[] = {
        {"<a/>", 1, 1, 0, {0, 0}},
        {bom + "<a/>", 1, 1, 3, {0, 1}},
        {bom + "<a><b/>", 1, 4, 6, {0, 4}},
        {bom + "\n  <b/>", 2, 3, 6, {1, 2}},
        {"\xF0\x9D\x84\x9E<b/>", 1, 2, 4, {0, 2}},
        {"<a>\r\n\t<b/>", 2, 2, 6, {1, 1}},
        {"<a/>", 0, 0, 0, {0, 0}},
        {"<a/>", 1, 99, 4, {0, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.line) + ":" + std::to_string(row.column) + " in " +
                     std::to_string(row.text.size()) + " bytes");
        const size_t offset = offsetOfLoadLocation(row.text, row.line, row.column);
        EXPECT_EQ(offset, row.offset);
        EXPECT_EQ(positionOf(row.text, offset, PositionEncoding::kUtf16), row.utf16);
        if (row.line != 0 && row.column != 99) {
            uint32_t line = 0;
            uint32_t column = 0;
            loadLocationOf(row.text, offset, &line, &column);
            EXPECT_EQ(line, row.line);
            EXPECT_EQ(column, row.column);
        }
    }
}

// The conversion agrees with the columns the load reports: an element after
// characters of every width, in a file with a byte-order mark, lands on the
// element's "<".
TEST(Positions, AgreeWithTheLoadsOwnColumns) {
    struct Passed : velmora::LoadObserver {
        void onElementPassedOver(const velmora::PassedOverElement& e) override {
            lines.push_back(e.at.line);
            columns.push_back(e.at.column);
        }
        std::vector<uint32_t> lines;
        std::vector<uint32_t> columns;
    };
    const std::string text =
        "\xEF\xBB\xBF<MediaCodecs><Odd/>\n"
        "<!-- \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E --><Odd/>\r\n"
        "\t<Odd/></MediaCodecs>\n";
    TempTree tree;
    tree.writeMain(text);
    tree.write(velmora::testing::kProfilingResults, "<MediaCodecs/>");
    Passed passed;
    tree.load(&passed);
    ASSERT_EQ(passed.columns.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const size_t offset = offsetOfLoadLocation(text, passed.lines[i], passed.columns[i]);
        EXPECT_EQ(text.compare(offset, 5, "<Odd/"), 0) << "offset " << offset;
    }
    EXPECT_EQ(positionOf(text, offsetOfLoadLocation(text, passed.lines[1], passed.columns[1]),
                         PositionEncoding::kUtf16),
              (Position{1, 13}));
}

// A line index answers every conversion as the free functions do, in any
// order of the places asked (it resumes from the previous place of a line),
// over every kind of line end, characters of every width, bytes that are not
// UTF-8 and a byte-order mark.
TEST(Positions, LineIndexAgreesWithEveryConversionInAnyOrder) {
    const std::string texts[] = {
        kText,
        "\xEF\xBB\xBF<a>\r\n\t\xF0\x9D\x84\x9E<b/>\r\r\n\n\x80\xE2(\xC0\xAFz",
        "",
        "\n",
        "one line without an end",
    };
    const PositionEncoding encodings[] = {PositionEncoding::kUtf8, PositionEncoding::kUtf16,
                                          PositionEncoding::kUtf32};
    for (const std::string& text : texts) {
        SCOPED_TRACE(std::to_string(text.size()) + " bytes");
        const LineIndex lines(text);
        const uint32_t last = static_cast<uint32_t>(text.size()) + 2;
        // Ascending, descending, then alternating ends, so that a resumption
        // from a later place is exercised as well as one from an earlier.
        std::vector<uint32_t> order;
        for (uint32_t i = 0; i <= last; ++i) order.push_back(i);
        for (uint32_t i = last + 1; i-- > 0;) order.push_back(i);
        for (uint32_t i = 0; i <= last; ++i) order.push_back(i % 2 == 0 ? i : last - i);
        for (const PositionEncoding e : encodings) {
            SCOPED_TRACE(encodingName(e));
            for (const uint32_t offset : order) {
                EXPECT_EQ(lines.positionOf(offset, e), positionOf(text, offset, e)) << offset;
            }
            for (uint32_t line = 0; line < 6; ++line) {
                for (const uint32_t character : order) {
                    const Position p{line, character};
                    EXPECT_EQ(lines.offsetOf(p, e), offsetOf(text, p, e))
                        << line << ":" << character;
                }
            }
        }
        for (uint32_t line = 0; line < 6; ++line) {
            for (const uint32_t column : order) {
                EXPECT_EQ(lines.offsetOfLoadLocation(line, column),
                          offsetOfLoadLocation(text, line, column))
                    << line << ":" << column;
            }
        }
        for (const uint32_t offset : order) {
            uint32_t line[2] = {};
            uint32_t column[2] = {};
            lines.loadLocationOf(offset, &line[0], &column[0]);
            loadLocationOf(text, offset, &line[1], &column[1]);
            EXPECT_EQ(line[0], line[1]) << offset;
            EXPECT_EQ(column[0], column[1]) << offset;
        }
    }
}

TEST(Positions, EncodingNegotiation) {
    struct Row {
        std::vector<std::string> offered;
        const char* chosen;
    };
    const Row rows[] = {
        {{}, "utf-16"},
        {{"utf-16"}, "utf-16"},
        {{"utf-8", "utf-16"}, "utf-8"},
        {{"utf-16", "utf-8", "utf-32"}, "utf-32"},
        {{"latin-1"}, "utf-16"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen);
        EXPECT_STREQ(encodingName(chooseEncoding(row.offered)), row.chosen);
    }
}

TEST(Positions, Utf16FilesAreShownAsUtf8Text) {
    // "<a>𝄞" in UTF-16LE and UTF-16BE, each with its byte-order mark.
    const std::string le("\xFF\xFE<\0a\0>\0\x34\xD8\x1E\xDD", 12);
    const std::string be("\xFE\xFF\0<\0a\0>\xD8\x34\xDD\x1E", 12);
    const std::string expected = "\xEF\xBB\xBF<a>\xF0\x9D\x84\x9E";
    EXPECT_EQ(textOfFile(le), expected);
    EXPECT_EQ(textOfFile(be), expected);
    EXPECT_EQ(textOfFile("<a>"), "<a>");
}

}  // namespace
}  // namespace mediacodecs::lsp
