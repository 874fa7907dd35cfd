// Severity of each finding and the summary of what each failure cost.

#include "Checker.h"

#include <string>
#include <vector>

#include "Findings.h"
#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

namespace {

enum class Severity { kError, kWarning, kNotReported };

Severity severityOf(const Finding& f) {
    if (isMissingProfilingResults(f)) return Severity::kNotReported;
    switch (f.kind) {
        case Finding::Kind::kMessage:
            return f.status != velmora::kStatusOk ? Severity::kError : Severity::kWarning;
        case Finding::Kind::kRefusal:
            return Severity::kError;
        case Finding::Kind::kPassedOver:
            break;
    }
    return Severity::kWarning;
}

// The path as the library opened it: the root as given (without trailing
// "/") plus the device path, so that it opens from where the tool ran.
void printLine(const std::string& path, uint32_t line, uint32_t column, const char* severity,
               const std::string& message, std::ostream& out) {
    std::string text = path;
    if (line != 0) text += ":" + std::to_string(line) + ":" + std::to_string(column);
    text += std::string(": ") + severity + ": " + message;
    out << escapeForTerminal(text) << '\n';
}

void printFinding(const Finding& f, const char* severity, std::ostream& out) {
    // An included file that cannot be opened is the Include element's fault.
    if (f.kind == Finding::Kind::kMessage && f.osError != 0 && !f.includedAtFile.empty()) {
        printLine(f.includedAtFile, f.includedAtLine, f.includedAtColumn, severity,
                  describeIncludeOpenFailure(f.file, f.osError), out);
        return;
    }
    printLine(f.file, f.line, f.column, severity, f.message, out);
}

}  // namespace

int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out) {
    size_t errors = 0;
    size_t warnings = 0;
    bool profilingResultsMissing = false;

    for (const Finding& f : catalogue.findings) {
        switch (severityOf(f)) {
            case Severity::kNotReported:
                profilingResultsMissing = true;
                break;
            case Severity::kWarning:
                ++warnings;
                printFinding(f, "warning", out);
                break;
            case Severity::kError:
                ++errors;
                printFinding(f, "error", out);
                break;
        }
    }
    if (catalogue.mainListMissing) {
        ++errors;
        printLine(catalogue.root, 0, 0, "error", missingMainListText(catalogue), out);
    }

    std::string summary = countOf(errors, "error") + ", " + countOf(warnings, "warning");
    bool first = true;
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (file.status == velmora::kStatusOk) continue;
        if (file.which == velmora::ConfigFile::kProfilingResults && profilingResultsMissing) {
            continue;
        }
        summary += first ? "; stopped early: " : ", ";
        summary += devicePath(catalogue, file.path) + " (" +
                   (file.codecMapEmptied ? "codec map emptied" : "later entries lost") + ")";
        first = false;
    }
    if (catalogue.mainListMissing) summary += "; no main codec list, the catalogue has no codecs";
    if (profilingResultsMissing) {
        summary += "; no profiling results file (normal before the codecs are measured)";
    }
    out << escapeForTerminal(summary) << '\n';

    return errors > 0 || (options.strict && warnings > 0) ? 1 : 0;
}

}  // namespace mediacodecs
