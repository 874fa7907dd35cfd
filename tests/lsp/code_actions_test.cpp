// SPDX-License-Identifier: Apache-2.0
// The quick fixes through the server: only the fixes check --fix would
// apply, verified against the open buffers, the same as check --format
// json offers; each placed in the text the client holds, whatever encoding
// the file declares, so that applying the edit gives what --fix writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TableRow.h"
#include "TestSupport.h"
#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Fix.h"
#include "check/Source.h"
#include "lsp/Encoding.h"
#include "lsp/LanguageServer.h"
#include "lsp/Positions.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {
namespace {

using velmora::testing::TempTree;

// A client of a server in the test process, for one tree.
class Client {
  public:
    Client(const std::string& root, const std::string& encoding) {
        registerFeatures(mServer);
        call("initialize",
             Json{{"capabilities", {{"general", {{"positionEncodings", {encoding}}}}}},
                  {"initializationOptions", {{"root", root}}}});
        notify("initialized", Json::object());
    }

    void notify(const std::string& method, const Json& params) {
        mServer.handleMessage(
            Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
    }

    Json call(const std::string& method, const Json& params) {
        mOutput.clear();
        mServer.handleMessage(
            Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}}.dump());
        const size_t body = mOutput.rfind("\r\n\r\n");
        EXPECT_NE(body, std::string::npos);
        const Json response = Json::parse(mOutput.substr(body + 4));
        EXPECT_FALSE(response.contains("error")) << response.dump();
        return response.value("result", Json());
    }

    void open(const std::string& path, const std::string& text, int version = 1) {
        notify("textDocument/didOpen", Json{{"textDocument",
                                             {{"uri", uriOfPath(path)},
                                              {"languageId", "xml"},
                                              {"version", version},
                                              {"text", text}}}});
    }

    void change(const std::string& path, const std::string& text, int version) {
        notify("textDocument/didChange",
               Json{{"textDocument", {{"uri", uriOfPath(path)}, {"version", version}}},
                    {"contentChanges", {{{"text", text}}}}});
    }

    // The code actions on lines [first, last] of the file at path.
    Json actions(const std::string& path, uint32_t first, uint32_t last) {
        return call("textDocument/codeAction",
                    Json{{"textDocument", {{"uri", uriOfPath(path)}}},
                         {"range",
                          {{"start", {{"line", first}, {"character", 0}}},
                           {"end", {{"line", last}, {"character", 0}}}}}});
    }

  private:
    std::string mOutput;
    std::ostringstream mLog;
    Server mServer{[this](const std::string& frame) { mOutput += frame; }, mLog};
};

// The quick fixes (kind "quickfix") among actions.
std::vector<Json> quickFixes(const Json& actions) {
    std::vector<Json> out;
    for (const Json& a : actions) {
        if (a.at("kind") == "quickfix") out.push_back(a);
    }
    return out;
}

