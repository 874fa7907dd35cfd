// SPDX-License-Identifier: Apache-2.0
#include "cli/CommandLine.h"

#include <algorithm>
#include <utility>

#include "check/EditDistance.h"
#include "check/Escape.h"

namespace mediacodecs {

namespace {

// The exit status of each usage error: usageError returns it, whatever the message.
constexpr int kExitUsage = 2;

// printOptions knows this object by its address, so the lists of options must hold a pointer to it
// and not to a copy. Its short form "-h" is absent from shortName: isHelp matches it, and
// answeredHelpOrVersion acts on it before the options are parsed.
const Option kHelpOption = flagOption("--help", "Print this help and exit");
const Option kVersionOption = flagOption("--version", "Print the version and exit");

bool isHelp(const std::string& word) {
    return word == "-h" || word == "--help";
}

// Words typed by the user go through here before they enter a message, because usageError writes
// its message as it stands.
std::string quoted(const std::string& word) {
    return "'" + escapeText(word) + "'";
}

// "; did you mean 'x'?" for the closest of candidates, or "".
std::string didYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    const std::string closest = closestWord(word, candidates);
    return closest.empty() ? "" : "; did you mean " + quoted(closest) + "?";
}

// How the help shows what follows an option: its value name, or the
// accepted values themselves.
std::string valueShown(const Option& option) {
    // An option takes a value when value or accepted is set. The accepted list is shown in
    // preference to the value name: {"text", "json"} gives "text|json".
    if (option.accepted.empty()) return option.value;
    std::string out;
    for (const std::string& value : option.accepted) out += (out.empty() ? "" : "|") + value;
    return out;
}

// The options a command line of command may hold, the tool's own first.
std::vector<const Option*> optionsOf(const Tool& tool, const Command* command) {
    // The pointers lead into tool and into the two constants above, so the list must not outlive
    // tool or a change to its vectors.
    std::vector<const Option*> out;
    // The command's options go in ahead of the global ones, with help and version last, and
    // printOptions keeps that order. A null command leaves the options valid before a subcommand.
    if (command != nullptr) {
        for (const Option& option : command->options) out.push_back(&option);
    }
    for (const Option& option : tool.globalOptions) out.push_back(&option);
    out.push_back(&kHelpOption);
    out.push_back(&kVersionOption);
    return out;
}

std::vector<std::string> commandNames(const Tool& tool) {
    std::vector<std::string> names;
    for (const Command& command : tool.commands) names.push_back(command.name);
    return names;
}

// The name must match exactly. The pointer leads into tool.commands: Parsed::command keeps it and
// commandsTaking compares it by address, so tool must stay in place and unchanged while a Request
// is in use.
const Command* findCommand(const Tool& tool, const std::string& name) {
    for (const Command& command : tool.commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

std::string unknownCommand(const Tool& tool, const std::string& name) {
    // A close name is suggested alone; the full list of subcommands is written only when nothing
    // is close.
    const std::string suggestion = didYouMean(name, commandNames(tool));
    return "unknown subcommand " + quoted(name) +
           (suggestion.empty() ? "; the subcommands are " + listed(commandNames(tool), " and ")
                               : suggestion);
}

// The subcommands other than command that take the option name.
std::vector<std::string> commandsTaking(const Tool& tool, const std::string& name,
                                        const Command* command) {
    std::vector<std::string> takers;
    for (const Command& each : tool.commands) {
        for (const Option& option : each.options) {
            // Hidden options are passed over so that an error does not reveal them. Commands are
            // compared by address, so command has to point into tool.commands.
            if (&each != command && option.name == name && !option.hidden) {
                takers.push_back(each.name);
            }
        }
    }
    return takers;
}

// An option that command (null: the tool, before the subcommand) does not
// take: the closest one it takes, or else the subcommands that take it.
std::string unknownOption(const Tool& tool, const Command* command, const std::string& name,
                          const std::vector<std::string>& candidates) {
    const std::string suggestion = didYouMean(name, candidates);
    const std::vector<std::string> takers = commandsTaking(tool, name, command);
    // takers holds exact matches only, so here name is the spelling of a declared option and can
    // be written without quotes. A close global option goes first: with a suggestion at hand this
    // branch is not taken.
    if (command == nullptr && suggestion.empty() && !takers.empty()) {
        return name + " follows the subcommand that takes it (" + listed(takers, " or ") + ")";
    }
    std::string out = "unknown option " + quoted(name);
    if (command != nullptr) out += " for " + command->name;
    // A likely typing mistake is answered before the other subcommands are: when both a close
    // option and takers exist, only the close option is named.
    if (!suggestion.empty()) return out + suggestion;
    if (!takers.empty()) {
        out += "; " + listed(takers, " and ") + (takers.size() == 1 ? " takes it" : " take it");
    }
    return out;
}

// "CODEC [TYPE [KEY]]", "ROOT_A ROOT_B", "[CODEC...]": the arguments as a
// usage line takes them.
std::string argumentsShown(const Command& command) {
    std::string out;
    size_t open = 0;
    for (const Argument& argument : command.arguments) {
        if (!out.empty()) out += ' ';
        // Brackets are counted as they open and all closed at the end, which is right because no
        // required argument follows an optional one. CODEC, then optional TYPE and KEY, gives
        // "CODEC [TYPE [KEY" with open at 2, and the return adds "]]".
        if (!argument.required) {
            out += '[';
            ++open;
        }
        out += argument.name + (argument.repeats ? "..." : "");
    }
    return out + std::string(open, ']');
}

// Help lines are at most this wide, where the words allow.
constexpr size_t kHelpWidth = 79;

// text filled into lines of kHelpWidth: the first starts at column start
// (the caller has written that much), the others after indent spaces.
void printFilled(const std::string& text, size_t start, size_t indent, std::ostream& out) {
    size_t column = start;
    bool lineHasWord = false;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t stop = space == std::string::npos ? text.size() : space;
        const std::string word = text.substr(at, stop - at);
        // Steps over one space only. A second space in a row yields an empty word, which the next
        // line drops, so runs of spaces shrink to one.
        at = stop == text.size() ? stop : stop + 1;
        if (word.empty()) continue;
        // The 1 is the space before the word. At column 70 a word of 8 ends at 79 and stays, while
        // a word of 9 moves to the next line. A line without a word is never broken, so a word
        // longer than the width overruns instead of leaving a blank line.
        if (lineHasWord && column + 1 + word.size() > kHelpWidth) {
            out << '\n' << std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            out << ' ';
            ++column;
        }
        out << word;
        column += word.size();
        lineHasWord = true;
    }
    out << '\n';
}

// A left column wider than this puts its text on the next line, so that one
// long option ("--format" with all its values) keeps the others' text wide.
constexpr size_t kLeftColumnLimit = 30;

// Writes two aligned columns: a first pass finds the width of the left one, a second writes the
// rows with their text filled beside it.
void printRows(const std::vector<std::pair<std::string, std::string>>& rows, std::ostream& out) {
    size_t width = 0;
    for (const auto& row : rows) {
        // Cells over the limit have no say in the width. Cells of 6, 12 and 48 characters give
        // width 12, and the text starts at column 17: two spaces, the cell, then three more.
        if (row.first.size() <= kLeftColumnLimit) width = std::max(width, row.first.size());
    }
    for (const auto& row : rows) {
        // width is the largest size within the limit, so a cell wider than width is also over the
        // limit. Its text starts on the next line, at the same column as the others.
        if (row.first.size() > width) {
            out << "  " << row.first << '\n' << std::string(width + 5, ' ');
        } else {
            out << "  " << row.first << std::string(width - row.first.size() + 3, ' ');
        }
        printFilled(row.second, width + 5, width + 5, out);
    }
}

void printOptions(const std::vector<const Option*>& options, std::ostream& out) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Option* option : options) {
        // Hidden options are still parsed; they are left out of the listing only.
        if (option->hidden) continue;
        std::string left = option->shortName.empty() ? std::string() : option->shortName + ", ";
        // The help option carries no shortName, so its two spellings are written here.
        left += option == &kHelpOption ? "-h, --help" : option->name;
        if (!option->value.empty() || !option->accepted.empty()) left += " " + valueShown(*option);
        rows.emplace_back(left, option->help);
    }
    out << "Options:\n";
    printRows(rows, out);
}

}  // namespace

