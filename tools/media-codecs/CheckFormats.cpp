// SPDX-License-Identifier: Apache-2.0
// Both forms are built with the JSON renderer's writer, so they escape as
// every other JSON output does.

#include "CheckFormats.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "JsonRenderer.h"
#include "MediaCodecsXmlParser.h"

namespace mediacodecs {

namespace {

// Writes a check report in two JSON layouts, the tool's own flat one and a SARIF 2.1.0 log. Both
// walk the findings in report order and take each identifier from one table of rules, found by the
// numeric value of the finding's kind. The SARIF form also publishes that table, and its results
// refer back to it by index. It splits each location into a root URI, given once, and a path
// relative to it. Each layout is built completely in memory before writeJson puts it out.
struct Rule {
    FindingKind kind;
    // Appears as "kind" in the flat layout and as "ruleId" in SARIF, so consumers of either form
    // may filter on it.
    const char* id;
    const char* name;
    const char* description;
    // Agrees row by row with isError in Checker.cpp, which decides the level of the individual
    // results. Change the two together.
    const char* level;
};

// One rule per kind of finding, in the order of FindingKind.
const Rule kRules[] = {
    {FindingKind::kLoadFailure, "load-failure", "LoadFailure",
     "An element or file failure that ended the load of a top-level file: the main list's codec "
     "map is emptied, a later entry of the performance list or the profiling results is lost.",
     "error"},
    {FindingKind::kOpenFailure, "open-failure", "OpenFailure",
     "A configuration file that could not be opened, which ended the load of its top-level file "
     "(reported at the Include element that named it).",
     "error"},
    {FindingKind::kRefusal, "refused-without-message", "RefusedWithoutMessage",
     "An element refused without a logged message (an Include without 'href', a Type without "
     "'name'), which ended the load of its top-level file.",
     "error"},
    {FindingKind::kLoggedWarning, "logged-warning", "LoggedWarning",
     "A warning the load logged and went on after.", "warning"},
    {FindingKind::kElementPassedOver, "element-passed-over", "ElementPassedOver",
     "An element the load passed over without a message: a name meaningful nowhere, one that "
     "belongs elsewhere, or an element inside an Include or inside an ignored element.",
     "warning"},
    {FindingKind::kSectionEndedByOtherElement, "section-ended-by-other-element",
     "SectionEndedByOtherElement",
     "An end tag that ended a section opened by another element, so what follows is read in the "
     "section resumed.",
     "warning"},
    {FindingKind::kAttributeNote, "attribute-without-effect", "AttributeWithoutEffect",
     "An attribute accepted without effect, or supplied by the document's DTD rather than the "
     "file.",
     "warning"},
    {FindingKind::kSkippedEntity, "skipped-entity", "SkippedEntity",
     "An entity reference that was not expanded.", "warning"},
    {FindingKind::kIgnoredText, "ignored-text", "IgnoredText",
     "Text content, which means nothing in these files.", "warning"},
    {FindingKind::kMissingMainList, "missing-main-list", "MissingMainList",
     "No main codec list in any configuration directory: the catalogue has no codecs.", "error"},
};

// The lookup is by position, not by the kind field: kOpenFailure has value 1 and so gets the
// second row. A kind inserted in the enum needs its row at the same place, or every later kind
// would report its neighbour's identifier.
const Rule& ruleOf(FindingKind kind) {
    return kRules[static_cast<size_t>(kind)];
}

Json statusJson(int32_t status) {
    return Json{{"code", status}, {"name", velmora::statusName(status)}};
}

// An empty path marks a finding about the whole tree and becomes null, so readers need not treat
// "" as a special path. Both branches are spelled as Json to give the conditional one type.
Json textOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// A path as a URI reference: every byte but the unreserved ones and "/"
// percent-encoded.
std::string uriPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up are negative and would index kHex out of range
        // after the shift. As unsigned values they encode high half first: a space (0x20) gives
        // "%20", and the UTF-8 bytes C3 A9 give "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// The root as an absolute file URI ending in "/".
std::string rootUri(const std::string& root) {
    // Given a null buffer, realpath allocates the result with malloc, so it must be released with
    // free. It returns null on failure, for example when the directory does not exist, and the
    // root is then used as given.
    std::unique_ptr<char, decltype(&free)> resolved(realpath(root.c_str(), nullptr), &free);
    std::string path = resolved ? std::string(resolved.get()) : root;
    if (path.empty() || path.back() != '/') path += '/';
    return "file://" + uriPath(path);
}

}  // namespace

const char* ruleId(FindingKind kind) {
    return ruleOf(kind).id;
}

// Line and column are written even when they are 0, so every finding has the same members. The
// SARIF form leaves the position out instead.
void renderCheckJson(const Catalogue& catalogue, const CheckReport& report, std::ostream& out) {
    Json findings = Json::array();
    for (const CheckFinding& f : report.findings) {
        findings.push_back(Json{{"file", textOrNull(f.devicePath)},
                                {"line", f.line},
                                {"column", f.column},
                                {"severity", f.error ? "error" : "warning"},
                                {"kind", ruleOf(f.kind).id},
                                {"message", f.message},
                                {"status", statusJson(f.status)},
                                {"topLevelFile", textOrNull(f.topLevelFile)}});
    }
    writeJson(Json{{"format", 1},
                   {"root", catalogue.root},
                   {"status", statusJson(catalogue.status)},
                   {"findings", std::move(findings)},
                   {"errors", report.errors},
                   {"warnings", report.warnings},
                   {"summary", report.summary}},
              out);
}

// Only the findings and the rules go into this form: the status codes, the totals and the summary
// line have no place in it.
void renderCheckSarif(const Catalogue& catalogue, const CheckReport& report, const char* version,
                      std::ostream& out) {
    Json rules = Json::array();
    // All rules are listed, used or not, because "ruleIndex" below is the enum value and must
    // equal the rule's position in this array.
    for (const Rule& rule : kRules) {
        rules.push_back(Json{{"id", rule.id},
                             {"name", rule.name},
                             {"shortDescription", {{"text", rule.description}}},
                             {"defaultConfiguration", {{"level", rule.level}}}});
    }
    Json results = Json::array();
    for (const CheckFinding& f : report.findings) {
        // Device paths start with "/"; relative to the root they do not.
        std::string relative = f.devicePath;
        if (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
        // A finding about the whole tree has no relative path, so "./" points at the root
        // directory itself.
        Json physical{
            {"artifactLocation",
             {{"uri", relative.empty() ? "./" : uriPath(relative)}, {"uriBaseId", "ROOT"}}}};
        // SARIF counts lines and columns from 1, so a finding without a position gets no region
        // rather than one with zeros.
        if (f.line != 0) {
            physical["region"] = Json{{"startLine", f.line}, {"startColumn", f.column}};
        }
        results.push_back(Json{{"ruleId", ruleOf(f.kind).id},
                               {"ruleIndex", static_cast<size_t>(f.kind)},
                               {"level", f.error ? "error" : "warning"},
                               {"message", {{"text", f.message}}},
                               {"locations", Json::array({Json{{"physicalLocation", physical}}})}});
    }
    // "ROOT" must be spelled as in the "uriBaseId" of each result, since that is how a relative
    // path finds its base. The column kind says that columns count whole characters, not UTF-16
    // units.
    Json run{{"tool",
              {{"driver",
                {{"name", "media-codecs"}, {"version", version}, {"rules", std::move(rules)}}}}},
             {"originalUriBaseIds", {{"ROOT", {{"uri", rootUri(catalogue.root)}}}}},
             {"columnKind", "unicodeCodePoints"},
             {"results", std::move(results)}};
    writeJson(Json{{"version", "2.1.0"},
                   {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                   {"runs", Json::array({std::move(run)})}},
              out);
}

}  // namespace mediacodecs
