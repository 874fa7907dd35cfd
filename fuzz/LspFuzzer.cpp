// SPDX-License-Identifier: Apache-2.0
// Fuzz target of the language server: one input is everything a client
// sends, read by the message reader and handled by the dispatcher with every
// feature registered, with the documents it opens loaded as a device tree
// and their diagnostics published. Whatever the bytes, the server must answer in well-framed
// messages and end.
//
// Input layout:
//   byte 0      the position encodings the client offers: bit 0 utf-8,
//               bit 1 utf-32 (utf-16 always); bit 2: the client takes
//               completions as snippets
//   the rest    the client's byte stream, in bursts separated by lines that
//               hold only "%%": between two bursts the client pauses, and
//               the server reloads what changed
// The server is initialised first with a fixed root that exists nowhere,
// /nonexistent/lsp-fuzz, so every file of a load is a buffer the input
// opened (file:///nonexistent/lsp-fuzz/vendor/etc/media_codecs.xml and
// the like) and nothing on disk is read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "VelmoraLog.h"
#include "lsp/LanguageServer.h"
#include "lsp/Server.h"
#include "lsp/Transport.h"

namespace {

using mediacodecs::lsp::Frame;
using mediacodecs::lsp::MessageReader;
using mediacodecs::lsp::Server;
using mediacodecs::lsp::StringSource;

// Small enough that the fuzzer reaches the bound.
constexpr size_t kMaxMessage = 1u << 16;

std::vector<std::string> burstsOf(const std::string& stream) {
    std::vector<std::string> bursts;
    size_t start = 0;
    for (;;) {
        const size_t at = stream.find("\n%%\n", start);
        if (at == std::string::npos) break;
        bursts.push_back(stream.substr(start, at + 1 - start));
        start = at + 4;
    }
    bursts.push_back(stream.substr(start));
    return bursts;
}

std::string initializeMessage(uint8_t encodings) {
    std::string offered = "\"utf-16\"";
    if ((encodings & 1) != 0) offered += ",\"utf-8\"";
    if ((encodings & 2) != 0) offered += ",\"utf-32\"";
    return mediacodecs::lsp::frameMessage(
        R"({"jsonrpc":"2.0","id":"fuzz","method":"initialize","params":{"capabilities":)"
        R"({"general":{"positionEncodings":[)" +
        offered + R"(]},"textDocument":{"completion":{"completionItem":{"snippetSupport":)" +
        ((encodings & 4) != 0 ? "true" : "false") +
        R"(}}}},"initializationOptions":{"root":"/nonexistent/lsp-fuzz"}}})");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        velmora::setLogSink([](int, const char*, const char*) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;

    std::vector<std::string> bursts =
        burstsOf(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    bursts.front().insert(0, initializeMessage(data[0]));

    std::string output;
    std::ostringstream log;
    Server server([&](const std::string& frame) { output += frame; }, log);
    mediacodecs::lsp::registerFeatures(server);
    StringSource source(bursts);
    MessageReader reader(source, kMaxMessage);
    const int status = server.run(reader);
    if (status != 0 && status != 1) abort();

    // Everything written is a sequence of whole messages of JSON objects.
    StringSource written(output);
    MessageReader back(written, output.size() + 1);
    for (Frame frame = back.next(); frame.kind != Frame::Kind::kEnd; frame = back.next()) {
        if (frame.kind != Frame::Kind::kMessage) abort();
        const nlohmann::json message = nlohmann::json::parse(frame.body, nullptr, false);
        if (!message.is_object() || message.value("jsonrpc", "") != "2.0") abort();
    }
    return 0;
}