Option flagOption(std::string name, std::string help, bool hidden) {
    Option option;
    option.name = std::move(name);
    option.help = std::move(help);
    option.hidden = hidden;
    return option;
}

Option valueOption(std::string name, std::string value, std::string help,
                   std::vector<std::string> accepted, std::string (*check)(const std::string&)) {
    Option option;
    option.name = std::move(name);
    option.value = std::move(value);
    option.help = std::move(help);
    option.accepted = std::move(accepted);
    option.check = check;
    return option;
}

Option repeatedOption(std::string name, std::string value, std::string help,
                      std::string (*check)(const std::string&)) {
    // accepted is passed empty, so check is the only restriction on the values of a repeated
    // option.
    Option option = valueOption(std::move(name), std::move(value), std::move(help), {}, check);
    option.repeats = true;
    return option;
}

// Looks for the long name: parseCommandWords stores an option typed in its short form under its
// long one.
bool Parsed::has(const std::string& option) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& given) { return given.first == option; });
}

// Returns the first value given. An option given with an empty value yields "", not fallback,
// because only absence counts.
std::string Parsed::value(const std::string& option, const std::string& fallback) const {
    for (const auto& given : options) {
        if (given.first == option) return given.second;
    }
    return fallback;
}

std::vector<std::string> Parsed::values(const std::string& option) const {
    std::vector<std::string> out;
    for (const auto& given : options) {
        if (given.first == option) out.push_back(given.second);
    }
    return out;
}

