// SPDX-License-Identifier: Apache-2.0
// media-codecs lsp --stdio as an editor runs it: the tool started as a
// process, messages framed with Content-Length over its standard input and
// output, and its exit status.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {
namespace {

using Json = nlohmann::json;

// How long a read or the wait for the server's end may block before the
// test gives up, so that a server that never answers fails the test rather
// than hangs the suite. Not a measure of speed.
constexpr int kGiveUpMs = 60000;

// The tool's language server, running as a child process over two pipes.
class ToolServer {
  public:
    ToolServer() {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0) return;
        mPid = fork();
        if (mPid == 0) {
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            for (const int fd : {input[0], input[1], output[0], output[1], quiet}) close(fd);
            execl(MEDIA_CODECS_TOOL, MEDIA_CODECS_TOOL, "lsp", "--stdio",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        mIn = input[1];
        mOut = output[0];
    }

    ~ToolServer() {
        if (mIn >= 0) close(mIn);
        if (mOut >= 0) close(mOut);
        if (mPid > 0 && !mReaped) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }

    ToolServer(const ToolServer&) = delete;
    ToolServer& operator=(const ToolServer&) = delete;

    bool started() const { return mPid > 0 && mIn >= 0; }

    void send(const Json& message) {
        const std::string body = message.dump();
        const std::string frame =
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        ASSERT_EQ(write(mIn, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    }

    // The next message the server writes; null at the end of its output.
    Json next() {
        size_t headerEnd;
        while ((headerEnd = mBuffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) return Json();
        }
        const std::string header = mBuffer.substr(0, headerEnd);
        const size_t name = header.find("Content-Length: ");
        EXPECT_NE(name, std::string::npos) << header;
        if (name == std::string::npos) return Json();
        const size_t length = std::stoul(header.substr(name + 16));
        while (mBuffer.size() < headerEnd + 4 + length) {
            if (!fill()) return Json();
        }
        const Json message = Json::parse(mBuffer.substr(headerEnd + 4, length));
        mBuffer.erase(0, headerEnd + 4 + length);
        return message;
    }

    // The response to the request with id, past the notifications before it.
    Json response(int id) {
        for (Json message = next(); !message.is_null(); message = next()) {
            if (message.contains("id") && message.at("id") == id && !message.contains("method")) {
                return message;
            }
        }
        return Json();
    }

    void closeInput() {
        close(mIn);
        mIn = -1;
    }

    // The exit status once the server has ended, -1 when it has not within
    // kGiveUpMs or did not exit normally.
    int exitStatus() {
        for (int waited = 0; waited < kGiveUpMs; waited += 10) {
            int status = 0;
            const pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mReaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }

  private:
    bool fill() {
        pollfd ready{mOut, POLLIN, 0};
        if (poll(&ready, 1, kGiveUpMs) <= 0) {
            ADD_FAILURE() << "the server wrote nothing for " << kGiveUpMs << " ms";
            return false;
        }
        char chunk[4096];
        const ssize_t n = read(mOut, chunk, sizeof chunk);
        if (n <= 0) return false;
        mBuffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    pid_t mPid = -1;
    bool mReaped = false;
    int mIn = -1;
    int mOut = -1;
    std::string mBuffer;
};

Json request(int id, const std::string& method, const Json& params) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

Json notification(const std::string& method, const Json& params) {
    return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
}

// One session: initialize, an opened buffer's diagnostics, a hover on its
// codec, shutdown and exit, which ends the tool with status 0 and closes
// its output.
TEST(LspStdio, ASessionThroughTheTool) {
    velmora::testing::TempTree tree;
    tree.writeMain(velmora::testing::doc(""));
    tree.write(velmora::testing::kProfilingResults, velmora::testing::doc(""));
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    const std::string uri = uriOfPath(main);
    const std::string text =
        "<MediaCodecs>\n<Decoders>\n<MediaCodec name=\"velmora.dec\" type=\"audio/x-velmora\">\n"
        "<Quirks name=\"slow\"></Quirks>\n</MediaCodec>\n</Decoders>\n</MediaCodecs>\n";
    ToolServer server;
    ASSERT_TRUE(server.started());
    server.send(request(1, "initialize",
                        Json{{"processId", getpid()},
                             {"rootUri", uriOfPath(tree.root())},
                             {"capabilities", Json::object()}}));
    const Json initialized = server.response(1);
    ASSERT_TRUE(initialized.contains("result")) << initialized.dump();
    EXPECT_EQ(initialized["result"]["capabilities"]["hoverProvider"], true);
    server.send(notification("initialized", Json::object()));
    server.send(notification(
        "textDocument/didOpen",
        Json{{"textDocument",
              {{"uri", uri}, {"languageId", "xml"}, {"version", 1}, {"text", text}}}}));
    Json published;
    for (Json message = server.next(); !message.is_null(); message = server.next()) {
        if (message.value("method", "") == "textDocument/publishDiagnostics" &&
            message["params"]["uri"] == uri) {
            published = message["params"];
            break;
        }
    }
    ASSERT_FALSE(published.is_null());
    EXPECT_EQ(published["version"], 1);
    ASSERT_EQ(published["diagnostics"].size(), 1u) << published.dump();
    EXPECT_EQ(published["diagnostics"][0]["code"], "unknown-element");
    EXPECT_EQ(published["diagnostics"][0]["range"]["start"]["line"], 3);

    server.send(request(
        2, "textDocument/hover",
        Json{{"textDocument", {{"uri", uri}}}, {"position", {{"line", 2}, {"character", 20}}}}));
    const Json hover = server.response(2);
    ASSERT_TRUE(hover.contains("result")) << hover.dump();
    EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("velmora.dec"),
              std::string::npos)
        << hover.dump();

    server.send(request(3, "shutdown", nullptr));
    EXPECT_EQ(server.response(3), (Json{{"jsonrpc", "2.0"}, {"id", 3}, {"result", nullptr}}));
    server.send(notification("exit", nullptr));
    EXPECT_EQ(server.exitStatus(), 0);
    EXPECT_TRUE(server.next().is_null());
}

// A client that is gone while the server's input stays open: the server,
// which looks for its client's process every second, ends by itself,
// with status 1 as without shutdown.
TEST(LspStdio, TheToolEndsWhenItsClientProcessIsGone) {
    const pid_t client = fork();
    ASSERT_GE(client, 0);
    if (client == 0) _exit(0);
    ASSERT_EQ(waitpid(client, nullptr, 0), client);
    ToolServer server;
    ASSERT_TRUE(server.started());
    server.send(
        request(1, "initialize", Json{{"processId", client}, {"capabilities", Json::object()}}));
    EXPECT_TRUE(server.response(1).contains("result"));
    EXPECT_EQ(server.exitStatus(), 1);
    server.closeInput();
}

}  // namespace
}  // namespace mediacodecs::lsp
