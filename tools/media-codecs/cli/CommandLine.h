// SPDX-License-Identifier: Apache-2.0
// The command line of media-codecs, told by one description: the tool's
// subcommands, each with its synopsis, options, arguments, words of help and
// exit statuses. The parser, the help texts and the usage errors all read
// it, and the bash completion and the manual page test read the help, so a
// subcommand or an option is added in one place: its Command entry.
//
// Usage errors are one line "media-codecs: MESSAGE" followed by
// "Try 'media-codecs [SUBCOMMAND] --help'." and exit status 2.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace mediacodecs {

struct Option {
    // "--root"; the long form, as typed.
    std::string name;
    // What follows it, as the help shows it ("DIR"); empty for a flag.
    std::string value;
    std::string help;
    // The only values it takes, in the order the help lists them; empty for
    // any value.
    std::vector<std::string> accepted;
    // Left out of the help and of the suggestions: serves the completion.
    bool hidden = false;
    // "-j": a short form, followed by its value as the next word; "" for
    // none.
    std::string shortName;
    // May be given more than once, each value kept (Parsed::values).
    bool repeats = false;
    // Why a value cannot be taken, or "" when it can; null takes any.
    std::string (*check)(const std::string& value) = nullptr;
};

// An option that takes no value.
Option flagOption(std::string name, std::string help, bool hidden = false);
// An option followed by a value: any (checked by check, when given), or one
// of accepted.
Option valueOption(std::string name, std::string value, std::string help,
                   std::vector<std::string> accepted = {},
                   std::string (*check)(const std::string&) = nullptr);
// The same, for an option that may be given more than once.
Option repeatedOption(std::string name, std::string value, std::string help,
                      std::string (*check)(const std::string&) = nullptr);

struct Argument {
    // As the help and the errors name it ("CODEC").
    std::string name;
    std::string help;
    // Whether it must be given; an optional one is never followed by a
    // required one.
    bool required = false;
    // Whether it takes every remaining word (the last argument only).
    bool repeats = false;
    // Why a word cannot be taken, or "" when it can; null takes any.
    std::string (*check)(const std::string& word) = nullptr;
};

struct Parsed;

struct Command {
    std::string name;
    // One line, for the list of subcommands.
    std::string summary;
    // The usage lines after "media-codecs [--log] NAME".
    std::vector<std::string> synopsis;
    std::vector<Option> options;
    std::vector<Argument> arguments;
    // Paragraphs after the options and arguments.
    std::vector<std::string> description;
    // "0 shown", "1 a named codec is unknown", ...: one line each.
    std::vector<std::string> exitStatuses;
    // Runs it once the words fit the description: returns the exit status.
    // Null for the help subcommand, which the parser answers itself: its
    // one optional argument names the subcommand whose help it prints.
    int (*run)(const Parsed& parsed, std::ostream& out) = nullptr;
};

struct Tool {
    std::string name;
    std::string version;
    std::string summary;
    // Accepted before the subcommand and after it; flags only, since the
    // first word that is not an option names the subcommand.
    std::vector<Option> globalOptions;
    std::vector<Command> commands;
};

// The words of one command line, sorted into the command's options and
// arguments.
struct Parsed {
    const Command* command = nullptr;
    // Each option given, with its value ("" for a flag), in command-line
    // order; an option appears at most once.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> arguments;

    bool has(const std::string& option) const;
    // The option's value, or fallback when it was not given.
    std::string value(const std::string& option, const std::string& fallback) const;
    // Every value of an option that repeats, in command-line order.
    std::vector<std::string> values(const std::string& option) const;
};

// What a command line asks for, once parsed.
struct Request {
    enum class Kind {
        // Run parsed.command.
        kRun,
        // Help (of parsed.command, or of the tool when it is null) printed.
        kHelp,
        // The version printed.
        kVersion,
        // A usage error printed on err.
        kUsageError,
    };
    Kind kind = Kind::kUsageError;
    Parsed parsed;
};

// Sorts the words (argv without the tool's name) into a request; help and
// the version go to out, usage errors to err.
Request parseCommandLine(const Tool& tool, const std::vector<std::string>& words, std::ostream& out,
                         std::ostream& err);

// The help of command, or of the tool when command is null.
void printHelp(const Tool& tool, const Command* command, std::ostream& out);

// Writes a usage error of command (null: of the tool) to err and returns 2.
int usageError(const Tool& tool, const Command* command, const std::string& message,
               std::ostream& err);

// The name among candidates closest to name, or "" when none is close
// enough to be meant (more than a third of its letters differ).
std::string closestWord(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace mediacodecs
