// SPDX-License-Identifier: Apache-2.0
// Both forms are built with the JSON renderer's writer, so they escape as
// every other JSON output does.

#include "output/CheckFormats.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "MediaCodecsXmlParser.h"
#include "check/Rules.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {

namespace {

// Turns a check report into two machine-readable forms: a plain JSON document that lists every
// finding, and a SARIF log with a single run that stops at a fixed number of results. Both render
// functions drive a streaming writer and build one finding's value at a time from the small
// helpers, so the findings never sit together in one JSON tree. Writer calls must nest: a key
// comes before its array, and each begin call needs its own end call. Findings keep the report's
// order, because fingerprints are matched to them by index.
Json statusJson(int32_t status) {
    Json value;
    putStatus(status, value);
    return value;
}

// Empty text becomes null, so a reader can tell a finding without a file from one with a name.
Json textOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

// A path as a URI reference: every byte but the unreserved ones and "/"
// percent-encoded.
std::string uriPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // Where char is signed, a byte above 0x7F would be negative, and the shift below would
        // index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~' || byte == '/') {
            out += c;
        } else {
            out += '%';
            // High half first, then low: a space (0x20) becomes "%20", and byte 0xC3 becomes
            // "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// The root as an absolute file URI ending in "/".
std::string rootUri(const std::string& root) {
    // With a null buffer realpath allocates the result with malloc, hence free as the deleter. It
    // returns null when the path can't be resolved, and the root is then used as given.
    std::unique_ptr<char, decltype(&free)> resolved(realpath(root.c_str(), nullptr), &free);
    std::string path = resolved ? std::string(resolved.get()) : root;
    // Resolving a relative URI drops whatever follows the base's last slash, so without this one
    // the root's own directory name would be lost from every location.
    if (path.empty() || path.back() != '/') path += '/';
    return "file://" + uriPath(path);
}

Json placeJson(const FindingPlace& at) {
    return Json{{"file", textOrNull(at.devicePath)}, {"line", at.line}, {"column", at.column}};
}

Json fixJson(const FindingFix& fix) {
    return Json{{"file", fix.devicePath},         {"offset", fix.offset}, {"length", fix.length},
                {"replacement", fix.replacement}, {"line", fix.line},     {"column", fix.column}};
}

// A device path relative to the root, as a URI reference.
std::string relativeUri(const std::string& devicePath) {
    std::string relative = devicePath;
    // A reference that starts with a slash would replace the base's whole path instead of
    // extending it: "/vendor/etc/a.xml" has to become "vendor/etc/a.xml".
    if (!relative.empty() && relative[0] == '/') relative.erase(0, 1);
    // An empty path, as in a finding about the whole tree, points at the root itself.
    return relative.empty() ? "./" : uriPath(relative);
}

Json sarifLocation(const FindingPlace& at) {
    Json physical{
        {"artifactLocation", {{"uri", relativeUri(at.devicePath)}, {"uriBaseId", "ROOT"}}}};
    if (at.line != 0) physical["region"] = Json{{"startLine", at.line}, {"startColumn", at.column}};
    return Json{{"physicalLocation", physical}};
}

// At most this many results a run, as GitHub code scanning takes them.
constexpr size_t kSarifResultLimit = 25000;

Json invocationJson(const CheckReport& report, size_t shown) {
    // Findings don't make the execution unsuccessful; they show only through the exit code.
    Json invocation{{"executionSuccessful", true}, {"exitCode", report.exitStatus}};
    if (shown < report.findings.size()) {
        // The test above keeps this subtraction from wrapping. With 25003 findings and 25000
        // shown, the notice reports 3 left out.
        const std::string left = std::to_string(report.findings.size() - shown);
        invocation["toolExecutionNotifications"] = Json::array(
            {Json{{"level", "warning"},
                  {"message",
                   {{"text", left + " more findings left out: a run holds at most " +
                                 std::to_string(kSarifResultLimit) +
                                 " results, as GitHub code scanning takes them; the text and JSON "
                                 "forms list every finding"}}}}});
    }
    return invocation;
}

// The place and the end of the range at fault, in a SARIF region.
Json sarifLocation(const CheckFinding& f) {
    Json location = sarifLocation(f.at);
    // An end line of 0 means that no range is known, and the region built from the finding's
    // place, if there is one, stays. Otherwise the range replaces it whole, start included, since
    // a range may start elsewhere than the place.
    if (f.endLine != 0) {
        location["physicalLocation"]["region"] = Json{{"startLine", f.rangeLine},
                                                      {"startColumn", f.rangeColumn},
                                                      {"endLine", f.endLine},
                                                      {"endColumn", f.endColumn}};
    }
    return location;
}

Json findingJson(const CheckFinding& f) {
    Json notes = Json::array();
    for (const FindingNote& note : f.notes) {
        Json n = placeJson(note.at);
        n["message"] = note.message;
        notes.push_back(std::move(n));
    }
    Json fixes = Json::array();
    for (const FindingFix& fix : f.fixes) fixes.push_back(fixJson(fix));
    Json finding{{"file", textOrNull(f.at.devicePath)},
                 {"line", f.at.line},
                 {"column", f.at.column},
                 {"severity", severityName(f.severity)},
                 {"rule", f.rule->id},
                 {"message", f.message},
                 {"notes", std::move(notes)},
                 {"fixes", std::move(fixes)},
                 {"unnecessary", f.unnecessary},
                 {"status", statusJson(f.status)},
                 {"topLevelFile", textOrNull(f.topLevelFile)},
                 {"effect", effectName(f.effect)},
                 {"end", Json{{"line", f.endLine}, {"column", f.endColumn}}}};
    // A cause is written only for a consequence. Both pointers are tested before the rule's id is
    // read, so a finding without a known cause just lacks the member.
    if (f.effect == Effect::kConsequence && f.cause != nullptr && f.cause->rule != nullptr) {
        Json cause = placeJson(f.cause->at);
        cause["rule"] = f.cause->rule->id;
        finding["cause"] = std::move(cause);
    }
    // A folded finding: how many places of its file it stands for.
    if (f.occurrences > 1) finding["occurrences"] = f.occurrences;
    return finding;
}

// Keeps the order of allRules, because a result's ruleIndex is a position in this array; filtering
// or sorting here would make results point at the wrong rule.
Json rulesJson() {
    size_t count = 0;
    const Rule* all = allRules(&count);
    Json rules = Json::array();
    for (size_t i = 0; i < count; ++i) {
        const Rule& rule = all[i];
        const std::string help =
            std::string(rule.description) + "\nWrong: " + rule.example + "\nRight: " + rule.fix;
        rules.push_back(Json{{"id", rule.id},
                             {"shortDescription", {{"text", rule.summary}}},
                             {"fullDescription", {{"text", rule.description}}},
                             {"helpUri", ruleHelpUri(rule)},
                             {"help", {{"text", help}, {"markdown", ruleMarkdown(rule)}}},
                             {"defaultConfiguration", {{"level", severityName(rule.severity)}}}});
    }
    return rules;
}

// One result of the log: the finding at index of the report.
Json sarifResult(const CheckReport& report, size_t index, const std::vector<Fingerprint>* prints) {
    // The index must be below the number of findings, and the finding must have a rule, which is
    // dereferenced without a test.
    const CheckFinding& f = report.findings[index];
    Json result{{"ruleId", f.rule->id},
                {"ruleIndex", ruleIndex(*f.rule)},
                {"level", severityName(f.severity)},
                {"message", {{"text", f.message}}},
                {"locations", Json::array({sarifLocation(f)})}};
    // Fingerprints are optional, and a list shorter than the findings leaves the later results
    // without one.
    if (prints != nullptr && index < prints->size()) {
        result["partialFingerprints"] = Json{{"mediaCodecs/v1", (*prints)[index].hash}};
    }
    if (!f.notes.empty()) {
        Json related = Json::array();
        for (size_t i = 0; i < f.notes.size(); ++i) {
            Json location = sarifLocation(f.notes[i].at);
            // The note's position serves as its id, which has to be unique only within this
            // result.
            location["id"] = i;
            location["message"] = Json{{"text", f.notes[i].message}};
            related.push_back(std::move(location));
        }
        result["relatedLocations"] = std::move(related);
    }
    if (!f.fixes.empty()) {
        // One artifact change per file, its replacements in file order.
        Json changes = Json::array();
        for (const FindingFix& fix : f.fixes) {
            Json replacement{
                {"deletedRegion", {{"byteOffset", fix.offset}, {"byteLength", fix.length}}},
                {"insertedContent", {{"text", fix.replacement}}}};
            // Only the last change is compared, so grouping relies on a file's fixes standing next
            // to each other: fixes in a, a, b give two changes, the first with two replacements.
            if (!changes.empty() &&
                changes.back()["artifactLocation"]["uri"] == relativeUri(fix.devicePath)) {
                changes.back()["replacements"].push_back(std::move(replacement));
                // The replacement has been moved from by now, so the code below must not use it
                // again.
                continue;
            }
            changes.push_back(Json{
                {"artifactLocation", {{"uri", relativeUri(fix.devicePath)}, {"uriBaseId", "ROOT"}}},
                {"replacements", Json::array({std::move(replacement)})}});
        }
        // All changes go into one fix, since SARIF treats separate fixes as alternatives and these
        // belong together.
        result["fixes"] = Json::array({Json{{"description", {{"text", "Rename as suggested"}}},
                                            {"artifactChanges", std::move(changes)}}});
    }
    // A folded finding: SARIF's own count of a result's occurrences.
    if (f.occurrences > 1) result["occurrenceCount"] = f.occurrences;
    return result;
}

}  // namespace

