// SPDX-License-Identifier: Apache-2.0
// The language server over bytes in memory: exchanges of exact messages for
// the protocol's edges and lifecycle, incremental sync, and the diagnostics
// published from a load of a small device tree.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "check/Checker.h"
#include "check/Source.h"
#include "lsp/Documents.h"
#include "lsp/Encoding.h"
#include "lsp/LanguageServer.h"
#include "lsp/Params.h"
#include "lsp/Roots.h"
#include "lsp/Server.h"
#include "lsp/Transport.h"
#include "lsp/Uri.h"
#include "output/CheckFormats.h"

namespace mediacodecs::lsp {
namespace {

using velmora::testing::TempTree;

// Builds one wire message by passing the body to frameMessage(), the function the server's side
// uses, so a test never counts a Content-Length itself. request() and notification() both go
// through here; the rows that need a broken or oversized header write its bytes by hand instead.
std::string framed(const std::string& body) {
    return frameMessage(body);
}

// Splices method and params into the body as raw text, with nothing escaped or checked: params
// must already be JSON. The id is written as a number, so the tests that need a string or an
// object for an id build their body with framed().
std::string request(int id, const std::string& method, const std::string& params = "{}") {
    return framed(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
                  R"(","params":)" + params + "}");
}

// Without an id the server owes no response, so a test sees the effect of a notification only
// through later messages, the log or the exit status.
std::string notification(const std::string& method, const std::string& params = "{}") {
    return framed(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
}

// Takes id 0, which leaves the ids from 1 on to the test. The response to it is the first body of
// a run, and the tests skip that one before they compare the rest.
std::string initializeWith(const std::string& params) {
    return request(0, "initialize", params) + notification("initialized");
}

// What one run of the server wrote, its log and its exit status.
struct Served {
    // The message bodies in the order the server wrote them, headers removed. Responses, requests
    // and notifications of the server stand together here, so a comparison of the whole list also
    // checks their order.
    std::vector<std::string> bodies;
    std::string log;
    // Stays -1 only until run() returns; the rows below expect 0 or 1, so the start value can't
    // pass for a result.
    int status = -1;
};

// Runs a server over the bursts of input with the given bound on a
// message's size. The client pauses between two bursts, which is when the
// server reloads the trees with pending changes.
Served serve(const std::vector<std::string>& bursts, size_t maxMessage = kMaxMessageSize) {
    // The library's own log stays out of the test's output.
    const velmora::testing::LogCapture capture;
    // The locals below refer to one another: the server holds output and log by reference, the
    // reader holds the source. Their order here keeps each one alive for longer than what uses it.
    Served run;
    std::string output;
    std::ostringstream log;
    // Only the bare server is built, without registerFeatures(): what a test gets through serve()
    // is the behaviour of Server itself, and diagnostics come as publications.
    Server server([&](const std::string& frame) { output += frame; }, log);
    StringSource source(bursts);
    // The bound holds for what the server reads. A row that sets 256 still lets its initialize
    // through, since that message is shorter.
    MessageReader reader(source, maxMessage);
    run.status = server.run(reader);
    run.log = log.str();
    // The output must be well framed: read it back frame by frame.
    StringSource written(output);
    // Read back under the full bound, not under maxMessage: the response to initialize alone is
    // longer than the 256 bytes that one row allows for the input.
    MessageReader back(written, kMaxMessageSize);
    for (Frame frame = back.next(); frame.kind != Frame::Kind::kEnd; frame = back.next()) {
        // EXPECT rather than ASSERT, as googletest's fatal assertions need a function that returns
        // void. The loop therefore goes on after a bad frame and still collects its body, which
        // shows up in the caller's comparison.
        EXPECT_EQ(frame.kind, Frame::Kind::kMessage) << frame.error;
        run.bodies.push_back(frame.body);
    }
    return run;
}

// The empty params name no client process, no workspace folder and no position encoding. In the
// tests that use it, a file's tree is thus found from the file's own path and columns count UTF-16
// units.
const std::string kInitialize = initializeWith("{}");

// One exchange: what the client sends (after an initialize, whose response
// is left out, when initialized is set) and every message the server sends
// back, exactly, with its exit status.
struct Exchange {
    // Shown by SCOPED_TRACE when a row fails; the loop has no other way to say which row it was
    // in.
    const char* what;
    // True puts kInitialize before the input and takes its response off the front of the output.
    // The rows with false test what happens before a successful initialize.
    bool initialized;
    // Raw bytes, headers included, sent as one burst, so the whole input is there before the
    // server first finds itself idle.
    std::string input;
    // Compared as text, byte for byte. The members of each object stand in alphabetical order
    // because nlohmann::json sorts its keys: "error" comes before "id", and "id" before "jsonrpc".
    std::vector<std::string> output;
    // 0 when a shutdown was accepted before the input ended or exit came, otherwise 1. A shutdown
    // that is refused doesn't count: the row that sends one before initialize ends with 1.
    int status;
    // Comes last and has a default so that a row names it only when it tests the bound.
    size_t maxMessage = kMaxMessageSize;
};

TEST(LspExchange, ProtocolEdges) {
    // A clean ending for a row whose point lies elsewhere; the id 90 keeps its response apart from
    // those of the small ids in the rows.
    const std::string shutdownExit = request(90, "shutdown") + notification("exit");
    const std::string big(200, ' ');
    // Each row's last request proves that the reader found its place again after bad input. Where
    // the stray body {"jsonrpc":"2.0"} has no length, it runs straight into the next
    // "Content-Length" on the same line, and request 14 must still be answered. Where the length
    // is known but over the bound, 300 against 256, the 300 bytes are passed over and request 13
    // follows. An error carries the message's own id when that is usable, otherwise null.
    const Exchange rows[] = {
        {"a request before initialize",
         false,
         request(1, "textDocument/hover") + request(2, "shutdown"),
         {R"({"error":{"code":-32002,"message":"the server is not initialized"},"id":1,"jsonrpc":"2.0"})",
          R"({"error":{"code":-32002,"message":"the server is not initialized"},"id":2,"jsonrpc":"2.0"})"},
         1},
        {"a notification before initialize is dropped, exit is not",
         false,
         notification("textDocument/didOpen", "{}") + notification("exit"),
         {},
         1},
        {"a body that is not JSON",
         true,
         framed("{\"jsonrpc\":") + shutdownExit,
         {R"({"error":{"code":-32700,"message":"a message body that is not JSON"},"id":null,"jsonrpc":"2.0"})",
          R"({"id":90,"jsonrpc":"2.0","result":null})"},
         0},
        {"a batch is no message",
         true,
         framed("[1,2]"),
         {R"({"error":{"code":-32600,"message":"a message must be a JSON object"},"id":null,"jsonrpc":"2.0"})"},
         1},
        {"no jsonrpc member",
         true,
         framed(R"({"id":3,"method":"shutdown"})"),
         {R"({"error":{"code":-32600,"message":"jsonrpc must be \"2.0\""},"id":3,"jsonrpc":"2.0"})"},
         1},
        {"an id that is an object",
         true,
         framed(R"({"jsonrpc":"2.0","id":{"n":1},"method":"shutdown"})"),
         {R"({"error":{"code":-32600,"message":"an id must be a number or a string"},"id":null,"jsonrpc":"2.0"})"},
         1},
        {"params that are a string",
         true,
         framed(R"({"jsonrpc":"2.0","id":"s","method":"shutdown","params":"x"})"),
         {R"({"error":{"code":-32600,"message":"params must be an object or an array"},"id":"s","jsonrpc":"2.0"})"},
         1},
        {"a message without a method",
         true,
         framed(R"({"jsonrpc":"2.0","id":4})"),
         {R"({"error":{"code":-32600,"message":"a message without a method"},"id":4,"jsonrpc":"2.0"})"},
         1},
        {"a response from the client is passed over",
         true,
         framed(R"({"jsonrpc":"2.0","id":"media-codecs-1","result":null})"),
         {},
         1},
        {"an unknown method; an unknown notification is dropped",
         true,
         request(5, "textDocument/frobnicate") + notification("$/setTrace", R"({"value":"off"})"),
         {R"({"error":{"code":-32601,"message":"no method textDocument/frobnicate"},"id":5,"jsonrpc":"2.0"})"},
         1},
        {"initialize twice",
         true,
         request(6, "initialize"),
         {R"({"error":{"code":-32600,"message":"initialize was already received"},"id":6,"jsonrpc":"2.0"})"},
         1},
        {"a request after shutdown",
         true,
         request(7, "shutdown") + request(8, "shutdown") + notification("exit"),
         {R"({"id":7,"jsonrpc":"2.0","result":null})",
          R"({"error":{"code":-32600,"message":"the server is shutting down"},"id":8,"jsonrpc":"2.0"})"},
         0},
        {"exit without shutdown; nothing after exit is read",
         true,
         notification("exit") + request(9, "shutdown"),
         {},
         1},
        {"the end of the input after shutdown",
         true,
         request(10, "shutdown"),
         {R"({"id":10,"jsonrpc":"2.0","result":null})"},
         0},
        {"a request cancelled while it waits; a cancel before its request does nothing",
         true,
         request(11, "textDocument/frobnicate") + notification("$/cancelRequest", R"({"id":11})") +
             notification("$/cancelRequest", R"({"id":12})") + request(12, "shutdown"),
         {R"({"error":{"code":-32800,"message":"cancelled"},"id":11,"jsonrpc":"2.0"})",
          R"({"id":12,"jsonrpc":"2.0","result":null})"},
         0},
        {"a message over the size bound, then one within",
         true,
         "Content-Length: 300\r\n\r\n" + std::string(300, 'x') + request(13, "shutdown"),
         {R"({"error":{"code":-32600,"message":"a message of 300 bytes, over the limit of 256"},"id":null,"jsonrpc":"2.0"})",
          R"({"id":13,"jsonrpc":"2.0","result":null})"},
         0,
         256},
        {"a header block without Content-Length, then a message",
         true,
         "Content-Type: application/vscode-jsonrpc\r\n\r\n{\"jsonrpc\":\"2.0\"}" +
             request(14, "shutdown"),
         {R"({"id":14,"jsonrpc":"2.0","result":null})"},
         0},
        {"garbage, a Content-Length that is no number, then a message",
         true,
         "hello\r\n\r\nContent-Length: 1x\r\n\r\n{}" + request(15, "shutdown"),
         {R"({"id":15,"jsonrpc":"2.0","result":null})"},
         0},
        {"a header line over its bound",
         true,
         "X-Long: " + std::string(2000, 'y') + "\r\n\r\n" + request(16, "shutdown"),
         {R"({"id":16,"jsonrpc":"2.0","result":null})"},
         0},
        {"a message cut short by the end of the input",
         true,
         "Content-Length: 99\r\n\r\n{\"jsonrpc\"",
         {},
         1},
        {"a document that is not a local file is kept, not checked",
         true,
         notification(
             "textDocument/didOpen",
             R"({"textDocument":{"uri":"untitled:Untitled-1","languageId":"xml","version":1,"text":"<MediaCodecs/>"}})") +
             request(17, "shutdown"),
         {R"({"id":17,"jsonrpc":"2.0","result":null})"},
         0},
        {"initialize with a process id that is no integer initializes nothing",
         false,
         request(19, "initialize", R"({"processId":1.5,"capabilities":{}})") +
             request(20, "shutdown") + notification("exit"),
         {R"({"error":{"code":-32602,"message":"processId must be an integer from -2147483648 to 2147483647"},"id":19,"jsonrpc":"2.0"})",
          R"({"error":{"code":-32002,"message":"the server is not initialized"},"id":20,"jsonrpc":"2.0"})"},
         1},
        {"a notification with params of the wrong shape is dropped",
         true,
         notification("textDocument/didChange", R"({"textDocument":7})") + request(18, "shutdown"),
         {R"({"id":18,"jsonrpc":"2.0","result":null})"},
         0},
    };
    // Each row gets a server of its own through serve(), so a shutdown or a failed initialize in
    // one row can't reach the next.
    for (const Exchange& row : rows) {
        SCOPED_TRACE(row.what);
        const Served run =
            serve({(row.initialized ? kInitialize : std::string()) + row.input}, row.maxMessage);
        std::vector<std::string> bodies = run.bodies;
        if (row.initialized) {
            // Erasing from an empty vector is undefined, so a run that wrote nothing must stop the
            // test here.
            ASSERT_FALSE(bodies.empty());
            bodies.erase(bodies.begin());
        }
        // Adds the server's log to a failure, since input that was dropped leaves its trace there
        // and not in the bodies.
        EXPECT_EQ(bodies, row.output) << run.log;
        EXPECT_EQ(run.status, row.status);
    }
}

