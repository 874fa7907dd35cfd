// SPDX-License-Identifier: Apache-2.0
// The language features through the server: a request as the client sends
// it, over a small tree whose main list includes its decoders and whose
// performance list reopens one, and the exact result the server answers,
// positions in the encoding agreed at initialisation.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TableRow.h"
#include "TestSupport.h"
#include "lsp/LanguageServer.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {
namespace {

using velmora::testing::TempTree;

// The Include stands inside Decoders. The sound list has a bare Included root and names no section
// itself, so what may stand in it, and that its codec is a decoder, follows from this place alone.
const char* const kMain =
    "<MediaCodecs>\n"
    "  <Decoders>\n"
    "    <Include href=\"media_codecs_sound.xml\"/>\n"
    "  </Decoders>\n"
    "</MediaCodecs>\n";

const char* const kSound =
    "<Included>\n"
    "  <MediaCodec name=\"zeta.sound.decoder\" type=\"audio/x-zeta\">\n"
    "    <Limit name=\"bitrate\" range=\"8000-320000\"/>\n"
    "  </MediaCodec>\n"
    "</Included>\n";

// "\xF0\x9F\x8E\xB5" is one character, two UTF-16 code units, four bytes.
const char* const kPerformance =
    "<MediaCodecs><Decoders><!-- \xF0\x9F\x8E\xB5 -->"
    "<MediaCodec name=\"zeta.sound.decoder\" update=\"true\">\n"
    "  <Limit name=\"bitrate\" range=\"8000-192000\"/>\n"
    "</MediaCodec></Decoders></MediaCodecs>\n";

// Each test gets its own tree and its own server, already initialised and with the sound and
// performance lists open as version 1. The main list is on disk but not open, so a test may
// rewrite it there or open it with a text that differs from the file.
class LspRequests : public ::testing::Test {
  protected:
    // The order matters: the files exist and the features are registered before initialize names
    // the root, and initialized goes out before the first didOpen, as the protocol asks.
    void SetUp() override {
        tree.writeMain(kMain);
        tree.write("vendor/etc/media_codecs_sound.xml", kSound);
        tree.write("vendor/etc/media_codecs_performance.xml", kPerformance);
        registerFeatures(server);
        // The client offers no position encodings, so the protocol's default, UTF-16, holds:
        // characters in every expected range count code units. The tree's root is passed in
        // initializationOptions.
        const Json init{{"capabilities", Json::object()},
                        {"initializationOptions", {{"root", tree.root()}}}};
        // The at call throws if the answer has no capabilities, so a failed initialize stops a
        // test here and not at a later, less clear place.
        capabilities = call("initialize", init).at("capabilities");
        server.handleMessage(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
        // The main list is left out on purpose of this loop: tests that call writeMain rely on the
        // server reading it from disk, with no open buffer in front of it.
        for (const char* name : {"media_codecs_sound.xml", "media_codecs_performance.xml"}) {
            // The prefix media_codecs_ is 13 characters long, so index 13 is the first letter that
            // differs: s for the sound list, p for the performance list. A third file in the loop
            // would need another test here.
            const std::string text = name[13] == 's' ? kSound : kPerformance;
            const Json open{
                {"textDocument",
                 {{"uri", uri(name)}, {"languageId", "xml"}, {"version", 1}, {"text", text}}}};
            // A notification carries no id and gets no response, so it is handed to the server
            // directly; call would look for an answer with id 7.
            server.handleMessage(Json{
                {"jsonrpc", "2.0"},
                {"method", "textDocument/didOpen"},
                {"params", open}}.dump());
        }
    }

    // Gives the URI as the client sends it, with the tree's real root. Expected results spell the
    // root ROOT instead, because call rewrites it in what comes back.
    std::string uri(const std::string& name) const {
        return uriOfPath(tree.path("vendor/etc/" + name));
    }

    // The result of one request, the tree's root written ROOT.
    Json call(const std::string& method, const Json& params) {
        // The server's frames are appended to output, so it is emptied first; what is there
        // afterwards was written for this request.
        output.clear();
        server.handleMessage(
            Json{{"jsonrpc", "2.0"}, {"id", 7}, {"method", method}, {"params", params}}.dump());
        // The response is the last message written (diagnostics may come
        // before it).
        const size_t body = output.rfind("\r\n\r\n");
        // A blank line ends a frame's header. JSON text holds line breaks within strings only in
        // escaped form, so the last such sequence is the header of the last frame and not part of
        // a body.
        EXPECT_NE(body, std::string::npos);
        std::string text = output.substr(body + 4);
        // The replacement is made on the raw text, before parsing, so one loop reaches the root in
        // every URI and message, keys of a changes object included. It needs the root to be spelt
        // in URIs as it is in the path, with no character percent-escaped.
        for (size_t at; (at = text.find(tree.root())) != std::string::npos;) {
            text.replace(at, tree.root().size(), "ROOT");
        }
        // The id is checked against the one sent, so a notification that came last, such as
        // diagnostics, throws at the missing id and is not taken for the answer.
        const Json response = Json::parse(text);
        EXPECT_EQ(response.at("id"), 7) << text;
        // An error response has no result and so comes back as null, just like a result that is
        // null. Tests that expect an error therefore read output themselves.
        return response.value("result", Json());
    }

    // Builds the parameters shared by the requests made at a position. Line and character count
    // from zero, the character in UTF-16 code units.
    Json at(const std::string& name, uint32_t line, uint32_t character) const {
        return Json{{"textDocument", {{"uri", uri(name)}}},
                    {"position", {{"line", line}, {"character", character}}}};
    }

    // Declared first, so it is in place before the tree and the server are built and goes away
    // after both.
    const velmora::testing::LogCapture capture;
    TempTree tree;
    std::string output;
    std::ostringstream log;
    // Declared after output and log, which it writes to. Members are destroyed in reverse order,
    // so both outlive the server; moving this line above them would break that.
    Server server{[this](const std::string& frame) { output += frame; }, log};
    // Kept from the initialize answer in SetUp, since a client sends initialize once and a test
    // cannot ask again.
    Json capabilities;
};

// Compares the answer SetUp stored, so it covers what registerFeatures makes the server announce.
TEST_F(LspRequests, CapabilitiesOfTheFeatures) {
    // The three characters are where a new choice begins in XML: an angle bracket starts a tag, a
    // blank an attribute, a quote a value. The dump fixes their order too.
    EXPECT_EQ(capabilities.at("completionProvider").dump(),
              R"({"triggerCharacters":["<"," ","\""]})");
    for (const char* name :
         {"hoverProvider", "definitionProvider", "referencesProvider", "documentSymbolProvider",
          "documentFormattingProvider", "documentRangeFormattingProvider"}) {
        SCOPED_TRACE(name);
        // The value must be the boolean true. The protocol also allows an options object for these
        // providers, which would not compare equal.
        EXPECT_EQ(capabilities.at(name), true);
    }
}

