// SPDX-License-Identifier: Apache-2.0
// A Checkstyle XML report: one file element a file with findings (in the
// order of its first finding), one error element a finding with its line,
// column (left out where no position applies), severity, message and source
// "media-codecs.RULE". Checkstyle has no place for notes; the text form and
// the other formats carry them.

#include <string>
#include <vector>

#include "output/CiFormats.h"
#include "output/XmlText.h"

namespace mediacodecs {

void renderCheckCheckstyle(const Catalogue& catalogue, const CheckReport& report,
                           std::ostream& out) {
    std::vector<std::pair<std::string, std::vector<const CheckFinding*>>> files;
    for (const CheckFinding& f : report.findings) {
        const std::string name = f.at.devicePath.empty() ? catalogue.root : f.at.file;
        auto it = files.begin();
        while (it != files.end() && it->first != name) ++it;
        if (it == files.end()) {
            files.emplace_back(name, std::vector<const CheckFinding*>{});
            it = std::prev(files.end());
        }
        it->second.push_back(&f);
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n";
    for (const auto& file : files) {
        out << "  <file name=\"" << xmlText(file.first) << "\">\n";
        for (const CheckFinding* f : file.second) {
            out << "    <error";
            if (f->at.line != 0) {
                out << " line=\"" << f->at.line << "\" column=\"" << f->at.column << '"';
            }
            out << " severity=\"" << severityName(f->severity) << "\" message=\""
                << xmlText(f->message) << "\" source=\"media-codecs." << xmlText(f->rule->id)
                << "\"/>\n";
        }
        out << "  </file>\n";
    }
    out << "</checkstyle>\n";
}

}  // namespace mediacodecs
