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
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "Catalogue.h"
#include "CheckFormats.h"
#include "Checker.h"
#include "Diff.h"
#include "Escape.h"
#include "Explain.h"
#include "JsonRenderer.h"
#include "Output.h"
#include "TextRenderer.h"
#include "VelmoraLog.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitTrouble = 2;

constexpr char kVersion[] = "media-codecs " MEDIA_CODECS_VERSION;

struct ShowArguments {
    std::string root = "/";
    bool json = false;
    std::vector<std::string> codecs;
    // Hidden: prints only the codec names, for the shell completion.
    bool names = false;
};

struct CheckArguments {
    std::string root = "/";
    mediacodecs::CheckOptions options;
    // text, json or sarif.
    std::string format = "text";
};

struct ExplainArguments {
    mediacodecs::ExplainRequest request;
    // CODEC [TYPE [KEY]].
    std::vector<std::string> names;
};

struct DiffArguments {
    bool json = false;
    std::vector<std::string> roots;
};

// A root must name something: "--root=" is a mistake, and so is "--root"
// followed by another option, which would otherwise become a root named like
// the option. A directory whose name starts with "-" is given as "./-name".
std::string checkRootArgument(std::string& value) {
    if (value.empty()) return "the root directory must not be empty";
    if (value[0] == '-') {
        return "'" + mediacodecs::escapeText(value) +
               "' is an option, not a root directory (write ./" + mediacodecs::escapeText(value) +
               " for a directory of that name)";
    }
    return "";
}

