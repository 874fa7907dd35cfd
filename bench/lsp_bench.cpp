// SPDX-License-Identifier: Apache-2.0
// lsp-bench: how fast `media-codecs lsp` answers an edit, against the load it
// runs for it. For the typical and the large generated tree it starts the
// server as a child process over pipes, opens the tree's largest included
// file, and replays edits that each add or remove a misspelt element (so
// every edit changes the findings), timing each from the moment the change
// is written to the moment its diagnostics (the publication for that
// document version) are read back. Beside it, in the same run: the same
// tree's load with an observer that does nothing (the library's observed
// load alone), after every tenth edit; and in rounds between the edits the
// load as the server runs it after an edit (as check loads, with the buffer
// as overlay: the findings and the writes check replays, no codec records)
// and a `media-codecs check` process. Then the server's resident memory
// after 100 edits of the typical tree and after many more.
//
// Then, for the large and the huge tree, what a request right after an edit
// costs: in each round an edit timed to its diagnostics, a hover on the
// edited codec timed to its answer, and a burst of ten edits written at once
// timed to the last one's diagnostics (with the count of publications the
// burst led to); then the server's peak resident set (VmHWM) against the
// peak of one observed load and of one load as the server runs it, each in
// a process of its own. Last, a 2 MB main list of 41,666 misspelt Limits:
// opening it to its published diagnostics against a `check` process.
//
//   lsp-bench [--edits N] [--memory-edits N] [--rounds N] [--after-edit N]
//             [--sections LIST] TOOL
//
// TOOL is the media-codecs binary. Defaults: 1000 edits per tree, 10000 for
// the memory figure, 20 rounds per tree, 5 rounds after an edit; LIST is
// any of edits, memory, after-edit, findings, comma-separated (all of them
// by default).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MediaCodecsXmlParser.h"
#include "TreeGenerator.h"
#include "VelmoraLog.h"
#include "check/Catalogue.h"
#include "check/Checker.h"
#include "lsp/Transport.h"
#include "lsp/Uri.h"

namespace {

using Clock = std::chrono::steady_clock;

// One observed load is timed after this many edits.
constexpr int64_t kEditsPerObservedLoad = 10;
using Json = nlohmann::json;
using mediacodecs::lsp::DescriptorSource;
using mediacodecs::lsp::Frame;
using mediacodecs::lsp::MessageReader;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

[[noreturn]] void fail(const std::string& what) {
    fprintf(stderr, "lsp-bench: %s\n", what.c_str());
    exit(1);
}

// The server as a child process with its standard input and output on pipes.
class ServerProcess {
  public:
    explicit ServerProcess(const std::string& tool) {
        int toServer[2];
        int fromServer[2];
        if (pipe(toServer) != 0 || pipe(fromServer) != 0) fail("pipe");
        mPid = fork();
        if (mPid < 0) fail("fork");
        if (mPid == 0) {
            dup2(toServer[0], STDIN_FILENO);
            dup2(fromServer[1], STDOUT_FILENO);
            for (const int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]}) close(fd);
            execl(tool.c_str(), tool.c_str(), "lsp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toServer[0]);
        close(fromServer[1]);
        mIn = toServer[1];
        mOut = fromServer[0];
        mSource = std::make_unique<DescriptorSource>(mOut);
        mReader = std::make_unique<MessageReader>(*mSource, size_t{1} << 30);
    }

    ~ServerProcess() {
        close(mIn);
        close(mOut);
        int status = 0;
        waitpid(mPid, &status, 0);
    }

    void send(const Json& message) {
        const std::string frame = mediacodecs::lsp::frameMessage(message.dump());
        size_t written = 0;
        while (written < frame.size()) {
            const ssize_t n = write(mIn, frame.data() + written, frame.size() - written);
            if (n <= 0) fail("the server stopped reading");
            written += static_cast<size_t>(n);
        }
    }

    // The next message; arrived, when not null, is the moment its frame
    // was read whole, before this client parses it.
    Json receive(Clock::time_point* arrived = nullptr) {
        const Frame frame = mReader->next();
        if (frame.kind != Frame::Kind::kMessage) fail("the server ended or sent a broken frame");
        if (arrived != nullptr) *arrived = Clock::now();
        return Json::parse(frame.body);
    }

