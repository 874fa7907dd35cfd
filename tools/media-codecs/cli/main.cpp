// SPDX-License-Identifier: Apache-2.0
// media-codecs: the command line. It parses the arguments, routes the
// library's log, loads the tree and hands the snapshot to the renderer or the
// checker that the subcommand names.
//
// Exit status: 0 success; 1 an unknown codec named to show or explain, a main
// list that failed to load in show or lost the codec explained, errors found
// by check, trees that differ in diff; 2 trouble: bad usage, a root that is
// not a directory, standard output that cannot be written, memory that ran
// out (the one message "media-codecs: out of memory"), an unexpected failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "VelmoraLog.h"
#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/EditDistance.h"
#include "check/Escape.h"
#include "check/Fix.h"
#include "cli/CommandLine.h"
#include "cli/Diff.h"
#include "cli/Explain.h"
#include "lsp/LanguageServer.h"
#include "output/CheckFormats.h"
#include "output/JsonRenderer.h"
#include "output/Output.h"
#include "output/TextRenderer.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitTrouble = 2;

// A root must name something: "--root=" is a mistake, and so is "--root"
// followed by another option, which would otherwise become a root named like
// the option. A directory whose name starts with "-" is given as "./-name".
std::string checkRootArgument(const std::string& value) {
    if (value.empty()) return "the root directory must not be empty";
    if (value[0] == '-') {
        return "'" + mediacodecs::escapeText(value) +
               "' is an option, not a root directory (write ./" + mediacodecs::escapeText(value) +
               " for a directory of that name)";
    }
    return "";
}

std::string checkNotEmpty(const std::string& value) {
    return value.empty() ? "the root directory must not be empty" : "";
}

// Why root cannot be loaded as a device tree, or "" when it is a directory.
std::string rootProblem(const std::string& root) {
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        return "cannot read the device tree " + mediacodecs::escapeText(root) + ": " +
               strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "the device tree " + mediacodecs::escapeText(root) + " is not a directory";
    }
    return "";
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

// Whether a name can be offered as one completion word: no space, no
// control byte and nothing else that the text output would escape, which
// would split the word or reach the terminal.
bool isCompletionWord(const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return !name.empty() && mediacodecs::escapeText(name) == name;
}

// show --names [CODEC [TYPE]], for the shell completion: the names one
// level below the ones given, one a line: the codecs, a codec's media
// types, or the limit keys and feature names of one of its media types.
int printNames(const mediacodecs::Catalogue& catalogue, const std::vector<std::string>& path,
               std::ostream& out) {
    std::vector<std::string> names;
    for (const auto& codec : catalogue.codecs) {
        if (path.empty()) {
            names.push_back(codec.name);
            continue;
        }
        if (codec.name != path[0]) continue;
        for (const auto& type : codec.types) {
            if (path.size() == 1) {
                names.push_back(type.name);
                continue;
            }
            if (type.name != path[1]) continue;
            for (const auto& limit : type.limits) names.push_back(limit.first);
            for (const auto& feature : type.featureValues) names.push_back(feature.first);
            for (const auto& feature : type.featureFlags) names.push_back(feature.first);
        }
    }
    for (const std::string& name : names) {
        if (isCompletionWord(name)) out << name << '\n';
    }
    return catalogue.status == velmora::kStatusOk ? 0 : kExitFailure;
}

int runShow(const mediacodecs::Parsed& parsed, std::ostream& out) {
    const std::string root = parsed.value("--root", "/");
    if (!rootsUsable({root})) return kExitTrouble;
    const mediacodecs::Catalogue catalogue = mediacodecs::loadCatalogue(root);
    const std::vector<std::string>& codecs = parsed.arguments;
    if (parsed.has("--names")) return printNames(catalogue, codecs, out);

    std::vector<const mediacodecs::CodecSnapshot*> selected;
    std::vector<std::string> unknown;
    if (codecs.empty()) {
        for (const auto& codec : catalogue.codecs) selected.push_back(&codec);
    } else {
        // Hash sets keep this linear in the number of names and codecs.
        const std::unordered_set<std::string> wanted(codecs.begin(), codecs.end());
        std::unordered_set<std::string> known;
        for (const auto& codec : catalogue.codecs) {
            if (wanted.count(codec.name) != 0) {
                selected.push_back(&codec);
                known.insert(codec.name);
            }
        }
        std::vector<std::string> names;
        for (const auto& codec : catalogue.codecs) names.push_back(codec.name);
        std::unordered_set<std::string> reported;
        for (const std::string& name : codecs) {
            if (known.count(name) != 0 || !reported.insert(name).second) continue;
            unknown.push_back(name);
            std::cerr << "media-codecs: "
                      << mediacodecs::unknownCodecProblem(name, root,
                                                          mediacodecs::closestNames(name, names))
                      << '\n';
        }
    }

    if (parsed.has("--json")) {
        mediacodecs::renderJson(catalogue, selected, unknown, out);
    } else {
        mediacodecs::renderText(catalogue, selected, out);
    }
    return catalogue.status == velmora::kStatusOk && unknown.empty() ? 0 : kExitFailure;
}

