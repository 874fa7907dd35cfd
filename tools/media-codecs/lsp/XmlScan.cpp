// SPDX-License-Identifier: Apache-2.0
#include "lsp/XmlScan.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

namespace mediacodecs {
namespace lsp {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A byte that may stand in an XML name: ASCII name characters, and every
// byte of a multi-byte UTF-8 sequence.
bool isNameByte(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the first comparison
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
}

// Writes one to four bytes, six bits in each continuation byte: 0xE9 gives 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9. The code must not exceed 0x10FFFF, which decodeValue checks before the call.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The general entities a document declares in its internal subset, by
// name: their replacement text as written (references inside unexpanded).
using Entities = std::map<std::string, std::string, std::less<>>;

// Bounds on the expansion of declared entities inside one value: how deep
// one entity's text may refer to another, and how long a value may grow.
constexpr int kMaxEntityDepth = 8;
constexpr size_t kMaxValueSize = 1u << 16;

// The attribute text as the XML parser delivers it: line ends and blanks
// normalised to spaces, the predefined, numeric and declared references
// replaced. A reference that is none of these stays as written.
void decodeInto(std::string& out, std::string_view raw, const Entities& entities, int depth) {
    static constexpr struct {
        std::string_view name;
        char text;
    } kPredefined[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (size_t i = 0; i < raw.size() && out.size() < kMaxValueSize; ++i) {
        const size_t semicolon = raw[i] == '&' ? raw.find(';', i) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            // A line end is one character, then every blank a space.
            if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
            out += isBlank(raw[i]) ? ' ' : raw[i];
            continue;
        }
        const std::string_view ref = raw.substr(i + 1, semicolon - i - 1);
        bool replaced = false;
        for (const auto& p : kPredefined) {
            if (ref == p.name) {
                out += p.text;
                replaced = true;
            }
        }
        if (!replaced && ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && *end == '\0' && code > 0 && code <= 0x10FFFF) {
                appendUtf8(out, static_cast<uint32_t>(code));
                replaced = true;
            }
        }
        if (!replaced && depth < kMaxEntityDepth) {
            const auto entity = entities.find(ref);
            if (entity != entities.end()) {
                decodeInto(out, entity->second, entities, depth + 1);
                replaced = true;
            }
        }
        if (replaced) {
            i = semicolon;
        } else {
            out += raw[i];
        }
    }
}

std::string decodeValue(std::string_view raw, const Entities& entities) {
    std::string out;
    decodeInto(out, raw, entities, 0);
    return out;
}

// The general entities declared in a document type declaration's internal
// subset: <!ENTITY name "text"> or with single quotes; parameter and
// external entities are left out, as the load does not read them.
void declaredEntities(std::string_view subset, Entities* entities) {
    for (size_t at = subset.find("<!ENTITY"); at != std::string_view::npos;
         at = subset.find("<!ENTITY", at + 1)) {
        size_t i = at + 8;
        while (i < subset.size() && isBlank(subset[i])) ++i;
        if (i >= subset.size() || subset[i] == '%') continue;
        const size_t nameBegin = i;
        while (i < subset.size() && isNameByte(subset[i])) ++i;
        const std::string name(subset.substr(nameBegin, i - nameBegin));
        while (i < subset.size() && isBlank(subset[i])) ++i;
        if (name.empty() || i >= subset.size() || (subset[i] != '"' && subset[i] != '\'')) {
            continue;
        }
        const size_t close = subset.find(subset[i], i + 1);
        if (close == std::string_view::npos) return;
        // The first declaration of a name is the one that counts.
        entities->emplace(name, std::string(subset.substr(i + 1, close - i - 1)));
    }
}

class Scanner {
  public:
    explicit Scanner(std::string_view text) : mText(text) {}

    std::vector<ScannedTag> run() {
        std::vector<ScannedTag> tags;
        size_t i = 0;
        while ((i = mText.find('<', i)) != std::string_view::npos) {
            if (skipMarkup(&i)) continue;
            // A "<" with no name after it still gives a tag, with an empty name, as when the user
            // has just typed it.
            tags.push_back(tag(i));
            i = tags.back().end;
        }
        return tags;
    }

  private:
    bool startsWith(size_t at, std::string_view s) const { return mText.substr(at, s.size()) == s; }

    // Steps over a comment, processing instruction, CDATA section or
    // declaration starting at *at; false when a tag starts there.
    bool skipMarkup(size_t* at) {
        const size_t i = *at;
        std::string_view close;
        if (startsWith(i, "<!--")) {
            close = "-->";
        } else if (startsWith(i, "<?")) {
            close = "?>";
        } else if (startsWith(i, "<![CDATA[")) {
            close = "]]>";
        } else if (startsWith(i, "<!")) {
            // A declaration, with its internal subset in brackets.
            size_t depth = 0;
            size_t j = i + 2;
            for (; j < mText.size(); ++j) {
                if (mText[j] == '[') ++depth;
                if (mText[j] == ']' && depth > 0) --depth;
                if (mText[j] == '>' && depth == 0) break;
            }
            *at = j < mText.size() ? j + 1 : mText.size();
            if (startsWith(i, "<!DOCTYPE")) declaredEntities(mText.substr(i, *at - i), &mEntities);
            return true;
        } else {
            return false;
        }
        const size_t end = mText.find(close, i + 2);
        *at = end == std::string_view::npos ? mText.size() : end + close.size();
        return true;
    }

