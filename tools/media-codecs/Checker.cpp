// Classification of the load's messages and the summary of what each failure
// cost.

#include "Checker.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

namespace {

enum class Severity { kError, kWarning, kNotReported };

// A profiling results file that is simply not there is normal.
bool isMissingProfilingResults(const DiagnosticSnapshot& d) {
    if (classifyTopLevelFile(d.topLevelFile) != TopLevelFile::kProfilingResults ||
        d.file != d.topLevelFile || !endedLoad(d)) {
        return false;
    }
    struct stat st;
    return stat(d.file.c_str(), &st) != 0 && errno == ENOENT;
}

Severity severityOf(const DiagnosticSnapshot& d) {
    if (isMissingProfilingResults(d)) return Severity::kNotReported;
    return endedLoad(d) ? Severity::kError : Severity::kWarning;
}

// The path shown for a file: the root prefix as given plus the device path.
std::string shownPath(const Catalogue& catalogue, const std::string& fullPath) {
    return catalogue.prefix + devicePath(catalogue, fullPath);
}

void printLine(const std::string& path, uint32_t line, uint32_t column, const char* severity,
               const std::string& message, std::ostream& out) {
    out << path;
    if (line != 0) out << ':' << line << ':' << column;
    out << ": " << severity << ": " << message << '\n';
}

std::string count(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// What the end of a top-level file's load cost.
const char* consequence(const std::string& topLevelFile) {
    return classifyTopLevelFile(topLevelFile) == TopLevelFile::kMainList ? "codec map emptied"
                                                                         : "later entries lost";
}

}  // namespace

int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out) {
    size_t errors = 0;
    size_t warnings = 0;
    bool profilingResultsMissing = false;
    // Top-level files whose load a failure ended, in load order.
    std::vector<std::string> ended;

    for (const DiagnosticSnapshot& d : catalogue.diagnostics) {
        switch (severityOf(d)) {
            case Severity::kNotReported:
                profilingResultsMissing = true;
                break;
            case Severity::kWarning:
                ++warnings;
                printLine(shownPath(catalogue, d.file), d.line, d.column, "warning", d.message,
                          out);
                break;
            case Severity::kError:
                ++errors;
                printLine(shownPath(catalogue, d.file), d.line, d.column, "error", d.message, out);
                if (ended.empty() || ended.back() != d.topLevelFile) {
                    ended.push_back(d.topLevelFile);
                }
                break;
        }
    }

    // The main list's outcome is known even where nothing was logged: when it
    // exists nowhere, or when an element was refused without a message.
    const bool mainListMissing =
        catalogue.status == velmora::kStatusNotFound && mainListFailure(catalogue) == nullptr;
    if (mainListMissing) {
        ++errors;
        printLine(catalogue.root, 0, 0, "error",
                  "no media_codecs.xml in /odm/etc, /vendor/etc or /etc", out);
    } else if (catalogue.status != velmora::kStatusOk && mainListFailure(catalogue) == nullptr) {
        ++errors;
        printLine(catalogue.root, 0, 0, "error",
                  "the main codec list failed with " + describeStatus(catalogue.status) +
                      " at an element refused without a message (an Include without "
                      "'href' or a Type without 'name'); the codec map was emptied",
                  out);
    }

    std::string summary = count(errors, "error") + ", " + count(warnings, "warning");
    for (size_t i = 0; i < ended.size(); ++i) {
        summary += i == 0 ? "; stopped early: " : ", ";
        summary += devicePath(catalogue, ended[i]) + " (" + consequence(ended[i]) + ")";
    }
    if (mainListMissing) summary += "; no main codec list, the catalogue has no codecs";
    if (profilingResultsMissing) {
        summary += "; no profiling results file (normal before the codecs are measured)";
    }
    out << summary << '\n';

    return errors > 0 || (options.strict && warnings > 0) ? 1 : 0;
}

}  // namespace mediacodecs
