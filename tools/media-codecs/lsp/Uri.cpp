// SPDX-License-Identifier: Apache-2.0

#include "lsp/Uri.h"

#include <cctype>

namespace mediacodecs::lsp {

namespace {

// Turns file: URIs into local paths and back. pathOfUri() cuts the host, then the query and
// fragment, and only then decodes the percent escapes; uriOfPath() encodes byte by byte. Neither
// keeps any state.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        // Only s is lowered, so prefix must be given in lower case.
        if (i >= s.size() || tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string pathOfUri(const std::string& uri) {
    if (!startsWithNoCase(uri, "file://")) return "";
    std::string rest = uri.substr(7);
    // The authority: empty or this machine.
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return "";
    const std::string host = rest.substr(0, slash);
    // The size check makes this a whole match; the prefix test alone would accept
    // "localhost.example".
    if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return "";
    rest = rest.substr(slash);
    // A query or fragment is no part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Decoding comes after the cut at "?" and "#", so an escaped "%3F" stays in the path as "?".
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits after it; a "%" without them is copied as it stands.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            const int hi = hexValue(rest[i + 1]);
            const int lo = hexValue(rest[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const char c = static_cast<char>(hi * 16 + lo);
                if (c == '\0') return "";
                path.push_back(c);
                i += 2;
                continue;
            }
        }
        path.push_back(rest[i]);
    }
    return path;
}

std::string uriOfPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char c : path) {
        // Unsigned, so that bytes from 0x80 up give a valid index into kHex. A space, 0x20,
        // becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        if (isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace mediacodecs::lsp