// The rule ids of a --disable or --enable value: RULE[,RULE...].
std::set<std::string> ruleIds(const std::string& list) {
    std::set<std::string> ids;
    size_t from = 0;
    while (from <= list.size()) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) ids.insert(list.substr(from, comma - from));
        from = comma + 1;
    }
    return ids;
}

std::string checkDisabledRules(const std::string& value) {
    return mediacodecs::checkRuleList(ruleIds(value), true);
}

std::string checkEnabledRules(const std::string& value) {
    return mediacodecs::checkRuleList(ruleIds(value), false);
}

const mediacodecs::Tool& tool();

int runCheck(const mediacodecs::Parsed& parsed, std::ostream& out) {
    const std::string root = parsed.value("--root", "/");
    const std::string format = parsed.value("--format", "text");
    if (parsed.has("--fix") && format != "text") {
        return mediacodecs::usageError(tool(), parsed.command,
                                       "check --fix prints text; leave out --format", std::cerr);
    }
    if (!rootsUsable({root})) return kExitTrouble;
    mediacodecs::CheckOptions options;
    options.strict = parsed.has("--strict");
    options.disabled = ruleIds(parsed.value("--disable", ""));
    options.enabled = ruleIds(parsed.value("--enable", ""));
    const mediacodecs::Catalogue catalogue =
        mediacodecs::loadCatalogue(root, mediacodecs::checkLoadOptions());
    if (parsed.has("--fix")) {
        // The fixes, then the check of the tree as they left it.
        const mediacodecs::FixOutcome fixed =
            mediacodecs::applyFixes(mediacodecs::checkCatalogue(catalogue, options));
        for (const std::string& line : fixed.applied) {
            out << mediacodecs::escapeText(line) << '\n';
        }
        for (const std::string& problem : fixed.problems) {
            std::cerr << "media-codecs: " << mediacodecs::escapeText(problem) << '\n';
        }
        if (!fixed.problems.empty()) return kExitTrouble;
        return mediacodecs::runCheck(
            mediacodecs::loadCatalogue(root, mediacodecs::checkLoadOptions()), options, out);
    }
    if (format == "text") return mediacodecs::runCheck(catalogue, options, out);
    const mediacodecs::CheckReport report = mediacodecs::checkCatalogue(catalogue, options);
    if (format == "json") {
        mediacodecs::renderCheckJson(catalogue, report, out);
    } else {
        mediacodecs::renderCheckSarif(catalogue, report, MEDIA_CODECS_VERSION, out);
    }
    return report.exitStatus;
}

int runExplain(const mediacodecs::Parsed& parsed, std::ostream& out) {
    mediacodecs::ExplainRequest request;
    request.root = parsed.value("--root", "/");
    request.json = parsed.has("--json");
    request.settings = parsed.has("--settings");
    const std::vector<std::string>& names = parsed.arguments;
    if (request.settings && !names.empty()) {
        return mediacodecs::usageError(tool(), parsed.command,
                                       "explain --settings takes no CODEC, but was given '" +
                                           mediacodecs::escapeText(names[0]) + "'",
                                       std::cerr);
    }
    if (!request.settings && names.empty()) {
        return mediacodecs::usageError(tool(), parsed.command,
                                       "explain needs a CODEC, or --settings", std::cerr);
    }
    if (!rootsUsable({request.root})) return kExitTrouble;
    if (!names.empty()) request.codec = names[0];
    if (names.size() > 1) request.type = names[1];
    if (names.size() > 2) request.key = names[2];
    return mediacodecs::runExplain(request, out, std::cerr);
}