TEST(LspExchange, DroppedInputIsLoggedOnStandardError) {
    // The stray header block has no body, so the didOpen frame starts right after its blank line.
    // That the second log line appears at all shows the frame was read whole.
    const Served run = serve(
        {kInitialize + "Content-Type: x\r\n\r\n" +
         notification(
             "textDocument/didOpen",
             R"({"textDocument":{"uri":"https://example.invalid/a.xml","languageId":"xml","version":1,"text":""}})")});
    // The whole log is compared, so one more line, or the same line twice, fails as well.
    EXPECT_EQ(run.log,
              "media-codecs lsp: dropped input with no Content-Length header\n"
              "media-codecs lsp: https://example.invalid/a.xml is not a local file: it is kept, "
              "not checked\n");
}

// A client that dies without closing the server's input: the server sees
// that the process initialize named is gone and ends, as without "exit".
TEST(LspExchange, TheServerEndsWhenItsClientIsGone) {
    // Forked before the pipes are made and before the server's thread starts: the child inherits
    // no end of either pipe, and its death closes nothing the server reads from.
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        // Sleeps until a signal comes, which here is the SIGKILL below. Should pause() return,
        // _exit() ends the child without running the exit handlers it copied from the test
        // process.
        pause();
        _exit(0);
    }
    // In each pair, index 0 is the end to read and index 1 the end to write. The server gets
    // input[0] and output[1]; the test keeps the other two.
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    std::ostringstream log;
    // launch::async forces a thread of its own. With the default policy the call could be deferred
    // until get(), and the read below would wait for an answer nobody is writing.
    auto served =
        std::async(std::launch::async, [&] { return runLanguageServer(input[0], output[1], log); });
    // A real process id, unlike kInitialize, which names none. The "initialized" notification is
    // left out: the answer to initialize is all this test needs before the client goes.
    const std::string init =
        request(1, "initialize", R"({"processId":)" + std::to_string(client) + "}");
    // One short message fits in a pipe's buffer, so the write is complete at once; comparing the
    // sizes catches a partial one.
    ASSERT_EQ(write(input[1], init.data(), init.size()), static_cast<ssize_t>(init.size()));
    // The answer to initialize comes while the client lives.
    std::string answer(512, '\0');
    // Blocks until the server has written something. One read may hold only part of the answer, so
    // just the id is looked for, which stands at the front of the body.
    const ssize_t n = read(output[0], &answer[0], answer.size());
    ASSERT_GT(n, 0);
    EXPECT_NE(answer.find(R"("id":1)"), std::string::npos) << answer;
    // SIGKILL can't be handled, so the client ends without any last message, and input[1] is still
    // open: the end of the input can't be what stops the server.
    kill(client, SIGKILL);
    // Reaps the child. Until then it is a zombie whose process id still exists, and a lookup of
    // that id, such as kill(pid, 0), would go on finding it.
    waitpid(client, nullptr, 0);
    // Bounded so that a server that never notices fails here instead of
    // hanging the suite: its input is closed after the wait.
    const bool ended = served.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Gives a server that is still running the end of its input, so that get() below can return
    // even when the wait ran out.
    close(input[1]);
    EXPECT_TRUE(ended) << "the server outlived its client";
    // No shutdown was received, so the status is 1, the same as for an input that simply ends.
    EXPECT_EQ(served.get(), 1);
    // These wait until get() has returned, because the server's thread uses input[0] and output[1]
    // up to then.
    close(input[0]);
    close(output[0]);
    close(output[1]);
}

TEST(LspExchange, InitializeAnswersWithTheNegotiatedEncodingAndSync) {
    struct Row {
        // Spliced in after "textDocument":{} inside the capabilities, hence the leading comma in a
        // row that offers something; an empty string leaves the object valid and offers nothing.
        const char* offered;
        // With no offer the protocol's default, utf-16, holds. The last row shows that the
        // client's first choice is not simply taken: utf-16 leads its list, yet utf-32 is chosen.
        const char* chosen;
    };
    const Row rows[] = {
        {"", "utf-16"},
        {R"(,"general":{"positionEncodings":["utf-16"]})", "utf-16"},
        {R"(,"general":{"positionEncodings":["utf-8","utf-16"]})", "utf-8"},
        {R"(,"general":{"positionEncodings":["utf-16","utf-32","utf-8"]})", "utf-32"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chosen);
        const Served run = serve(
            {request(1, "initialize",
                     std::string(R"({"capabilities":{"textDocument":{})") + row.offered + "}}")});
        // Nothing but initialize was sent, so one body is all there may be; the server ends with
        // the input.
        ASSERT_EQ(run.bodies.size(), 1u);
        // The complete answer as text, so a new capability of the bare server has to be added here
        // too. In the protocol, change 2 stands for incremental sync, which the didChange tests
        // below rely on. The version is a string literal from the build, joined to its neighbours
        // by the compiler.
        EXPECT_EQ(
            run.bodies[0],
            std::string(
                R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"positionEncoding":")") +
                row.chosen +
                R"(","textDocumentSync":{"change":2,"openClose":true,"save":{"includeText":false}},)"
                R"("workspace":{"workspaceFolders":{"changeNotifications":true,"supported":true}}},)"
                R"("serverInfo":{"name":"media-codecs","version":")" MEDIA_CODECS_VERSION
                R"("}}})");
    }
}

