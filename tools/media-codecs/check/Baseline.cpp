// SPDX-License-Identifier: Apache-2.0
#include "check/Baseline.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "check/Catalogue.h"
#include "check/Escape.h"

namespace mediacodecs {

namespace {

constexpr const char* kHeader = "# media-codecs baseline 1";

// Upper-case digits are refused, because fingerprints are later compared as plain text and "AB"
// would never equal "ab".
bool isFingerprint(const std::string& field) {
    return field.size() == 16 && std::all_of(field.begin(), field.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string orDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

}  // namespace

void writeBaseline(const CheckReport& report, const std::vector<Fingerprint>& prints,
                   std::ostream& out) {
    std::vector<std::string> lines;
    // Findings and fingerprints are paired by index, and the shorter of the two lists ends the
    // loop.
    for (size_t i = 0; i < report.findings.size() && i < prints.size(); ++i) {
        const CheckFinding& f = report.findings[i];
        // The fingerprint has to stay the last field: readBaseline takes whatever follows the last
        // tab.
        lines.push_back(orDash(escapeText(f.at.devicePath.str())) + '\t' +
                        orDash(prints[i].element) + '\t' + f.rule->id + '\t' + prints[i].hash);
    }
    std::sort(lines.begin(), lines.end());
    out << kHeader << '\n'
        << "# FILE\tELEMENT\tRULE\tFINGERPRINT: one finding a line, matched by the last field\n";
    for (const std::string& line : lines) out << line << '\n';
}

// Adds to *baseline without clearing it. On failure the entries of the lines before the bad one
// have already been added.
bool readBaseline(const std::string& text, Baseline* baseline, std::string* problem) {
    std::istringstream in(text);
    size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // getline leaves the carriage return of a CRLF file on the line, which would make the
        // fingerprint 17 characters long and have it refused.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Only the last field is looked at, so a line holding just a fingerprint, with no tab, is
        // an entry too.
        const size_t tab = line.rfind('\t');
        const std::string last = tab == std::string::npos ? line : line.substr(tab + 1);
        if (!isFingerprint(last)) {
            *problem = "line " + std::to_string(number) +
                       " is not a baseline entry (FILE, ELEMENT, RULE and a fingerprint of 16 "
                       "hexadecimal digits, separated by tabs)";
            return false;
        }
        // Repeated fingerprints add up: two lines with the same one stand for two findings.
        ++(*baseline)[last];
    }
    return true;
}

// Needs a fingerprint in prints for every finding of report, at the same index. Both lists are
// thinned together, so they still correspond afterwards.
BaselineOutcome applyBaseline(const Baseline& baseline, bool strict, CheckReport* report,
                              std::vector<Fingerprint>* prints) {
    // A working copy whose counts are used up. With a count of 2 and three findings of that
    // fingerprint, the first two are matched and the third stays in the report.
    Baseline left = baseline;
    BaselineOutcome outcome;
    // Built before the counts are reset, since it must equal the opening words of the old summary
    // for them to be replaced below.
    const std::string counted =
        countOf(report->errors, "error") + ", " + countOf(report->warnings, "warning");
    std::vector<CheckFinding> kept;
    std::vector<Fingerprint> keptPrints;
    report->errors = 0;
    report->warnings = 0;
    for (size_t i = 0; i < report->findings.size(); ++i) {
        const auto entry = left.find((*prints)[i].hash);
        if (entry != left.end() && entry->second > 0) {
            --entry->second;
            ++outcome.matched;
            continue;
        }
        ++(report->findings[i].error() ? report->errors : report->warnings);
        kept.push_back(std::move(report->findings[i]));
        keptPrints.push_back(std::move((*prints)[i]));
    }
    // Whatever count is left over found no finding to match.
    for (const auto& entry : left) outcome.gone += entry.second;
    report->findings = std::move(kept);
    *prints = std::move(keptPrints);
    std::string summary =
        countOf(report->errors, "error") + ", " + countOf(report->warnings, "warning");
    // Swaps the old counts for the new ones and keeps the rest of the summary. A summary that does
    // not open with the old counts is dropped in favour of the new counts alone.
    if (report->summary.compare(0, counted.size(), counted) == 0) {
        summary += report->summary.substr(counted.size());
    }
    report->summary = summary + "; baseline: " + countOf(outcome.matched, "finding") +
                      " matched, " + std::to_string(outcome.gone) +
                      (outcome.gone == 1 ? " entry" : " entries") + " gone";
    // Warnings lead to status 1 only under strict, and only those that the baseline did not take
    // out.
    report->exitStatus = report->errors > 0 || (strict && report->warnings > 0) ? 1 : 0;
    return outcome;
}

}  // namespace mediacodecs
