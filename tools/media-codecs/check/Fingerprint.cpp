// SPDX-License-Identifier: Apache-2.0
#include "check/Fingerprint.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "check/Escape.h"

namespace mediacodecs {

namespace {

// 64-bit FNV-1a: small, stable across builds and machines.
uint64_t fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex(uint64_t value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (size_t i = 16; i-- > 0; value >>= 4) out[i] = kDigits[value & 0xF];
    return out;
}

// name[attribute=value] for the attribute that says which one it is.
std::string step(const SourceFile& file, const SourceElement& e) {
    for (const char* identifying : {"name", "href"}) {
        const SourceAttribute* a = e.attribute(identifying);
        if (a != nullptr) {
            return e.name() + "[" + identifying + "=" + std::string(file.value(*a)) + "]";
        }
    }
    return e.name();
}

std::string elementPath(const SourceFile& file, const SourceElement* e) {
    std::vector<std::string> steps;
    while (e != nullptr) {
        steps.push_back(step(file, *e));
        e = e->parent == SourceElement::kNone ? nullptr : &file.elements[e->parent];
    }
    std::string path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += *it;
    }
    return path;
}

// Byte offset of line:column (columns in characters, as the positions
// count them), or npos.
size_t offsetOf(const std::string& bytes, uint32_t line, uint32_t column) {
    size_t at = 0;
    for (uint32_t l = 1; l < line; ++l) {
        at = bytes.find('\n', at);
        if (at == std::string::npos) return at;
        ++at;
    }
    if (line == 1 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    for (uint32_t c = 1; c < column && at < bytes.size(); ++c) {
        ++at;
        while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
    }
    return at;
}

// "&name;" when the finding stands at an entity reference.
std::string entityAt(const SourceFile& file, uint32_t line, uint32_t column) {
    const size_t at = offsetOf(file.bytes, line, column);
    if (at >= file.bytes.size() || file.bytes[at] != '&') return "";
    const size_t end = file.bytes.find(';', at);
    if (end == std::string::npos || end - at > 256) return "";
    return file.bytes.substr(at, end - at + 1);
}

}  // namespace

std::vector<Fingerprint> fingerprintsOf(const CheckReport& report, SourceIndex& sources) {
    std::vector<Fingerprint> out;
    std::map<std::string, size_t> seen;
    for (const CheckFinding& f : report.findings) {
        std::string element;
        if (!f.at.fullPath.empty() && f.at.line != 0) {
            const SourceFile& file = sources.file(f.at.fullPath);
            element = elementPath(file, file.elementAround(f.at.line, f.at.column));
            // Only an entity finding stands at its reference; reading the
            // bytes up to a place is kept to those few.
            if (strcmp(f.rule->id, "skipped-entity") == 0) {
                element += entityAt(file, f.at.line, f.at.column);
            }
        }
        const std::string key = std::string(f.rule->id) + '\n' + f.at.devicePath + '\n' + element;
        const size_t occurrence = ++seen[key];
        if (occurrence > 1) element += "#" + std::to_string(occurrence);
        out.push_back(
            Fingerprint{hex(fnv1a(key + '\n' + std::to_string(occurrence))), escapeText(element)});
    }
    return out;
}

}  // namespace mediacodecs
