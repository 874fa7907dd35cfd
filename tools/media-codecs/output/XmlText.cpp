// SPDX-License-Identifier: Apache-2.0
#include "output/XmlText.h"

#include "check/Checker.h"
#include "check/Escape.h"

namespace mediacodecs {

std::string markupEscaped(std::string_view text, const char* apostrophe) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Each input character is read once and the output is never rescanned, so the "&" of a
        // written entity is not escaped again: "<b" gives "&lt;b", not "&amp;lt;b".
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
                if (apostrophe != nullptr) {
                    out += apostrophe;
                    break;
                }
                out += c;
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string xmlText(std::string_view text) {
    // The default apostrophe applies here, so the result also fits between single quotes.
    return markupEscaped(escapeText(text));
}

std::string placeText(const FindingPlace& at) {
    std::string text = at.file;
    if (at.line != 0) text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    return text;
}

}  // namespace mediacodecs