TEST(LspExchange, FeaturesRegisterRequestsAndCapabilities) {
    std::string output;
    std::ostringstream log;
    Server server([&](const std::string& frame) { output += frame; }, log);
    // Set before run(), as the response to initialize carries the capabilities and is sent once.
    server.setCapability("hoverProvider", true);
    // A handler returns either a result or Reply::error(); the server adds the id and the
    // envelope. The three requests below take its three ways out: a result, an error, and an
    // exception.
    server.onRequest("textDocument/hover", [](const Json& params, Server&) -> Reply {
        // With {"m":1} it is this at("n") that throws. The handler doesn't catch it: the server
        // turns the exception into an invalid-params error with the library's text, as the last
        // check shows.
        if (params.at("n").get<int>() < 0) return Reply::error(kInvalidParams, "negative");
        return Json{{"contents", params.at("n").get<int>() * 2}};
    });
    // All four requests go in as one string. Their ids tell the answers apart in the joined
    // output: 21 gives 42 under id 2, -1 the handler's own error under id 3.
    StringSource source(request(1, "initialize") + request(2, "textDocument/hover", R"({"n":21})") +
                        request(3, "textDocument/hover", R"({"n":-1})") +
                        request(4, "textDocument/hover", R"({"m":1})"));
    MessageReader reader(source, kMaxMessageSize);
    server.run(reader);
    // The frames lie one after another in a single string, so each check looks for a piece of it
    // and says nothing about the order.
    EXPECT_NE(output.find(R"("hoverProvider":true)"), std::string::npos);
    EXPECT_NE(output.find(R"({"id":2,"jsonrpc":"2.0","result":{"contents":42}})"),
              std::string::npos);
    EXPECT_NE(
        output.find(R"({"error":{"code":-32602,"message":"negative"},"id":3,"jsonrpc":"2.0"})"),
        std::string::npos);
    // The id is part of the searched text, which ties the exception's message to request 4 and not
    // just to some error in the output.
    EXPECT_NE(
        output.find(
            R"("code":-32602,"message":"[json.exception.out_of_range.403] key 'n' not found"},"id":4)"),
        std::string::npos)
        << output;
}

// --- Diagnostics ---

std::string jsonString(const std::string& text) {
    // dump() adds the quotes and escapes what JSON needs escaped. It throws on bytes that are not
    // UTF-8, so text in another encoding has to be converted before it comes here.
    return Json(text).dump();
}

// Gives the server the whole text, which need not match the file on disk; from then on the text
// given here is what counts for that path.
std::string openParams(const std::string& path, const std::string& text, int version = 1) {
    return R"({"textDocument":{"uri":)" + jsonString(uriOfPath(path)) +
           R"(,"languageId":"xml","version":)" + std::to_string(version) + R"(,"text":)" +
           jsonString(text) + "}}";
}

// Holds a single change. The range is raw JSON with zero-based lines and characters, and it refers
// to the buffer as the earlier changes left it, not to the text first opened.
std::string changeParams(const std::string& path, int version, const std::string& range,
                         const std::string& text) {
    return R"({"textDocument":{"uri":)" + jsonString(uriOfPath(path)) + R"(,"version":)" +
           std::to_string(version) + R"(},"contentChanges":[{"range":)" + range + R"(,"text":)" +
           jsonString(text) + "}]}";
}

// The body expected of a publication, with the members in the sorted order the server writes them.
// Version 0 stands for a file that isn't open: such a publication has no version member, so the
// tests number their documents from 1.
std::string publish(const std::string& path, const std::string& diagnostics, int version = 0) {
    std::string out =
        R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"diagnostics":)" +
        diagnostics + R"(,"uri":)" + jsonString(uriOfPath(path));
    if (version != 0) out += R"(,"version":)" + std::to_string(version);
    return out + "}}";
}

const char kMainList[] =
    "<MediaCodecs>\n"
    "  <Decoders>\n"
    "    <Include href=\"media_codecs_x.xml\"/>\n"
    "  </Decoders>\n"
    "</MediaCodecs>\n";
const char kIncluded[] =
    "<Included>\n"
    "  <MediaCodec name=\"acme.audio.decoder\" type=\"audio/x-acme\">\n"
    "    <Limt name=\"bitrate\" range=\"1-10\"/>\n"
    "  </MediaCodec>\n"
    "</Included>\n";

// The note of a finding in the included file: the Include element of the
// main list, as relatedInformation.
std::string includedHere(const TempTree& tree) {
    // Characters 4 to 12 cover "<Include", eight characters after an indentation of four. The
    // trailing comma lets the callers put this between "range" and "severity", where the sorted
    // order has it.
    return R"("relatedInformation":[{"location":{"range":{"end":{"character":12,"line":2},"start":{"character":4,"line":2}},"uri":)" +
           jsonString(uriOfPath(tree.path("vendor/etc/media_codecs.xml"))) +
           R"(},"message":"'media_codecs_x.xml' is included here"}],)";
}

// Writes three files: the main list, the included file with the typo, and an empty profiling
// results file. The last is part of the load as well: the workspace pull further down lists it
// with no findings.
void writeTree(const TempTree& tree) {
    tree.writeMain(kMainList);
    tree.write("vendor/etc/media_codecs_x.xml", kIncluded);
    tree.write(velmora::testing::kProfilingResults, "<MediaCodecs/>");
}

// Opening the main list loads the whole tree: the included file's finding
// is published for it, and the main list gets its empty list. A burst of
// changes is one reload, which publishes only what changed: the edited
// document with its new version.
TEST(LspDiagnostics, PublishedForEveryFileOfTheLoadAndCoalesced) {
    TempTree tree;
    writeTree(tree);
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    // An empty range at the end of the main list, after its last newline. Each change inserts
    // there, so the newest comment stands first, and the place stays valid whatever was inserted
    // before.
    const std::string comment =
        R"({"start":{"line":5,"character":0},"end":{"line":5,"character":0}})";
    // Three bursts, so two pauses: the first loads after the open, the second after all three
    // changes. Were each change a burst of its own, versions 2 and 3 would have a pause of their
    // own too.
    const Served run = serve({
        kInitialize + notification("textDocument/didOpen", openParams(main, kMainList)),
        notification("textDocument/didChange", changeParams(main, 2, comment, "<!-- a -->")) +
            notification("textDocument/didChange", changeParams(main, 3, comment, "<!-- b -->")) +
            notification("textDocument/didChange", changeParams(main, 4, comment, "<!-- c -->")),
        request(1, "shutdown") + notification("exit"),
    });
    // In the protocol, severity 2 is a warning and tag 1 marks text as unnecessary, which an
    // editor may fade out.
    const std::string limt =
        R"([{"code":"unknown-element","message":"unknown element 'Limt' in MediaCodec; did you mean 'Limit'?",)"
        R"("range":{"end":{"character":9,"line":2},"start":{"character":5,"line":2}},)" +
        includedHere(tree) + R"("severity":2,"source":"media-codecs","tags":[1]}])";
    // The main list comes with version 1 and again with version 4; 2 and 3 were never loaded. The
    // included file is published once, without a version since it isn't open, and not again,
    // because the comments changed none of its findings.
    const std::vector<std::string> expected = {
        publish(main, "[]", 1),
        publish(included, limt),
        publish(main, "[]", 4),
        R"({"id":1,"jsonrpc":"2.0","result":null})",
    };
    // Makes begin() + 1 below valid; the body passed over is the response to initialize.
    ASSERT_GE(run.bodies.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(run.bodies.begin() + 1, run.bodies.end()), expected)
        << run.log;
    EXPECT_EQ(run.status, 0);
}

