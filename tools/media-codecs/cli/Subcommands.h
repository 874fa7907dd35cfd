// SPDX-License-Identifier: Apache-2.0
// What the subcommands of the media-codecs command share: the command
// line's description (tool()), each subcommand's entry in it, which its own
// unit defines beside its run function (ShowCommand.cpp, CheckCommand.cpp,
// ExplainCommand.cpp, DiffCommand.cpp, FormatCommand.cpp; lsp and help in Subcommands.cpp), the
// options several take and the exit statuses.
//
// Exit status: 0 success; 1 an unknown codec named to show or explain, a main
// list that failed to load in show or lost the codec explained, errors found
// by check, trees that differ in diff; 2 trouble: bad usage, a root that is
// not a directory, standard output that cannot be written, memory that ran
// out (the one message "media-codecs: out of memory"), an unexpected failure.
#pragma once

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace mediacodecs {

constexpr int kExitFailure = 1;
constexpr int kExitTrouble = 2;

// The tool's command line: every subcommand with its options, arguments,
// help and exit statuses. A new subcommand is one more entry.
const Tool& tool();

Command showCommand();
Command checkCommand();
Command explainCommand();
Command diffCommand();
Command schemaCommand();
Command reportCommand();
Command formatCommand();
Command lspCommand();
Command rulesCommand();
Command helpCommand();

// --root DIR and --json, as the subcommands that take them describe them.
Option rootOption();
Option jsonOption();
// The exit status 2 line of a subcommand's help.
std::string troubleStatus();

// A root must name something: "--root=" is a mistake, and so is "--root"
// followed by another option (the problem, or "").
std::string checkRootArgument(const std::string& value);
// A root given as an argument must not be empty (the problem, or "").
std::string checkNotEmpty(const std::string& value);
// Whether every root is a directory; names on standard error each that is
// not.
bool rootsUsable(const std::vector<std::string>& roots);

}  // namespace mediacodecs