int runDiff(const mediacodecs::Parsed& parsed, std::ostream& out) {
    if (!rootsUsable(parsed.arguments)) return kExitTrouble;
    const mediacodecs::Catalogue a = mediacodecs::loadCatalogue(parsed.arguments[0]);
    const mediacodecs::Catalogue b = mediacodecs::loadCatalogue(parsed.arguments[1]);
    const std::vector<mediacodecs::Change> changes = mediacodecs::diffCatalogues(a, b);
    if (parsed.has("--json")) {
        mediacodecs::renderDiffJson(a, b, changes, out);
    } else {
        mediacodecs::renderDiffText(a, b, changes, out);
    }
    return changes.empty() ? 0 : kExitFailure;
}

int runLsp(const mediacodecs::Parsed&, std::ostream&) {
    return mediacodecs::lsp::runLanguageServer(STDIN_FILENO, STDOUT_FILENO, std::cerr);
}

// The tool's command line: every subcommand with its options, arguments,
// help and exit statuses. A new subcommand or option is one more entry here.
const mediacodecs::Tool& tool() {
    using mediacodecs::Argument;
    using mediacodecs::Command;
    using mediacodecs::Option;
    const auto flag = [](const char* name, const char* help, bool hidden = false) {
        return mediacodecs::flagOption(name, help, hidden);
    };
    const Option root = mediacodecs::valueOption(
        "--root", "DIR", "Root of the device tree (default: /)", {}, checkRootArgument);
    const Option json = flag("--json", "Print one JSON document instead of text");
    const std::string trouble =
        "2  bad usage, a root that is not a directory, output that cannot be written, memory "
        "that ran out";
    static const mediacodecs::Tool description{
        "media-codecs",
        MEDIA_CODECS_VERSION,
        "Shows and checks the media codec catalogue that a device tree produces, and compares "
        "the catalogues of two trees.",
        {flag("--log", "Also write the library's raw log lines to standard error")},
        {
            Command{"show",
                    "Print the catalogue of a device tree, or of the named codecs",
                    {"[--root DIR] [--json] [CODEC...]"},
                    {root, json,
                     flag("--names", "Print only the names one level below CODEC [TYPE]", true)},
                    {Argument{"CODEC", "Show only these codecs", false, true, nullptr}},
                    {"Prints the load status, the global settings, then every decoder and "
                     "encoder with its media types (limits, features, feature values) and "
                     "quirks. A codec that is not in the catalogue is named on standard error "
                     "with the closest known names."},
                    {"0  shown",
                     "1  a named codec is unknown or the main codec list failed to load", trouble},
                    runShow},
            Command{"check",
                    "Report every problem of a device tree with its location",
                    {"[--root DIR] [--strict] [--disable RULES] [--enable RULES] [--format "
                     "text|json|sarif]",
                     "[--root DIR] [--strict] [--disable RULES] [--enable RULES] --fix"},
                    {root, flag("--strict", "Treat warnings as errors"),
                     mediacodecs::valueOption(
                         "--format", "FORMAT",
                         "text (the default), json (one document) or sarif (a SARIF 2.1.0 log)",
                         {"text", "json", "sarif"}),
                     mediacodecs::valueOption("--disable", "RULES",
                                              "Leave out these warning rules (comma-separated; "
                                              "all for every one)",
                                              {}, checkDisabledRules),
                     mediacodecs::valueOption("--enable", "RULES",
                                              "Report these warning rules even when disabled", {},
                                              checkEnabledRules),
                     flag("--fix",
                          "Apply the certain fixes (names in tags), print them, then check again")},
                    {},
                    {"Prints FILE:LINE:COLUMN: error|warning: MESSAGE [RULE] lines, each "
                     "followed by its FILE:LINE:COLUMN: note: lines, then one summary "
                     "line. A failure in any top-level file is an error, as is a missing main "
                     "codec list or a load without codecs; every element, attribute, entity or "
                     "text the load passes over or will misread "
                     "is a warning; a missing profiling results file is only mentioned in the "
                     "summary."},
                    {"0  no errors (and no warnings under --strict)",
                     "1  errors (or, under --strict, warnings)", trouble},
                    runCheck},
            Command{
                "explain",
                "Print where each entry of a codec, or each global setting, came from",
                {"[--root DIR] [--json] CODEC [TYPE [KEY]]", "[--root DIR] [--json] --settings"},
                {root, json, flag("--settings", "Explain the global settings instead of a codec")},
                {Argument{"CODEC", "The codec", false, false, nullptr},
                 Argument{"TYPE", "One of its media types", false, false, nullptr},
                 Argument{"KEY", "One limit or feature of that media type", false, false, nullptr}},
                {"For each media type, limit, feature and quirk of CODEC (or of its media "
                 "type TYPE, or only KEY of it), its value in the catalogue and every write "
                 "of it in load order: FILE:LINE:COLUMN, the value written and the value "
                 "replaced, and whether the performance list or the profiling results wrote "
                 "it. A codec lost when the main codec list failed is shown with where it "
                 "was lost."},
                {"0  explained",
                 "1  an unknown codec, media type or key (the closest names are suggested), "
                 "or a codec lost when the main codec list failed",
                 trouble},
                runExplain},
            Command{"diff",
                    "Print how the catalogue of ROOT_B differs from ROOT_A's",
                    {"[--json] ROOT_A ROOT_B"},
                    {json},
                    {Argument{"ROOT_A", "The device tree before", true, false, checkNotEmpty},
                     Argument{"ROOT_B", "The device tree after", true, false, checkNotEmpty}},
                    {"Prints one change a line (+ added, - removed, ~ changed) in catalogue "
                     "order: the load status, settings, codecs and, within a codec, its kind, "
                     "media types, limits, features and quirks; then one summary line. A main "
                     "codec list that failed on either side is reported first."},
                    {"0  same", "1  different", trouble},
                    runDiff},
            Command{"lsp",
                    "Serve the Language Server Protocol on standard input and output",
                    {""},
                    {},
                    {},
                    {"Speaks the Language Server Protocol 3.17 (JSON-RPC 2.0 with Content-Length "
                     "framing) on standard input and output, and logs its own messages to "
                     "standard error. Each workspace folder is a device tree; a file outside "
                     "every folder belongs to the tree above its configuration directory; "
                     "initializationOptions.root names one tree for all."},
                    {"0  after shutdown and exit",
                     "1  exit without shutdown, or the input ended first", "2  bad usage"},
                    runLsp},
            Command{"help",
                    "Print the help of the tool, or of a subcommand",
                    {"[SUBCOMMAND]"},
                    {},
                    {Argument{"SUBCOMMAND", "The subcommand whose help to print", false, false,
                              nullptr}},
                    {},
                    {"0  printed", "2  bad usage"},
                    nullptr},
        }};
    return description;
}