// The load reads the open buffers, saved or not: fixing the typo in the
// editor clears its diagnostic, and a typo typed into an included file's
// buffer appears where it was typed, in the file's own lines.
TEST(LspDiagnostics, UnsavedBuffersAreWhatTheLoadReads) {
    TempTree tree;
    writeTree(tree);
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    // Covers the four letters of "Limt", which the change replaces with "Limit".
    const std::string limt = R"({"start":{"line":2,"character":5},"end":{"line":2,"character":9}})";
    // An empty range before the MediaCodec tag, after the two blanks of its indentation. With
    // "<Qirk/>" inserted at character 2, the name itself covers 3 to 7, which is the range
    // expected below.
    const std::string typo = R"({"start":{"line":1,"character":2},"end":{"line":1,"character":2}})";
    // One change in each burst, unlike the test above, so every version is loaded and published.
    // Only the included file is opened; the main list that includes it is read from disk.
    const Served run = serve({
        kInitialize + notification("textDocument/didOpen", openParams(included, kIncluded)),
        notification("textDocument/didChange", changeParams(included, 2, limt, "Limit")),
        notification("textDocument/didChange", changeParams(included, 3, typo, "<Qirk/>")),
        request(1, "shutdown"),
    });
    const std::string limtFound =
        R"([{"code":"unknown-element","message":"unknown element 'Limt' in MediaCodec; did you mean 'Limit'?",)"
        R"("range":{"end":{"character":9,"line":2},"start":{"character":5,"line":2}},)" +
        includedHere(tree) + R"("severity":2,"source":"media-codecs","tags":[1]}])";
    // The message names Decoders, not Included: the content of an included file is checked in the
    // place where the main list includes it.
    const std::string qirkFound =
        R"([{"code":"unknown-element","message":"unknown element 'Qirk' in Decoders",)"
        R"("range":{"end":{"character":7,"line":1},"start":{"character":3,"line":1}},)" +
        includedHere(tree) + R"("severity":2,"source":"media-codecs","tags":[1]}])";
    // Version 2 comes with an empty list, since that is how the protocol takes back diagnostics
    // shown before. The main list gets no message at all here: it isn't open and has no findings.
    const std::vector<std::string> expected = {
        publish(included, limtFound, 1),
        publish(included, "[]", 2),
        publish(included, qirkFound, 3),
        R"({"id":1,"jsonrpc":"2.0","result":null})",
    };
    ASSERT_GE(run.bodies.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(run.bodies.begin() + 1, run.bodies.end()), expected)
        << run.log;
    // Nothing was saved.
    std::ifstream in(included, std::ios::binary);
    // The bytes on disk are still those of writeTree(), so the corrections can only have come from
    // the buffer.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              kIncluded);
}

// A handler that asks for the load gets it with the codecs and every
// write, of the buffers as they are at that moment.
TEST(LspDiagnostics, HandlersGetTheWholeLoadOfTheBuffersAsTheyAre) {
    TempTree tree;
    writeTree(tree);
    // The only file opened. The handler asks with its URI, and the server finds the tree it
    // belongs to.
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    // "acme." of the codec's name becomes "zeta.".
    const std::string rename =
        R"({"start":{"line":1,"character":20},"end":{"line":1,"character":25}})";
    std::string output;
    std::ostringstream log;
    // Built by hand instead of through serve(), as the handler must be registered before the
    // messages are read.
    Server server([&](const std::string& frame) { output += frame; }, log);
    std::vector<std::string> seen;
    server.onRequest("test/load", [&](const Json& params, Server& s) -> Reply {
        // May give no load, so the pointer is checked before use. The handler uses the load only
        // during this call and keeps strings, not pointers into it.
        const LoadResult* load = s.loadFor(params.at("uri").get<std::string>());
        if (load == nullptr) return Reply::error(kInternalError, "no load");
        std::string codecs;
        for (const std::string& name : load->codecs->names()) {
            codecs += load->codecs->find(name)->name + " ";
        }
        // The line holds the codecs' names, the number of writes and the number of findings, so
        // one comparison shows all three parts of the load.
        seen.push_back(codecs + std::to_string(load->catalogue.writes.size()) + " writes, " +
                       std::to_string(load->report.findings.size()) + " findings");
        return Json(nullptr);
    });
    const velmora::testing::LogCapture capture;
    // Sent twice with the same id. That does no harm here, as the first is answered before the
    // second is reached and the test compares seen, not the responses.
    const std::string ask =
        request(1, "test/load", R"({"uri":)" + jsonString(uriOfPath(included)) + "}");
    // In the second burst the rename stands between two requests. The first must still see "acme."
    // and the second "zeta.", though all three messages were waiting together.
    StringSource source(std::vector<std::string>{
        kInitialize + notification("textDocument/didOpen", openParams(included, kIncluded)),
        ask + notification("textDocument/didChange", changeParams(included, 2, rename, "zeta.")) +
            ask,
    });
    MessageReader reader(source, kMaxMessageSize);
    server.run(reader);
    // The codec's creation is its one write: the misspelt Limit writes nothing.
    EXPECT_EQ(seen, (std::vector<std::string>{"acme.audio.decoder 1 writes, 1 findings",
                                              "zeta.audio.decoder 1 writes, 1 findings"}))
        << log.str();
}