std::string closestWord(const std::string& name, const std::vector<std::string>& candidates) {
    // Two edits (a transposition), or a third of the name for long ones;
    // never as many as the name has letters.
    std::string best;
    // The limit is one more than the edits allowed, since only a smaller distance is taken. A name
    // of 9 letters gives min(max(2, 3), 8) + 1 = 4, so up to 3 edits; 2 letters give 2, so one
    // edit; 1 letter gives 1, so no edit at all.
    size_t bestDistance = std::min(std::max<size_t>(2, name.size() / 3), name.size() - 1) + 1;
    if (name.empty()) return best;
    for (const std::string& candidate : candidates) {
        const size_t distance = editDistance(name, candidate, LetterCase::kIgnored, bestDistance);
        // The limit tightens with each better candidate, and of several equally close ones the
        // first in the list is kept.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// Without a command the hint reads "Try 'TOOL --help'." and with one "Try 'TOOL NAME --help'.", so
// the caller's choice of command decides which help the user is sent to.
int usageError(const Tool& tool, const Command* command, const std::string& message,
               std::ostream& err) {
    err << tool.name << ": " << message << "\nTry '" << tool.name << ' '
        << (command != nullptr ? command->name + " " : "") << "--help'.\n";
    return kExitUsage;
}

void printHelp(const Tool& tool, const Command* command, std::ostream& out) {
    std::string globals;
    // Global options are written without values, in keeping with the rule that they are flags.
    for (const Option& option : tool.globalOptions) globals += " [" + option.name + "]";
    if (command == nullptr) {
        out << "Usage: " << tool.name << globals << " SUBCOMMAND [ARGUMENTS]\n"
            << "       " << tool.name << " --help | --version\n\n";
        printFilled(tool.summary, 0, 0, out);
        out << "\nSubcommands:\n";
        std::vector<std::pair<std::string, std::string>> rows;
        for (const Command& each : tool.commands) rows.emplace_back(each.name, each.summary);
        printRows(rows, out);
        out << '\n';
        printOptions(optionsOf(tool, nullptr), out);
        out << "\nRun '" << tool.name << " help SUBCOMMAND' for the help of a subcommand.\n";
        return;
    }
    // Later usage lines are indented by seven spaces, the length of "Usage: ". An empty synopsis
    // entry stands for the bare subcommand, and gets no space after the name.
    for (size_t i = 0; i < command->synopsis.size(); ++i) {
        out << (i == 0 ? "Usage: " : "       ") << tool.name << globals << ' ' << command->name
            << (command->synopsis[i].empty() ? "" : " ") << command->synopsis[i] << '\n';
    }
    out << '\n' << command->summary << ".\n\n";
    std::vector<const Option*> options;
    // Built by hand instead of with optionsOf, because the global options already stand in the
    // usage lines and are not listed again here.
    for (const Option& option : command->options) options.push_back(&option);
    options.push_back(&kHelpOption);
    options.push_back(&kVersionOption);
    printOptions(options, out);
    if (!command->arguments.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const Argument& argument : command->arguments) {
            rows.emplace_back(argument.name + (argument.repeats ? "..." : ""), argument.help);
        }
        out << "\nArguments:\n";
        printRows(rows, out);
    }
    for (const std::string& paragraph : command->description) {
        out << '\n';
        printFilled(paragraph, 0, 0, out);
    }
    out << "\nExit status:\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& status : command->exitStatuses) {
        const size_t space = status.find(' ');
        // "0 shown" splits into "0" and "shown", with any further spaces between them skipped.
        // Each entry needs a space and then some text: without them the start passed to substr is
        // npos, which makes it throw std::out_of_range.
        rows.emplace_back(status.substr(0, space),
                          status.substr(status.find_first_not_of(' ', space)));
    }
    printRows(rows, out);
}

