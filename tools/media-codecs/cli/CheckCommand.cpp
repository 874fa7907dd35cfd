// SPDX-License-Identifier: Apache-2.0
// check: every problem of a device tree, in text, JSON, SARIF or the CI
// formats, the certain fixes applied with --fix, the configuration file, the
// baseline and the suppressions added with --add-suppressions.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "check/Baseline.h"
#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Config.h"
#include "check/Escape.h"
#include "check/Fingerprint.h"
#include "check/Fix.h"
#include "check/Fold.h"
#include "check/Source.h"
#include "check/Suppressions.h"
#include "cli/Subcommands.h"
#include "output/CheckFormats.h"
#include "output/CiFormats.h"

namespace mediacodecs {

namespace {

// The rule ids of a --disable or --enable value: RULE[,RULE...].
std::set<std::string> ruleIds(const std::string& list) {
    // A set drops ids repeated within one list and hands them on in sorted order, not in the order
    // they were typed.
    std::set<std::string> ids;
    size_t from = 0;
    // The bound includes the size itself because from lands there after a trailing comma; that
    // last pass finds an empty piece and ends the loop. For "a,,b" the passes see a at 0, nothing
    // at 2 and b at 3, then from becomes 5 and the loop stops.
    while (from <= list.size()) {
        // When no comma is left, find gives npos, and the clamp turns that into the end of the
        // list, so the last id is cut like the others and adding 1 cannot wrap round to 0.
        const size_t comma = std::min(list.find(',', from), list.size());
        if (comma > from) ids.insert(list.substr(from, comma - from));
        from = comma + 1;
    }
    return ids;
}

// Runs when the --disable option is parsed, through the option table in checkCommand. It differs
// from its --enable twin only in the flag passed to checkRuleList.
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
    // The plan is worked out first and used by both modes; the diff mode returns before writeFixes
    // is reached.
    const FixPlan plan = planFixes(root, options);
    if (diffOnly) {
        const std::string diff = unifiedDiff(plan);
        out << diff;
        return diff.empty() ? 0 : 1;
    }
    // All problems are printed before the command gives up, and it gives up before the list of
    // applied fixes, so the output does not announce fixes after a failed write.
    const std::vector<std::string> problems = writeFixes(plan);
    for (const std::string& problem : problems) {
        std::cerr << "media-codecs: " << escapeText(problem) << '\n';
    }
    if (!problems.empty()) return kExitTrouble;
    for (const std::string& line : plan.applied) out << escapeText(line) << '\n';
    for (const std::string& line : plan.refused) out << escapeText(line) << '\n';
    // The tree is loaded again from disk, so the report describes the files as they now stand and
    // not the plan held in memory.
    const Catalogue catalogue = loadCatalogue(root, checkLoadOptions());
    CheckOptions folded = options;
    // Folding joins repeats of a finding into one entry with a count of occurrences, which keeps
    // the printed report short.
    folded.fold = true;
    const CheckReport report = checkCatalogue(catalogue, folded);
    std::string fixed = plan.findingsFixed == 0
                            ? std::string("no certain fix")
                            : "fixed " + countOf(plan.findingsFixed, "finding") + " in " +
                                  countOf(plan.rounds, "round");
    if (plan.roundsExhausted) fixed += ", the most it runs; run it again for more";
    // The total adds up occurrences because the findings are folded: two entries with 3 and 1
    // occurrences are reported as 4 remaining, not 2.
    size_t left = 0;
    for (const CheckFinding& f : report.findings) left += f.occurrences;
    out << fixed << "; "
        << (left == 0 ? std::string("no finding remains")
                      : countOf(left, "finding") + (left == 1 ? " remains" : " remain"))
        << '\n';
    renderCheckText(report, out);
    // The status is that of the check after the fixes, so a run that applied every certain fix
    // still fails when errors remain.
    return report.exitStatus;
}

// Records report's findings in the baseline file: the exit status.
int writeBaselineFile(const std::string& path, const CheckReport& report,
                      const std::vector<Fingerprint>& prints, std::ostream& out) {
    // An existing baseline is replaced, not added to. Binary mode keeps line ends as they are
    // written on every platform.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) writeBaseline(report, prints, file);
    // Closing before the test matters: it flushes what is still buffered and marks the stream
    // failed if that does not work, so the one test below covers opening, writing and flushing.
    file.close();
    if (!file) {
        std::cerr << "media-codecs: cannot write the baseline " << escapeText(path) << ": "
                  << strerror(errno) << '\n';
        return kExitTrouble;
    }
    // Recording succeeds with status 0 even when the report holds errors; here the findings are
    // data to store, not a verdict on the tree.
    out << escapeText(countOf(report.findings.size(), "finding") + " recorded in " + path) << '\n';
    return 0;
}

// Leaves out the findings the baseline file holds; false (after saying
// why) when it cannot be read.
bool applyBaselineFile(const std::string& path, bool strict, CheckReport* report,
                       std::vector<Fingerprint>* prints) {
    std::string text;
    if (!readRegularFile(path, &text)) {
        std::cerr << "media-codecs: cannot read the baseline " << escapeText(path) << ": "
                  << strerror(errno) << '\n';
        return false;
    }
    Baseline baseline;
    std::string problem;
    if (!readBaseline(text, &baseline, &problem)) {
        std::cerr << "media-codecs: the baseline " << escapeText(path) << ": " << problem << '\n';
        return false;
    }
    // Both the report and its fingerprints are handed over for change, so code that runs after
    // this must use the reduced pair together.
    applyBaseline(baseline, strict, report, prints);
    return true;
}

// Writes a suppression comment above every warning, prints each, then
// checks the tree as they left it: the exit status. The comments are
// written as the fixes are, every file or none.
int addSuppressions(const std::string& root, const CheckOptions& options, std::ostream& out) {
    // The caller's fold setting is left alone for this first check; only the copy made for the
    // closing check turns folding on.
    const CheckReport report = checkCatalogue(loadCatalogue(root, checkLoadOptions()), options);
    SourceIndex sources;
    std::vector<std::string> skipped;
    const std::vector<CheckFinding> added = suppressionsToAdd(report, sources, &skipped);
    FixPlan plan;
    for (const CheckFinding& f : added) {
        // Only the last entry is compared, so this relies on the findings of one file standing
        // next to each other in added. A second entry for the same path would receive all of that
        // file's comments again in the loop below.
        if (plan.files.empty() || plan.files.back().fullPath != f.at.fullPath) {
            const std::string& bytes = sources.file(f.at.fullPath).bytes;
            // The file's text is stored twice: one copy stays as it was read, and the other,
            // after, takes the insertions.
            plan.files.push_back(
                FixedFile{f.at.fullPath, f.at.file, f.at.devicePath, bytes, bytes});
        }
    }
    // Each file's comments from its last to its first, so offsets hold.
    for (auto it = added.rbegin(); it != added.rend(); ++it) {
        // Every finding in added must carry at least one fix, since front on an empty list is
        // undefined; the printing loop below depends on the same thing.
        const FindingFix& fix = it->fixes.front();
        for (FixedFile& file : plan.files) {
            // Offsets are positions in the text as first read. With comments due at 50 and 100,
            // the one at 100 goes in first; the other order would push the second place along by
            // the length of the first comment.
            if (file.fullPath == fix.fullPath) file.after.insert(fix.offset, fix.replacement);
        }
    }
    // As with the fixes, a failed write ends the command before any comment is announced as added.
    const std::vector<std::string> problems = writeFixes(plan);
    for (const std::string& problem : problems) {
        std::cerr << "media-codecs: " << escapeText(problem) << '\n';
    }
    if (!problems.empty()) return kExitTrouble;
    for (const CheckFinding& f : added) {
        const std::string& text = f.fixes.front().replacement;
        const size_t from = text.find("<!--");
        const size_t to = text.find("-->");
        // Only the comment itself is shown, without whatever surrounds it in the replacement; the
        // 3 takes in the closing marker. With the opening at 4 and the closing at 30, 29
        // characters are printed. The line shown is the one from the first check, before the
        // insertions.
        out << escapeText(f.at.file + ":" + std::to_string(f.at.line) +
                          ": added: " + text.substr(from, to + 3 - from))
            << '\n';
    }
    // Skipped warnings go to standard error and do not change the exit status by themselves; the
    // closing check decides it.
    for (const std::string& line : skipped) {
        std::cerr << "media-codecs: " << escapeText(line) << '\n';
    }
    CheckOptions folded = options;
    folded.fold = true;
    // Loads the tree afresh, so the status and the report take the new comments into account.
    return runCheck(loadCatalogue(root, checkLoadOptions()), folded, out);
}

// The configuration file: the one --config names, else media-codecs.toml
// at the root when there is one; "" for none.
std::string configPath(const Parsed& parsed, const std::string& root) {
    // An option that is present wins even when its value is empty: the result is then "", which
    // optionsOf takes as no configuration file, without looking for one at the root.
    return parsed.has("--config") ? parsed.value("--config", "") : treeConfigPath(root);
}

// The rules of RULES values, with where they came from.
std::vector<ConfigValue> fromCommandLine(const Parsed& parsed, const char* option) {
    // Ids are unique and sorted within one value of the option but not across several: "b,a"
    // followed by "a" gives a, b, a. The option's own name is kept as the origin that
    // --show-config prints.
    std::vector<ConfigValue> out;
    for (const std::string& list : parsed.values(option)) {
        for (const std::string& id : ruleIds(list)) out.push_back(ConfigValue{id, option});
    }
    return out;
}

// Two rules given on the command line come out as "a (--disable), b (--disable)".
std::string shownValues(const std::vector<ConfigValue>& values) {
    std::string out;
    for (const ConfigValue& v : values) {
        out += (out.empty() ? "" : ", ") + v.value + " (" + v.origin + ")";
    }
    return out.empty() ? "none" : out;
}

// check --show-config: every setting in effect and where it came from.
void showConfig(const Parsed& parsed, const CheckConfig& config, const std::string& baseline,
                std::ostream& out) {
    // Rows are gathered first and printed by one loop, so padding and escaping are done in a
    // single place.
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("config", config.file.empty() ? "none" : config.file);
    // The order of the tests is the order of precedence: command line, file, default. The separate
    // strictGiven flag tells a file that says strict is false from one that does not mention it.
    rows.emplace_back("strict", parsed.has("--strict") ? "true (--strict)"
                                : config.strictGiven   ? (config.strict ? "true (" : "false (") +
                                                           config.strictOrigin + ")"
                                                     : "false (default)");
    // Values from the file come first and those of the command line follow, each with its own
    // origin.
    std::vector<ConfigValue> disabled = config.disabled;
    for (const ConfigValue& v : fromCommandLine(parsed, "--disable")) disabled.push_back(v);
    std::vector<ConfigValue> enabled = config.enabled;
    for (const ConfigValue& v : fromCommandLine(parsed, "--enable")) enabled.push_back(v);
    rows.emplace_back("disable", shownValues(disabled));
    rows.emplace_back("enable", shownValues(enabled));
    // Each raised rule is rewritten as "RULE = error", so the severity row reads like a setting
    // and not a bare list of rules.
    std::vector<ConfigValue> raised;
    for (const ConfigValue& v : config.raised)
        raised.push_back(ConfigValue{v.value + " = error", v.origin});
    rows.emplace_back("severity", shownValues(raised));
    std::vector<ConfigValue> ignores;
    for (const auto& ignore : config.ignores) {
        // One entry is one ignore setting: its key, then everything listed under it, with the
        // key's origin standing for the whole entry.
        ignores.push_back(
            ConfigValue{ignore.first.value + ": " + listed(ignore.second), ignore.first.origin});
    }
    rows.emplace_back("ignore", shownValues(ignores));
    // The baseline passed in is the one optionsOf settled on, so this row shows "none" under
    // --write-baseline even when the file names one.
    rows.emplace_back("baseline", baseline.empty() ? "none"
                                  : parsed.has("--baseline")
                                      ? baseline + " (--baseline)"
                                      : baseline + " (" + config.baseline.origin + ")");
    for (const auto& row : rows) {
        // Labels are padded to ten columns. The longest, severity and baseline, have 8 letters and
        // get two blanks; a label of more than 10 would make the unsigned subtraction wrap and the
        // string constructor throw.
        out << escapeText(row.first + std::string(10 - row.first.size(), ' ') + row.second) << '\n';
    }
}

// The options of the configuration file, then of the command line, which
// win: its --disable takes back the file's enable. The exit status when
// the command ends here (a bad configuration, --show-config), else -1.
int optionsOf(const Parsed& parsed, const std::string& root, CheckOptions* options,
              std::string* baseline, std::ostream& out) {
    CheckConfig config;
    const std::string path = configPath(parsed, root);
    std::string problem;
    // With no path the config keeps its default values and is still applied below, so the later
    // steps need no special case.
    if (!path.empty() && !readCheckConfig(path, &config, &problem)) {
        return usageError(tool(), parsed.command, problem, std::cerr);
    }
    // The file has to be applied before the command line is looked at, because the --disable loop
    // removes enables that the file put in.
    applyCheckConfig(config, options);
    // The command line can only switch strictness on; a file that asks for it cannot be overruled
    // from here.
    options->strict = options->strict || parsed.has("--strict");
    // Each --disable and --enable adds its rules to those given before.
    for (const ConfigValue& id : fromCommandLine(parsed, "--disable")) {
        // The word "all" withdraws every enable the file made, while a single id withdraws just
        // its own. With a file that enables a and b, --disable a leaves b enabled.
        options->disabled.insert(id.value);
        if (id.value == "all") options->enabled.clear();
        options->enabled.erase(id.value);
    }
    // This loop runs after the disables, whatever the order on the command line, so "--enable b
    // --disable all" still ends with b enabled. The id stays in the disabled set as well.
    for (const ConfigValue& id : fromCommandLine(parsed, "--enable")) {
        options->enabled.insert(id.value);
    }
    *baseline = parsed.has("--baseline") ? parsed.value("--baseline", "") : config.baseline.value;
    // A baseline named in the file would hide findings already recorded, and the new baseline has
    // to hold them all.
    if (parsed.has("--write-baseline")) baseline->clear();
    // Minus one tells runCheckCommand to carry on; zero or more is an exit status and ends the
    // command.
    if (!parsed.has("--show-config")) return -1;
    showConfig(parsed, config, *baseline, out);
    return 0;
}

// The report in the format asked for: the exit status.
int printReport(const Parsed& parsed, Catalogue catalogue, const CheckOptions& options,
                const std::string& baseline, std::ostream& out) {
    // A baseline matches and records each occurrence of a finding: its
    // repeats are folded after it, else as the report is made.
    const bool baselined = parsed.has("--write-baseline") || !baseline.empty();
    // The options arrive as const, so folding is set on a copy; options.strict is still read from
    // the original further down.
    CheckOptions folding = options;
    folding.fold = !baselined;
    // The catalogue is taken by value because this call is given a pointer through which it may
    // change it; the same copy then serves keepCertainFixes and the renderers.
    CheckReport report = checkConsumingFindings(&catalogue, folding);
    const std::string format = parsed.value("--format", "text");
    // The fixes offered are the certain ones, those --fix would apply; the
    // text form shows none.
    if (format != "text") keepCertainFixes(catalogue, &report);
    SourceIndex sources;
    std::vector<Fingerprint> prints;
    // Fingerprints are worked out only for the outputs that use them; for the other formats
    // without a baseline, prints stays empty.
    if (baselined || format == "sarif" || format == "codeclimate") {
        prints = fingerprintsOf(report, sources);
    }
    // Returns before a format is chosen, so this mode prints only the line saying how many
    // findings were recorded.
    if (parsed.has("--write-baseline")) {
        return writeBaselineFile(parsed.value("--write-baseline", ""), report, prints, out);
    }
    if (!baseline.empty()) {
        if (!applyBaselineFile(baseline, options.strict, &report, &prints)) return kExitTrouble;
        // Fingerprints are folded along with the findings, since the SARIF and Code Climate
        // renderers below receive the two side by side.
        foldRepeats(&report, &prints);
    }
    if (format == "text") {
        renderCheckText(report, out);
    } else if (format == "json") {
        renderCheckJson(catalogue, report, out);
    } else if (format == "github") {
        renderCheckGithub(report, out);
    } else if (format == "junit") {
        renderCheckJunit(catalogue, report, out);
    } else if (format == "checkstyle") {
        renderCheckCheckstyle(catalogue, report, out);
    } else if (format == "codeclimate") {
        // The last branch stands for sarif without testing for it, which holds because the option
        // accepts only the listed formats. A new format needs its own branch here, or it would
        // come out as SARIF.
        renderCheckCodeClimate(report, prints, out);
    } else {
        renderCheckSarif(catalogue, report, MEDIA_CODECS_VERSION, out, &prints);
    }
    // Read after the baseline has been applied, so the status goes with the report as printed.
    return report.exitStatus;
}

// Conflicting options are refused first, before the tree or the configuration is read. Then come
// the root, the merged options, and one of the modes: suppressions, fixes or diff, or the plain
// report.
int runCheckCommand(const Parsed& parsed, std::ostream& out) {
    const std::string root = parsed.value("--root", "/");
    const std::string format = parsed.value("--format", "text");
    const bool fix = parsed.has("--fix");
    const bool diff = parsed.has("--diff");
    if (fix && diff) {
        return usageError(tool(), parsed.command,
                          "check --diff shows what --fix would write; give one of them", std::cerr);
    }
    // The value is compared, not the option's presence, so an explicit "--format text" is accepted
    // with --fix and --diff.
    if ((fix || diff) && format != "text") {
        return usageError(
            tool(), parsed.command,
            std::string("check ") + (fix ? "--fix" : "--diff") + " prints text; leave out --format",
            std::cerr);
    }
    // Only a baseline given on the command line is refused; one named in the configuration file
    // passes, and addSuppressions is not handed it.
    if (parsed.has("--add-suppressions") &&
        (format != "text" || fix || diff || parsed.has("--baseline") ||
         parsed.has("--write-baseline"))) {
        return usageError(tool(), parsed.command,
                          "--add-suppressions prints text; leave out --format, --fix, --diff and "
                          "the baseline",
                          std::cerr);
    }
    if (parsed.has("--write-baseline") && (parsed.has("--baseline") || fix || diff)) {
        return usageError(tool(), parsed.command,
                          "--write-baseline records every finding; leave out --baseline, --fix "
                          "and --diff",
                          std::cerr);
    }
    // Tested before optionsOf, which looks for the configuration file at this root.
    if (!rootsUsable({root})) return kExitTrouble;
    CheckOptions options;
    std::string baseline;
    const int status = optionsOf(parsed, root, &options, &baseline, out);
    if (status >= 0) return status;
    if (parsed.has("--add-suppressions")) return addSuppressions(root, options, out);
    if (fix || diff) return runFixes(root, options, diff, out);
    LoadOptions load = checkLoadOptions();
    // Codecs are loaded for the formats other than text, where printReport hands the catalogue to
    // keepCertainFixes and to several renderers; the text renderer takes the report alone.
    load.codecs = format != "text";
    return printReport(parsed, loadCatalogue(root, load), options, baseline, out);
}

}  // namespace