// Changes read together are one load: the server reloads when no message
// is waiting, or when a request needs the load, and a request always sees
// the buffers as they are at its place in the input.
TEST(LspDiagnostics, ABurstOfChangesIsOneLoad) {
    TempTree tree;
    writeTree(tree);
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    // The last letter of "acme" in the codec's name.
    const std::string letter =
        R"({"start":{"line":1,"character":23},"end":{"line":1,"character":24}})";
    const std::string ask =
        request(1, "test/load", R"({"uri":)" + jsonString(uriOfPath(included)) + "}");
    // count changes from version first on, each writing its own letter.
    const auto changes = [&](int first, int count) {
        // The letter follows from the version: 'a' + 2 is c, 'a' + 11 is l, 'a' + 21 is v. The
        // codec's name thus tells which version a load has read. Versions must stay below 26 to
        // remain letters.
        std::string out;
        for (int version = first; version < first + count; ++version) {
            out += notification("textDocument/didChange",
                                changeParams(included, version, letter,
                                             std::string(1, static_cast<char>('a' + version))));
        }
        return out;
    };
    // The first burst of every row. The pause after it makes generation 1, so the first load that
    // has the changes is generation 2.
    const std::string open =
        kInitialize + notification("textDocument/didOpen", openParams(included, kIncluded));
    // An entry of seen is the load's generation and the codec's name. In the second row the first
    // request forces a load after version 6, "2 acmg", and the other after version 11, "3 acml".
    // In the third row the pause has already made generation 2, and the request in the next burst
    // gets that same load rather than a third.
    const struct {
        const char* what;
        std::vector<std::string> bursts;
        std::vector<std::string> seen;
    } rows[] = {
        {"ten changes, then a request", {open, changes(2, 10) + ask}, {"2 acml.audio.decoder"}},
        {"ten changes with a request after each five",
         {open, changes(2, 5) + ask + changes(7, 5) + ask},
         {"2 acmg.audio.decoder", "3 acml.audio.decoder"}},
        {"ten changes read while idle, a request in the next burst",
         {open, changes(2, 10), ask},
         {"2 acml.audio.decoder"}},
        {"a request in each of two bursts of ten",
         {open, changes(2, 10) + ask, changes(12, 10) + ask},
         {"2 acml.audio.decoder", "3 acmv.audio.decoder"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::ostringstream log;
        // The output is thrown away: this test counts loads through the handler and doesn't look
        // at what is published.
        Server server([](const std::string&) {}, log);
        std::vector<std::string> seen;
        server.onRequest("test/load", [&](const Json& params, Server& s) -> Reply {
            const LoadResult* load = s.loadFor(params.at("uri").get<std::string>());
            if (load == nullptr) return Reply::error(kInternalError, "no load");
            std::string codecs;
            for (const std::string& name : load->codecs->names()) codecs += " " + name;
            // The generation is what tells one load from ten. By the name alone, ten loads in a
            // row would end with the same "acml".
            seen.push_back(std::to_string(load->generation) + codecs);
            return Json(nullptr);
        });
        const velmora::testing::LogCapture capture;
        StringSource source(row.bursts);
        MessageReader reader(source, kMaxMessageSize);
        server.run(reader);
        EXPECT_EQ(seen, row.seen) << log.str();
    }
}

// A file changed on disk is read again at the next reload: the watched
// files' notification brings its new finding, the unchanged files' stay.
TEST(LspDiagnostics, FilesChangedOnDiskAreReadAgain) {
    TempTree tree;
    writeTree(tree);
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    std::string output;
    std::ostringstream log;
    Server server([&](const std::string& frame) { output += frame; }, log);
    const velmora::testing::LogCapture capture;
    // handleMessage() takes a body without its header, so the text is cut at the first brace; no
    // header line contains one.
    server.handleMessage(request(0, "initialize").substr(request(0, "initialize").find('{')));
    const std::string open = notification("textDocument/didOpen", openParams(main, kMainList));
    server.handleMessage(open.substr(open.find('{')));
    // With no reader there is no pause in which the server would reload by itself, so the test
    // asks for the pending reload. Until this call nothing has been published for the open.
    server.reloadPending();
    EXPECT_NE(output.find("'Limt'"), std::string::npos);
    // Written behind the server's back, as another program would do it. The new text drops the
    // misspelt Limit and brings an unknown element instead, so old and new content can be told
    // apart by their findings.
    tree.write("vendor/etc/media_codecs_x.xml",
               "<Included>\n  <Qirk/>\n  <MediaCodec name=\"acme.audio.decoder\" "
               "type=\"audio/x-acme\"/>\n</Included>\n");
    // Leaves only what the second reload writes, otherwise the 'Limt' of the first would still be
    // found below.
    output.clear();
    // Type 2 means "changed" in the protocol. The included file isn't open in the editor, so no
    // buffer stands in front of its content on disk.
    const std::string changed = notification(
        "workspace/didChangeWatchedFiles",
        R"({"changes":[{"uri":)" + jsonString(uriOfPath(included)) + R"(,"type":2}]})");
    server.handleMessage(changed.substr(changed.find('{')));
    server.reloadPending();
    // Had the server kept its earlier reading of the file, 'Limt' would be published again or
    // nothing at all, and one of these two checks would fail.
    EXPECT_EQ(output.find("'Limt'"), std::string::npos) << output;
    EXPECT_NE(output.find("unknown element 'Qirk' in Decoders"), std::string::npos) << output;
}

// Between two checks of a tree the files as written are parsed again only
// when their bytes changed, on disk or in the overlay.
TEST(LspDiagnostics, ReloadsParseOnlyTheFilesThatChanged) {
    TempTree tree;
    tree.write("vendor/etc/a.xml", "<A><B/></A>");
    tree.write("vendor/etc/b.xml", "<A/>");
    const std::string a = tree.path("vendor/etc/a.xml");
    const std::string b = tree.path("vendor/etc/b.xml");
    SourceIndex index;
    // Begins a round: each reuseFor() stands for one load, with the overlay that load reads, and
    // file() then answers for that round. Null means no open buffers.
    index.reuseFor(nullptr);
    const SourceFile* firstA = &index.file(a);
    // Two elements, A and B; after the rewrite below C makes three. The counts show which bytes
    // were parsed.
    EXPECT_EQ(firstA->elements.size(), 2u);

    tree.write("vendor/etc/a.xml", "<A><B/><C/></A>");
    // Puts other content before b.xml than the disk holds. In this round one file thus changes on
    // disk and the other only in the overlay.
    const velmora::FileOverlay overlay{{b, "<A><D/></A>"}};
    index.reuseFor(&overlay);
    EXPECT_EQ(index.file(a).elements.size(), 3u);
    EXPECT_EQ(index.file(b).bytes, "<A><D/></A>");

    // Unchanged since: the same parse, not a new one.
    index.reuseFor(&overlay);
    // The address stands for the parse. Equal content wouldn't prove reuse, as a new parse of the
    // same bytes would give it too.
    const SourceFile* thirdA = &index.file(a);
    index.reuseFor(&overlay);
    EXPECT_EQ(&index.file(a), thirdA);
    EXPECT_EQ(index.file(a).elements.size(), 3u);

    // A load whose check never looks at the file keeps it all the same, and
    // so does retain() while the tree reads it.
    index.reuseFor(&overlay);
    // The round before this asked for neither file. retain() names both as still read by the tree,
    // and the address must outlast the round and the call.
    index.retain({a, b});
    index.reuseFor(&overlay);
    EXPECT_EQ(&index.file(a), thirdA);
}

// The index answers a position as a walk over its elements does: the
// element whose start tag stands there (the first in document order among
// those of one place), and the innermost element open there; and it gives
// the values the XML parser delivers, a DTD's default among them.
TEST(LspDiagnostics, TheFilesAsWrittenAnswerEveryPositionAsAWalkDoes) {
    // The texts cover a start tag that runs over two lines, elements that come from an entity and
    // so share the place of its reference, and a text that breaks off at a wrong end tag. The last
    // must still give the elements met before the error.
    const std::string texts[] = {
        "<A>\n  <B x=\"1\"><C/>\n  </B><D\n y='&amp;2'/>\n</A>\n",
        "<!DOCTYPE A [\n<!ENTITY two \"<C/><C n='z'/>\">\n<!ATTLIST C n CDATA \"dflt\">\n]>\n"
        "<A><B>&two;</B>\n<B>&two;<C n=\"a\tb\"/></B></A>",
        "<A><B><C></B></A>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // The overlay alone provides the content; no file of this name has to exist.
        const velmora::FileOverlay overlay{{"/scan.xml", text}};
        SourceIndex index(&overlay);
        const SourceFile& file = index.file("/scan.xml");
        const std::vector<SourceElement>& elements = file.elements;
        ASSERT_FALSE(elements.empty());
        const auto keyOf = [](uint32_t line, uint32_t column) {
            return (static_cast<uint64_t>(line) << 32) | column;
        };
        for (const SourceElement& e : elements) {
            // Looks just before, at and just after each start tag's place, where an index that is
            // off by one gives a different answer from the walk.
            for (const uint32_t column : {e.column - 1, e.column, e.column + 1}) {
                const uint64_t key = keyOf(e.line, column);
                const SourceElement* at = nullptr;
                const SourceElement* around = nullptr;
                for (const SourceElement& s : elements) {
                    const uint64_t start = keyOf(s.line, s.column);
                    // Several elements of one entity reference have the same start; the null check
                    // keeps the first of them.
                    if (start == key && at == nullptr) at = &s;
                    // Overwrites on purpose: a nested element comes later in document order, so
                    // the last match is the innermost. The test for an equal start lets an element
                    // count at its own start even if its end key is no greater, as can happen with
                    // one from an entity.
                    if (start <= key && (s.endKey > key || start == key)) around = &s;
                }
                // Compares addresses, so the answer must be the very element the walk found, or
                // null where it found none.
                EXPECT_EQ(file.elementAt(e.line, column), at) << e.line << ":" << column;
                EXPECT_EQ(file.elementAround(e.line, column), around) << e.line << ":" << column;
            }
        }
    }
    // Values as delivered: a reference expanded, a tab made a blank, a
    // default the file does not write.
    const velmora::FileOverlay overlay{{"/scan.xml", texts[1]}};
    SourceIndex index(&overlay);
    const SourceFile& file = index.file("/scan.xml");
    std::string values;
    for (const SourceElement& e : file.elements) {
        for (const SourceAttribute& a : e.attributes()) {
            // "=" marks an attribute that is specified and "~" one that comes from the DTD's
            // default. The value as delivered and the text as written are shown side by side,
            // since they can differ.
            values += e.name() + " " + a.name() + (a.specified() ? "=" : "~") + "[" +
                      std::string(file.value(a)) + "] written [" + std::string(file.written(a)) +
                      "]\n";
        }
    }
    // The entity is used twice, and each use gives one C with the default and one with z. The z
    // counts as specified but has no written text, as it stands in the entity's declaration and
    // not at the place of use. In the last line the parser delivers the tab as a blank while the
    // written text keeps it.
    EXPECT_EQ(values,
              "C n~[dflt] written []\n"
              "C n=[z] written []\n"
              "C n~[dflt] written []\n"
              "C n=[z] written []\n"
              "C n=[a b] written [a\tb]\n");
}

// The comments alone, which the check reads of every file for its
// suppressions: as the whole index has them, read again when the bytes
// change (also to bytes of the same length), kept while they do not.
TEST(LspDiagnostics, ReloadsReadCommentsAgainOnlyWhereTheBytesChanged) {
    TempTree tree;
    tree.write("vendor/etc/a.xml", "<A>\n  <!-- one -->\n</A>");
    const std::string a = tree.path("vendor/etc/a.xml");
    SourceIndex index;
    index.reuseFor(nullptr);
    // A reference into the index. The pointer taken from data() below serves the same end as the
    // element file's address above: it shows whether the comments were read again.
    const std::vector<SourceComment>& comments = index.comments(a);
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0].text, " one ");
    EXPECT_EQ(comments[0].line, 2u);
    EXPECT_EQ(comments[0].column, 3u);
    // "<A>" and its newline take bytes 0 to 3 and the indentation 4 and 5, so the comment starts
    // at 6; its twelve bytes include the markers. Offsets count from 0, line and column from 1.
    EXPECT_EQ(comments[0].bytes.offset, 6u);
    EXPECT_EQ(comments[0].bytes.length, 12u);
    // Alone on its line: the deletion takes the indentation and line end.
    EXPECT_EQ(comments[0].deletion.offset, 4u);
    // Two blanks, twelve bytes of comment and one newline make 15, starting at offset 4.
    EXPECT_EQ(comments[0].deletion.length, 15u);
    const SourceComment* read = comments.data();

    index.reuseFor(nullptr);
    EXPECT_EQ(index.comments(a).data(), read);

    // One letter differs and the length doesn't, so a change can't be noticed by the size alone.
    tree.write("vendor/etc/a.xml", "<A>\n  <!-- owe -->\n</A>");
    index.reuseFor(nullptr);
    ASSERT_EQ(index.comments(a).size(), 1u);
    EXPECT_EQ(index.comments(a)[0].text, " owe ");

    const velmora::FileOverlay overlay{{a, "<A><!-- two --><B/></A>"}};
    index.reuseFor(&overlay);
    ASSERT_EQ(index.comments(a).size(), 1u);
    const SourceComment& beside = index.comments(a)[0];
    EXPECT_EQ(beside.text, " two ");
    // An element stands on the same line, so the deletion covers the comment's own bytes and
    // nothing around them.
    EXPECT_EQ(beside.deletion.offset, beside.bytes.offset);
    EXPECT_EQ(beside.deletion.length, beside.bytes.length);
    // The second way to the same comments, through the full parse. Text, offset and deletion must
    // agree, or a suppression would be placed differently depending on which of the two a caller
    // used.
    const SourceFile& whole = index.file(a);
    ASSERT_EQ(whole.comments.size(), 1u);
    EXPECT_EQ(whole.comments[0].text, beside.text);
    EXPECT_EQ(whole.comments[0].bytes.offset, beside.bytes.offset);
    EXPECT_EQ(whole.comments[0].deletion.length, beside.deletion.length);

    // A comment across the blocks the comments are parsed in (64 KiB).
    const std::string far = "<A>" + std::string(65530, ' ') + "<!-- far -->\n</A>";
    // The comment starts at 3 + 65530 = 65533, three bytes before the 65536 of the block's end, so
    // its opening marker is itself split between two blocks.
    const velmora::FileOverlay large{{a, far}};
    index.reuseFor(&large);
    ASSERT_EQ(index.comments(a).size(), 1u);
    EXPECT_EQ(index.comments(a)[0].text, " far ");
    // The offset counts from the start of the file and not of the block; the column is held
    // against the full parse for the same reason.
    EXPECT_EQ(index.comments(a)[0].bytes.offset, 65533u);
    EXPECT_EQ(index.comments(a)[0].bytes.length, 12u);
    EXPECT_EQ(index.comments(a)[0].column, index.file(a).comments[0].column);

    index.reuseFor(nullptr);
    // Names no file as still in use. The path asked for next doesn't exist, and the answer for it
    // is an empty list rather than a failure.
    index.retain({});
    EXPECT_TRUE(index.comments(tree.path("vendor/etc/none.xml")).empty());
}

