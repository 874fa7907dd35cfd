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

Json positionJson(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

}  // namespace

std::map<std::string, Json> diagnosticsByFile(const CheckReport& report, const TextOfFile& textOf,
                                              const UriOfFile& uriOf, PositionEncoding encoding,
                                              const std::vector<std::string>& openFiles) {
    std::map<std::string, Json> byFile;
    // One line index a file, so that the places of its findings convert in
    // time linear in its size, however many there are.
    std::map<std::string, LineIndex> texts;
    const auto textFor = [&](const std::string& path) -> const LineIndex& {
        auto it = texts.find(path);
        if (it == texts.end()) it = texts.emplace(path, LineIndex(textOf(path))).first;
        return it->second;
    };
    // The token at a place of the file at path, or its start for no place.
    const auto rangeAt = [&](const std::string& path, uint32_t line, uint32_t column) {
        if (line == 0) {
            return Json{{"start", positionJson(Position{})}, {"end", positionJson(Position{})}};
        }
        const LineIndex& lines = textFor(path);
        const size_t start = lines.offsetOfLoadLocation(line, column);
        const size_t end = tokenEnd(lines.text(), start);
        return Json{{"start", positionJson(lines.positionOf(start, encoding))},
                    {"end", positionJson(lines.positionOf(end, encoding))}};
    };
    // The finding's range at fault, where the check knows it.
    const auto rangeOf = [&](const std::string& path, const CheckFinding& f) {
        if (f.endLine == 0) return rangeAt(path, f.at.line, f.at.column);
        const LineIndex& lines = textFor(path);
        const size_t start = lines.offsetOfLoadLocation(f.rangeLine, f.rangeColumn);
        const size_t end = lines.offsetOfLoadLocation(f.endLine, f.endColumn);
        return Json{{"start", positionJson(lines.positionOf(start, encoding))},
                    {"end", positionJson(lines.positionOf(end, encoding))}};
    };
    const auto add = [&](const std::string& path, const CheckFinding& f, bool located) {
        Json range = located ? rangeOf(path, f) : rangeAt(path, 0, 0);
        Json diagnostic{{"range", std::move(range)},
                        {"severity", f.severity == Severity::kNote ? kSeverityInformation
                                     : f.error()                   ? kSeverityError
                                                                   : kSeverityWarning},
                        {"code", f.rule->id},
                        {"source", kSource},
                        {"message", f.message}};
        if (f.unnecessary) diagnostic["tags"] = Json::array({kTagUnnecessary});
        Json related = Json::array();
        for (const FindingNote& note : f.notes) {
            if (note.at.fullPath.empty()) continue;
            related.push_back(
                Json{{"location",
                      {{"uri", uriOf(note.at.fullPath)},
                       {"range", rangeAt(note.at.fullPath, note.at.line, note.at.column)}}},
                     {"message", note.message}});
        }
        if (!related.empty()) diagnostic["relatedInformation"] = std::move(related);
        Json& list = byFile[path];
        if (list.is_null()) list = Json::array();
        list.push_back(std::move(diagnostic));
    };
    for (const CheckFinding& f : report.findings) {
        if (f.at.devicePath.empty()) {
            for (const std::string& open : openFiles) add(open, f, false);
        } else {
            add(f.at.fullPath, f, true);
        }
    }
    return byFile;
}

}  // namespace mediacodecs::lsp