    // Reads from the "<" at begin and returns at the closing ">". When another "<" or the end of
    // the text comes first, complete stays false and end is that position, so run finds the next
    // tag there.
    ScannedTag tag(size_t begin) {
        ScannedTag t;
        t.begin = begin;
        size_t i = begin + 1;
        if (i < mText.size() && mText[i] == '/') {
            t.kind = ScannedTag::Kind::kEnd;
            ++i;
        }
        t.nameBegin = i;
        while (i < mText.size() && isNameByte(mText[i])) ++i;
        t.nameEnd = i;
        t.name = std::string(mText.substr(t.nameBegin, i - t.nameBegin));
        while (i < mText.size()) {
            const char c = mText[i];
            if (c == '>') {
                t.complete = true;
                t.end = i + 1;
                return t;
            }
            if (c == '<') break;
            if (c == '/' && i + 1 < mText.size() && mText[i + 1] == '>') {
                // An end tag written "</a/>" stays an end tag; only a start tag becomes empty.
                if (t.kind == ScannedTag::Kind::kStart) t.kind = ScannedTag::Kind::kEmpty;
                t.complete = true;
                t.end = i + 2;
                return t;
            }
            if (isNameByte(c)) {
                // The byte at i is a name byte, so attribute takes at least that one and this loop
                // moves on.
                i = attribute(i, &t);
                continue;
            }
            ++i;
        }
        t.end = i;
        return t;
    }

    size_t attribute(size_t i, ScannedTag* t) {
        ScannedAttribute a;
        a.nameBegin = i;
        while (i < mText.size() && isNameByte(mText[i])) ++i;
        a.nameEnd = i;
        a.name = std::string(mText.substr(a.nameBegin, i - a.nameBegin));
        size_t j = i;
        while (j < mText.size() && isBlank(mText[j])) ++j;
        if (j < mText.size() && mText[j] == '=') {
            ++j;
            while (j < mText.size() && isBlank(mText[j])) ++j;
            if (j < mText.size() && (mText[j] == '"' || mText[j] == '\'')) {
                const char quote = mText[j];
                a.hasValue = true;
                a.valueBegin = j + 1;
                size_t k = a.valueBegin;
                // A value may hold line ends and ">"; it cannot hold "<", so
                // an unclosed one ends at the next tag.
                while (k < mText.size() && mText[k] != quote && mText[k] != '<') ++k;
                a.valueEnd = k;
                a.valueClosed = k < mText.size() && mText[k] == quote;
                a.value = decodeValue(mText.substr(a.valueBegin, k - a.valueBegin), mEntities);
                i = a.valueClosed ? k + 1 : k;
            } else {
                i = j;
            }
        }
        t->attributes.push_back(std::move(a));
        return i;
    }

    std::string_view mText;
    Entities mEntities;
};

}  // namespace

// The pointer leads into attributes, so it holds only while the tag lives and that vector is
// unchanged.
const ScannedAttribute* ScannedTag::attribute(std::string_view attributeName) const {
    const ScannedAttribute* found = nullptr;
    for (const ScannedAttribute& a : attributes) {
        if (a.name == attributeName) found = &a;
    }
    return found;
}

std::vector<ScannedTag> scanTags(std::string_view text) {
    return Scanner(text).run();
}

// Needs the tags in document order, as scanTags gives them, to stop early. For a complete tag with
// begin 10 and end 20, offsets 11 to 19 match; 10 and 20 do not.
size_t tagAt(const std::vector<ScannedTag>& tags, size_t offset) {
    for (size_t i = 0; i < tags.size(); ++i) {
        const ScannedTag& t = tags[i];
        if (offset <= t.begin) break;
        if (offset < t.end || (!t.complete && offset == t.end)) return i;
    }
    return tags.size();
}

// The start index must be below tags.size(). Only tags of the same name count, so other elements
// left open between do not matter. For "<a><a></a></a>" and start 0, depth rises to 1, falls to 0
// at index 2, and index 3 is returned.
size_t matchingEnd(const std::vector<ScannedTag>& tags, size_t start) {
    if (tags[start].kind == ScannedTag::Kind::kEmpty) return start;
    size_t depth = 0;
    for (size_t i = start + 1; i < tags.size(); ++i) {
        if (tags[i].name != tags[start].name) continue;
        if (tags[i].kind == ScannedTag::Kind::kStart) ++depth;
        if (tags[i].kind == ScannedTag::Kind::kEnd) {
            if (depth == 0) return i;
            --depth;
        }
    }
    return tags.size();
}

}  // namespace lsp
}  // namespace mediacodecs