// An Include that names a FIFO (no writer) or a device is read as the load
// reads it: never waited on, so the features still answer.
TEST_F(LspRequests, AnIncludedFifoNeverBlocksAFeature) {
    const std::string fifo = tree.path("vendor/etc/media_codecs_pipe.xml");
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // here does. The assertion is fatal because without the FIFO the Include would name a missing
    // file and the test would prove nothing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The pipe comes before the sound list, so a load that goes through the includes in order
    // meets it before it reaches the codec the hover asks about.
    tree.writeMain(
        "<MediaCodecs>\n"
        "  <Decoders>\n"
        "    <Include href=\"media_codecs_pipe.xml\"/>\n"
        "    <Include href=\"media_codecs_sound.xml\"/>\n"
        "  </Decoders>\n"
        "</MediaCodecs>\n");
    // The request runs in a child process, so a server that hangs is ended with a signal that the
    // checks below can report, and the test program itself goes on.
    const velmora::testing::ChildResult child = velmora::testing::runInChild(
        [&](std::string* out) {
            // The position is the MediaCodec tag of the sound list, where the hover is an object
            // as long as the codec was loaded. The verdict goes back as text, because an
            // expectation that fails in the child changes only the child's copy of the test state.
            const Json hover = call("textDocument/hover", at("media_codecs_sound.xml", 1, 4));
            *out = hover.is_object() ? "answered" : "no hover: " + hover.dump();
            return 0;
        },
        velmora::testing::ChildStderr::kInherit, 10);
    // The signal is checked first, to tell a wait that had to be cut off from a hover that ended
    // with the wrong answer.
    EXPECT_EQ(child.signal, 0) << "the hover waited on the FIFO";
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "answered");
}

// A tree that includes the next file four times at every level, which the
// load refuses at its include limit after a few milliseconds: the features
// walk it within the same limits, so a request answers as fast, and a file
// the load reads before the limit keeps the section of its Include.
TEST_F(LspRequests, AFanOutOfIncludesIsWalkedWithinTheLoadsLimits) {
    // Level n would be read 4 to the power n-1 times, so a full walk reads level 24 alone about
    // 7e13 times. A walk without the load's limits cannot end within the test, while the files
    // themselves are only 24.
    const int levels = 24;
    for (int level = 1; level <= levels; ++level) {
        std::string text = "<Included>\n";
        // The last level includes nothing, so the chain ends and no file includes itself. What is
        // tested is the number of includes, not a cycle.
        for (int copy = 0; copy < 4 && level < levels; ++copy) {
            text +=
                "  <Include href=\"media_codecs_level" + std::to_string(level + 1) + ".xml\"/>\n";
        }
        tree.write("vendor/etc/media_codecs_level" + std::to_string(level) + ".xml",
                   text + "  \n</Included>\n");
    }
    // The sound list stands after the fan-out, so its hover has to be answered although the walk
    // of the include before it is cut short by the limit.
    tree.writeMain(
        "<MediaCodecs>\n"
        "  <Decoders>\n"
        "    <Include href=\"media_codecs_level1.xml\"/>\n"
        "    <Include href=\"media_codecs_sound.xml\"/>\n"
        "  </Decoders>\n"
        "</MediaCodecs>\n");
    // Both requests run in one child, one after the other, so the server answers the second in the
    // state the first left. If either walks the tree without limits, the child ends by a signal.
    const velmora::testing::ChildResult child = velmora::testing::runInChild(
        [&](std::string* out) {
            const Json hover = call("textDocument/hover", at("media_codecs_sound.xml", 1, 4));
            *out = hover.is_object() ? "answered" : "no hover: " + hover.dump();
            // Three levels down, the load is still in Decoders there.
            const Json items = call("textDocument/completion", at("media_codecs_level3.xml", 5, 2));
            // The protocol lets completion answer with a list object or a bare array, and both are
            // read here. A null result has no elements, so the loop does nothing and the missing
            // text fails the comparison below.
            for (const Json& item : items.is_object() ? items.at("items") : items) {
                // MediaCodec is offered where the section is known to take codecs, so its presence
                // shows that Decoders was carried down through level 3. A second item with that
                // label would append the text twice and fail as well.
                if (item.value("label", "") == "MediaCodec") *out += ", MediaCodec completed";
            }
            return 0;
        },
        velmora::testing::ChildStderr::kInherit, 20);
    EXPECT_EQ(child.signal, 0) << "the requests did not end";
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.output, "answered, MediaCodec completed");
}

