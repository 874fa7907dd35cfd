// SPDX-License-Identifier: Apache-2.0
#include "output/XmlText.h"

#include "check/Checker.h"
#include "check/Escape.h"

namespace mediacodecs {

std::string xmlText(std::string_view text) {
    std::string out;
    for (const char c : escapeText(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string placeText(const FindingPlace& at) {
    std::string text = at.file;
    if (at.line != 0) text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    return text;
}

}  // namespace mediacodecs
