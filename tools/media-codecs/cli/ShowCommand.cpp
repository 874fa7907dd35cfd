// SPDX-License-Identifier: Apache-2.0
// show: the catalogue of a device tree, or of the named codecs; and the
// names one level below, for the shell completion.

#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/EditDistance.h"
#include "check/Escape.h"
#include "cli/Explain.h"
#include "cli/Subcommands.h"
#include "output/JsonRenderer.h"
#include "output/TextRenderer.h"

namespace mediacodecs {

namespace {

// Whether a name can be offered as one completion word: no space, no
// control byte and nothing else that the text output would escape, which
// would split the word or reach the terminal.
bool isCompletionWord(const std::string& name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return !name.empty() && escapeText(name) == name;
}

// show --names [CODEC [TYPE]], for the shell completion: the names one
// level below the ones given, one a line: the codecs, a codec's media
// types, or the limit keys and feature names of one of its media types.
int printNames(const Catalogue& catalogue, const std::vector<std::string>& path,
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

int runShow(const Parsed& parsed, std::ostream& out) {
    const std::string root = parsed.value("--root", "/");
    if (!rootsUsable({root})) return kExitTrouble;
    // show prints nothing of what the load passed over (reportLoadOptions).
    const Catalogue catalogue = loadCatalogue(root, reportLoadOptions());
    const std::vector<std::string>& codecs = parsed.arguments;
    if (parsed.has("--names")) return printNames(catalogue, codecs, out);

    std::vector<const CodecSnapshot*> selected;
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
                      << unknownCodecProblem(name, root, closestNames(name, names)) << '\n';
        }
    }

    if (parsed.has("--json")) {
        renderJson(catalogue, selected, unknown, out);
    } else {
        renderText(catalogue, selected, out);
    }
    return catalogue.status == velmora::kStatusOk && unknown.empty() ? 0 : kExitFailure;
}

}  // namespace

Command showCommand() {
    return Command{
        "show",
        "Print the catalogue of a device tree, or of the named codecs",
        {"[--root DIR] [--json] [CODEC...]"},
        {rootOption(), jsonOption(),
         flagOption("--names", "Print only the names one level below CODEC [TYPE]", true)},
        {Argument{"CODEC", "Show only these codecs", false, true, nullptr}},
        {"Prints the load status, the global settings, then every decoder and "
         "encoder with its media types (limits, features, feature values) and "
         "quirks. A codec that is not in the catalogue is named on standard error "
         "with the closest known names."},
        {"0  shown", "1  a named codec is unknown or the main codec list failed to load",
         troubleStatus()},
        runShow};
}

}  // namespace mediacodecs