// text with edits (of one file, positions in encoding) applied.
std::string applied(std::string text, const Json& edits, PositionEncoding encoding) {
    struct Edit {
        size_t begin;
        size_t end;
        std::string newText;
    };
    std::vector<Edit> list;
    for (const Json& e : edits) {
        const auto at = [&](const char* end) {
            const Json& p = e.at("range").at(end);
            return offsetOf(text, Position{p.at("line"), p.at("character")}, encoding);
        };
        list.push_back(Edit{at("start"), at("end"), e.at("newText")});
    }
    std::sort(list.begin(), list.end(),
              [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
    for (const Edit& e : list) text.replace(e.begin, e.end - e.begin, e.newText);
    return text;
}

std::string bytesOf(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(readRegularFile(path, &bytes)) << path;
    return bytes;
}

const char kCodec[] = "<MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n";

void writeQuietFiles(const TempTree& tree) {
    tree.write("etc/media_codecs_performance.xml",
               velmora::testing::doc(
                   "<Decoders><MediaCodec name=\"base.dec\" type=\"audio/x-base\"/></Decoders>"));
    tree.write(velmora::testing::kProfilingResults, velmora::testing::doc(""));
}

// Renaming the second Limt to Limit would refuse the codec (a Limit without
// range or min and max ends it) and lose acme.dec: check --fix leaves it
// out, and so do the quick fixes, verified against the open buffer (the
// file on disk has neither Limt). An edit that makes the fix harmless
// brings the quick fix with the next load.
TEST(LspQuickFixes, OnlyTheFixesThatLoseNothing) {
    const velmora::testing::LogCapture capture;
    TempTree tree;
    const std::string head = std::string("<MediaCodecs><Decoders>") + kCodec;
    const std::string tail = "</MediaCodec></Decoders></MediaCodecs>\n";
    tree.writeMain(head + tail);
    writeQuietFiles(tree);
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    Client client(tree.root(), "utf-16");
    const std::string harmless = "<Limt name=\"size\" range=\"1x1-8x8\"/>\n";
    client.open(main, head + harmless + "<Limt name=\"channel-count\" min=\"1\"/>\n" + tail);
    for (int ask = 0; ask < 2; ++ask) {
        SCOPED_TRACE(ask == 0 ? "verified" : "as verified before");
        const std::vector<Json> fixes = quickFixes(client.actions(main, 0, 4));
        ASSERT_EQ(fixes.size(), 1u);
        EXPECT_EQ(fixes[0].at("title"), "Replace 'Limt' with 'Limit'");
        EXPECT_EQ(fixes[0]["edit"]["changes"][uriOfPath(main)][0]["range"]["start"]["line"], 1);
        // The refused finding's line still has its suppression.
        const Json onRefused = client.actions(main, 2, 2);
        EXPECT_TRUE(quickFixes(onRefused).empty()) << onRefused.dump();
        ASSERT_EQ(onRefused.size(), 1u);
        EXPECT_EQ(onRefused[0].at("kind"), "quickfix.suppress");
    }
    client.change(main, head + harmless + harmless + tail, 2);
    EXPECT_EQ(quickFixes(client.actions(main, 2, 2)).size(), 1u);
}

// Every quick fix the server offers on the example tree is a fix that
// check --format json offers, and the other way round.
TEST(LspQuickFixes, TheFixesThatCheckJsonOffers) {
    const std::string root = QUILLSTREAM_SOURCE_DIR "/examples/broken";
    const std::string command =
        std::string(MEDIA_CODECS_TOOL) + " check --format json --root " + root + " 2>/dev/null";
    std::string out;
    {
        const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_NE(pipe, nullptr);
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
            out.append(buffer, n);
    }
    const Json findings = Json::parse(out).at("findings");
    std::set<std::string> expected;
    std::set<std::string> files;
    for (const Json& finding : findings) {
        files.insert(root + finding.at("file").get<std::string>());
        for (const Json& fix : finding.value("fixes", Json::array())) {
            const std::string path = root + fix.at("file").get<std::string>();
            const std::string text = bytesOf(path);
            const size_t offset = fix.at("offset");
            const auto at = [&](size_t byte) {
                const Position p = positionOf(text, byte, PositionEncoding::kUtf16);
                return Json{{"line", p.line}, {"character", p.character}};
            };
            expected.insert(Json{
                {"uri", uriOfPath(path)},
                {"range",
                 {{"start", at(offset)}, {"end", at(offset + fix.at("length").get<size_t>())}}},
                {"newText", fix.at("replacement")}}
                                .dump());
        }
    }
    ASSERT_FALSE(expected.empty());
    const velmora::testing::LogCapture capture;
    Client client(root, "utf-16");
    std::set<std::string> offered;
    for (const std::string& path : files) {
        for (const Json& action : quickFixes(client.actions(path, 0, 100000))) {
            for (const auto& file : action.at("edit").at("changes").items()) {
                for (const Json& edit : file.value()) {
                    offered.insert(Json{{"uri", file.key()},
                                        {"range", edit.at("range")},
                                        {"newText", edit.at("newText")}}
                                       .dump());
                }
            }
        }
    }
    EXPECT_EQ(offered, expected);
}

std::string utf16(const std::string& ascii, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) out += big ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

// A fix placed in a file that declares ISO-8859-1 (with a character the
// client holds in two bytes before it, on its line) and in UTF-16 files
// (a suppression that suppresses nothing, deleted after a comment with
// characters of one and of two UTF-16 code units): applied to the client's
// text, in every position encoding, it gives the text of the file that
// check --fix writes, and that text loads without the finding.
TEST(LspQuickFixes, PlacedInTheTextOfTheEncodingTheFileDeclares) {
    struct Row {
        int sourceLine;
        const char* what;
        std::string bytes;
        bool open;
        const char* rule;
    };
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<MediaCodecs><Decoders>\n" +
        std::string(kCodec) + "<!-- caf\xE9 \xFF --><Quirks name=\"slow\"></Quirks>\n" +
        "</MediaCodec></Decoders></MediaCodecs>\n";
    // é and U+1F3B5 written as character references in the ASCII source of
    // the UTF-16 bytes would not be characters of the file: they are spliced
    // in as UTF-16 units.
    const auto wide = [](bool big) {
        std::string bytes =
            utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Included>\n<!-- caf", big);
        bytes += big ? std::string("\0\xE9\xD8\x3C\xDF\xB5", 6)
                     : std::string("\xE9\0\x3C\xD8\xB5\xDF", 6);
        bytes += utf16(
                     " --> <!-- media-codecs: disable-next-line unknown-element -->\n"
                     "<MediaCodec name=\"wide.dec\" type=\"audio/x-wide\"/>\n</Included>\n",
                     big)
                     .substr(2);
        return bytes;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "ISO-8859-1, open", latin1, true, "unknown-element"},
        {__LINE__, "ISO-8859-1, on disk", latin1, false, "unknown-element"},
        {__LINE__, "UTF-16LE, open", wide(false), true, "unused-suppression"},
        {__LINE__, "UTF-16BE, on disk", wide(true), false, "unused-suppression"},
        {__LINE__, "UTF-16BE, open", wide(true), true, "unused-suppression"},
    };
    // clang-format on
    const velmora::testing::LogCapture capture;
    for (const Row& row : rows) {
        for (const char* encoding : {"utf-8", "utf-16", "utf-32"}) {
            SCOPED_ROW_TRACE(row, std::string(row.what) + ", " + encoding);
            TempTree tree;
            const bool latin = row.rule[1] == 'n' && row.rule[2] == 'k';
            const std::string file = tree.path(latin ? "vendor/etc/media_codecs.xml"
                                                     : "vendor/etc/media_codecs_wide.xml");
            if (latin) {
                tree.writeMain(row.bytes);
            } else {
                tree.writeMain(
                    std::string("<MediaCodecs><Decoders>") +
                    "<Include href=\"media_codecs_wide.xml\"/></Decoders></MediaCodecs>\n");
                tree.write("vendor/etc/media_codecs_wide.xml", row.bytes);
            }
            writeQuietFiles(tree);
            const std::string text = textOfBytes(row.bytes);
            Client client(tree.root(), encoding);
            if (row.open) client.open(file, text);
            const std::vector<Json> fixes = quickFixes(client.actions(file, 0, 10));
            ASSERT_EQ(fixes.size(), 1u);
            const Json& changes = fixes[0].at("edit").at("changes");
            ASSERT_EQ(changes.size(), 1u);
            const std::string fixed =
                applied(text, changes.at(uriOfPath(file)),
                        std::string(encoding) == "utf-8"    ? PositionEncoding::kUtf8
                        : std::string(encoding) == "utf-16" ? PositionEncoding::kUtf16
                                                            : PositionEncoding::kUtf32);
            const FixPlan plan = planFixes(tree.root(), CheckOptions());
            ASSERT_EQ(plan.files.size(), 1u);
            EXPECT_EQ(fixed, textOfBytes(plan.files[0].after));
            EXPECT_NE(fixed, text);
            // The fixed text, saved as the editor saves it, loads without
            // the finding.
            const velmora::FileOverlay saved{{file, bytesOfText(fixed)}};
            LoadOptions options = checkLoadOptions();
            options.overlay = &saved;
            const CheckReport report =
                checkCatalogue(loadCatalogue(tree.root(), options), CheckOptions());
            for (const CheckFinding& f : report.findings)
                EXPECT_NE(f.rule->id, std::string(row.rule)) << f.message;
        }
    }
}

// A range of a file's bytes in the text the client holds of it.
TEST(LspEncoding, FileBytesPlacedInTheText) {
    struct Row {
        int sourceLine;
        std::string bytes;
        std::string text;
        size_t offset;
        size_t length;
        // The text of the range, or "-" for a range that is not whole
        // characters of the file.
        std::string expected;
    };
    const std::string latin = "<?xml version='1.0' encoding='latin1'?>";
    const std::string le = std::string("\xFF\xFE<\0?\0\xE9\0\x3C\xD8\xB5\xDF!\0", 14);
    const std::string leText = "\xEF\xBB\xBF<?\xC3\xA9\xF0\x9F\x8E\xB5!";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "<a>\xC3\xA9</a>", "<a>\xC3\xA9</a>", 3, 2, "\xC3\xA9"},
        {__LINE__, "<a>", "<a>", 2, 2, "-"},
        {__LINE__, latin + "\xE9<a>", latin + "\xC3\xA9<a>", latin.size() + 1, 2, "<a"},
        {__LINE__, latin + "\xE9<a>", latin + "\xC3\xA9<a>", latin.size(), 1, "\xC3\xA9"},
        // A character ISO-8859-1 lacks, which the buffer keeps in UTF-8.
        {__LINE__, latin + "\xE2\x82\xAC<a>", latin + "\xE2\x82\xAC<a>", latin.size() + 3, 1, "<"},
        {__LINE__, latin + "\xE2\x82\xAC<a>", latin + "\xE2\x82\xAC<a>", latin.size() + 1, 1, "-"},
        {__LINE__, le, leText, 2, 4, "<?"},
        {__LINE__, le, leText, 6, 6, "\xC3\xA9\xF0\x9F\x8E\xB5"},
        {__LINE__, le, leText, 12, 2, "!"},
        {__LINE__, le, leText, 5, 2, "-"},
        {__LINE__, le, leText, 8, 2, "-"},
        // Without a mark: the text has one, the bytes do not.
        {__LINE__, std::string("<\0?\0\xE9\0", 6), "\xEF\xBB\xBF<?\xC3\xA9", 4, 2, "\xC3\xA9"},
        {__LINE__, std::string("\0<\0?", 4), "\xEF\xBB\xBF<?", 0, 2, "<"},
        // A buffer without a mark declared UTF-16 goes to the load marked.
        {__LINE__, bytesOfText("<?xml encoding='UTF-16'?><a/>"), "<?xml encoding='UTF-16'?><a/>", 52, 6, "<a/"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.expected);
        size_t begin = 0;
        size_t end = 0;
        const bool placed =
            textRangeOfBytes(row.bytes, row.text, row.offset, row.length, &begin, &end);
        EXPECT_EQ(placed ? row.text.substr(begin, end - begin) : "-", row.expected);
    }
}

}  // namespace
}  // namespace mediacodecs::lsp