// Every number of the parameters is checked for its type and range
// (integers only: 1.5, 1e3, -1, 2^31 and "3" are refused), every field the
// method reads for its type; the answer is InvalidParams naming the field.
TEST_F(LspRequests, MalformedParametersOfEveryRequestAreInvalidParams) {
    // In params, DOC stands for a whole textDocument member and URI for the sound list's URI. In
    // message, a final U stands for the text in uinteger, which keeps each row on one line.
    // sourceLine holds the row's own line in this file.
    struct Row {
        int sourceLine;
        const char* method;
        const char* params;
        const char* message;
    };
    // Holds the URI placeholder itself, so DOC has to be expanded before URI.
    const std::string doc = R"("textDocument":{"uri":"URI"})";
    // This is the range of the protocol's uinteger, whose greatest value is 2^31 - 1. The rows sit
    // at its edges and beyond: 2147483648 is the first value too large, 4294967296 would become 0
    // if cut to 32 bits, and 9007199254740993 is 2^53 + 1, which a double cannot hold.
    const char* const uinteger = "must be an integer from 0 to 2147483647";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "textDocument/hover", R"({DOC,"position":{"line":1.5,"character":0}})", "position.line U"},
        {__LINE__, "textDocument/hover", R"({DOC,"position":{"line":1,"character":-1}})", "position.character U"},
        {__LINE__, "textDocument/hover", R"({DOC,"position":{"line":4294967296,"character":0}})", "position.line U"},
        {__LINE__, "textDocument/hover", R"({DOC,"position":{"line":"3","character":0}})", "position.line U"},
        {__LINE__, "textDocument/hover", R"({DOC})", "position is missing"},
        {__LINE__, "textDocument/hover", R"({DOC,"position":[1,2]})", "position must be an object"},
        {__LINE__, "textDocument/completion", R"({DOC,"position":{"line":0,"character":1e3}})", "position.character U"},
        {__LINE__, "textDocument/completion", R"({DOC,"position":{"line":2147483648,"character":0}})", "position.line U"},
        {__LINE__, "textDocument/definition", R"({"textDocument":{"uri":7},"position":{"line":0,"character":0}})", "textDocument.uri must be a string"},
        {__LINE__, "textDocument/definition", R"({DOC,"position":{"character":0}})", "position.line is missing"},
        {__LINE__, "textDocument/references", R"({DOC,"position":{"line":0,"character":0},"context":{"includeDeclaration":"yes"}})", "context.includeDeclaration must be true or false"},
        {__LINE__, "textDocument/references", R"({DOC,"position":{"line":-2147483649,"character":0}})", "position.line U"},
        {__LINE__, "textDocument/documentSymbol", R"({})", "textDocument is missing"},
        {__LINE__, "textDocument/documentSymbol", R"({"textDocument":"URI"})", "textDocument must be an object"},
        {__LINE__, "textDocument/codeAction", R"({DOC,"range":{"start":{"line":-3,"character":0},"end":{"line":0,"character":0}}})", "range.start.line U"},
        {__LINE__, "textDocument/codeAction", R"({DOC,"range":{"start":{"line":0,"character":0}}})", "range.end is missing"},
        {__LINE__, "textDocument/codeAction", R"({DOC,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0.0}}})", "range.end.character U"},
        {__LINE__, "textDocument/formatting", R"({DOC,"options":{"tabSize":2.5,"insertSpaces":true}})", "options.tabSize U"},
        {__LINE__, "textDocument/formatting", R"({DOC,"options":{"tabSize":-4,"insertSpaces":true}})", "options.tabSize U"},
        {__LINE__, "textDocument/formatting", R"({DOC,"options":{"tabSize":4,"insertSpaces":"no"}})", "options.insertSpaces must be true or false"},
        {__LINE__, "textDocument/formatting", R"({DOC})", "options is missing"},
        {__LINE__, "textDocument/rangeFormatting", R"({DOC,"options":{"tabSize":4,"insertSpaces":true},"range":{"start":{"line":0,"character":0},"end":{"line":1e9,"character":0}}})", "range.end.line U"},
        {__LINE__, "textDocument/inlayHint", R"({DOC,"range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}}})", "range.start.line U"},
        {__LINE__, "textDocument/prepareRename", R"({DOC,"position":{"line":0,"character":9007199254740993}})", "position.character U"},
        {__LINE__, "textDocument/rename", R"({DOC,"position":{"line":1,"character":4},"newName":7})", "newName must be a string"},
        {__LINE__, "textDocument/rename", R"({DOC,"position":{"line":0.5,"character":4},"newName":"x"})", "position.line U"},
        {__LINE__, "textDocument/selectionRange", R"({DOC,"positions":[{"line":0,"character":0},{"line":-1,"character":0}]})", "positions[].line U"},
        {__LINE__, "textDocument/selectionRange", R"({DOC,"positions":{"line":0,"character":0}})", "positions must be an array"},
        {__LINE__, "textDocument/documentHighlight", R"({DOC,"position":{"line":0,"character":"0"}})", "position.character U"},
        {__LINE__, "textDocument/linkedEditingRange", R"({DOC,"position":{"line":4294967295,"character":0}})", "position.line U"},
        {__LINE__, "textDocument/foldingRange", R"({"textDocument":{"uri":null}})", "textDocument.uri must be a string"},
        {__LINE__, "textDocument/documentLink", R"({"textDocument":[]})", "textDocument must be an object"},
        {__LINE__, "workspace/symbol", R"({"query":5})", "query must be a string"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Names the row by its method and its unexpanded parameters, so a failure shows the short
        // form and not the temporary path.
        SCOPED_ROW_TRACE(row, std::string(row.method) + " " + row.params);
        std::string params = row.params;
        // DOC goes first because its replacement brings in a new URI. The search is
        // case-sensitive, so the Doc in textDocument is not found again and the loop ends.
        for (size_t at; (at = params.find("DOC")) != std::string::npos;) params.replace(at, 3, doc);
        for (size_t at; (at = params.find("URI")) != std::string::npos;) {
            params.replace(at, 3, uri("media_codecs_sound.xml"));
        }
        std::string message = row.message;
        // Only the last character is replaced, so the blank before it stays: position.line U
        // becomes position.line must be an integer from 0 to 2147483647. The size test keeps
        // size() - 2 from wrapping on a very short message.
        if (message.size() > 2 && message.compare(message.size() - 2, 2, " U") == 0) {
            message.replace(message.size() - 1, 1, uinteger);
        }
        output.clear();
        // The message is put together as text and not from a Json value, so the numbers reach the
        // server as the row spells them; parsing and dumping 1e3 first would send 1000.0.
        server.handleMessage(R"({"jsonrpc":"2.0","id":3,"method":")" + std::string(row.method) +
                             R"(","params":)" + params + "}");
        const Json response = Json::parse(output.substr(output.rfind("\r\n\r\n") + 4));
        // The whole response is compared, so the id must be echoed, and a result beside the error
        // or additional data in it would fail the row.
        EXPECT_EQ(response.dump(),
                  Json({{"error", {{"code", kInvalidParams}, {"message", message}}},
                        {"id", 3},
                        {"jsonrpc", "2.0"}})
                      .dump());
    }
}