// Parses the arguments and runs the subcommand, writing its output to out.
int run(int argc, char** argv, std::ostream& out) {
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    const mediacodecs::Request request =
        mediacodecs::parseCommandLine(tool(), words, out, std::cerr);
    switch (request.kind) {
        case mediacodecs::Request::Kind::kHelp:
        case mediacodecs::Request::Kind::kVersion:
            return 0;
        case mediacodecs::Request::Kind::kUsageError:
            return kExitTrouble;
        case mediacodecs::Request::Kind::kRun:
            break;
    }
    // By default the tool's own output stands alone.
    if (!request.parsed.has("--log")) velmora::setLogSink([](int, const char*, const char*) {});
    return request.parsed.command->run(request.parsed, out);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed standard descriptor would be taken by the first file opened,
    // so output would land in a configuration file or nowhere.
    if (!mediacodecs::isOpenDescriptor(STDERR_FILENO)) {
        const int fd = open("/dev/null", O_WRONLY);
        if (fd > STDERR_FILENO) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    if (!mediacodecs::isOpenDescriptor(STDOUT_FILENO)) {
        std::cerr << "media-codecs: cannot write to standard output: " << strerror(EBADF) << '\n';
        return kExitTrouble;
    }

    mediacodecs::StandardOutput buffer;
    std::ostream out(&buffer);
    int status = kExitTrouble;
    // Nothing escapes main: memory that runs out (in the tool, or in a load,
    // also where the library forgives it) is the one message "out of
    // memory"; any other unexpected failure is named on standard error. Both
    // count as trouble.
    try {
        status = run(argc, argv, out);
    } catch (const std::bad_alloc&) {
        // Needs no allocation of its own.
        fputs("media-codecs: out of memory\n", stderr);
        return kExitTrouble;
    } catch (const std::exception& e) {
        std::cerr << "media-codecs: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "media-codecs: unexpected failure\n";
    }
    const int error = buffer.finish();
    if (error == 0) return status;
    // A reader that went away (a pipe into head) needs no message.
    if (error != EPIPE) {
        std::cerr << "media-codecs: cannot write to standard output: " << strerror(error) << '\n';
    }
    return kExitTrouble;
}
