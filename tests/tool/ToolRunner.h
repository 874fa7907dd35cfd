// SPDX-License-Identifier: Apache-2.0
// Runs the media-codecs tool as a user runs it, from the source directory,
// and collects its standard output, standard error and how it ended. The
// standard output can also be a full device, a closed descriptor or a pipe
// whose reader has gone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {
namespace testing {

struct ToolRun {
    // Exit status; -1 when the tool did not exit normally.
    int status = -1;
    // The signal that ended the tool; 0 when it exited.
    int signal = 0;
    std::string out;
    std::string err;
};

// Where the tool's standard output goes.
enum class Stdout {
    // A file, returned in ToolRun::out.
    kCaptured,
    // /dev/full: every write fails with ENOSPC.
    kFullDevice,
    // Descriptor 1 closed.
    kClosed,
    // A pipe whose read end is closed before the tool starts; SIGPIPE keeps
    // its default action.
    kBrokenPipe,
    // The same with SIGPIPE ignored, so writes fail with EPIPE.
    kBrokenPipeIgnored,
};

// addressSpace, when not 0, limits the tool's address space to that many
// bytes (RLIMIT_AS), so that its memory runs out.
ToolRun runTool(const std::vector<std::string>& args, Stdout destination = Stdout::kCaptured,
                size_t addressSpace = 0);

std::string readFile(const std::string& path);

// The content of tests/tool/golden/<name>.
std::string golden(const std::string& name);

// Every "ROOT" in text replaced by root.
std::string withRoot(std::string text, const std::string& root);

}  // namespace testing
}  // namespace velmora