// The diagnostics say what check says, finding for finding.
TEST(LspDiagnostics, SameFindingsAsCheck) {
    const std::string root = QUILLSTREAM_SOURCE_DIR "/examples/broken";
    const std::string main = root + "/vendor/etc/media_codecs.xml";
    // Opened as binary so that the buffer has exactly the bytes check reads; a converted line end
    // could move a finding.
    std::ifstream in(main, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // The empty second burst adds a pause after the open. In it the pending load is made and
    // published; no shutdown or request follows that would do it.
    const Served run =
        serve({kInitialize + notification("textDocument/didOpen", openParams(main, text)), ""});
    const velmora::testing::LogCapture capture;
    // The other side of the comparison: the same tree, loaded straight from disk and checked
    // without a server.
    const CheckReport report =
        checkCatalogue(loadCatalogue(root, checkLoadOptions()), CheckOptions());
    size_t published = 0;
    // Starts at 1 to pass over the response to initialize; all that follows must be publications.
    for (size_t i = 1; i < run.bodies.size(); ++i) {
        const Json message = Json::parse(run.bodies[i]);
        ASSERT_EQ(message.at("method"), "textDocument/publishDiagnostics");
        const std::string path = pathOfUri(message.at("params").at("uri"));
        // Gathers the findings of this one file in the report's order. The loop below compares by
        // index, so the diagnostics have to keep that order.
        std::vector<const CheckFinding*> expected;
        for (const CheckFinding& f : report.findings) {
            if (f.at.file == path) expected.push_back(&f);
        }
        const Json& diagnostics = message.at("params").at("diagnostics");
        // Fatal, because the loop indexes the diagnostics by the number of expected findings.
        ASSERT_EQ(diagnostics.size(), expected.size()) << path;
        for (size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(expected[k]->message);
            EXPECT_EQ(diagnostics[k].at("message"), expected[k]->message);
            EXPECT_EQ(diagnostics[k].at("code"), expected[k]->rule->id);
            EXPECT_EQ(diagnostics[k].at("severity"), expected[k]->error() ? 1 : 2);
            // Check counts lines from 1 and the protocol from 0.
            EXPECT_EQ(diagnostics[k].at("range").at("start").at("line"), expected[k]->at.line - 1);
        }
        published += diagnostics.size();
    }
    // The loop sees only files that were published. The total catches a finding whose file got no
    // publication, and also a file that was published twice.
    EXPECT_EQ(published, report.findings.size());
    // Without this an example that had lost its faults would pass with nothing compared.
    EXPECT_GT(published, 0u);
}

// Each diagnostic spans the range at fault that check names (here an
// attribute's name and an Include's file name), a consequence of a stopped
// file is information rather than an error, and only what has no effect is
// tagged unnecessary: a wrapper whose codec is read is not.
TEST(LspDiagnostics, RangesAndSeveritiesFollowTheClassification) {
    velmora::testing::TempTree tree;
    tree.writeMain(velmora::testing::doc(
        "<Decoders><Disabled><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/></Disabled>\n"
        "<MediaCodec name=\"acme.dec2\" type=\"video/x-acme\"><Limit name=\"size\" "
        "range=\"1x1-2x2\" "
        "ranges=\"3\"/></MediaCodec>\n"
        "<Include href=\"media_codecs_gone.xml\"/></Decoders>"));
    // Updates acme.dec, which the main list declares before its failing Include. This file gets
    // the finding about the stopped file, so two files have findings.
    const std::string performance = "vendor/etc/media_codecs_performance.xml";
    tree.write(performance,
               velmora::testing::doc(
                   "<Decoders><MediaCodec name=\"acme.dec\" update=\"true\"/></Decoders>"));
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    std::ifstream in(main, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const Served run =
        serve({kInitialize + notification("textDocument/didOpen", openParams(main, text)), ""});
    const CheckReport report =
        checkCatalogue(loadCatalogue(tree.root(), checkLoadOptions()), CheckOptions());
    std::vector<std::string> want;
    // Takes check's own range and turns it from counting from 1 to counting from 0. The form is
    // rule, start and end, the same as the loop over the published messages builds.
    for (const CheckFinding& f : report.findings) {
        want.push_back(std::string(f.rule->id) + " " + std::to_string(f.rangeLine - 1) + ":" +
                       std::to_string(f.rangeColumn - 1) + "-" + std::to_string(f.endLine - 1) +
                       ":" + std::to_string(f.endColumn - 1));
    }
    std::vector<std::string> got;
    std::vector<std::string> kinds;
    for (size_t i = 1; i < run.bodies.size(); ++i) {
        const Json message = Json::parse(run.bodies[i]);
        for (const Json& d : message.at("params").at("diagnostics")) {
            const Json& range = d.at("range");
            got.push_back(
                d.at("code").get<std::string>() + " " + range.at("start").at("line").dump() + ":" +
                range.at("start").at("character").dump() + "-" + range.at("end").at("line").dump() +
                ":" + range.at("end").at("character").dump());
            // A severity and the presence of tags are kept apart from the ranges, so that a
            // failure says which of the two is wrong.
            kinds.push_back(d.at("code").get<std::string>() + " " + d.at("severity").dump() +
                            (d.contains("tags") ? " unnecessary" : ""));
        }
    }
    // The publications come file by file while the report has its own order, and neither is under
    // test here; sorted lists compare the content alone.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // Fixes the ranges as numbers too, since want and got could be wrong together. For the
    // Include, "<Include href=\"" is 15 characters and the file name 21, hence 3:15 to 3:36. The
    // range of lost-with-stopped-file lies in the performance list: the name acme.dec there covers
    // 28 to 36.
    EXPECT_EQ(want, (std::vector<std::string>{
                        "attribute-without-effect 2:84-2:90", "lost-with-stopped-file 1:28-1:36",
                        "open-failure 3:15-3:36", "unknown-element 1:11-1:19"}));
    std::sort(kinds.begin(), kinds.end());
    // 1 is an error, 2 a warning and 3 information in the protocol. The unknown Disabled is a
    // warning without the tag, as the codec inside it is still read.
    EXPECT_EQ(kinds, (std::vector<std::string>{"attribute-without-effect 2 unnecessary",
                                               "lost-with-stopped-file 3", "open-failure 1",
                                               "unknown-element 2"}));
}

TEST(LspDiagnostics, ATreeWithoutMainListShowsItInEveryOpenFile) {
    TempTree tree;
    // An included file on its own: its path is enough to find the tree, but no main list exists in
    // it.
    tree.write("vendor/etc/media_codecs_y.xml", "<Included/>\n");
    const std::string file = tree.path("vendor/etc/media_codecs_y.xml");
    const Served run = serve(
        {kInitialize + notification("textDocument/didOpen", openParams(file, "<Included/>\n")),
         ""});
    ASSERT_EQ(run.bodies.size(), 2u) << run.log;
    // The finding belongs to the tree and has no place in this file, so it is shown as an empty
    // range at the file's start, with the open document's version.
    EXPECT_EQ(
        run.bodies[1],
        publish(
            file,
            R"([{"code":"missing-main-list","message":"no media_codecs.xml in /odm/etc, /vendor/etc or /etc",)"
            R"("range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}},"severity":1,"source":"media-codecs"}])",
            1));
}

