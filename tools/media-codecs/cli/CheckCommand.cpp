// SPDX-License-Identifier: Apache-2.0
// check: every problem of a device tree, in text, JSON or SARIF, and the
// certain fixes applied with --fix.

#include <algorithm>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Escape.h"
#include "check/Fix.h"
#include "cli/Subcommands.h"
#include "output/CheckFormats.h"

namespace mediacodecs {

namespace {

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
    return checkRuleList(ruleIds(value), true);
}

std::string checkEnabledRules(const std::string& value) {
    return checkRuleList(ruleIds(value), false);
}

int runCheckCommand(const Parsed& parsed, std::ostream& out) {
    const std::string root = parsed.value("--root", "/");
    const std::string format = parsed.value("--format", "text");
    if (parsed.has("--fix") && format != "text") {
        return usageError(tool(), parsed.command, "check --fix prints text; leave out --format",
                          std::cerr);
    }
    if (!rootsUsable({root})) return kExitTrouble;
    CheckOptions options;
    options.strict = parsed.has("--strict");
    options.disabled = ruleIds(parsed.value("--disable", ""));
    options.enabled = ruleIds(parsed.value("--enable", ""));
    const Catalogue catalogue = loadCatalogue(root, checkLoadOptions());
    if (parsed.has("--fix")) {
        // The fixes, then the check of the tree as they left it.
        const FixOutcome fixed = applyFixes(checkCatalogue(catalogue, options));
        for (const std::string& line : fixed.applied) {
            out << escapeText(line) << '\n';
        }
        for (const std::string& problem : fixed.problems) {
            std::cerr << "media-codecs: " << escapeText(problem) << '\n';
        }
        if (!fixed.problems.empty()) return kExitTrouble;
        return runCheck(loadCatalogue(root, checkLoadOptions()), options, out);
    }
    if (format == "text") return runCheck(catalogue, options, out);
    const CheckReport report = checkCatalogue(catalogue, options);
    if (format == "json") {
        renderCheckJson(catalogue, report, out);
    } else {
        renderCheckSarif(catalogue, report, MEDIA_CODECS_VERSION, out);
    }
    return report.exitStatus;
}

}  // namespace

Command checkCommand() {
    return Command{
        "check",
        "Report every problem of a device tree with its location",
        {"[--root DIR] [--strict] [--disable RULES] [--enable RULES] [--format "
         "text|json|sarif]",
         "[--root DIR] [--strict] [--disable RULES] [--enable RULES] --fix"},
        {rootOption(), flagOption("--strict", "Treat warnings as errors"),
         valueOption("--format", "FORMAT",
                     "text (the default), json (one document) or sarif (a SARIF 2.1.0 log)",
                     {"text", "json", "sarif"}),
         valueOption("--disable", "RULES",
                     "Leave out these warning rules (comma-separated; "
                     "all for every one)",
                     {}, checkDisabledRules),
         valueOption("--enable", "RULES", "Report these warning rules even when disabled", {},
                     checkEnabledRules),
         flagOption("--fix",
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
         "1  errors (or, under --strict, warnings)", troubleStatus()},
        runCheckCommand};
}

}  // namespace mediacodecs
