// SPDX-License-Identifier: Apache-2.0
// The formatter's layout, row by row, and its round trip: every file a load
// reads of every fixture tree and of 200 generated trees (their layout
// scrambled first) formatted, the tree loaded again to the same catalogue,
// and formatted once more without a change.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TreeGenerator.h"
#include "check/Catalogue.h"
#include "output/Formatter.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {
namespace {

namespace fs = std::filesystem;
using velmora::testing::TempTree;

std::string format(const std::string& text, FormatOptions options = FormatOptions()) {
    const FormatResult result = formatDocument(text, options);
    return result.formatted ? result.text : "error: " + result.problem;
}

TEST(Format, LayoutKeepsEverythingButTheBlanks) {
    struct Row {
        const char* what;
        std::string input;
        std::string expected;
    };
    // clang-format off
    const Row rows[] = {
        {"one element a line, indented by nesting",
         "<a><b><c x=\"1\"/></b></a>",
         "<a>\n    <b>\n        <c x=\"1\"/>\n    </b>\n</a>\n"},
        {"blanks inside tags, attribute order and quotes",
         "<a   y = '2'\n\tx=\"1\"  ><b\n/></a >",
         "<a y='2' x=\"1\">\n    <b/>\n</a>\n"},
        {"values as written, with references, blanks and '>'",
         "<a v=\"&lt;&#10;x  >\ny\"/>",
         "<a v=\"&lt;&#10;x  >\ny\"/>\n"},
        {"the declaration, the document type, comments, CDATA, instructions",
         "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e \"]>\">]><!-- one\n   two --><a><![CDATA[ <x> ]]><?pi  a ?></a>",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"]>\">]>\n<!-- one\n   two -->\n<a>\n    <![CDATA[ <x> ]]>\n    <?pi  a ?>\n</a>\n"},
        {"text that is not blank stays, with the blanks and tags around it",
         "<a>\n  <b> one &amp; <i/>two </b>\n</a>",
         "<a>\n    <b> one &amp; <i/>two </b>\n</a>\n"},
        {"a byte-order mark and CRLF line ends",
         "\xEF\xBB\xBF<a>\r\n<b/></a>\r\n",
         "\xEF\xBB\xBF<a>\r\n    <b/>\r\n</a>\r\n"},
        {"an element with blank content",
         "<a>  </a>",
         "<a>\n</a>\n"},
        {"not well-formed: left as it is",
         "<a><b></a>",
         "error: 1:9: mismatched tag"},
        {"UTF-16: left as it is",
         std::string("\xFF\xFE<\0a\0/\0>\0", 10),
         "error: the file is in UTF-16, which is not formatted"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(format(row.input), row.expected);
        if (row.expected.compare(0, 6, "error:") != 0) {
            EXPECT_EQ(format(row.expected), row.expected);
        }
    }
}

TEST(Format, OptionsSplitAttributesIndentAndRange) {
    FormatOptions split;
    split.splitAttributes = true;
    EXPECT_EQ(format("<a><b x=\"1\" y='2'/><c z=\"3\"/></a>", split),
              "<a>\n    <b\n            x=\"1\"\n            y='2'/>\n    <c z=\"3\"/>\n</a>\n");
    FormatOptions tabs;
    tabs.indent = 0;
    EXPECT_EQ(format("<a><b/></a>", tabs), "<a>\n\t<b/>\n</a>\n");
    // Only the markup that starts in the range moves.
    const std::string text = "<a><b   x=\"1\"/><c   y=\"2\"/></a>";
    FormatOptions range;
    range.rangeBegin = text.find("<c");
    range.rangeEnd = range.rangeBegin + 1;
    EXPECT_EQ(format(text, range), "<a><b   x=\"1\"/>\n    <c y=\"2\"/></a>");
}

// --- Round trip ---

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The catalogue of the tree under root, as show --json prints it, without
// the place of a failure (formatting moves lines) but with its message.
std::string catalogueOf(const std::string& root, std::set<std::string>* files) {
    const Catalogue catalogue = loadCatalogue(root);
    std::vector<const CodecSnapshot*> codecs;
    for (const CodecSnapshot& codec : catalogue.codecs) codecs.push_back(&codec);
    std::ostringstream out;
    renderJson(catalogue, codecs, {}, out);
    Json document = Json::parse(out.str());
    document.erase("root");
    if (document["failure"].is_object()) {
        document["failure"].erase("line");
        document["failure"].erase("column");
    }
    if (files != nullptr) {
        for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
            if (!file.notFound && !file.path.empty()) files->insert(file.path);
        }
        for (const Catalogue::Inclusion& inclusion : catalogue.inclusions) {
            files->insert(inclusion.path);
        }
    }
    return document.dump(1);
}

// Formats every file the load of root reads; returns how many changed, or
// fails the test where a file cannot be formatted or formats differently a
// second time.
size_t formatTree(const std::string& root) {
    std::set<std::string> files;
    catalogueOf(root, &files);
    size_t changed = 0;
    for (const std::string& file : files) {
        const std::string before = readAll(file);
        const FormatResult once = formatDocument(before, FormatOptions());
        if (!once.formatted) {
            ADD_FAILURE() << file << ": " << once.problem;
            continue;
        }
        EXPECT_EQ(format(once.text), once.text) << file << " formats again differently";
        if (once.text != before) ++changed;
        writeAll(file, once.text);
    }
    return changed;
}

// The blanks of a generated file scrambled: between tags none, a space, a
// line end or tabs; inside tags the one space between attributes grown.
std::string scrambled(const std::string& text, std::mt19937_64& random) {
    static const char* const kGaps[] = {"", " ", "\n", "\t\t", "\r\n  "};
    static const char* const kInside[] = {" ", "  ", "\n   ", "\t"};
    std::string out;
    bool inTag = false;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (!inTag && (c == ' ' || c == '\n' || c == '\t' || c == '\r')) {
            // A run of blanks between two tags becomes another one.
            size_t j = i;
            while (j < text.size() &&
                   (text[j] == ' ' || text[j] == '\n' || text[j] == '\t' || text[j] == '\r')) {
                ++j;
            }
            const bool betweenTags =
                i > 0 && text[i - 1] == '>' && j < text.size() && text[j] == '<';
            out += betweenTags ? kGaps[random() % 5] : text.substr(i, j - i);
            i = j - 1;
            continue;
        }
        if (inTag && c == ' ') {
            out += kInside[random() % 4];
            continue;
        }
        // Declarations, instructions and comments stay as they are.
        if (c == '<' && i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
            inTag = true;
        }
        if (c == '>') inTag = false;
        if (inTag && (c == '"' || c == '\'')) quote = c;
        out += c;
    }
    return out;
}