// Editors send their project as the workspace folder (eglot: the git
// checkout, or the file's directory): a folder that is no device tree gives
// way to the tree above the file's configuration directory.
TEST(LspDiagnostics, AWorkspaceFolderThatIsNoTreeGivesWayToTheFilesTree) {
    TempTree tree;
    writeTree(tree);
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    // The directory that holds the tree, standing for a checkout with the device tree somewhere
    // below it. The other folder tried, vendor/etc, lies inside the tree instead.
    const std::string parent = tree.root().substr(0, tree.root().rfind('/'));
    for (const std::string& folder : {parent, tree.path("vendor/etc")}) {
        SCOPED_TRACE(folder);
        // Names the folder in both ways a client can, the older rootUri and the workspaceFolders
        // list, so neither may lead to the wrong root.
        const Served run =
            serve({initializeWith(R"({"rootUri":)" + jsonString(uriOfPath(folder)) +
                                  R"(,"workspaceFolders":[{"name":"p","uri":)" +
                                  jsonString(uriOfPath(folder)) + "}]}") +
                       notification("textDocument/didOpen", openParams(included, kIncluded)),
                   ""});
        ASSERT_EQ(run.bodies.size(), 2u) << run.log;
        // The finding needs the main list, which includes this file in its Decoders. It shows that
        // the real root was found and not merely that the file was parsed.
        EXPECT_NE(run.bodies[1].find("unknown element 'Limt'"), std::string::npos) << run.bodies[1];
        // This is what a load rooted at the given folder would report, since neither folder has a
        // main list in the searched places.
        EXPECT_EQ(run.bodies[1].find("missing-main-list"), std::string::npos) << run.bodies[1];
    }
}

// An open buffer goes to the load in the encoding its file declares: a
// main list in ISO-8859-1 whose codec the performance list (UTF-8) updates
// by the same name, and an included file in UTF-16, both opened as the
// UTF-8 text the editor sends, load as they do from disk: no finding.
TEST(LspDiagnostics, BuffersLoadInTheEncodingTheirFileDeclares) {
    TempTree tree;
    // The byte E9 is é in ISO-8859-1 and is not valid UTF-8 where it stands, so this text can't go
    // into a JSON message as it is.
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<MediaCodecs><Decoders>"
        "<MediaCodec name=\"caf\xE9.decoder\" type=\"audio/x-caf\xE9\"/>"
        "<Include href=\"media_codecs_wide.xml\"/></Decoders></MediaCodecs>\n";
    const std::string wide = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<Included/>\n";
    // FF FE marks UTF-16 with the low byte first. The text is plain ASCII, so each character
    // becomes its own byte followed by a zero.
    std::string wideBytes = "\xFF\xFE";
    for (const char c : wide) wideBytes += std::string{c, '\0'};
    tree.writeMain(latin1);
    tree.write("vendor/etc/media_codecs_wide.xml", wideBytes);
    // Has the name in UTF-8, as the bytes C3 A9 for é. It can match the main list's codec only if
    // both names are compared after decoding.
    tree.write("vendor/etc/media_codecs_performance.xml",
               "<MediaCodecs><Decoders><MediaCodec name=\"caf\xC3\xA9.decoder\" update=\"true\">"
               "<Limit name=\"bitrate\" range=\"1-2\"/></MediaCodec></Decoders></MediaCodecs>\n");
    tree.write(velmora::testing::kProfilingResults, "<MediaCodecs/>");
    std::string latin1AsText;
    for (const char c : latin1) {
        // Makes the text an editor would send. E9 is the only byte above ASCII here, so this one
        // replacement is enough. The cast matters where char is signed: the byte would be negative
        // there and never equal 0xE9.
        latin1AsText +=
            static_cast<unsigned char>(c) == 0xE9 ? std::string("\xC3\xA9") : std::string(1, c);
    }
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    const std::string included = tree.path("vendor/etc/media_codecs_wide.xml");
    // Both files are opened in one burst, so a single load reads both buffers. Each is open and
    // therefore gets its own empty list.
    const Served run =
        serve({kInitialize + notification("textDocument/didOpen", openParams(main, latin1AsText)) +
                   notification("textDocument/didOpen", openParams(included, wide)),
               request(1, "shutdown")});
    const std::vector<std::string> expected = {
        publish(main, "[]", 1),
        publish(included, "[]", 1),
        R"({"id":1,"jsonrpc":"2.0","result":null})",
    };
    ASSERT_GE(run.bodies.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(run.bodies.begin() + 1, run.bodies.end()), expected)
        << run.log;
}