// A notification with a malformed field is dropped whole, with a line in
// the log naming the field: the documents, their texts and versions stay
// as they were (a didChange whose version is invalid does not replace the
// text, even when its changes are valid).
TEST_F(LspRequests, AMalformedNotificationChangesNothing) {
    // Like the rows of the parameter test, with CHANGE for a valid contentChanges member. logged
    // is the part of the log line after the word dropped, written out in full because two integer
    // ranges occur here.
    struct Row {
        int sourceLine;
        const char* method;
        const char* params;
        const char* logged;
    };
    const std::string sound = uri("media_codecs_sound.xml");
    // A change without a range replaces the whole text. It is valid in itself, so in the rows that
    // use it only the version can be the reason for dropping the message.
    const std::string change = R"("contentChanges":[{"text":"<Replaced/>"}])";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI","version":2.5},CHANGE})", "textDocument.version must be an integer from -2147483648 to 2147483647"},
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI","version":2147483648},CHANGE})", "textDocument.version must be an integer from -2147483648 to 2147483647"},
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI","version":"2"},CHANGE})", "textDocument.version must be an integer from -2147483648 to 2147483647"},
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI"},CHANGE})", "textDocument.version is missing"},
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI","version":2},"contentChanges":[{"text":"<Replaced/>"},{"range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}},"text":""}]})", "contentChanges[1].range.start.line must be an integer from 0 to 2147483647"},
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI","version":2},"contentChanges":[{"text":5}]})", "contentChanges[0].text must be a string"},
        {__LINE__, "textDocument/didChange", R"({"textDocument":{"uri":"URI","version":2},"contentChanges":{}})", "contentChanges must be an array"},
        {__LINE__, "textDocument/didOpen", R"({"textDocument":{"uri":"URI","languageId":"xml","version":1e0,"text":"<Replaced/>"}})", "textDocument.version must be an integer from -2147483648 to 2147483647"},
        {__LINE__, "textDocument/didOpen", R"({"textDocument":{"uri":"URI","languageId":"xml","version":3,"text":null}})", "textDocument.text must be a string"},
        {__LINE__, "textDocument/didClose", R"({"textDocument":{"uri":5}})", "textDocument.uri must be a string"},
        {__LINE__, "textDocument/didSave", R"({"textDocument":{}})", "textDocument.uri is missing"},
        {__LINE__, "workspace/didChangeWatchedFiles", R"({"changes":[{"uri":"URI","type":1.0}]})", "changes[].type must be an integer from -2147483648 to 2147483647"},
        {__LINE__, "workspace/didChangeWatchedFiles", R"({"changes":[{"uri":"URI","type":4}]})", "changes[].type must be 1, 2 or 3"},
        {__LINE__, "workspace/didChangeWorkspaceFolders", R"({"event":{"added":[{"uri":3}],"removed":[]}})", "event.added[].uri must be a string"},
    };
    // clang-format on
    const Document before = *server.document(sound);
    // The state to keep was copied before the loop, as a value and not a pointer, so it cannot
    // follow a change in the server. The rows share one server, so a row that did alter the
    // document would make the later ones fail too.
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, std::string(row.method) + " " + row.params);
        std::string params = row.params;
        // Neither replacement brings in another placeholder, so here the order of the two loops
        // does not matter.
        for (size_t at; (at = params.find("CHANGE")) != std::string::npos;) {
            params.replace(at, 6, change);
        }
        for (size_t at; (at = params.find("URI")) != std::string::npos;)
            params.replace(at, 3, sound);
        // The log gathers everything since the server was built. Emptying it lets the row compare
        // the complete text, which proves one line was written and no more.
        log.str("");
        server.handleMessage(R"({"jsonrpc":"2.0","method":")" + std::string(row.method) +
                             R"(","params":)" + params + "}");
        // The line names the method and then the field, with its index where the message has one:
        // contentChanges[1] shows that the first change was accepted and the second refused.
        EXPECT_EQ(log.str(), "media-codecs lsp: " + std::string(row.method) +
                                 " dropped: " + row.logged + "\n");
        const Document* after = server.document(sound);
        // A document that had been closed would give a null pointer. The fatal check stops the
        // test before the two lines below read through it.
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->text, before.text);
        EXPECT_EQ(after->version, before.version);
    }
}