std::string withoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

TEST(FormatRoundTrip, EveryFixtureTreeLoadsTheSame) {
    std::vector<std::string> trees = {std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/device",
                                      std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/broken"};
    for (const auto& entry :
         fs::directory_iterator(std::string(QUILLSTREAM_SOURCE_DIR) + "/tests/tool/trees")) {
        if (entry.is_directory()) trees.push_back(entry.path().string());
    }
    std::mt19937_64 random(1);
    for (const std::string& tree : trees) {
        SCOPED_TRACE(tree);
        const TempTree copy;
        fs::copy(tree, copy.root(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Each file with its layout scrambled, beside what formatting the
        // file as committed gives.
        std::vector<std::pair<std::string, std::string>> expected;
        for (const auto& entry : fs::recursive_directory_iterator(copy.root())) {
            if (!entry.is_regular_file()) continue;
            const std::string original = readAll(entry.path().string());
            const FormatResult formatted = formatDocument(original, FormatOptions());
            if (!formatted.formatted) continue;
            writeAll(entry.path().string(), scrambled(original, random));
            expected.emplace_back(entry.path().string(), formatted.text);
        }
        std::set<std::string> read;
        const std::string before = catalogueOf(copy.root(), &read);
        EXPECT_GT(formatTree(copy.root()), 0u);
        EXPECT_EQ(catalogueOf(copy.root(), nullptr), before);
        for (const auto& file : expected) {
            // Only the files the load reads are formatted.
            if (read.count(file.first) == 0) continue;
            EXPECT_EQ(withoutCarriageReturns(readAll(file.first)),
                      withoutCarriageReturns(file.second))
                << file.first;
        }
    }
}

TEST(FormatRoundTrip, RandomGeneratedTreesLoadTheSame) {
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        const velmora::bench::DeviceTree generated = velmora::bench::generateDeviceTree(seed, 6000);
        const TempTree tree;
        std::mt19937_64 random(seed);
        for (const velmora::bench::TreeFile& file : generated.files) {
            tree.write(file.devicePath, scrambled(file.content, random));
        }
        const std::string before = catalogueOf(tree.root(), nullptr);
        formatTree(tree.root());
        ASSERT_EQ(catalogueOf(tree.root(), nullptr), before);
        // The layout is the formatter's alone: the generated files and
        // their scrambled copies format to the same bytes, but for the line
        // ends a scrambled first line ended with.
        for (const velmora::bench::TreeFile& file : generated.files) {
            EXPECT_EQ(withoutCarriageReturns(readAll(tree.path(file.devicePath))),
                      format(file.content))
                << file.devicePath;
        }
    }
}

}  // namespace
}  // namespace mediacodecs
