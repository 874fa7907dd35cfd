// SPDX-License-Identifier: Apache-2.0
// format: one file, or every file the load of a device tree reads, laid out
// by the formatter the language server uses; rewritten in place, listed
// (--check) or shown as a unified diff (--diff).

#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "check/Catalogue.h"
#include "check/Config.h"
#include "check/Escape.h"
#include "check/Fix.h"
#include "check/Source.h"
#include "cli/Subcommands.h"
#include "output/Formatter.h"

namespace mediacodecs {

namespace {

std::string checkIndent(const std::string& value) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || value[0] == '-' || n > kMaxFormatIndent) {
        return "takes a number of spaces from 0 (a tab) to " + std::to_string(kMaxFormatIndent) +
               ", not '" + escapeText(value) + "'";
    }
    return "";
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The files to format: the one given, or those the load of the root reads.
std::vector<FixedFile> filesToFormat(const Parsed& parsed) {
    std::vector<FixedFile> files;
    if (!parsed.has("--root")) {
        FixedFile file;
        file.fullPath = file.shownPath = file.devicePath = parsed.arguments[0];
        files.push_back(file);
        return files;
    }
    const std::string root = withoutTrailingSlashes(parsed.value("--root", "/"));
    const std::string prefix = root == "/" ? "" : root;
    LoadOptions options;
    options.codecs = false;
    const Catalogue catalogue = loadCatalogue(root, options);
    std::vector<std::string> paths;
    for (const TopLevelOutcome& top : catalogue.topLevelFiles) {
        if (!top.notFound && !top.path.empty()) paths.push_back(top.path);
    }
    for (const Catalogue::Inclusion& inclusion : catalogue.inclusions) {
        paths.push_back(inclusion.path);
    }
    for (const std::string& path : paths) {
        bool seen = false;
        for (const FixedFile& file : files) seen = seen || file.fullPath == path;
        if (seen) continue;
        FixedFile file;
        file.fullPath = file.shownPath = path;
        file.devicePath =
            path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path;
        files.push_back(file);
    }
    return files;
}

// The [format] table that applies: --config's file, else media-codecs.toml
// at --root, else the nearest one above FILE. False after saying what is
// wrong with the file.
bool formatConfig(const Parsed& parsed, CheckConfig* config) {
    std::string problem;
    bool read = true;
    if (parsed.has("--config")) {
        read = readCheckConfig(parsed.value("--config", ""), config, &problem);
    } else if (parsed.has("--root")) {
        const std::string atRoot = treeConfigPath(parsed.value("--root", "/"));
        if (!atRoot.empty()) read = readCheckConfig(atRoot, config, &problem);
    } else {
        read = nearestConfig(parsed.arguments[0], config, &problem);
    }
    if (!read) std::cerr << "media-codecs: " << problem << '\n';
    return read;
}

int runFormat(const Parsed& parsed, std::ostream& out) {
    if (parsed.has("--root") == !parsed.arguments.empty()) {
        return usageError(tool(), parsed.command,
                          parsed.arguments.empty() ? "format needs a FILE or --root DIR"
                                                   : "format takes a FILE or --root DIR, not both",
                          std::cerr);
    }
    if (parsed.has("--check") && parsed.has("--diff")) {
        return usageError(tool(), parsed.command, "--check and --diff do not go together",
                          std::cerr);
    }
    if (parsed.has("--root") && !rootsUsable({parsed.value("--root", "/")})) return kExitTrouble;
    CheckConfig config;
    if (!formatConfig(parsed, &config)) return kExitTrouble;
    // The command line wins over the file.
    FormatOptions options;
    options.splitAttributes =
        parsed.has("--split-attributes") || (config.splitAttributesGiven && config.splitAttributes);
    options.indent = parsed.has("--indent")
                         ? static_cast<unsigned>(
                               std::strtoul(parsed.value("--indent", "4").c_str(), nullptr, 10))
                         : config.indent;
    bool trouble = false;
    FixPlan plan;
    for (FixedFile& file : filesToFormat(parsed)) {
        if (!readRegularFile(file.fullPath, &file.before)) {
            std::cerr << "media-codecs: cannot read " << escapeText(file.shownPath) << '\n';
            trouble = true;
            continue;
        }
        const FormatResult result = formatDocument(file.before, options);
        if (!result.formatted) {
            // "FILE:LINE:COLUMN: what", or "FILE: what" without a place.
            const bool placed =
                !result.problem.empty() && result.problem[0] >= '0' && result.problem[0] <= '9';
            std::cerr << "media-codecs: " << escapeText(file.shownPath) << (placed ? ":" : ": ")
                      << escapeText(result.problem) << "; the file is left as it is\n";
            trouble = true;
            continue;
        }
        if (result.text == file.before) continue;
        file.after = result.text;
        plan.files.push_back(std::move(file));
    }
    if (parsed.has("--check")) {
        for (const FixedFile& file : plan.files) {
            out << escapeText(file.shownPath) << ": not formatted\n";
        }
    } else if (parsed.has("--diff")) {
        out << unifiedDiff(plan);
    } else {
        for (const std::string& problem : writeFixes(plan)) {
            std::cerr << "media-codecs: " << escapeText(problem) << '\n';
            trouble = true;
        }
    }
    if (trouble) return kExitTrouble;
    const bool reported = parsed.has("--check") || parsed.has("--diff");
    return reported && !plan.files.empty() ? kExitFailure : 0;
}

}  // namespace

Command formatCommand() {
    Option root = rootOption();
    root.help = "Format every file the load of this device tree reads";
    return Command{
        "format",
        "Lay a configuration file out, one element a line",
        {"[--check | --diff] [--split-attributes] [--indent WIDTH] [--config FILE] FILE",
         "[--check | --diff] [--split-attributes] [--indent WIDTH] [--config FILE] --root DIR"},
        {root, flagOption("--check", "List the files that are not formatted, change nothing"),
         flagOption("--diff", "Print what formatting would change as a unified diff"),
         flagOption("--split-attributes",
                    "Put each attribute of an element with several on a line of its own"),
         valueOption("--indent", "WIDTH",
                     "Spaces a nesting level indents, 0 for a tab (default: 4)", {}, checkIndent),
         valueOption("--config", "FILE",
                     "Read indent and split-attributes from FILE's [format] table (default: "
                     "media-codecs.toml at the root, or the nearest one above FILE)")},
        {Argument{"FILE", "The configuration file to format", false, false, checkNotEmpty}},
        {"Indents each element by its nesting, one element a line; attributes keep their order, "
         "quotes and values, and comments, CDATA sections, entity references, the XML "
         "declaration, a byte-order mark, line ends and every text that is not blank stay as "
         "written. A formatted file loads to the same catalogue, and formatting it again changes "
         "nothing. A file that is not well-formed XML, or is in UTF-16, is left as it is. Files "
         "are rewritten in place, through a temporary file, keeping their mode. The [format] "
         "table of media-codecs.toml sets indent and split-attributes for the tree; the "
         "command line wins over it."},
        {"0  formatted, or already formatted", "1  --check or --diff found a file to format",
         troubleStatus() + ", a file that cannot be read or is not well-formed"},
        runFormat};
}

}  // namespace mediacodecs