// One table over the state SetUp leaves. These requests ask and do not edit, so the rows do not
// depend on each other's order. The hover and the hint show that answers come from the merged
// lists: the sound list writes 8000-320000, yet both give 8000-192000, the value the performance
// list sets later.
TEST_F(LspRequests, EachFeatureAnswersExactly) {
    // These two spell the root ROOT, as results do after call. They are also used in the
    // parameters of the references row, which is why the loop below has to put the real root back.
    const std::string sound = "file://ROOT/vendor/etc/media_codecs_sound.xml";
    const std::string performance = "file://ROOT/vendor/etc/media_codecs_performance.xml";
    const struct {
        const char* what;
        const char* method;
        Json params;
        std::string result;
    } rows[] = {
        {"completion in the included file, read in Decoders: after the root's start tag",
         "textDocument/completion", at("media_codecs_sound.xml", 0, 10),
         R"({"isIncomplete":false,"items":[)"
         R"({"detail":"Reads the named file of the same directory here, as if its elements stood in Decoders.","insertText":"<Include href=\"\"/>","kind":14,"label":"Include","textEdit":{"newText":"<Include href=\"\"/>","range":{"end":{"character":10,"line":0},"start":{"character":10,"line":0}}}},)"
         R"({"detail":"Declares a decoder with its first media type, or reopens one with update=\"true\".","insertText":"<MediaCodec name=\"\" type=\"\"></MediaCodec>","kind":14,"label":"MediaCodec","textEdit":{"newText":"<MediaCodec name=\"\" type=\"\"></MediaCodec>","range":{"end":{"character":10,"line":0},"start":{"character":10,"line":0}}}}]})"},
        {"completion of a codec's name where the performance list reopens it, after a "
         "character of two code units",
         "textDocument/completion", at("media_codecs_performance.xml", 0, 55),
         R"({"isIncomplete":false,"items":[)"
         R"({"detail":"decoder","insertText":"zeta.sound.decoder","kind":7,"label":"zeta.sound.decoder","textEdit":{"newText":"zeta.sound.decoder","range":{"end":{"character":70,"line":0},"start":{"character":52,"line":0}}}}]})"},
        {"hover on the codec", "textDocument/hover", at("media_codecs_sound.xml", 1, 4),
         R"({"contents":{"kind":"markdown","value":"**MediaCodec** in Decoders: Declares a decoder with its first media type, or reopens one with update=\"true\".\n\n**decoder** `zeta.sound.decoder`\n\nmedia type `audio/x-zeta`\n- limit `bitrate-range` = `8000-192000`\n"},)"
         R"("range":{"end":{"character":60,"line":1},"start":{"character":2,"line":1}}})"},
        {"hover between tags", "textDocument/hover", at("media_codecs_sound.xml", 1, 0), "null"},
        {"definition of an Include", "textDocument/definition",
         Json{{"textDocument", {{"uri", uriOfPath(tree.path("vendor/etc/media_codecs.xml"))}}},
              {"position", {{"line", 2}, {"character", 20}}}},
         R"([{"range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}},"uri":")" +
             sound + R"("}])"},
        {"definition of a reopened codec", "textDocument/definition",
         at("media_codecs_performance.xml", 0, 40),
         R"([{"range":{"end":{"character":2,"line":1},"start":{"character":2,"line":1}},"uri":")" +
             sound + R"("}])"},
        {"references of the codec, with its declaration", "textDocument/references",
         Json{{"textDocument", {{"uri", performance}}},
              {"position", {{"line", 0}, {"character", 40}}},
              {"context", {{"includeDeclaration", true}}}},
         R"([{"range":{"end":{"character":2,"line":1},"start":{"character":2,"line":1}},"uri":")" +
             sound +
             R"("},{"range":{"end":{"character":4,"line":2},"start":{"character":4,"line":2}},"uri":")" +
             sound +
             R"("},{"range":{"end":{"character":34,"line":0},"start":{"character":34,"line":0}},"uri":")" +
             performance +
             R"("},{"range":{"end":{"character":2,"line":1},"start":{"character":2,"line":1}},"uri":")" +
             performance + R"("}])"},
        {"the symbols of the included file", "textDocument/documentSymbol",
         Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}}},
         R"([{"children":[{"children":[],"detail":"Limit range=8000-320000","kind":8,"name":"bitrate","range":{"end":{"character":47,"line":2},"start":{"character":4,"line":2}},"selectionRange":{"end":{"character":24,"line":2},"start":{"character":17,"line":2}}}],)"
         R"("detail":"MediaCodec type=audio/x-zeta","kind":5,"name":"zeta.sound.decoder","range":{"end":{"character":15,"line":3},"start":{"character":2,"line":1}},"selectionRange":{"end":{"character":38,"line":1},"start":{"character":20,"line":1}}}])"},
        {"inlay hints: the bitrate the performance list overwrote", "textDocument/inlayHint",
         Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}},
              {"range",
               {{"start", {{"line", 0}, {"character", 0}}},
                {"end", {{"line", 9}, {"character", 0}}}}}},
         R"j([{"label":")j"
         "\xE2\x86\x92"
         R"j( 8000-192000 (media_codecs_performance.xml:2)","paddingLeft":true,"position":{"character":47,"line":2}}])j"},
        {"inlay hints: none where the final value is written", "textDocument/inlayHint",
         Json{{"textDocument", {{"uri", uri("media_codecs_performance.xml")}}},
              {"range",
               {{"start", {{"line", 0}, {"character", 0}}},
                {"end", {{"line", 9}, {"character", 0}}}}}},
         "[]"},
        {"document links: the Include's file", "textDocument/documentLink",
         Json{{"textDocument", {{"uri", uri("media_codecs.xml")}}}},
         R"([{"range":{"end":{"character":41,"line":2},"start":{"character":19,"line":2}},"target":")" +
             sound + R"("}])"},
        {"folding ranges of the elements over several lines", "textDocument/foldingRange",
         Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}}},
         R"([{"endLine":4,"startLine":0},{"endLine":3,"startLine":1}])"},
        {"highlight of a MediaCodec's start and end tag names", "textDocument/documentHighlight",
         at("media_codecs_sound.xml", 3, 5),
         R"([{"range":{"end":{"character":13,"line":1},"start":{"character":3,"line":1}}},{"range":{"end":{"character":14,"line":3},"start":{"character":4,"line":3}}}])"},
        {"highlight of a codec's name", "textDocument/documentHighlight",
         at("media_codecs_sound.xml", 1, 25),
         R"([{"kind":1,"range":{"end":{"character":38,"line":1},"start":{"character":20,"line":1}}}])"},
        {"linked editing of the tag names", "textDocument/linkedEditingRange",
         at("media_codecs_sound.xml", 1, 5),
         R"({"ranges":[{"end":{"character":13,"line":1},"start":{"character":3,"line":1}},{"end":{"character":14,"line":3},"start":{"character":4,"line":3}}]})"},
        {"no linked editing of an empty element", "textDocument/linkedEditingRange",
         at("media_codecs_sound.xml", 2, 6), "null"},
        {"selection from a value out to the root", "textDocument/selectionRange",
         Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}},
              {"positions", {{{"line", 2}, {"character", 22}}}}},
         R"([{"parent":{"parent":{"parent":{"parent":{"range":{"end":{"character":11,"line":4},"start":{"character":0,"line":0}}},)"
         R"("range":{"end":{"character":15,"line":3},"start":{"character":2,"line":1}}},)"
         R"("range":{"end":{"character":47,"line":2},"start":{"character":4,"line":2}}},)"
         R"("range":{"end":{"character":25,"line":2},"start":{"character":11,"line":2}}},)"
         R"("range":{"end":{"character":24,"line":2},"start":{"character":17,"line":2}}}])"},
        {"workspace symbols: the letters of the query in order", "workspace/symbol",
         Json{{"query", "ZSD"}},
         R"([{"containerName":"decoder","kind":5,"location":{"range":{"end":{"character":2,"line":1},"start":{"character":2,"line":1}},"uri":")" +
             sound + R"("},"name":"zeta.sound.decoder"}])"},
        {"workspace symbols: no match", "workspace/symbol", Json{{"query", "dz"}}, "[]"},
        {"a file outside every tree", "textDocument/hover",
         Json{{"textDocument", {{"uri", "untitled:Untitled-1"}}},
              {"position", {{"line", 0}, {"character", 0}}}},
         "null"},
    };
    for (const auto& row : rows) {
        // Several rows use the same method, so the trace gives the row's description and not the
        // method's name.
        SCOPED_TRACE(row.what);
        // The file URIs are the client's, made of the tree's real root.
        std::string params = row.params.dump();
        for (size_t p; (p = params.find("file://ROOT")) != std::string::npos;) {
            params.replace(p, 11, "file://" + tree.root());
        }
        // call writes ROOT for the real root again, so the expected texts hold in whatever
        // directory the tree was made. A result of null dumps as the word null.
        EXPECT_EQ(call(row.method, Json::parse(params)).dump(), row.result);
    }
}

