// SPDX-License-Identifier: Apache-2.0
// GitHub Actions workflow commands. The runner reads a line that starts
// with "::" as a command: its data escapes "%", CR and LF as %25, %0D and
// %0A, its property values ":" and "," as %3A and %2C besides, as the
// Actions toolkit encodes them. Text from the files is first escaped as the
// text form escapes it, so the only line breaks are those between the
// message and its notes.

#include <string>

#include "check/Escape.h"
#include "output/CiFormats.h"
#include "output/XmlText.h"

namespace mediacodecs {

namespace {

std::string commandData(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '%') {
            out += "%25";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

std::string propertyValue(const std::string& text) {
    std::string out;
    for (const char c : commandData(escapeText(text))) {
        if (c == ':') {
            out += "%3A";
        } else if (c == ',') {
            out += "%2C";
        } else {
            out += c;
        }
    }
    return out;
}

// ",line=L,endLine=E,col=C,endColumn=D", in the order the Actions toolkit
// writes them: from the element's start to the end of what is at fault,
// whose last character endColumn names; GitHub takes columns on one line
// only.
std::string placeOf(const CheckFinding& f) {
    std::string place = ",line=" + std::to_string(f.at.line);
    if (f.endLine != 0) place += ",endLine=" + std::to_string(f.endLine);
    place += ",col=" + std::to_string(f.at.column);
    if (f.endLine != 0 && f.endLine == f.at.line) {
        place += ",endColumn=" +
                 std::to_string(f.endColumn > f.at.column ? f.endColumn - 1 : f.at.column);
    }
    return place;
}

}  // namespace

void renderCheckGithub(const CheckReport& report, std::ostream& out) {
    for (const CheckFinding& f : report.findings) {
        const char* command = f.severity == Severity::kNote ? "notice"
                              : f.error()                   ? "error"
                                                            : "warning";
        std::string line = std::string("::") + command + " title=" + propertyValue(f.rule->id);
        if (!f.at.devicePath.empty()) line += ",file=" + propertyValue(f.at.file);
        if (f.at.line != 0) {
            line += placeOf(f);
        }
        std::string message = escapeText(f.message + " [" + f.rule->id + "]");
        for (const FindingNote& note : f.notes) {
            message += "\n" + escapeText(placeText(note.at) + ": note: " + note.message);
        }
        out << line << "::" << commandData(message) << '\n';
    }
    out << escapeText(report.summary) << '\n';
}

}  // namespace mediacodecs