namespace {

// Help or the version asked for anywhere before "--", which win over every
// mistake: writes it and returns true.
bool answeredHelpOrVersion(const Tool& tool, const std::vector<std::string>& words, size_t first,
                           size_t end, Request* request, std::ostream& out) {
    const Command* command = request->parsed.command;
    // An unrecognised first word makes the words after it meaningless, so the search stops there
    // and the unknown subcommand is reported. With options alone on the line there is no such
    // word, and known stays true.
    const bool known = first == words.size() || command != nullptr;
    for (size_t i = 0; i < end; ++i) {
        if (i > first && !known) break;
        if (isHelp(words[i])) {
            // Where the word stands decides whose help it is: before the subcommand it asks for
            // the tool's, after it for the subcommand's.
            printHelp(tool, i < first ? nullptr : command, out);
            request->kind = Request::Kind::kHelp;
            return true;
        }
        if (words[i] == "--version") {
            out << tool.name << ' ' << tool.version << '\n';
            request->kind = Request::Kind::kVersion;
            return true;
        }
    }
    return false;
}

// The options before the subcommand (words[0, count)): "" or the problem.
std::string parseGlobalOptions(const Tool& tool, const std::vector<std::string>& words,
                               size_t count, Parsed* parsed) {
    for (size_t i = 0; i < count; ++i) {
        const std::string& word = words[i];
        std::vector<std::string> candidates;
        for (const Option* option : optionsOf(tool, nullptr)) candidates.push_back(option->name);
        const Option* global = nullptr;
        for (const Option& option : tool.globalOptions) {
            if (word == option.name) global = &option;
        }
        // The whole word is compared, "=value" included, because only flags are accepted before
        // the subcommand.
        if (global == nullptr) return unknownOption(tool, nullptr, word, candidates);
        // The same Parsed is filled by parseCommandWords later, so a global flag given once before
        // and once after the subcommand is caught there as a repetition.
        if (parsed->has(word)) return word + " is given more than once";
        parsed->options.emplace_back(word, "");
    }
    return "";
}

// The value of an option that takes one, from "--name=value" or the next
// word (*i moves past it): "" or the problem.
std::string optionValue(const Option& option, const std::vector<std::string>& words, size_t* i,
                        std::string* value) {
    const std::string& word = words[*i];
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    // The same test as in printOptions: an option declared with accepted values but no value name
    // takes a value too.
    const bool takesValue = !option.value.empty() || !option.accepted.empty();
    if (!takesValue) return equals != std::string::npos ? name + " takes no value" : "";
    // Only the first "=" splits the word: "--name=a=b" gives "a=b", and "--name=" gives an empty
    // value without touching the next word.
    if (equals != std::string::npos) {
        *value = word.substr(equals + 1);
    } else if (*i + 1 < words.size()) {
        *value = words[++*i];
    } else {
        return name + " needs a value (" +
               (option.accepted.empty() ? option.value : listed(option.accepted, " or ")) + ")";
    }
    // The accepted list is tested before check, so check sees only values that passed it.
    if (!option.accepted.empty() && std::find(option.accepted.begin(), option.accepted.end(),
                                              *value) == option.accepted.end()) {
        return name + " takes " + listed(option.accepted, " or ") + ", not " + quoted(*value);
    }
    if (option.check != nullptr) {
        const std::string problem = option.check(*value);
        if (!problem.empty()) return name + ": " + problem;
    }
    return "";
}

// The subcommand's options and arguments, the words after words[first]
// ("--" at end ends the options): "" or the problem.
std::string parseCommandWords(const Tool& tool, const Command& command,
                              const std::vector<std::string>& words, size_t first, size_t end,
                              Parsed* parsed) {
    const std::vector<const Option*> options = optionsOf(tool, &command);
    for (size_t i = first + 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Everything after "--" is an argument, even when it starts with "-"; the "--" itself is
        // dropped.
        if (i == end) {
            for (size_t rest = i + 1; rest < words.size(); ++rest) {
                parsed->arguments.push_back(words[rest]);
            }
            break;
        }
        // An empty word and a lone "-" are arguments. Arguments and options may be mixed, since an
        // argument does not end the options.
        if (word.size() < 2 || word[0] != '-') {
            parsed->arguments.push_back(word);
            continue;
        }
        std::string name = word.substr(0, word.find('='));
        const Option* option = nullptr;
        std::vector<std::string> candidates;
        for (const Option* each : options) {
            // The long form is compared without its "=value", the short form as the whole word.
            // "-j" therefore matches, with its value as the next word, while "-j=4" does not.
            if (each->name == name || (!each->shortName.empty() && each->shortName == word)) {
                option = each;
            }
            // A hidden option is accepted when typed but never suggested.
            if (!each->hidden) candidates.push_back(each->name);
        }
        if (option == nullptr) return unknownOption(tool, &command, name, candidates);
        // From here on the long name stands for the option, so "-j" and its long form count as the
        // same one in the repetition test and in Parsed.
        name = option->name;
        if (parsed->has(name) && !option->repeats) return name + " is given more than once";
        std::string value;
        // May advance i past a value given as the next word, so that the loop does not read that
        // value as an option or an argument.
        std::string problem = optionValue(*option, words, &i, &value);
        if (!problem.empty()) return problem;
        parsed->options.emplace_back(name, value);
    }
    return "";
}

// The count and the checks of the subcommand's arguments: "" or the problem.
std::string checkArguments(const Command& command, const Parsed& parsed) {
    size_t required = 0;
    // Required arguments come first, so their count is also the index of the first optional one.
    for (const Argument& argument : command.arguments) required += argument.required ? 1 : 0;
    const bool repeats = !command.arguments.empty() && command.arguments.back().repeats;
    if (parsed.arguments.size() < required) {
        std::string missing;
        // Names just the arguments still to be given: with ROOT_A and ROOT_B required and one word
        // typed, the message ends in "needs ROOT_B".
        for (size_t i = parsed.arguments.size(); i < required; ++i) {
            missing += (missing.empty() ? "" : " ") + command.arguments[i].name;
        }
        return command.name + " needs " + missing;
    }
    // A repeating last argument takes any number of words, so there is no upper count to test for
    // it.
    if (!repeats && parsed.arguments.size() > command.arguments.size()) {
        const std::string& extra = parsed.arguments[command.arguments.size()];
        return "unexpected argument " + quoted(extra) + "; " + command.name + " takes " +
               (command.arguments.empty() ? "none" : argumentsShown(command));
    }
    for (size_t i = 0; i < parsed.arguments.size(); ++i) {
        // Words beyond the declared arguments belong to the last one, which repeats: with two
        // declared, words 1, 2 and 3 all use index 1. The size is not 0 here, because a command
        // without arguments has already refused any word.
        const Argument& argument = command.arguments[std::min(i, command.arguments.size() - 1)];
        if (argument.check == nullptr) continue;
        const std::string problem = argument.check(parsed.arguments[i]);
        if (!problem.empty()) return argument.name + ": " + problem;
    }
    return "";
}

}  // namespace

