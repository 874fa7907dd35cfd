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

}  // namespace

void renderCheckGithub(const CheckReport& report, std::ostream& out) {
    for (const CheckFinding& f : report.findings) {
        std::string line = std::string("::") + (f.error() ? "error" : "warning") +
                           " title=" + propertyValue(f.rule->id);
        if (!f.at.devicePath.empty()) line += ",file=" + propertyValue(f.at.file);
        if (f.at.line != 0) {
            line += ",line=" + std::to_string(f.at.line) + ",col=" + std::to_string(f.at.column);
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