TEST(LspDocuments, FileBytesAndEditorTextByTheDeclaredEncoding) {
    struct Row {
        // The file's bytes, which may contain zeros. The UTF-16 row therefore gives its length: 2
        // bytes of mark and 25 characters of 2 bytes make 54. Its literal is split before the
        // digits, because a digit right after \0 would be read as part of the escape.
        std::string bytes;
        // The same content as the editor has it, in UTF-8. A byte order mark is kept as the UTF-8
        // form EF BB BF, which lets the way back write it again.
        std::string text;
    };
    const std::string decl = "<?xml version='1.0' encoding='";
    // clang-format off
    const Row rows[] = {
        {"<a>\xC3\xA9</a>", "<a>\xC3\xA9</a>"},
        {decl + "iso-8859-1'?><a>\xE9\xFF</a>", decl + "iso-8859-1'?><a>\xC3\xA9\xC3\xBF</a>"},
        {decl + "Latin1'?><a>\xE9</a>", decl + "Latin1'?><a>\xC3\xA9</a>"},
        {decl + "UTF-8'?><a>\xC3\xA9</a>", decl + "UTF-8'?><a>\xC3\xA9</a>"},
        {std::string("\xFF\xFE<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0" "1\0" "6\0'\0?\0>\0\xE9\0", 54),
         "\xEF\xBB\xBF<?xml encoding='UTF-16'?>\xC3\xA9"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Each row is tried both ways, so it must be a pair that survives the round trip. The
        // cases that don't are checked one by one after the loop.
        EXPECT_EQ(textOfBytes(row.bytes), row.text);
        EXPECT_EQ(bytesOfText(row.text), row.bytes);
    }
    // UTF-16 without its mark is known by its declaration's first bytes.
    EXPECT_EQ(textOfBytes(std::string("<\0?\0x\0", 6)), "\xEF\xBB\xBF<?x");
    // A zero before "<" means the high byte comes first. In both cases the text gets a mark that
    // the bytes did not have, which is why these are not rows of the table.
    EXPECT_EQ(textOfBytes(std::string("\0<\0?", 4)), "\xEF\xBB\xBF<?");
    // A character ISO-8859-1 cannot hold stays as its UTF-8 bytes.
    EXPECT_EQ(bytesOfText(decl + "ISO-8859-1'?>\xE2\x82\xAC"), decl + "ISO-8859-1'?>\xE2\x82\xAC");
}

// A client that pulls its diagnostics gets no publication: it is asked to
// pull again after each load, and its requests answer the same findings,
// of one document or of every file of the tree, open or not.
TEST(LspDiagnostics, PulledByAClientThatPullsThem) {
    TempTree tree;
    writeTree(tree);
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    const std::string included = tree.path("vendor/etc/media_codecs_x.xml");
    std::string output;
    std::ostringstream log;
    Server server([&](const std::string& frame) { output += frame; }, log);
    // Adds the handlers and the capability for pulled diagnostics, which the bare server of
    // serve() doesn't have.
    registerFeatures(server);
    const velmora::testing::LogCapture capture;
    // The client announces both parts: "diagnostic", that it pulls, and "refreshSupport", that it
    // may be asked to pull again. The pause after the first burst makes the load, and the requests
    // of the second are answered from it.
    StringSource source(std::vector<std::string>{
        request(
            0, "initialize",
            R"({"capabilities":{"textDocument":{"diagnostic":{}},"workspace":{"diagnostics":{"refreshSupport":true}}}})") +
            notification("initialized") +
            notification("textDocument/didOpen", openParams(main, kMainList)),
        request(1, "textDocument/diagnostic",
                R"({"textDocument":{"uri":)" + jsonString(uriOfPath(included)) + "}}") +
            request(2, "workspace/diagnostic", R"({"previousResultIds":[]})"),
    });
    MessageReader reader(source, kMaxMessageSize);
    server.run(reader);
    std::vector<std::string> bodies;
    StringSource written(output);
    MessageReader back(written, kMaxMessageSize);
    for (Frame frame = back.next(); frame.kind != Frame::Kind::kEnd; frame = back.next()) {
        bodies.push_back(frame.body);
    }
    // The response to initialize, the request to refresh and two answers. A publication would be a
    // fifth body and fail here.
    ASSERT_EQ(bodies.size(), 4u) << output;
    EXPECT_NE(
        bodies[0].find(
            R"("diagnosticProvider":{"identifier":"media-codecs","interFileDependencies":true,"workspaceDiagnostics":true})"),
        std::string::npos);
    // A request from the server to the client, with an id of the server's own making. It is a
    // string, so it can't be taken for one of the client's numbers. The client here never answers
    // it, and the server goes on all the same.
    EXPECT_EQ(bodies[1],
              R"({"id":"media-codecs-1","jsonrpc":"2.0","method":"workspace/diagnostic/refresh"})");
    const std::string limt =
        R"([{"code":"unknown-element","message":"unknown element 'Limt' in MediaCodec; did you mean 'Limit'?",)"
        R"("range":{"end":{"character":9,"line":2},"start":{"character":5,"line":2}},)" +
        includedHere(tree) + R"("severity":2,"source":"media-codecs","tags":[1]}])";
    // The included file was never opened, yet it can be asked for by itself and gives the same
    // diagnostics a publication would contain.
    EXPECT_EQ(bodies[2],
              R"({"id":1,"jsonrpc":"2.0","result":{"items":)" + limt + R"(,"kind":"full"}})");
    // Every file of the load has an entry, also those without findings. The version is 1 for the
    // main list, which is open, and null for the two that are read from disk.
    EXPECT_EQ(bodies[3],
              R"({"id":2,"jsonrpc":"2.0","result":{"items":[{"items":[],"kind":"full","uri":)" +
                  jsonString(uriOfPath(tree.path(velmora::testing::kProfilingResults))) +
                  R"(,"version":null},{"items":[],"kind":"full","uri":)" +
                  jsonString(uriOfPath(main)) + R"(,"version":1},{"items":)" + limt +
                  R"(,"kind":"full","uri":)" + jsonString(uriOfPath(included)) +
                  R"(,"version":null}]}})");
}

// --- Documents ---

TEST(LspDocuments, IncrementalChangesInTheNegotiatedEncoding) {
    using nlohmann::json;
    // "a𝄞b\nc": the change replaces "b" (after the two UTF-16 units of 𝄞).
    struct Row {
        // The clef takes two units in UTF-16, four bytes in UTF-8 and one code point in UTF-32.
        // With the "a" before it, "b" is at 1 + 2 = 3, 1 + 4 = 5 and 1 + 1 = 2.
        PositionEncoding encoding;
        uint32_t from;
        uint32_t to;
    };
    const Row rows[] = {
        {PositionEncoding::kUtf16, 3, 4},
        {PositionEncoding::kUtf8, 5, 6},
        {PositionEncoding::kUtf32, 2, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(encodingName(row.encoding));
        // The literal is split before "b" because b is a hexadecimal digit and would otherwise be
        // read as part of \x9E.
        std::string text =
            "a\xF0\x9D\x84\x9E"
            "b\nc";
        applyChange(&text,
                    json{{"range",
                          {{"start", {{"line", 0}, {"character", row.from}}},
                           {"end", {{"line", 0}, {"character", row.to}}}}},
                         {"text", "XY"}},
                    row.encoding);
        // All three rows must end in the same text. An offset counted in the wrong unit would cut
        // the clef in two or reach past the "b".
        EXPECT_EQ(text,
                  "a\xF0\x9D\x84\x9E"
                  "XY\nc");
    }
    std::string text = "old";
    // A change without a range replaces the whole text, whatever the encoding.
    applyChange(&text, json{{"text", "new\n"}}, PositionEncoding::kUtf16);
    EXPECT_EQ(text, "new\n");
    // An insertion at the end of the text, one line past it.
    applyChange(&text,
                json{{"range",
                      {{"start", {{"line", 1}, {"character", 0}}},
                       {"end", {{"line", 1}, {"character", 0}}}}},
                     {"text", "more"}},
                PositionEncoding::kUtf16);
    EXPECT_EQ(text, "new\nmore");
    EXPECT_THROW(applyChange(&text, json{{"range", 1}, {"text", "x"}}, PositionEncoding::kUtf16),
                 InvalidParams);
    // A change that is refused must leave the text alone, as the next change counts its positions
    // in it.
    EXPECT_EQ(text, "new\nmore");
}

// --- Roots and URIs ---

TEST(LspRoots, EachFileFindsItsTree) {
    struct Row {
        const char* path;
        // The first member is a root set outright, the second the client's workspace folders. A
        // set root wins over everything else, and its trailing slash is dropped: "/fixed/" gives
        // "/fixed".
        RootSettings settings;
        // An empty string means that no root was found, which is not the same as "/", the root for
        // "/vendor/etc/media_codecs.xml".
        const char* root;
    };
    // The directories that hold a device tree here: /t/dev and /fixed.
    const TreeTest isTree = [](const std::string& dir) {
        // Stands in for the disk, so the rows can use paths that don't exist.
        return dir == "/t/dev" || dir == "/fixed";
    };
    // A workspace folder that is a tree wins over the configuration directory: "/fixed" holds even
    // where "/fixed/t/dev" could be read off the path. "/t/de" is a prefix of the path's text but
    // not one of its directories. "/elsewhere" is found without being a tree by isTree, so a root
    // read off the path isn't put to that test.
    const Row rows[] = {
        {"/t/dev/vendor/etc/media_codecs.xml", {}, "/t/dev"},
        {"/t/dev/odm/etc/media_codecs_x.xml", {}, "/t/dev"},
        {"/t/dev/etc/media_codecs.xml", {}, "/t/dev"},
        {"/t/dev/data/misc/media/media_codecs_profiling_results.xml", {}, "/t/dev"},
        {"/vendor/etc/media_codecs.xml", {}, "/"},
        {"/etc/media_codecs.xml", {}, "/"},
        {"/t/dev/media_codecs.xml", {}, ""},
        {"/t/dev/vendor/etc/sub/media_codecs.xml", {}, ""},
        // A folder that is no device tree (a checkout, the file's own
        // directory, as eglot sends them) gives way to the configuration
        // directory; it stays the root of a file outside every one.
        {"/t/dev/vendor/etc/media_codecs.xml", {"", {"/t"}}, "/t/dev"},
        {"/t/dev/vendor/etc/media_codecs.xml", {"", {"/t/dev/vendor/etc"}}, "/t/dev"},
        {"/t/dev/vendor/etc/sub/media_codecs.xml", {"", {"/t"}}, "/t"},
        {"/fixed/t/dev/vendor/etc/media_codecs.xml", {"", {"/fixed"}}, "/fixed"},
        {"/fixed/t/dev/vendor/etc/media_codecs.xml", {"", {"/fixed", "/fixed/t"}}, "/fixed"},
        {"/t/dev/vendor/etc/media_codecs.xml", {"", {"/t", "/t/dev"}}, "/t/dev"},
        {"/t/dev/vendor/etc/media_codecs.xml", {"", {"/t/de"}}, "/t/dev"},
        {"/elsewhere/vendor/etc/media_codecs.xml", {"", {"/t"}}, "/elsewhere"},
        {"/t/dev/vendor/etc/media_codecs.xml", {"/fixed/", {"/t"}}, "/fixed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(rootOfFile(row.path, row.settings, isTree), row.root);
    }
    // On disk: a main list in any of the searched directories.
    TempTree tree;
    // The real predicate, tried against the disk: an empty tree has no main list, and a single one
    // in odm/etc is enough.
    EXPECT_FALSE(holdsMainList(tree.root()));
    tree.write("odm/etc/media_codecs.xml", "<MediaCodecs/>");
    EXPECT_TRUE(holdsMainList(tree.root()));
    // The list lies directly in this directory, but the search looks in the configuration
    // directories below the one it is given. This is what makes a workspace folder opened at
    // odm/etc give way to the tree.
    EXPECT_FALSE(holdsMainList(tree.root() + "/odm/etc"));
}

TEST(LspUris, FileUrisAndThePathsTheyName) {
    struct Row {
        const char* uri;
        // An empty path means that the URI names no local file. The server keeps such a document
        // without checking it.
        const char* path;
    };
    // An empty host and "localhost" are local, another host isn't, and the scheme's case doesn't
    // matter. A "%" without two hexadecimal digits after it stays as it is. "%00" is refused, as a
    // zero byte would end the path early in a C call. The query and the fragment are not part of
    // the path.
    const Row rows[] = {
        {"file:///t/vendor/etc/media_codecs.xml", "/t/vendor/etc/media_codecs.xml"},
        {"file://localhost/t/a%20b.xml", "/t/a b.xml"},
        {"FILE:///t/%E2%82%AC.xml", "/t/\xE2\x82\xAC.xml"},
        {"file:///t/a.xml?query#fragment", "/t/a.xml"},
        {"file:///t/100%", "/t/100%"},
        {"file://otherhost/t/a.xml", ""},
        {"file:///t/a%00.xml", ""},
        {"untitled:Untitled-1", ""},
        {"https://example.invalid/t/a.xml", ""},
        {"file:", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(pathOfUri(row.uri), row.path);
    }
    const std::string path = "/t/a b/\xE2\x82\xAC%.xml";
    // The blank, the three bytes of the euro sign and the "%" are escaped, while the slashes stay.
    // Leaving "%" alone would make some names come back changed: "a%20b" would turn into "a b".
    EXPECT_EQ(uriOfPath(path), "file:///t/a%20b/%E2%82%AC%25.xml");
    // The way there and back must give the same path, because buffers sent by URI and files of a
    // load named by path are matched through these two functions.
    EXPECT_EQ(pathOfUri(uriOfPath(path)), path);
}

}  // namespace
}  // namespace mediacodecs::lsp
