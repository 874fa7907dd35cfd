// SPDX-License-Identifier: Apache-2.0
// The tool runs in a child whose descriptors are set up before exec.

#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "TestSupport.h"

namespace velmora {
namespace testing {

// Runs the command-line tool in a child process and collects its output and how it ended. runTool
// points the child's standard streams at files in a scratch tree, or at a destination that fails,
// then replaces the child with the tool; the parent reads the files once runInChild has waited. A
// file that cannot be opened reads as empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string golden(const std::string& name) {
    return readFile(std::string(GOLDEN_DIR) + "/" + name);
}

std::string withRoot(std::string text, const std::string& root) {
    for (size_t at = text.find("ROOT"); at != std::string::npos; at = text.find("ROOT", at)) {
        text.replace(at, 4, root);
        at += root.size();
    }
    return text;
}

ToolRun runTool(const std::vector<std::string>& args, Stdout destination, size_t addressSpace) {
    TempTree scratch;
    const std::string outPath = scratch.path("stdout");
    const std::string errPath = scratch.path("stderr");
    int brokenPipe[2] = {-1, -1};
    if ((destination == Stdout::kBrokenPipe || destination == Stdout::kBrokenPipeIgnored) &&
        pipe(brokenPipe) == 0) {
        // With the read end closed before the fork, a write by the tool raises SIGPIPE, or fails
        // with EPIPE when the signal is ignored.
        close(brokenPipe[0]);
    }
    const ChildResult child = runInChild([&](std::string*) {
        int out = -1;
        switch (destination) {
            case Stdout::kCaptured:
                out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                break;
            case Stdout::kFullDevice:
                out = open("/dev/full", O_WRONLY);
                break;
            case Stdout::kClosed:
                break;
            case Stdout::kBrokenPipe:
            case Stdout::kBrokenPipeIgnored:
                out = brokenPipe[1];
                break;
        }
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if ((out < 0 && destination != Stdout::kClosed) || err < 0 ||
            chdir(QUILLSTREAM_SOURCE_DIR) != 0) {
            // An execv that fails gives the same status.
            return 127;
        }
        // Closed only after the error file is open, since open takes the lowest free number and
        // could otherwise land on standard output.
        if (destination == Stdout::kClosed) {
            close(STDOUT_FILENO);
        } else {
            dup2(out, STDOUT_FILENO);
        }
        dup2(err, STDERR_FILENO);
        // Ignored and default dispositions both survive execv, so the tool starts with the one
        // chosen here, not the test runner's.
        signal(SIGPIPE, destination == Stdout::kBrokenPipeIgnored ? SIG_IGN : SIG_DFL);
        const struct rlimit limit = {addressSpace, addressSpace};
        // Zero means no limit. A limit stays in force across execv, and argv below is already
        // built under it.
        if (addressSpace != 0 && setrlimit(RLIMIT_AS, &limit) != 0) return 127;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(MEDIA_CODECS_TOOL));
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(MEDIA_CODECS_TOOL, argv.data());
        return 127;
    });
    if (brokenPipe[1] >= 0) close(brokenPipe[1]);
    ToolRun run;
    run.status = child.exitCode;
    run.signal = child.signal;
    // Unless standard output was captured, this file was never created and out is empty.
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

}  // namespace testing
}  // namespace velmora
