// SPDX-License-Identifier: Apache-2.0
// A finding's diagnostic spans its range at fault (the element name, an
// attribute's name or value); a finding without one, such as a note's
// place, spans the token at its location: "<" and the element name of a
// tag, else the run of characters up to the next blank or tag delimiter, so
// that editors underline something.

#include "lsp/Diagnostics.h"

#include "output/CheckFormats.h"

namespace mediacodecs::lsp {

namespace {

using Json = nlohmann::json;

constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityInformation = 3;
constexpr int kTagUnnecessary = 1;
constexpr char kSource[] = "media-codecs";

bool endsToken(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/' || c == '=' ||
           c == '"' || c == '\'';
}

// The end of the token that starts at offset.
size_t tokenEnd(const std::string& text, size_t offset) {
    size_t end = offset;
    if (end < text.size() && text[end] == '<') ++end;
    while (end < text.size() && !endsToken(text[end]) && text[end] != '<') ++end;
    return end;
}

struct Range {
    Position start;
    Position end;
};

// A note of a finding placed in its file.
struct Related {
    std::string uri;
    Range range;
    const std::string* message = nullptr;
};

// One diagnostic, before it is written as JSON.
struct Placed {
    Range range;
    int severity = kSeverityWarning;
    const CheckFinding* finding = nullptr;
    std::vector<Related> related;
};

// Every finding of a report placed in the text of its file, per file.
class Placer {
  public:
    Placer(const TextOfFile& textOf, const UriOfFile& uriOf, PositionEncoding encoding)
        : mTextOf(textOf), mUriOf(uriOf), mEncoding(encoding) {}

    std::map<std::string, std::vector<Placed>> run(const CheckReport& report,
                                                   const std::vector<std::string>& openFiles) {
        std::map<std::string, std::vector<Placed>> byFile;
        for (const CheckFinding& f : report.findings) {
            if (f.at.devicePath.empty()) {
                for (const std::string& open : openFiles)
                    byFile[open].push_back(place(open, f, false));
            } else {
                byFile[f.at.fullPath].push_back(place(f.at.fullPath, f, true));
            }
        }
        return byFile;
    }

  private:
    // One line index a file, so that the places of its findings convert in
    // time linear in its size, however many there are.
    const LineIndex& linesOf(const std::string& path) {
        auto it = mTexts.find(path);
        if (it == mTexts.end()) it = mTexts.emplace(path, LineIndex(mTextOf(path))).first;
        return it->second;
    }

    Range between(const LineIndex& lines, size_t start, size_t end) const {
        return Range{lines.positionOf(start, mEncoding), lines.positionOf(end, mEncoding)};
    }

    // The token at a place of the file at path, or its start for no place.
    Range rangeAt(const std::string& path, uint32_t line, uint32_t column) {
        if (line == 0) return Range{};
        const LineIndex& lines = linesOf(path);
        const size_t start = lines.offsetOfLoadLocation(line, column);
        return between(lines, start, tokenEnd(lines.text(), start));
    }

    // The finding's range at fault, where the check knows it.
    Range rangeOf(const std::string& path, const CheckFinding& f) {
        if (f.endLine == 0) return rangeAt(path, f.at.line, f.at.column);
        const LineIndex& lines = linesOf(path);
        return between(lines, lines.offsetOfLoadLocation(f.rangeLine, f.rangeColumn),
                       lines.offsetOfLoadLocation(f.endLine, f.endColumn));
    }

    Placed place(const std::string& path, const CheckFinding& f, bool located) {
        Placed out;
        out.range = located ? rangeOf(path, f) : Range{};
        out.severity = f.severity == Severity::kNote ? kSeverityInformation
                       : f.error()                   ? kSeverityError
                                                     : kSeverityWarning;
        out.finding = &f;
        for (const FindingNote& note : f.notes) {
            if (note.at.fullPath.empty()) continue;
            out.related.push_back(Related{mUriOf(note.at.fullPath),
                                          rangeAt(note.at.fullPath, note.at.line, note.at.column),
                                          &note.message.str()});
        }
        return out;
    }