// Ties the options to the code above: the rule checks are attached to --disable and --enable, and
// runCheckCommand is the entry point. The format names appear in the usage line, the help words
// and the accepted list, and must agree with the branches in printReport. The round limit in the
// help is plain text, so it has to be changed by hand if the limit changes.
Command checkCommand() {
    return Command{
        "check",
        "Report every problem of a device tree with its location",
        {std::string(
             "[--root DIR] [--strict] [--disable RULES] [--enable RULES] [--baseline FILE] ") +
             "[--format text|json|sarif|github|junit|checkstyle|codeclimate]",
         "[--root DIR] [--strict] [--disable RULES] [--enable RULES] --fix",
         "[--root DIR] [--disable RULES] [--enable RULES] --diff",
         "[--root DIR] [--disable RULES] [--enable RULES] --write-baseline FILE",
         "[--root DIR] [--strict] [--disable RULES] [--enable RULES] --add-suppressions",
         std::string(
             "[--root DIR] [--config FILE] [--strict] [--disable RULES] [--enable RULES] ") +
             "[--baseline FILE] --show-config"},
        {rootOption(), flagOption("--strict", "Treat warnings as errors"),
         valueOption("--format", "FORMAT",
                     "text (the default), json (one document), sarif (a SARIF 2.1.0 log), "
                     "github (workflow commands), junit or checkstyle (XML reports), "
                     "codeclimate (GitLab code quality)",
                     {"text", "json", "sarif", "github", "junit", "checkstyle", "codeclimate"}),
         repeatedOption("--disable", "RULES",
                        "Leave out these warning rules (comma-separated; all for every one; "
                        "may be given again)",
                        checkDisabledRules),
         repeatedOption("--enable", "RULES",
                        "Report these warning rules even when disabled (may be given again)",
                        checkEnabledRules),
         flagOption("--fix",
                    "Apply the certain fixes (names in tags) in rounds, print them, then check "
                    "again"),
         flagOption("--diff", "Print what --fix would change as a unified diff; change nothing"),
         flagOption("--add-suppressions",
                    "Write a suppression comment above every warning, print each, then check "
                    "again"),
         valueOption("--config", "FILE",
                     "Read the settings from FILE (default: media-codecs.toml at the root)"),
         flagOption("--show-config", "Print the settings in effect and where each came from"),
         valueOption("--write-baseline", "FILE",
                     "Record every finding in FILE, a baseline for --baseline"),
         valueOption("--baseline", "FILE",
                     "Report only the findings that FILE, a baseline, does not hold")},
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
         "tree. --diff exits with 0 when nothing would change and 1 when it printed a diff.",
         "Run 'media-codecs rules' for every rule with its severity, and 'media-codecs rules "
         "RULE' for one rule's documentation."},
        {"0  no errors (and no warnings under --strict)",
         "1  errors (or, under --strict, warnings)", troubleStatus()},
        runCheckCommand};
}

}  // namespace mediacodecs
