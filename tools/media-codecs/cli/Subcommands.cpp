// SPDX-License-Identifier: Apache-2.0
// The command line's description, the options and checks several
// subcommands share, and the entries of lsp and help.

#include "cli/Subcommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "lsp/LanguageServer.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mediacodecs {

namespace {

// Why root cannot be loaded as a device tree, or "" when it is a directory.
std::string rootProblem(const std::string& root) {
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        return "cannot read the device tree " + escapeText(root) + ": " + strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the device tree " + escapeText(root) + " is not a directory";
    }
    return "";
}

int runLsp(const Parsed&, std::ostream&) {
#if defined(__GLIBC__)
    // A reload frees the last load's large blocks (its list of writes, a
    // file's bytes) before the next load makes its own. glibc raises the size
    // from which it maps a block of its own to that of the largest mapped
    // block freed, so the next load's large blocks would come from the heap
    // and leave holes there that the next loads' small blocks do not fill:
    // about 14 MiB of the server's peak on the huge tree. A threshold set
    // once stays where it is.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    return lsp::runLanguageServer(STDIN_FILENO, STDOUT_FILENO, std::cerr);
}

}  // namespace

// "--root" followed by another option would otherwise become a root named
// like the option. A directory whose name starts with "-" is given as
// "./-name".
std::string checkRootArgument(const std::string& value) {
    if (value.empty()) return "the root directory must not be empty";
    if (value[0] == '-') {
        return "'" + escapeText(value) + "' is an option, not a root directory (write ./" +
               escapeText(value) + " for a directory of that name)";
    }
    return "";
}

std::string checkNotEmpty(const std::string& value) {
    return value.empty() ? "the root directory must not be empty" : "";
}

bool rootsUsable(const std::vector<std::string>& roots) {
    bool usable = true;
    for (const std::string& root : roots) {
        const std::string problem = rootProblem(root);
        if (!problem.empty()) {
            std::cerr << "media-codecs: " << problem << '\n';
            usable = false;
        }
    }
    return usable;
}

Option rootOption() {
    return valueOption("--root", "DIR", "Root of the device tree (default: /)", {},
                       checkRootArgument);
}

Option jsonOption() {
    return flagOption("--json", "Print one JSON document instead of text");
}

std::string troubleStatus() {
    return "2  bad usage, a root that is not a directory, output that cannot be written, memory "
           "that ran out";
}

Command lspCommand() {
    return Command{"lsp",
                   "Serve the Language Server Protocol on standard input and output",
                   {"[--stdio]"},
                   {flagOption("--stdio",
                               "Serve on standard input and output, as always (many editors "
                               "pass it)")},
                   {},
                   {"Speaks the Language Server Protocol 3.17 (JSON-RPC 2.0 with Content-Length "
                    "framing) on standard input and output, and logs its own messages to "
                    "standard error. A file belongs to the workspace folder that holds it when "
                    "that folder is a device tree, else to the tree above its configuration "
                    "directory; initializationOptions.root names one tree for all. The server "
                    "ends when the client process named at initialisation is gone."},
                   {"0  after shutdown and exit",
                    "1  exit without shutdown, or the input ended first", "2  bad usage"},
                   runLsp};
}

Command helpCommand() {
    return Command{
        "help",
        "Print the help of the tool, or of a subcommand",
        {"[SUBCOMMAND]"},
        {},
        {Argument{"SUBCOMMAND", "The subcommand whose help to print", false, false, nullptr}},
        {},
        {"0  printed", "2  bad usage"},
        nullptr};
}

const Tool& tool() {
    static const Tool description{
        "media-codecs",
        MEDIA_CODECS_VERSION,
        "Shows and checks the media codec catalogue that a device tree produces, and compares "
        "the catalogues of two trees.",
        {flagOption("--log", "Also write the library's raw log lines to standard error")},
        {showCommand(), checkCommand(), explainCommand(), diffCommand(), reportCommand(),
         schemaCommand(), formatCommand(), lspCommand(), rulesCommand(), helpCommand()}};
    return description;
}

}  // namespace mediacodecs