// A request right after an edit answers from the one load of the edited
// buffers: hover and inlay hints see the new value, and the load counted
// by its generation is the only one.
TEST_F(LspRequests, RequestsRightAfterAnEditShareItsOneLoad) {
    // Filled by the handler below through its capture, so the numbers do not have to travel in a
    // response.
    std::vector<uint64_t> generations;
    // Adds a request of the test's own, which runs inside the server and asks for a load through
    // loadFor. Looking at it from there shows the generation a request at that moment would get.
    server.onRequest("test/generation", [&](const Json& params, Server& s) -> Reply {
        const LoadResult* load = s.loadFor(params.at("uri").get<std::string>());
        // With no load the number is 0. If that happened both times, the last check would compare
        // 0 with 1 and fail, so a missing load cannot pass for a shared one.
        generations.push_back(load == nullptr ? 0 : load->generation);
        return Json(nullptr);
    });
    const Json ask{{"uri", uri("media_codecs_sound.xml")}};
    // Sets the starting point: the generation of the load made from the buffers before the edit.
    call("test/generation", ask);
    // The performance list's bitrate becomes 8000-96000.
    const Json change{
        {"textDocument", {{"uri", uri("media_codecs_performance.xml")}, {"version", 2}}},
        {"contentChanges",
         {{{"range",
            {{"start", {{"line", 1}, {"character", 36}}},
             {"end", {{"line", 1}, {"character", 42}}}}},
           {"text", "96000"}}}}};
    server.handleMessage(
        Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", change}}.dump());
    // The hover is in the sound list, while the edit was in the performance list, so the new value
    // can come only from a fresh load of the whole tree.
    const std::string hover = call("textDocument/hover", at("media_codecs_sound.xml", 1, 4)).dump();
    EXPECT_NE(hover.find("- limit `bitrate-range` = `8000-96000`"), std::string::npos) << hover;
    const Json hints = call("textDocument/inlayHint",
                            Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}},
                                 {"range",
                                  {{"start", {{"line", 0}, {"character", 0}}},
                                   {"end", {{"line", 9}, {"character", 0}}}}}});
    // The raw strings use the delimiter j because the label holds a closing parenthesis followed
    // by a quote, which would end a plain raw string. The arrow is given as UTF-8 bytes in an
    // ordinary string between them, as escapes are not read in a raw one.
    EXPECT_EQ(
        hints.dump(),
        R"j([{"label":")j"
        "\xE2\x86\x92"
        R"j( 8000-96000 (media_codecs_performance.xml:2)","paddingLeft":true,"position":{"character":47,"line":2}}])j");
    const std::string completion =
        call("textDocument/completion", at("media_codecs_performance.xml", 0, 55)).dump();
    EXPECT_NE(completion.find(R"("label":"zeta.sound.decoder")"), std::string::npos) << completion;
    call("test/generation", ask);
    // Fatal, because the next line indexes both entries.
    ASSERT_EQ(generations.size(), 2u);
    // Exactly one step: zero would mean the edit was not loaded, and a load for each of the four
    // requests since the edit would give a difference of 4.
    EXPECT_EQ(generations[1], generations[0] + 1);
}

// check's fix of a misspelt element, as a quick fix: both of its tags, in
// the open buffer's text, with the diagnostic it fixes.
// Formatting answers one edit that turns the buffer into what `media-codecs
// format` makes of it; a range moves only the markup that starts in it; a
// buffer that is not well-formed is refused with the parser's position.
TEST_F(LspRequests, FormattingIsOneEditToTheFormattedText) {
    // Does the client's part: turns each edit's range into offsets and replaces that piece.
    // Offsets are taken in the text as changed so far, which suits the single edit or empty array
    // expected here. The protocol counts the ranges of several edits in the original text, so
    // those would have to be applied from the last to the first.
    const auto apply = [](std::string text, const Json& edits) {
        for (const Json& edit : edits) {
            const auto at = [&](const Json& p) {
                return offsetOf(
                    text, Position{p.at("line").get<uint32_t>(), p.at("character").get<uint32_t>()},
                    PositionEncoding::kUtf16);
            };
            // Both offsets are found before the replacement, since replacing the text would move
            // the end.
            const size_t begin = at(edit.at("range").at("start"));
            const size_t end = at(edit.at("range").at("end"));
            text.replace(begin, end - begin, edit.at("newText").get<std::string>());
        }
        return text;
    };
    const Json spaces4{{"tabSize", 4}, {"insertSpaces", true}};
    Json params{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}}, {"options", spaces4}};
    // Each element is indented by its depth times tabSize: the MediaCodec at depth 1 gets 4 blanks
    // and the Limit at depth 2 gets 8.
    EXPECT_EQ(apply(kSound, call("textDocument/formatting", params)),
              "<Included>\n"
              "    <MediaCodec name=\"zeta.sound.decoder\" type=\"audio/x-zeta\">\n"
              "        <Limit name=\"bitrate\" range=\"8000-320000\"/>\n"
              "    </MediaCodec>\n"
              "</Included>\n");
    params["options"] = Json{{"tabSize", 2}, {"insertSpaces", true}};
    // The sound list is already indented by 2, so nothing is to be changed, and the answer is an
    // empty array rather than an edit that replaces the text with itself.
    EXPECT_EQ(call("textDocument/formatting", params), Json::array());
    // The performance list's second line only; its 🎵 counts two units.
    Json range{
        {"textDocument", {{"uri", uri("media_codecs_performance.xml")}}},
        {"options", spaces4},
        {"range",
         {{"start", {{"line", 1}, {"character", 0}}}, {"end", {{"line", 2}, {"character", 0}}}}}};
    EXPECT_EQ(apply(kPerformance, call("textDocument/rangeFormatting", range)),
              "<MediaCodecs><Decoders><!-- \xF0\x9F\x8E\xB5 -->"
              "<MediaCodec name=\"zeta.sound.decoder\" update=\"true\">\n"
              "            <Limit name=\"bitrate\" range=\"8000-192000\"/>\n"
              "</MediaCodec></Decoders></MediaCodecs>\n");
    // Without a range the change replaces the whole buffer, here by one whose element a is not
    // closed. The file on disk stays well-formed, so the refusal below can come only from the
    // buffer.
    server.handleMessage(
        Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", uri("media_codecs_sound.xml")}, {"version", 2}}},
               {"contentChanges", {{{"text", "<Included><a></Included>"}}}}}}}
            .dump());
    // Sent by hand and not through call, which would reduce the error to null.
    output.clear();
    server.handleMessage(
        Json{{"jsonrpc", "2.0"},
             {"id", 8},
             {"method", "textDocument/formatting"},
             {"params",
              {{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}}, {"options", spaces4}}}}
            .dump());
    // The position counts from one. The end tag starts after 13 characters and its name two later,
    // which makes the name's first letter column 16. The code -32803 is the protocol's
    // RequestFailed: the request was valid but could not be carried out.
    EXPECT_NE(
        output.find(R"("error":{"code":-32803,"message":"not formatted: 1:16: mismatched tag"})"),
        std::string::npos)
        << output;
}