    // Reads until the diagnostics of uri at version arrive; arrived as in
    // receive().
    void awaitDiagnostics(const std::string& uri, int64_t version,
                          Clock::time_point* arrived = nullptr) {
        for (;;) {
            const Json message = receive(arrived);
            if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
            const Json& params = message.at("params");
            if (params.at("uri") == uri && params.value("version", int64_t{-1}) == version) return;
        }
    }

    // The server's resident set, from /proc.
    long residentKiB() const { return statusKiB("VmRSS:"); }
    // The server's peak resident set so far.
    long peakKiB() const { return statusKiB("VmHWM:"); }

    // Reads until the response to the request id arrives, counting on the
    // way the publications of uri.
    Json awaitResponse(int64_t id, const std::string& uri, int* publications) {
        for (;;) {
            Json message = receive();
            if (message.contains("id") && message.at("id") == id && !message.contains("method")) {
                return message;
            }
            if (message.value("method", "") == "textDocument/publishDiagnostics" &&
                message.at("params").at("uri") == uri) {
                ++*publications;
            }
        }
    }

  private:
    long statusKiB(const char* field) const {
        std::ifstream status("/proc/" + std::to_string(mPid) + "/status");
        std::string line;
        const size_t length = strlen(field);
        while (std::getline(status, line)) {
            if (line.compare(0, length, field) == 0) {
                return strtol(line.c_str() + length, nullptr, 10);
            }
        }
        return -1;
    }

    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    std::unique_ptr<DescriptorSource> mSource;
    std::unique_ptr<MessageReader> mReader;
};

struct Tree {
    std::string root;
    std::string file;
    std::string text;
    // The line after the file's first MediaCodec start tag, 0-based.
    uint32_t line = 0;
};

Tree writeTree(velmora::bench::TreeSize size) {
    const velmora::bench::DeviceTree tree = velmora::bench::generateDeviceTree(
        velmora::bench::kDefaultSeed, velmora::bench::treeSizeBytes(size));
    std::string pattern = "/tmp/lsp-bench-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) fail("mkdtemp");
    std::string error;
    if (!velmora::bench::writeDeviceTree(tree, pattern, &error)) fail(error);
    Tree out;
    out.root = pattern;
    // The largest included file: the one an integrator edits.
    const velmora::bench::TreeFile* largest = nullptr;
    for (const auto& file : tree.files) {
        const bool included = file.devicePath.find("media_codecs_") != std::string::npos &&
                              file.devicePath.find("performance") == std::string::npos &&
                              file.devicePath.find("profiling") == std::string::npos;
        if (included && (largest == nullptr || file.content.size() > largest->content.size())) {
            largest = &file;
        }
    }
    if (largest == nullptr) fail("the generated tree has no included file");
    out.file = out.root + "/" + largest->devicePath;
    out.text = largest->content;
    const size_t tag = out.text.find("<MediaCodec ");
    if (tag == std::string::npos) fail("no MediaCodec in " + largest->devicePath);
    out.line =
        static_cast<uint32_t>(std::count(out.text.begin(), out.text.begin() + tag, '\n')) + 1;
    return out;
}

void removeTree(const std::string& root) {
    const std::string command = "rm -rf '" + root + "'";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "lsp-bench: could not remove %s\n", root.c_str());
}

Json position(uint32_t line) {
    return Json{{"line", line}, {"character", 0}};
}

// Opens the tree's file in a new server and returns its URI.
std::string openFile(ServerProcess& server, const Tree& tree,
                     Clock::time_point* arrived = nullptr) {
    std::string uri = mediacodecs::lsp::uriOfPath(tree.file);
    server.send(Json{
        {"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "initialize"},
        {"params",
         {{"capabilities", Json::object()}, {"initializationOptions", {{"root", tree.root}}}}}});
    server.receive();
    server.send(Json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});
    server.send(
        Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didOpen"},
             {"params",
              {{"textDocument",
                {{"uri", uri}, {"languageId", "xml"}, {"version", 1}, {"text", tree.text}}}}}});
    server.awaitDiagnostics(uri, 1, arrived);
    return uri;
}

// Edit number version - 1: odd ones add a misspelt element, even ones take
// it away again.
void sendEdit(ServerProcess& server, const Tree& tree, const std::string& uri, int64_t version) {
    const bool add = version % 2 == 0;
    Json range{{"start", position(tree.line)}, {"end", position(add ? tree.line : tree.line + 1)}};
    server.send(
        Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/didChange"},
             {"params",
              {{"textDocument", {{"uri", uri}, {"version", version}}},
               {"contentChanges",
                Json::array({Json{{"range", range}, {"text", add ? "<Limt/>\n" : ""}}})}}}});
}

