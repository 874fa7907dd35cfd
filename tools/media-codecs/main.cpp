// media-codecs: the command line. It parses the arguments, routes the
// library's log, loads the tree and hands the snapshot to the renderer or the
// checker that the subcommand names.
//
// Exit status: 0 success; 1 an unknown codec named to show, a main list that
// failed to load in show, or errors found by check; 2 bad usage.

#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "Checker.h"
#include "JsonRenderer.h"
#include "TextRenderer.h"
#include "VelmoraLog.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kVersion[] = "media-codecs " MEDIA_CODECS_VERSION;

struct ShowArguments {
    std::string root = "/";
    bool json = false;
    // Hidden: prints only the codec names, for the shell completion.
    bool names = false;
    std::vector<std::string> codecs;
};

struct CheckArguments {
    std::string root = "/";
    mediacodecs::CheckOptions options;
};

// Whether a codec name can be offered as one completion word: no space and
// no control byte, which would split the word or reach the terminal.
bool isCompletionWord(const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return !name.empty();
}

int runShow(const ShowArguments& args) {
    const mediacodecs::Catalogue catalogue = mediacodecs::loadCatalogue(args.root);

    if (args.names) {
        for (const auto& codec : catalogue.codecs) {
            if (isCompletionWord(codec.name)) std::cout << codec.name << '\n';
        }
        return catalogue.status == velmora::kStatusOk ? 0 : kExitFailure;
    }

    std::vector<const mediacodecs::CodecSnapshot*> selected;
    if (args.codecs.empty()) {
        for (const auto& codec : catalogue.codecs) selected.push_back(&codec);
    } else {
        const std::set<std::string> wanted(args.codecs.begin(), args.codecs.end());
        for (const auto& codec : catalogue.codecs) {
            if (wanted.count(codec.name) != 0) selected.push_back(&codec);
        }
        bool unknown = false;
        for (const std::string& name : args.codecs) {
            bool found = false;
            for (const auto* codec : selected) found = found || codec->name == name;
            if (!found) {
                std::cerr << "media-codecs: no codec named '" << name << "' in the catalogue of "
                          << args.root << " (see 'media-codecs show --root " << args.root
                          << "' for the list)\n";
                unknown = true;
            }
        }
        if (unknown) return kExitFailure;
    }

    if (args.json) {
        mediacodecs::renderJson(catalogue, selected, std::cout);
    } else {
        mediacodecs::renderText(catalogue, selected, std::cout);
    }
    return catalogue.status == velmora::kStatusOk ? 0 : kExitFailure;
}

int run(int argc, char** argv) {
    CLI::App app{"Shows and checks the media codec catalogue that a device tree produces.",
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
        "load; 2 bad usage.");
    showCommand->set_version_flag("--version", kVersion);
    showCommand->add_option("--root", show.root, "Root of the device tree")->capture_default_str();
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
        "Exit status: 0 no errors (and no warnings under --strict); 1 otherwise; 2 bad usage.");
    checkCommand->set_version_flag("--version", kVersion);
    checkCommand->add_option("--root", check.root, "Root of the device tree")
        ->capture_default_str();
    checkCommand->add_flag("--strict", check.options.strict, "Treat warnings as errors");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests are successes; every other parse error is
        // bad usage.
        const int status = app.exit(e);
        return status == 0 ? 0 : kExitUsage;
    }

    // By default the tool's own output stands alone.
    if (!log) velmora::setLogSink([](int, const char*, const char*) {});

    if (*showCommand) return runShow(show);
    return mediacodecs::runCheck(mediacodecs::loadCatalogue(check.root), check.options, std::cout);
}

}  // namespace

// Nothing escapes main: an unexpected failure (memory exhausted, say) is
// named on standard error and exits 1.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "media-codecs: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "media-codecs: unexpected failure\n";
    }
    return kExitFailure;
}
