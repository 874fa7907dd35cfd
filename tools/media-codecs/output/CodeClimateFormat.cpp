// SPDX-License-Identifier: Apache-2.0
// A Code Climate issue list as GitLab's code quality report reads it: one
// issue a finding, check_name the rule, severity "major" for an error and
// "minor" for a warning, the stable fingerprint, the location as a path
// with its line (line 1 where no position applies: GitLab needs one; the
// format's positions would need a column for every place), the rule's
// documentation as content, and the notes as other_locations.

#include <string>

#include "output/CiFormats.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {

namespace {

Json locationJson(const FindingPlace& at) {
    const uint32_t line = at.line == 0 ? 1 : at.line;
    return Json{{"path", at.file}, {"lines", {{"begin", line}, {"end", line}}}};
}

}  // namespace

void renderCheckCodeClimate(const CheckReport& report, const std::vector<Fingerprint>& prints,
                            std::ostream& out) {
    Json issues = Json::array();
    const JsonDismantle guard(issues);
    for (size_t i = 0; i < report.findings.size(); ++i) {
        const CheckFinding& f = report.findings[i];
        Json issue{{"type", "issue"},
                   {"check_name", f.rule->id},
                   {"description", f.message},
                   {"content", {{"body", ruleMarkdown(*f.rule)}}},
                   {"categories", Json::array({"Bug Risk"})},
                   {"location", locationJson(f.at)},
                   {"severity", f.error() ? "major" : "minor"},
                   {"fingerprint", i < prints.size() ? prints[i].hash : std::string()}};
        if (!f.notes.empty()) {
            Json others = Json::array();
            for (const FindingNote& note : f.notes) others.push_back(locationJson(note.at));
            issue["other_locations"] = std::move(others);
        }
        issues.push_back(std::move(issue));
    }
    writeJson(issues, out);
}

}  // namespace mediacodecs