std::string checkNotEmpty(std::string& value) {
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

// Whether a codec name can be offered as one completion word: no space, no
// control byte and nothing else that the text output would escape, which
// would split the word or reach the terminal.
bool isCompletionWord(const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return !name.empty() && mediacodecs::escapeText(name) == name;
}

int runShow(const ShowArguments& args, std::ostream& out) {
    const mediacodecs::Catalogue catalogue = mediacodecs::loadCatalogue(args.root);

    if (args.names) {
        for (const auto& codec : catalogue.codecs) {
            if (isCompletionWord(codec.name)) out << codec.name << '\n';
        }
        return catalogue.status == velmora::kStatusOk ? 0 : kExitFailure;
    }

    std::vector<const mediacodecs::CodecSnapshot*> selected;
    std::vector<std::string> unknown;
    if (args.codecs.empty()) {
        for (const auto& codec : catalogue.codecs) selected.push_back(&codec);
    } else {
        // Hash sets keep this linear in the number of names and codecs.
        const std::unordered_set<std::string> wanted(args.codecs.begin(), args.codecs.end());
        std::unordered_set<std::string> known;
        for (const auto& codec : catalogue.codecs) {
            if (wanted.count(codec.name) != 0) {
                selected.push_back(&codec);
                known.insert(codec.name);
            }
        }
        std::unordered_set<std::string> reported;
        for (const std::string& name : args.codecs) {
            if (known.count(name) != 0 || !reported.insert(name).second) continue;
            unknown.push_back(name);
            std::cerr << "media-codecs: no codec named '" << mediacodecs::escapeText(name)
                      << "' in the catalogue of " << mediacodecs::escapeText(args.root)
                      << " (see 'media-codecs show --root " << mediacodecs::escapeText(args.root)
                      << "' for the list)\n";
        }
    }

    if (args.json) {
        mediacodecs::renderJson(catalogue, selected, unknown, out);
    } else if (unknown.empty()) {
        mediacodecs::renderText(catalogue, selected, out);
    }
    return catalogue.status == velmora::kStatusOk && unknown.empty() ? 0 : kExitFailure;
}

int runDiff(const DiffArguments& args, std::ostream& out) {
    const mediacodecs::Catalogue a = mediacodecs::loadCatalogue(args.roots[0]);
    const mediacodecs::Catalogue b = mediacodecs::loadCatalogue(args.roots[1]);
    const std::vector<mediacodecs::Change> changes = mediacodecs::diffCatalogues(a, b);
    if (args.json) {
        mediacodecs::renderDiffJson(a, b, changes, out);
    } else {
        mediacodecs::renderDiffText(a, b, changes, out);
    }
    return changes.empty() ? 0 : kExitFailure;
}

CLI::Option* addRootOption(CLI::App* command, std::string* root) {
    return command->add_option("--root", *root, "Root of the device tree")
        ->capture_default_str()
        ->check(CLI::Validator(checkRootArgument, "DIR"));
}

// Parses the arguments and runs the subcommand, writing its output to out.
int run(int argc, char** argv, std::ostream& out) {
    CLI::App app{
        "Shows and checks the media codec catalogue that a device tree produces, and "
        "compares the catalogues of two trees.",
        "media-codecs"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    app.fallthrough();
    bool log = false;
    app.add_flag("--log", log, "Also write the library's raw log lines to standard error");

    ShowArguments show;
    CLI::App* showCommand =
        app.add_subcommand("show", "Print the catalogue of a device tree, or of the named codecs");
    showCommand->footer(
        "Prints the load status, the global settings, then every decoder and encoder with its "
        "media types (limits, features, feature values) and quirks.\n"
        "Exit status: 0 shown; 1 a named codec is unknown or the main codec list failed to "
        "load; 2 bad usage, a root that is not a directory, output that cannot be written, "
        "memory that ran out.");
    showCommand->set_version_flag("--version", kVersion);
    addRootOption(showCommand, &show.root);
    showCommand->add_flag("--json", show.json, "Print one JSON document instead of text");
    showCommand->add_option("CODEC", show.codecs, "Show only these codecs");
    // No group: left out of the help, as it serves the shell completion only.
    showCommand->add_flag("--names", show.names, "Print only the codec names, one a line")
        ->group("");

    CheckArguments check;
    CLI::App* checkCommand =
        app.add_subcommand("check", "Report every problem of a device tree with its location");
    checkCommand->footer(
        "Prints FILE:LINE:COLUMN: error|warning: MESSAGE lines, then one summary line. A "
        "failure in any top-level file is an error, as is a missing main codec list; every "
        "element, attribute, entity or text the load passes over is a warning; a missing "
        "profiling results file is only mentioned in the summary.\n"
        "Exit status: 0 no errors (and no warnings under --strict); 1 otherwise; 2 bad usage, "
        "a root that is not a directory, output that cannot be written, memory that ran out.");
    checkCommand->set_version_flag("--version", kVersion);
    addRootOption(checkCommand, &check.root);
    checkCommand->add_flag("--strict", check.options.strict, "Treat warnings as errors");
    checkCommand
        ->add_option("--format", check.format,
                     "text (the default), json (one document) or sarif (a SARIF 2.1.0 log)")
        ->check(CLI::IsMember({"text", "json", "sarif"}));

    ExplainArguments explain;
    CLI::App* explainCommand = app.add_subcommand(
        "explain", "Print where each entry of a codec, or each global setting, came from");
    explainCommand->footer(
        "For each media type, limit, feature and quirk of CODEC (or of its media type TYPE, or "
        "only KEY of it), its value in the catalogue and every write of it in load order: "
        "FILE:LINE:COLUMN, the value written and the value replaced, and whether the "
        "performance list or the profiling results wrote it. A codec lost when the main codec "
        "list failed is shown with where it was lost.\n"
        "Exit status: 0 explained; 1 an unknown codec (the closest names are suggested), media "
        "type or key, or a codec lost when the main codec list failed; 2 bad usage, a root that "
        "is not a directory, output that cannot be written, memory that ran out.");
    explainCommand->set_version_flag("--version", kVersion);
    addRootOption(explainCommand, &explain.request.root);
    explainCommand->add_flag("--json", explain.request.json,
                             "Print one JSON document instead of text");
    CLI::Option* settingsFlag = explainCommand->add_flag(
        "--settings", explain.request.settings, "Explain the global settings instead of a codec");
    explainCommand
        ->add_option("CODEC TYPE KEY", explain.names,
                     "The codec, one of its media "
                     "types, one key of that type")
        ->expected(1, 3)
        ->excludes(settingsFlag);

    DiffArguments diff;
    CLI::App* diffCommand =
        app.add_subcommand("diff", "Print how the catalogue of ROOT_B differs from ROOT_A's");
    diffCommand->footer(
        "Prints one change a line (+ added, - removed, ~ changed) in catalogue order: the load "
        "status, settings, codecs and, within a codec, its kind, media types, limits, features "
        "and quirks; then one summary line. A main codec list that failed on either side is "
        "reported first.\n"
        "Exit status: 0 same; 1 different; 2 bad usage, a root that is not a directory, output "
        "that cannot be written, memory that ran out.");
    diffCommand->set_version_flag("--version", kVersion);
    diffCommand->add_flag("--json", diff.json, "Print one JSON document instead of text");
    diffCommand->add_option("ROOT_A ROOT_B", diff.roots, "The two device trees")
        ->required()
        ->expected(2)
        ->check(CLI::Validator(checkNotEmpty, "DIR"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests are successes; every other parse error is
        // bad usage.
        const int status = app.exit(e, out, std::cerr);
        return status == 0 ? 0 : kExitTrouble;
    }

    // By default the tool's own output stands alone.
    if (!log) velmora::setLogSink([](int, const char*, const char*) {});

    if (*showCommand) {
        if (!rootsUsable({show.root})) return kExitTrouble;
        return runShow(show, out);
    }
    if (*diffCommand) {
        if (!rootsUsable(diff.roots)) return kExitTrouble;
        return runDiff(diff, out);
    }
    if (*explainCommand) {
        mediacodecs::ExplainRequest& request = explain.request;
        if (!request.settings && explain.names.empty()) {
            std::cerr << "media-codecs explain: name a codec, or give --settings\n"
                         "Run with --help for more information.\n";
            return kExitTrouble;
        }
        if (!rootsUsable({request.root})) return kExitTrouble;
        if (!explain.names.empty()) request.codec = explain.names[0];
        if (explain.names.size() > 1) request.type = explain.names[1];
        if (explain.names.size() > 2) request.key = explain.names[2];
        return mediacodecs::runExplain(request, out, std::cerr);
    }
    if (!rootsUsable({check.root})) return kExitTrouble;
    mediacodecs::LoadOptions messagesOnly;
    messagesOnly.codecs = false;
    const mediacodecs::Catalogue catalogue = mediacodecs::loadCatalogue(check.root, messagesOnly);
    if (check.format == "text") return mediacodecs::runCheck(catalogue, check.options, out);
    const mediacodecs::CheckReport report = mediacodecs::checkCatalogue(catalogue, check.options);
    if (check.format == "json") {
        mediacodecs::renderCheckJson(catalogue, report, out);
    } else {
        mediacodecs::renderCheckSarif(catalogue, report, MEDIA_CODECS_VERSION, out);
    }
    return report.exitStatus;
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
