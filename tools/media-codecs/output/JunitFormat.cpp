// SPDX-License-Identifier: Apache-2.0
// A JUnit XML report: one test suite "media-codecs check", one test case a
// file the load read (in load order; "(tree)" for the findings about the
// whole tree), each finding a failure of its file's test case whose type is
// the rule, whose message is the finding's, and whose text is the finding
// and its notes as the text form prints them. A file without findings is a
// test that passed.

#include <algorithm>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "output/CiFormats.h"
#include "output/XmlText.h"

namespace mediacodecs {

namespace {

struct TestCase {
    // As the text form names the file; empty for the whole tree.
    std::string file;
    std::vector<const CheckFinding*> findings;
};

// The files of the load, then those only findings name, each once.
std::vector<TestCase> testCases(const Catalogue& catalogue, const CheckReport& report) {
    std::vector<TestCase> cases;
    const auto add = [&cases](const std::string& file) -> TestCase& {
        for (TestCase& each : cases) {
            if (each.file == file) return each;
        }
        cases.push_back(TestCase{file, {}});
        return cases.back();
    };
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (!file.notFound && !file.path.empty()) add(file.path);
    }
    for (const Catalogue::Inclusion& include : catalogue.inclusions) add(include.path);
    for (const CheckFinding& f : report.findings) {
        add(f.at.devicePath.empty() ? std::string() : f.at.file).findings.push_back(&f);
    }
    return cases;
}

std::string failureText(const CheckFinding& f) {
    std::string text = placeText(f.at) + ": " + severityName(f.severity) + ": " + f.message + " [" +
                       f.rule->id + "]";
    for (const FindingNote& note : f.notes) {
        text += "\n" + placeText(note.at) + ": note: " + note.message;
    }
    return text;
}

}  // namespace

void renderCheckJunit(const Catalogue& catalogue, const CheckReport& report, std::ostream& out) {
    const std::vector<TestCase> cases = testCases(catalogue, report);
    const size_t failed = static_cast<size_t>(std::count_if(
        cases.begin(), cases.end(), [](const TestCase& c) { return !c.findings.empty(); }));
    const std::string counts = " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
                               std::to_string(failed) + "\" errors=\"0\"";
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<testsuites name=\"media-codecs check\"" << counts << ">\n"
        << "  <testsuite name=\"media-codecs check\"" << counts << " skipped=\"0\">\n";
    for (const TestCase& c : cases) {
        const std::string name = c.file.empty() ? "(tree)" : c.file;
        out << "    <testcase classname=\"media-codecs.check\" name=\"" << xmlText(name) << '"';
        if (c.findings.empty()) {
            out << "/>\n";
            continue;
        }
        out << ">\n";
        for (const CheckFinding* f : c.findings) {
            // Each line of the text as the text form escapes it.
            const std::string text = failureText(*f);
            out << "      <failure type=\"" << xmlText(f->rule->id) << "\" message=\""
                << xmlText(f->message) << "\">";
            size_t from = 0;
            while (from <= text.size()) {
                const size_t end = std::min(text.find('\n', from), text.size());
                out << (from == 0 ? "" : "\n") << xmlText(text.substr(from, end - from));
                from = end + 1;
            }
            out << "</failure>\n";
        }
        out << "    </testcase>\n";
    }
    out << "  </testsuite>\n</testsuites>\n";
}

}  // namespace mediacodecs