    const TextOfFile& mTextOf;
    const UriOfFile& mUriOf;
    PositionEncoding mEncoding;
    std::map<std::string, LineIndex> mTexts;
};

Json positionJson(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

Json rangeJson(const Range& r) {
    return Json{{"start", positionJson(r.start)}, {"end", positionJson(r.end)}};
}

Json diagnosticJson(const Placed& d) {
    Json diagnostic{{"range", rangeJson(d.range)},
                    {"severity", d.severity},
                    {"code", d.finding->rule->id},
                    {"source", kSource},
                    {"message", d.finding->message}};
    if (d.finding->unnecessary) diagnostic["tags"] = Json::array({kTagUnnecessary});
    if (!d.related.empty()) {
        Json related = Json::array();
        for (const Related& r : d.related) {
            related.push_back(Json{{"location", {{"uri", r.uri}, {"range", rangeJson(r.range)}}},
                                   {"message", *r.message}});
        }
        diagnostic["relatedInformation"] = std::move(related);
    }
    return diagnostic;
}

// JSON text as the messages' serialisation writes it: members in name
// order, no blanks, invalid UTF-8 replaced.
void appendString(std::string* out, const std::string& text) {
    *out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendPosition(std::string* out, const Position& p) {
    *out += R"({"character":)";
    *out += std::to_string(p.character);
    *out += R"(,"line":)";
    *out += std::to_string(p.line);
    *out += '}';
}

void appendRange(std::string* out, const Range& r) {
    *out += R"({"end":)";
    appendPosition(out, r.end);
    *out += R"(,"start":)";
    appendPosition(out, r.start);
    *out += '}';
}

void appendDiagnostic(std::string* out, const Placed& d) {
    *out += R"({"code":)";
    appendString(out, d.finding->rule->id);
    *out += R"(,"message":)";
    appendString(out, d.finding->message);
    *out += R"(,"range":)";
    appendRange(out, d.range);
    if (!d.related.empty()) {
        *out += R"(,"relatedInformation":[)";
        for (size_t i = 0; i < d.related.size(); ++i) {
            if (i != 0) *out += ',';
            *out += R"({"location":{"range":)";
            appendRange(out, d.related[i].range);
            *out += R"(,"uri":)";
            appendString(out, d.related[i].uri);
            *out += R"(},"message":)";
            appendString(out, *d.related[i].message);
            *out += '}';
        }
        *out += ']';
    }
    *out += R"(,"severity":)";
    *out += std::to_string(d.severity);
    *out += R"(,"source":")";
    *out += kSource;
    *out += '"';
    if (d.finding->unnecessary) *out += R"(,"tags":[)" + std::to_string(kTagUnnecessary) + "]";
    *out += '}';
}

}  // namespace

std::map<std::string, Json> diagnosticsByFile(const CheckReport& report, const TextOfFile& textOf,
                                              const UriOfFile& uriOf, PositionEncoding encoding,
                                              const std::vector<std::string>& openFiles) {
    std::map<std::string, Json> byFile;
    for (const auto& entry : Placer(textOf, uriOf, encoding).run(report, openFiles)) {
        Json& list = byFile[entry.first];
        list = Json::array();
        for (const Placed& d : entry.second) list.push_back(diagnosticJson(d));
    }
    return byFile;
}

std::map<std::string, std::string> diagnosticsTextByFile(
    const CheckReport& report, const TextOfFile& textOf, const UriOfFile& uriOf,
    PositionEncoding encoding, const std::vector<std::string>& openFiles) {
    std::map<std::string, std::string> byFile;
    for (const auto& entry : Placer(textOf, uriOf, encoding).run(report, openFiles)) {
        std::string& text = byFile[entry.first];
        text = "[";
        for (size_t i = 0; i < entry.second.size(); ++i) {
            if (i != 0) text += ',';
            appendDiagnostic(&text, entry.second[i]);
        }
        text += ']';
    }
    return byFile;
}

}  // namespace mediacodecs::lsp