void renderCheckJson(const Catalogue& catalogue, const CheckReport& report, std::ostream& out) {
    JsonStream json(out);
    json.beginObject();
    json.member("format", 2);
    json.member("root", catalogue.root);
    json.member("status", statusJson(catalogue.status));
    json.key("findings");
    json.beginArray();
    for (const CheckFinding& f : report.findings) {
        Json finding = findingJson(f);
        // Declared after the value, so it is destroyed first, while the value still exists.
        const JsonDismantle guard(finding);
        json.value(finding);
    }
    // Closes the findings array; the totals that follow belong to the outer object.
    json.end();
    json.member("errors", report.errors);
    json.member("warnings", report.warnings);
    json.member("summary", report.summary);
    json.end();
}

void renderCheckSarif(const Catalogue& catalogue, const CheckReport& report, const char* version,
                      std::ostream& out, const std::vector<Fingerprint>* prints) {
    // GitHub code scanning refuses a run of more results: the log holds the
    // first ones in report order and says how many it left out.
    const size_t shown = std::min(report.findings.size(), kSarifResultLimit);
    JsonStream json(out);
    json.beginObject();
    json.member("version", "2.1.0");
    json.member("$schema", "https://json.schemastore.org/sarif-2.1.0.json");
    json.key("runs");
    json.beginArray();
    json.beginObject();
    {
        // The enclosing block ends the life of the rule table before any result is built.
        Json tool{
            {"driver", {{"name", "media-codecs"}, {"version", version}, {"rules", rulesJson()}}}};
        const JsonDismantle guard(tool);
        json.member("tool", tool);
    }
    json.member("invocations", Json::array({invocationJson(report, shown)}));
    // Defines the "ROOT" base that the uriBaseId of each location refers to.
    json.member("originalUriBaseIds", Json{{"ROOT", {{"uri", rootUri(catalogue.root)}}}});
    // Tells readers how to count columns: a character outside the basic plane is one column here,
    // but two in UTF-16 units.
    json.member("columnKind", "unicodeCodePoints");
    json.key("results");
    json.beginArray();
    // The same index picks the finding and its fingerprint, so the cut-off can only drop results
    // from the end.
    for (size_t index = 0; index < shown; ++index) {
        Json result = sarifResult(report, index, prints);
        const JsonDismantle guard(result);
        json.value(result);
    }
    // The four calls close, in turn, the results array, the run, the runs array and the log.
    json.end();
    json.end();
    json.end();
    json.end();
}

}  // namespace mediacodecs