// The tree's media-codecs.toml [format] table wins over the editor's
// options, as it does for media-codecs format.
TEST_F(LspRequests, FormattingTakesTheTreesFormatTable) {
    // Written after the server was initialised, so it has to be taken up while the server runs. An
    // indent of 3 differs both from the editor's 4 and from the 2 already in the file, so the
    // result tells which of them was used.
    tree.write("media-codecs.toml", "[format]\nindent = 3\n");
    const Json params{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}},
                      {"options", {{"tabSize", 4}, {"insertSpaces", true}}}};
    const Json edits = call("textDocument/formatting", params);
    // Fatal, because edits[0] is read below. It also holds the answer to a single edit.
    ASSERT_EQ(edits.size(), 1u) << edits;
    // Offsets are found in the constant and not in the copy being edited. They fit the copy as
    // well, because it is still equal to the constant when they are used.
    const auto at = [](const Json& p) {
        return offsetOf(kSound,
                        Position{p.at("line").get<uint32_t>(), p.at("character").get<uint32_t>()},
                        PositionEncoding::kUtf16);
    };
    std::string text = kSound;
    const size_t begin = at(edits[0].at("range").at("start"));
    text.replace(begin, at(edits[0].at("range").at("end")) - begin,
                 edits[0].at("newText").get<std::string>());
    EXPECT_EQ(text,
              "<Included>\n"
              "   <MediaCodec name=\"zeta.sound.decoder\" type=\"audio/x-zeta\">\n"
              "      <Limit name=\"bitrate\" range=\"8000-320000\"/>\n"
              "   </MediaCodec>\n"
              "</Included>\n");
}

// Rename of a codec: its definition and its update in the other file (both
// open), as one workspace edit; of a setting; refused where the new name is
// empty or taken, the main list's unsaved encoder counting.
TEST_F(LspRequests, RenameACodecOrASettingAcrossTheTree) {
    // The URIs as they stand in the answers, once the root has been replaced by ROOT.
    const std::string sound = "file://ROOT/vendor/etc/media_codecs_sound.xml";
    const std::string performance = "file://ROOT/vendor/etc/media_codecs_performance.xml";
    const std::string mainUri = "file://ROOT/vendor/etc/media_codecs.xml";
    // The setting and the encoder exist in this buffer and not in the main list on disk. Renaming
    // the setting, and refusing the encoder's name, therefore work only if open buffers take the
    // place of their files.
    server.handleMessage(
        Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params",
              {{"textDocument",
                {{"uri", uri("media_codecs.xml")},
                 {"languageId", "xml"},
                 {"version", 1},
                 {"text",
                  "<MediaCodecs>\n  <Settings><Setting name=\"depth\" value=\"1\"/></Settings>\n"
                  "  <Decoders>\n    <Include href=\"media_codecs_sound.xml\"/>\n  </Decoders>\n"
                  "  <Encoders><MediaCodec name=\"zeta.sound.encoder\" type=\"audio/x-zeta\"/>"
                  "</Encoders>\n</MediaCodecs>\n"}}}}}}
            .dump());
    // Returns the whole response as text, id and error included, since half of the rows expect a
    // refusal whose code and message call would lose.
    const auto renaming = [&](const std::string& name, uint32_t line, uint32_t character,
                              const std::string& newName) {
        Json params = at(name, line, character);
        params["newName"] = newName;
        output.clear();
        server.handleMessage(Json{
            {"jsonrpc", "2.0"},
            {"id", 9},
            {"method", "textDocument/rename"},
            {"params", params}}.dump());
        std::string text = output.substr(output.rfind("\r\n\r\n") + 4);
        // The same replacement as in call; here it also reaches the keys of changes, which are
        // URIs.
        for (size_t p; (p = text.find(tree.root())) != std::string::npos;) {
            text.replace(p, tree.root().size(), "ROOT");
        }
        return text;
    };
    // The requests are sent while the table is being built, in the order of the rows, and the loop
    // below only compares. A rename answers with edits for the client to apply and leaves the
    // buffers alone, so later rows still find the old names zeta.sound.decoder and depth.
    const struct {
        const char* what;
        std::string answer;
        std::string expected;
    } rows[] = {
        {"prepare on a codec's name",
         call("textDocument/prepareRename", at("media_codecs_sound.xml", 1, 25)).dump(),
         R"({"placeholder":"zeta.sound.decoder","range":{"end":{"character":38,"line":1},"start":{"character":20,"line":1}}})"},
        {"prepare elsewhere",
         call("textDocument/prepareRename", at("media_codecs_sound.xml", 2, 6)).dump(), "null"},
        {"a codec, in both files",
         renaming("media_codecs_performance.xml", 0, 60, "zeta.sound.decoder.v2"),
         R"({"id":9,"jsonrpc":"2.0","result":{"changes":{")" + performance +
             R"(":[{"newText":"zeta.sound.decoder.v2","range":{"end":{"character":70,"line":0},"start":{"character":52,"line":0}}}],")" +
             sound +
             R"(":[{"newText":"zeta.sound.decoder.v2","range":{"end":{"character":38,"line":1},"start":{"character":20,"line":1}}}]}}})"},
        {"a setting, with what the value needs escaped",
         renaming("media_codecs.xml", 1, 28, "depth&\"x\""),
         R"({"id":9,"jsonrpc":"2.0","result":{"changes":{")" + mainUri +
             R"(":[{"newText":"depth&amp;&quot;x&quot;","range":{"end":{"character":32,"line":1},"start":{"character":27,"line":1}}}]}}})"},
        {"a name taken by the unsaved encoder",
         renaming("media_codecs_sound.xml", 1, 25, "zeta.sound.encoder"),
         R"({"error":{"code":-32803,"message":"cannot rename codec 'zeta.sound.decoder' to 'zeta.sound.encoder': a codec of that name is already defined"},"id":9,"jsonrpc":"2.0"})"},
        {"an empty name", renaming("media_codecs_sound.xml", 1, 25, ""),
         R"({"error":{"code":-32803,"message":"cannot rename codec 'zeta.sound.decoder' to '': a name cannot be empty"},"id":9,"jsonrpc":"2.0"})"},
        {"a name with a blank at its end", renaming("media_codecs.xml", 1, 28, "depth "),
         R"({"error":{"code":-32803,"message":"cannot rename setting 'depth' to 'depth ': a name cannot start or end with a blank"},"id":9,"jsonrpc":"2.0"})"},
        {"not a name", renaming("media_codecs_sound.xml", 2, 6, "x"),
         R"({"error":{"code":-32803,"message":"only the name of a codec or a setting is renamed"},"id":9,"jsonrpc":"2.0"})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Where two files change, the performance list comes first because the keys of changes are
        // sorted. A replaced range covers the value between its quotes, so the new text carries
        // its own escapes: a quote typed in the name becomes an entity and cannot end the
        // attribute.
        EXPECT_EQ(row.answer, row.expected);
    }
}

