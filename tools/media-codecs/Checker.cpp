// SPDX-License-Identifier: Apache-2.0
// Severity of each finding and the summary of what each failure cost.

#include "Checker.h"

#include <string>
#include <vector>

#include "Escape.h"
#include "Findings.h"
#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

namespace {

// Turns the findings of a load into a report with a kind and severity for each, totals, a summary
// line and an exit status. kindOf chooses the kind, leaving passed-over items to passedOverKind,
// and isError derives the severity from the kind alone. checkCatalogue feeds each reported finding
// through one lambda, so the counters and the list stay in step. It writes nothing itself;
// runCheck prints the finished report and hands back its exit status.
FindingKind passedOverKind(Finding::PassedOver what) {
    switch (what) {
        case Finding::PassedOver::kElement:
            return FindingKind::kElementPassedOver;
        case Finding::PassedOver::kSectionEnd:
            return FindingKind::kSectionEndedByOtherElement;
        case Finding::PassedOver::kAttribute:
            return FindingKind::kAttributeNote;
        case Finding::PassedOver::kEntity:
            return FindingKind::kSkippedEntity;
        case Finding::PassedOver::kText:
            break;
    }
    return FindingKind::kIgnoredText;
}

FindingKind kindOf(const Finding& f) {
    switch (f.kind) {
        case Finding::Kind::kMessage:
            // The status is tested before osError, so an open failure needs both a failing status
            // and a nonzero error number.
            if (f.status == velmora::kStatusOk) return FindingKind::kLoggedWarning;
            return f.osError != 0 ? FindingKind::kOpenFailure : FindingKind::kLoadFailure;
        case Finding::Kind::kRefusal:
            return FindingKind::kRefusal;
        case Finding::Kind::kPassedOver:
            break;
    }
    return passedOverKind(f.passedOver);
}

// A kind not named here counts as a warning, so a new error kind must be added.
bool isError(FindingKind kind) {
    return kind == FindingKind::kLoadFailure || kind == FindingKind::kOpenFailure ||
           kind == FindingKind::kRefusal || kind == FindingKind::kMissingMainList;
}

void printLine(const CheckFinding& f, std::ostream& out) {
    std::string text = f.file;
    if (f.line != 0) text += ":" + std::to_string(f.line) + ":" + std::to_string(f.column);
    text += std::string(": ") + (f.error ? "error" : "warning") + ": " + f.message;
    // Escaping the assembled line covers path and message alike. The newline is added afterwards
    // so that it stays a real line end.
    out << escapeText(text) << '\n';
}

}  // namespace

CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options) {
    CheckReport report;
    bool profilingResultsMissing = false;
    const auto add = [&](FindingKind kind, const std::string& file, uint32_t line, uint32_t column,
                         std::string message, int32_t status, const std::string& topLevelFile) {
        const bool error = isError(kind);
        // Both counters have the same type, so the conditional yields the chosen counter itself
        // and the increment applies to it.
        ++(error ? report.errors : report.warnings);
        const std::string device = file.empty() ? "" : devicePath(catalogue, file);
        // An empty file stands for the whole tree: the root is printed in its place, and the
        // device path stays empty.
        report.findings.push_back(
            CheckFinding{kind, error, file.empty() ? catalogue.root : file, device, line, column,
                         std::move(message), status,
                         topLevelFile.empty() ? "" : devicePath(catalogue, topLevelFile)});
    };

    for (const Finding& f : catalogue.findings) {
        // Skipped before add, so it affects neither the totals nor the exit status, even under
        // strict.
        if (isMissingProfilingResults(f)) {
            profilingResultsMissing = true;
            continue;
        }
        // An included file that cannot be opened is the Include element's fault.
        if (f.kind == Finding::Kind::kMessage && f.osError != 0 && !f.includedAtFile.empty()) {
            // The finding moves to the Include element's position, and the file that failed to
            // open is named in the message instead.
            add(kindOf(f), f.includedAtFile, f.includedAtLine, f.includedAtColumn,
                describeIncludeOpenFailure(f.file, f.osError), f.status, f.topLevelFile);
        } else {
            add(kindOf(f), f.file, f.line, f.column, f.message, f.status, f.topLevelFile);
        }
    }
    if (catalogue.mainListMissing) {
        add(FindingKind::kMissingMainList, "", 0, 0, missingMainListText(catalogue),
            velmora::kStatusNotFound, "");
    }

    std::string& summary = report.summary;
    summary = countOf(report.errors, "error") + ", " + countOf(report.warnings, "warning");
    bool first = true;
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        // A file that was not found did not stop early; missing files have their own clauses
        // below.
        if (file.status == velmora::kStatusOk || file.notFound) continue;
        // Two such files give "; stopped early: /a.xml (codec map emptied), /b.xml (later entries
        // lost)".
        summary += first ? "; stopped early: " : ", ";
        summary += devicePath(catalogue, file.path) + " (" +
                   (file.codecMapEmptied ? "codec map emptied" : "later entries lost") + ")";
        first = false;
    }
    if (catalogue.mainListMissing) summary += "; no main codec list, the catalogue has no codecs";
    if (profilingResultsMissing) {
        summary += "; no profiling results file (normal before the codecs are measured)";
    }
    // The conditional binds more loosely than ||, so the whole test selects 1 or 0: two warnings
    // without errors give 0, or 1 under strict.
    report.exitStatus = report.errors > 0 || (options.strict && report.warnings > 0) ? 1 : 0;
    return report;
}

int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out) {
    const CheckReport report = checkCatalogue(catalogue, options);
    for (const CheckFinding& finding : report.findings) printLine(finding, out);
    out << escapeText(report.summary) << '\n';
    return report.exitStatus;
}

}  // namespace mediacodecs
