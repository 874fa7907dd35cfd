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

// check --fix and check --diff: the rounds of certain fixes, then either
// the files written, the fixes printed and the fixed tree checked, or the
// unified diff of what writing them would change (exit status 1 when there
// is one, as diff's).
int runFixes(const std::string& root, const CheckOptions& options, bool diffOnly,
             std::ostream& out) {
    const FixPlan plan = planFixes(root, options);
    if (diffOnly) {
        const std::string diff = unifiedDiff(plan);
        out << diff;
        return diff.empty() ? 0 : 1;
    }
    const std::vector<std::string> problems = writeFixes(plan);
    for (const std::string& problem : problems) {
        std::cerr << "media-codecs: " << escapeText(problem) << '\n';
    }
    if (!problems.empty()) return kExitTrouble;
    for (const std::string& line : plan.applied) out << escapeText(line) << '\n';
    for (const std::string& line : plan.refused) out << escapeText(line) << '\n';
    const Catalogue catalogue = loadCatalogue(root, checkLoadOptions());
    const CheckReport report = checkCatalogue(catalogue, options);
    std::string fixed = plan.findingsFixed == 0
                            ? std::string("no certain fix")
                            : "fixed " + countOf(plan.findingsFixed, "finding") + " in " +
                                  countOf(plan.rounds, "round");
    if (plan.roundsExhausted) fixed += ", the most it runs; run it again for more";
    const size_t left = report.findings.size();
    out << fixed << "; "
        << (left == 0 ? std::string("no finding remains")
                      : countOf(left, "finding") + (left == 1 ? " remains" : " remain"))
        << '\n';
    renderCheckText(report, out);
    return report.exitStatus;
}

int runCheckCommand(const Parsed& parsed, std::ostream& out) {
    const std::string root = parsed.value("--root", "/");
    const std::string format = parsed.value("--format", "text");
    const bool fix = parsed.has("--fix");
    const bool diff = parsed.has("--diff");
    if (fix && diff) {
        return usageError(tool(), parsed.command,
                          "check --diff shows what --fix would write; give one of them", std::cerr);
    }
    if ((fix || diff) && format != "text") {
        return usageError(
            tool(), parsed.command,
            std::string("check ") + (fix ? "--fix" : "--diff") + " prints text; leave out --format",
            std::cerr);
    }
    if (!rootsUsable({root})) return kExitTrouble;
    CheckOptions options;
    options.strict = parsed.has("--strict");
    options.disabled = ruleIds(parsed.value("--disable", ""));
    options.enabled = ruleIds(parsed.value("--enable", ""));
    if (fix || diff) return runFixes(root, options, diff, out);
    if (format == "text") return runCheck(loadCatalogue(root, checkLoadOptions()), options, out);
    // The fixes offered are the certain ones, those --fix would apply.
    LoadOptions load = checkLoadOptions();
    load.codecs = true;
    const Catalogue catalogue = loadCatalogue(root, load);
    CheckReport report = checkCatalogue(catalogue, options);
    keepCertainFixes(catalogue, &report);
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
         "[--root DIR] [--strict] [--disable RULES] [--enable RULES] --fix",
         "[--root DIR] [--disable RULES] [--enable RULES] --diff"},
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
                    "Apply the certain fixes (names in tags) in rounds, print them, then check "
                    "again"),
         flagOption("--diff", "Print what --fix would change as a unified diff; change nothing")},
        {},
        {"Prints FILE:LINE:COLUMN: error|warning: MESSAGE [RULE] lines, each "
         "followed by its FILE:LINE:COLUMN: note: lines, then one summary "
         "line. A failure in any top-level file is an error, as is a missing main "
         "codec list or a load without codecs; every element, attribute, entity or "
         "text the load passes over or will misread "
         "is a warning; a missing profiling results file is only mentioned in the "
         "summary.",
         "A fix is certain when the tree with it applied still loads every codec, media "
         "type, setting, limit, feature and quirk it loaded; --fix applies the certain fixes "
         "in rounds (8 at most) until none is left, writes each file through its symbolic "
         "links with its owner, group and mode kept, prints each fix and each fix left out "
         "with what it would lose, how many findings remain, then the check of the fixed "
         "tree. --diff exits with 0 when nothing would change and 1 when it printed a diff."},
        {"0  no errors (and no warnings under --strict)",
         "1  errors (or, under --strict, warnings)", troubleStatus()},
        runCheckCommand};
}

}  // namespace mediacodecs