TEST_F(LspRequests, QuickFixOfAMisspeltElement) {
    const std::string text =
        "<Included>\n"
        "  <MediaCodec name=\"zeta.sound.decoder\" type=\"audio/x-zeta\">\n"
        "    <Limit name=\"bitrate\" range=\"8000-320000\"/>\n"
        "    <Quirks name=\"slow\"></Quirks>\n"
        "  </MediaCodec>\n"
        "</Included>\n";
    const Json change{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}, {"version", 2}}},
                      {"contentChanges", {{{"text", text}}}}};
    // The misspelt element is in the open buffer and not on disk, so the actions have to be worked
    // out from the changed text.
    server.handleMessage(
        Json{{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", change}}.dump());
    // Holds just the range and the code, as a client may hand a diagnostic back. The expected
    // action repeats it unchanged, which is how the client knows what the action settles.
    const Json diagnostic{
        {"range",
         {{"start", {{"line", 3}, {"character", 4}}}, {"end", {{"line", 3}, {"character", 11}}}}},
        {"code", "unknown-element"}};
    const Json actions = call("textDocument/codeAction",
                              Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}},
                                   {"range",
                                    {{"start", {{"line", 3}, {"character", 0}}},
                                     {"end", {{"line", 3}, {"character", 0}}}}},
                                   {"context", {{"diagnostics", {diagnostic}}}}});
    const std::string sound = "file://ROOT/vendor/etc/media_codecs_sound.xml";
    // The order counts too: the replacement, marked as preferred, comes before the suppression,
    // whose own kind lets a client tell the two apart.
    EXPECT_EQ(
        actions.dump(),
        R"([{"diagnostics":[)" + diagnostic.dump() + R"(],"edit":{"changes":{")" + sound +
            R"(":[{"newText":"Quirk","range":{"end":{"character":11,"line":3},"start":{"character":5,"line":3}}},)"
            R"({"newText":"Quirk","range":{"end":{"character":32,"line":3},"start":{"character":26,"line":3}}}]}},)"
            R"("isPreferred":true,"kind":"quickfix","title":"Replace 'Quirks' with 'Quirk'"},)"
            R"({"edit":{"changes":{")" +
            sound +
            R"(":[{"newText":"    <!-- media-codecs: disable-next-line unknown-element -->\n",)"
            R"("range":{"end":{"character":0,"line":3},"start":{"character":0,"line":3}}}]}},)"
            R"("kind":"quickfix.suppress","title":"Suppress unknown-element here"}])");
    // No fix on the lines around it.
    EXPECT_EQ(call("textDocument/codeAction",
                   Json{{"textDocument", {{"uri", uri("media_codecs_sound.xml")}}},
                        {"range",
                         {{"start", {{"line", 0}, {"character", 0}}},
                          {"end", {{"line", 2}, {"character", 0}}}}}})
                  .dump(),
              "[]");
}

// A suppression comment in the open buffer hides the warning from the
// diagnostics, as check leaves it out; one that suppresses nothing is
// published in its place.
TEST_F(LspRequests, SuppressionCommentsHideWarningsFromDiagnostics) {
    // Replaces the open sound list by the given text and returns the codes of the diagnostics the
    // client would then show for it.
    const auto publish = [this](const std::string& text) {
        // Drops what an earlier call published, so its codes cannot be taken for those of the new
        // text.
        output.clear();
        const Json change{
            {"textDocument", {{"uri", uri("media_codecs_sound.xml")}, {"version", 3}}},
            {"contentChanges", {{{"text", text}}}}};
        server.handleMessage(Json{
            {"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params", change}}.dump());
        // No request follows the edit here, so the reload left waiting is run at once; the
        // diagnostics have to be in output before it is read.
        server.reloadPending();
        // The codes of the last diagnostics published for the file.
        std::vector<std::string> codes;
        // Goes through all frames, as one reload may publish for several files. at stands on the
        // blank line that ends a header, so the body starts 4 characters on.
        for (size_t at = output.find("\r\n\r\n"); at != std::string::npos;
             at = output.find("\r\n\r\n", at + 4)) {
            // The body ends where the next header begins. For the last frame find gives npos, and
            // substr cuts the resulting huge length down to what is left.
            const size_t end = output.find("Content-Length", at);
            const Json message = Json::parse(output.substr(at + 4, end - at - 4));
            if (message.value("method", "") != "textDocument/publishDiagnostics" ||
                message["params"]["uri"] != uri("media_codecs_sound.xml")) {
                continue;
            }
            // A publication replaces the file's earlier diagnostics in the client, so the codes
            // start afresh and the last one counts.
            codes.clear();
            for (const Json& d : message["params"]["diagnostics"]) codes.push_back(d["code"]);
        }
        return codes;
    };
    // The texts below are put together from these parts, so they differ only in the lines between
    // the codec's start and end tags.
    const std::string head =
        "<Included>\n  <MediaCodec name=\"zeta.sound.decoder\" type=\"audio/x-zeta\">\n";
    const std::string quirks = "    <Quirks name=\"slow\"></Quirks>\n";
    const std::string tail = "  </MediaCodec>\n</Included>\n";
    // The base case: without a comment the warning is there, so the empty lists below are due to
    // what was added.
    EXPECT_EQ(publish(head + quirks + tail), std::vector<std::string>{"unknown-element"});
    EXPECT_EQ(publish(head + "    <!-- media-codecs: disable-next-line unknown-element -->\n" +
                      quirks + tail),
              std::vector<std::string>{});
    // The same comment with the misspelt element taken out: it now has nothing to hide and is
    // reported itself.
    EXPECT_EQ(
        publish(head + "    <!-- media-codecs: disable-next-line unknown-element -->\n" + tail),
        std::vector<std::string>{"unused-suppression"});
    // The tree's media-codecs.toml counts as it does for check.
    tree.write("media-codecs.toml", "disable = [\"unknown-element\"]\n");
    // No comment in this text, so the empty list is the work of the configuration file. The file
    // was written while the server ran and must count from the next load on.
    EXPECT_EQ(publish(head + quirks + tail), std::vector<std::string>{});
    // Overwrites the file with a misspelt rule name. That entry is passed over, so the rule is on
    // again and the warning returns, with a line in the log to say why.
    tree.write("media-codecs.toml", "disable = [\"unknown-elemnt\"]\n");
    EXPECT_EQ(publish(head + quirks + tail), std::vector<std::string>{"unknown-element"});
    // Searched for and not compared whole, since the log has been growing since SetUp. The column
    // counts from one: the string with the wrong name opens with its quote at character 12 of the
    // line.
    EXPECT_NE(log.str().find("media-codecs.toml:1:12: no rule named 'unknown-elemnt'; did you "
                             "mean 'unknown-element'?; checking without it\n"),
              std::string::npos)
        << log.str();
}

}  // namespace
}  // namespace mediacodecs::lsp