void edit(ServerProcess& server, const Tree& tree, const std::string& uri, int64_t version) {
    sendEdit(server, tree, uri, version);
    server.awaitDiagnostics(uri, version);
}

void shutDown(ServerProcess& server) {
    server.send(Json{{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
    for (Json reply = server.receive(); !reply.contains("id") || reply.at("id") != 2;
         reply = server.receive()) {
    }
    server.send(Json{{"jsonrpc", "2.0"}, {"method", "exit"}});
}

double timeLoad(const Tree& tree, bool asTheServer) {
    velmora::setLogSink([](int, const char*, const char*) {});
    const velmora::FileOverlay overlay{{tree.file, tree.text}};
    const Clock::time_point start = Clock::now();
    if (asTheServer) {
        mediacodecs::LoadOptions options = mediacodecs::checkLoadOptions();
        options.overlay = &overlay;
        const mediacodecs::Catalogue catalogue = mediacodecs::loadCatalogue(tree.root, options);
        if (catalogue.status != velmora::kStatusOk) fail("the tree did not load");
    } else {
        velmora::LoadObserver nothing;
        const velmora::MediaCodecsXmlParser parser(tree.root.c_str(), &nothing);
        if (parser.initCheck() != velmora::kStatusOk) fail("the tree did not load");
    }
    return millisecondsSince(start);
}

double timeCheck(const std::string& tool, const Tree& tree) {
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(tool.c_str(), tool.c_str(), "check", "--root", tree.root.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) fail("check failed");
    return millisecondsSince(start);
}

double minOf(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double maxOf(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

// The peak resident set of a process of its own that runs one load of the
// tree: the library's observed load, or the load as the server runs it after
// an edit (with check's classification).
long loadPeakKiB(const Tree& tree, bool asTheServer) {
    int result[2];
    if (pipe(result) != 0) fail("pipe");
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        close(result[0]);
        if (asTheServer) {
            velmora::setLogSink([](int, const char*, const char*) {});
            const velmora::FileOverlay overlay{{tree.file, tree.text}};
            mediacodecs::LoadOptions options = mediacodecs::checkLoadOptions();
            options.overlay = &overlay;
            const mediacodecs::Catalogue catalogue = mediacodecs::loadCatalogue(tree.root, options);
            const mediacodecs::CheckReport report =
                mediacodecs::checkCatalogue(catalogue, mediacodecs::CheckOptions());
            if (catalogue.status != velmora::kStatusOk || !report.findings.empty()) _exit(1);
        } else {
            timeLoad(tree, false);
        }
        std::ifstream status("/proc/self/status");
        std::string line;
        long peak = -1;
        while (std::getline(status, line)) {
            if (line.compare(0, 6, "VmHWM:") == 0) peak = strtol(line.c_str() + 6, nullptr, 10);
        }
        if (write(result[1], &peak, sizeof peak) != sizeof peak) _exit(1);
        _exit(0);
    }
    close(result[1]);
    long peak = -1;
    if (read(result[0], &peak, sizeof peak) != sizeof peak) fail("the load's process failed");
    close(result[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

// Edits, hovers right after them and bursts of ten edits, on one tree.
void afterEdit(const std::string& tool, velmora::bench::TreeSize size, int rounds) {
    const Tree tree = writeTree(size);
    const size_t tag = tree.text.find("<MediaCodec ");
    const size_t lineStart = tree.text.rfind('\n', tag);
    // Inside the element name of the codec edited.
    const uint32_t character =
        static_cast<uint32_t>(tag - (lineStart == std::string::npos ? 0 : lineStart + 1)) + 3;
    std::vector<double> edits;
    std::vector<double> hovers;
    std::vector<double> bursts;
    int burstPublications = 0;
    long serverPeak = 0;
    {
        ServerProcess server(tool);
        const std::string uri = openFile(server, tree);
        int64_t version = 2;
        int64_t id = 100;
        for (int round = 0; round < rounds; ++round) {
            Clock::time_point start = Clock::now();
            edit(server, tree, uri, version++);
            edits.push_back(millisecondsSince(start));
            start = Clock::now();
            server.send(
                Json{{"jsonrpc", "2.0"},
                     {"id", id},
                     {"method", "textDocument/hover"},
                     {"params",
                      {{"textDocument", {{"uri", uri}}},
                       {"position", {{"line", tree.line - 1}, {"character", character}}}}}});
            int publications = 0;
            const Json reply = server.awaitResponse(id++, uri, &publications);
            hovers.push_back(millisecondsSince(start));
            if (!reply.contains("result") || reply.at("result").is_null()) fail("no hover");
            start = Clock::now();
            for (int i = 0; i < 10; ++i) sendEdit(server, tree, uri, version + i);
            version += 10;
            for (;;) {
                const Json message = server.receive();
                if (message.value("method", "") != "textDocument/publishDiagnostics") continue;
                ++burstPublications;
                if (message.at("params").value("version", int64_t{-1}) == version - 1) break;
            }
            bursts.push_back(millisecondsSince(start));
        }
        serverPeak = server.peakKiB();
        shutDown(server);
    }
    const long observedPeak = loadPeakKiB(tree, false);
    const long serversLoadPeak = loadPeakKiB(tree, true);
    removeTree(tree.root);
    printf("%-8s %8.0f-%-6.0f %8.0f-%-6.0f %8.0f-%-6.0f %6.1f %9ld %9ld %9ld %6.2f\n",
           velmora::bench::treeSizeName(size), minOf(edits), maxOf(edits), minOf(hovers),
           maxOf(hovers), minOf(bursts), maxOf(bursts),
           static_cast<double>(burstPublications) / rounds, serverPeak / 1024, observedPeak / 1024,
           serversLoadPeak / 1024, static_cast<double>(serverPeak) / observedPeak);
}

// A main list of 41,666 misspelt Limits (2 MB), opened in the server, against
// a check process.
void findingsFile(const std::string& tool, int rounds) {
    Tree tree;
    std::string pattern = "/tmp/lsp-bench-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) fail("mkdtemp");
    tree.root = pattern;
    if (system(("mkdir -p '" + tree.root + "/vendor/etc'").c_str()) != 0) fail("mkdir");
    tree.file = tree.root + "/vendor/etc/media_codecs.xml";
    tree.text =
        "<MediaCodecs>\n  <Decoders>\n    <MediaCodec name=\"acme.dec\" type=\"audio/x-acme\">\n";
    for (int i = 0; i < 41666; ++i) {
        tree.text += "      <Limt name=\"bitrate\" range=\"1-10000000\"/>\n";
    }
    tree.text += "    </MediaCodec>\n  </Decoders>\n</MediaCodecs>\n";
    std::ofstream(tree.file) << tree.text;
    std::vector<double> opens;
    std::vector<double> parsed;
    std::vector<double> checks;
    for (int round = 0; round < rounds; ++round) {
        ServerProcess server(tool);
        const Clock::time_point start = Clock::now();
        Clock::time_point arrived;
        openFile(server, tree, &arrived);
        parsed.push_back(millisecondsSince(start));
        opens.push_back(std::chrono::duration<double, std::milli>(arrived - start).count());
        shutDown(server);
        checks.push_back(timeCheck(tool, tree));
    }
    removeTree(tree.root);
    // The publication is timed to its arrival whole; this client's parse of
    // its 41,666 diagnostics (some 10 MB of JSON) is shown apart.
    printf(
        "%zu bytes: open to diagnostics %.0f-%.0f ms (parsed here: %.0f-%.0f ms), check process"
        " %.0f-%.0f ms, ratio of medians %.2f (goal at most 2)\n",
        tree.text.size(), minOf(opens), maxOf(opens), minOf(parsed), maxOf(parsed), minOf(checks),
        maxOf(checks), percentile(opens, 0.5) / percentile(checks, 0.5));
}

void editSection(const std::string& tool, int edits, int runs) {
    printf(
        "== edit to published diagnostics (%d edits), against the load alone (one after every"
        " %d edits; the server's load and check: median of %d)\n",
        edits, static_cast<int>(kEditsPerObservedLoad), runs);
    if (runs > edits) runs = edits;
    printf("%-8s %10s %10s %14s %14s %14s %8s %8s\n", "tree", "median", "p99", "observed load",
           "server's load", "check process", "ratio", "goal");
    for (const velmora::bench::TreeSize size :
         {velmora::bench::TreeSize::kTypical, velmora::bench::TreeSize::kLarge}) {
        const Tree tree = writeTree(size);
        std::vector<double> times;
        std::vector<double> observed;
        std::vector<double> asServer;
        std::vector<double> check;
        {
            ServerProcess server(tool);
            const std::string uri = openFile(server, tree);
            // The loads between the edits, so that the machine's load at the
            // time weighs on both alike (a shared machine's speed moves by a
            // fifth from minute to minute): an observed load after every
            // tenth edit, like the edit just after this process waited for
            // the server; the server's load and a check process in rounds.
            int64_t version = 2;
            for (int round = 0; round < runs; ++round) {
                const int64_t end = 2 + static_cast<int64_t>(edits) * (round + 1) / runs;
                for (; version < end; ++version) {
                    const Clock::time_point start = Clock::now();
                    edit(server, tree, uri, version);
                    times.push_back(millisecondsSince(start));
                    if (version % kEditsPerObservedLoad == 0) {
                        observed.push_back(timeLoad(tree, false));
                    }
                }
                asServer.push_back(timeLoad(tree, true));
                check.push_back(timeCheck(tool, tree));
            }
            shutDown(server);
        }
        const double median = percentile(times, 0.5);
        const double observedMedian = percentile(observed, 0.5);
        printf("%-8s %8.2fms %8.2fms %12.2fms %12.2fms %12.2fms %8.2f %8s\n",
               velmora::bench::treeSizeName(size), median, percentile(times, 0.99), observedMedian,
               percentile(asServer, 0.5), percentile(check, 0.5), median / observedMedian, "1.50");
        removeTree(tree.root);
    }
}

void memorySection(const std::string& tool, int memoryEdits) {
    printf("== server's resident memory, typical tree\n");
    const Tree tree = writeTree(velmora::bench::TreeSize::kTypical);
    long after100 = 0;
    long afterAll = 0;
    {
        ServerProcess server(tool);
        const std::string uri = openFile(server, tree);
        for (int64_t version = 2; version < memoryEdits + 2; ++version) {
            edit(server, tree, uri, version);
            if (version == 101) after100 = server.residentKiB();
        }
        afterAll = server.residentKiB();
        shutDown(server);
    }
    removeTree(tree.root);
    printf("after 100 edits %ld KiB, after %d edits %ld KiB: %+ld KiB (goal at most +1024)\n",
           after100, memoryEdits, afterAll, afterAll - after100);
}

}  // namespace

int main(int argc, char** argv) {
    int edits = 1000;
    int memoryEdits = 10000;
    int runs = 20;
    int afterEditRounds = 5;
    std::string sections = "edits,memory,after-edit,findings";
    int arg = 1;
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        const int value = atoi(argv[arg + 1]);
        if (strcmp(argv[arg], "--edits") == 0) {
            edits = value;
        } else if (strcmp(argv[arg], "--memory-edits") == 0) {
            memoryEdits = value;
        } else if (strcmp(argv[arg], "--rounds") == 0) {
            runs = value;
        } else if (strcmp(argv[arg], "--after-edit") == 0) {
            afterEditRounds = value;
        } else if (strcmp(argv[arg], "--sections") == 0) {
            sections = argv[arg + 1];
        } else {
            break;
        }
    }
    if (argc - arg != 1 || edits < 1 || runs < 1 || memoryEdits < 100 || afterEditRounds < 1) {
        fprintf(stderr,
                "usage: lsp-bench [--edits N] [--memory-edits N>=100] [--rounds N]"
                " [--after-edit N] [--sections edits,memory,after-edit,findings] TOOL\n");
        return 2;
    }
    const std::string tool = argv[arg];
    signal(SIGPIPE, SIG_IGN);
    const auto wanted = [&](const char* name) {
        return ("," + sections + ",").find("," + std::string(name) + ",") != std::string::npos;
    };
    if (wanted("edits")) editSection(tool, edits, runs);
    if (wanted("memory")) memorySection(tool, memoryEdits);
    if (wanted("after-edit")) {
        printf(
            "== after an edit (%d rounds, min-max): edit to diagnostics, hover right after it,"
            " a burst of 10 edits to the last one's diagnostics (publications per burst);"
            " peak RSS in MiB: the server's, one observed load's, one load as the server"
            " runs it\n",
            afterEditRounds);
        printf("%-8s %15s %15s %15s %6s %9s %9s %9s %6s\n", "tree", "edit ms", "hover ms",
               "burst ms", "pubs", "server", "observed", "server's", "ratio");
        for (const velmora::bench::TreeSize size :
             {velmora::bench::TreeSize::kLarge, velmora::bench::TreeSize::kHuge}) {
            afterEdit(tool, size, afterEditRounds);
        }
    }
    if (wanted("findings")) {
        printf("== a file of findings\n");
        findingsFile(tool, afterEditRounds);
    }
    return 0;
}