Request parseCommandLine(const Tool& tool, const std::vector<std::string>& words, std::ostream& out,
                         std::ostream& err) {
    Request request;
    Parsed& parsed = request.parsed;
    // The error is told of parsed.command as it is at the time of the call, so the steps below set
    // or clear that field before they can fail.
    const auto fail = [&](const std::string& message) {
        usageError(tool, parsed.command, message, err);
        request.kind = Request::Kind::kUsageError;
        return request;
    };

    // The subcommand is the first word that is not an option.
    size_t first = 0;
    // A lone "-" or an empty word is no option, so it ends this search and is looked up as a
    // subcommand, as is "--".
    while (first < words.size() && words[first].size() > 1 && words[first][0] == '-' &&
           words[first] != "--") {
        ++first;
    }
    if (first < words.size()) parsed.command = findCommand(tool, words[first]);
    size_t end = 0;
    while (end < words.size() && words[end] != "--") ++end;
    // Comes before any check of the words, so that a request for help is answered even on a line
    // with mistakes. It needs parsed.command set already.
    if (answeredHelpOrVersion(tool, words, first, end, &request, out)) return request;

    const Command* command = parsed.command;
    // Mistakes before the subcommand are told of the tool, so the command is set aside until the
    // global options have passed.
    parsed.command = nullptr;
    std::string problem = parseGlobalOptions(tool, words, std::min(first, end), &parsed);
    if (!problem.empty()) return fail(problem);
    // When first equals end, either the words ran out or "--" came before any subcommand.
    if (first >= end) {
        return fail("no subcommand given; the subcommands are " +
                    listed(commandNames(tool), " and "));
    }
    if (command == nullptr) return fail(unknownCommand(tool, words[first]));
    parsed.command = command;
    problem = parseCommandWords(tool, *command, words, first, end, &parsed);
    // Arguments are counted only once every word has been sorted, and a problem with an option is
    // reported ahead of one with the arguments.
    if (problem.empty()) problem = checkArguments(*command, parsed);
    if (!problem.empty()) return fail(problem);

    // A command without run is answered here: its first argument names the subcommand to explain,
    // and without one the tool's own help is printed.
    if (command->run == nullptr) {
        const Command* about = nullptr;
        if (!parsed.arguments.empty()) {
            about = findCommand(tool, parsed.arguments[0]);
            if (about == nullptr) {
                // The mistake is in the name of the subcommand, not in help.
                parsed.command = nullptr;
                return fail(unknownCommand(tool, parsed.arguments[0]));
            }
        }
        printHelp(tool, about, out);
        request.kind = Request::Kind::kHelp;
        return request;
    }
    // The caller runs parsed.command; its run is known not to be null at this point.
    request.kind = Request::Kind::kRun;
    return request;
}

}  // namespace mediacodecs
