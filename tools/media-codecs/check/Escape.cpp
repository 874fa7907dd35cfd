// SPDX-License-Identifier: Apache-2.0
// One UTF-8 decoder shared by both escapes, so that the text and JSON
// outputs agree on what a hostile character is.

#include "check/Escape.h"

#include <cstdint>

namespace mediacodecs {

namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFF;

// The code point starting at text[at] and its length in bytes; kInvalid and
// length 1 for a byte that does not start a valid, shortest-form sequence.
uint32_t decode(std::string_view text, size_t at, size_t* length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    *length = 1;
    if (lead < 0x80) return lead;
    size_t n;
    uint32_t cp;
    uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return kInvalid;
    }
    if (text.size() - at < n) return kInvalid;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return kInvalid;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
    *length = n;
    return cp;
}

bool isControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Characters that break or reorder a line without being controls.
bool isLayoutCharacter(uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string* out, uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out->push_back(kHex[(value >> shift) & 0xF]);
    }
}

// Whether text is printable ASCII without a backslash, which every output
// writes as it is; most names are.
bool isPlain(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '\\') return false;
    }
    return true;
}

}  // namespace

std::string escapeText(std::string_view text) {
    if (isPlain(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length;
        const uint32_t cp = decode(text, at, &length);
        if (cp == kInvalid) {
            out += "\\x";
            appendHex(&out, static_cast<unsigned char>(text[at]), 2);
        } else if (cp == '\\') {
            out += "\\\\";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (isControl(cp)) {
            out += "\\x";
            appendHex(&out, cp, 2);
        } else if (isLayoutCharacter(cp)) {
            out += "\\u";
            appendHex(&out, cp, 4);
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

std::string escapeJsonDocument(std::string_view document) {
    std::string out;
    out.reserve(document.size());
    for (size_t at = 0; at < document.size();) {
        // Runs of ASCII below DEL, nearly all of a document, are copied whole.
        size_t end = at;
        while (end < document.size() && static_cast<unsigned char>(document[end]) < 0x7F) ++end;
        out.append(document, at, end - at);
        if (end == document.size()) break;
        size_t length;
        const uint32_t cp = decode(document, end, &length);
        if (cp != kInvalid && (isControl(cp) || isLayoutCharacter(cp))) {
            out += "\\u";
            appendHex(&out, cp, 4);
        } else {
            out.append(document, end, length);
        }
        at = end + length;
    }
    return out;
}

std::string shownText(std::string_view text) {
    return text.empty() ? std::string("\"\"") : escapeText(text);
}

size_t displayWidth(std::string_view text) {
    if (isPlain(text)) return text.size();
    size_t width = 0;
    for (size_t at = 0; at < text.size(); ++width) {
        size_t length;
        decode(text, at, &length);
        at += length;
    }
    return width;
}

std::string listed(const std::vector<std::string>& words, const char* last) {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? last : ", ";
        out += words[i];
    }
    return out;
}

}  // namespace mediacodecs
