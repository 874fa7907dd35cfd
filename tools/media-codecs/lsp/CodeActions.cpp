// SPDX-License-Identifier: Apache-2.0
// A fix is verified when a client first asks for the actions of its line,
// never when diagnostics are published: each verification loads the whole
// tree once or more, which a tree of many findings would otherwise pay on
// every keystroke. The verdicts hold for one load of a tree (its
// generation); the findings of one request are verified together, as a
// round of check --fix verifies its fixes, and those a later request asks
// about again are not verified again.
//
// check counts a fix's bytes in the file as the load read it (the open
// buffer in the encoding it declares, else the file on disk); the client
// holds UTF-8 text, in which each fix is placed by textRangeOfBytes.

#include "lsp/CodeActions.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "check/Fix.h"
#include "check/Source.h"
#include "check/Suppressions.h"
#include "lsp/Encoding.h"
#include "lsp/Params.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {

namespace {

Json position(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

// The certain fixes of the findings of each tree's last load.
class Verdicts {
  public:
    // The fixes to offer of load's findings at indexes, verifying those not
    // verified yet together.
    std::map<size_t, std::vector<FindingFix>> certainFixes(const LoadResult& load,
                                                           const std::vector<size_t>& indexes) {
        Tree& tree = mTrees[load.root];
        if (tree.generation != load.generation) tree = Tree{load.generation, {}};
        CheckReport trial;
        std::vector<size_t> tried;
        for (const size_t i : indexes) {
            if (tree.fixes.count(i) != 0) continue;
            trial.findings.push_back(load.report.findings[i]);
            tried.push_back(i);
        }
        if (!trial.findings.empty()) keepCertainFixes(load.catalogue, &trial);
        for (size_t k = 0; k < tried.size(); ++k) {
            tree.fixes[tried[k]] = std::move(trial.findings[k].fixes);
        }
        std::map<size_t, std::vector<FindingFix>> out;
        for (const size_t i : indexes) out[i] = tree.fixes[i];
        return out;
    }

  private:
    struct Tree {
        uint64_t generation = 0;
        // By the finding's index in the load's report; empty when refused.
        std::map<size_t, std::vector<FindingFix>> fixes;
    };
    std::map<std::string, Tree> mTrees;
};

// The bytes of path as load read them: its open buffer as the overlay gave
// it, else the file.
std::string bytesOfLoad(const LoadResult& load, const std::string& path) {
    const auto open = load.overlay.find(path);
    if (open != load.overlay.end()) return open->second;
    std::string bytes;
    if (!readRegularFile(path, &bytes)) bytes.clear();
    return bytes;
}

// One fix as an edit of the text the client holds, and the text it
// replaces; nothing when its bytes cannot be placed in the text, or when
// its replacement would not be text of the file: a UTF-16 file takes no
// replacement but a deletion, since check writes a replacement's bytes as
// they are.
struct PlacedFix {
    Json edit;
    std::string old;
};

std::optional<PlacedFix> placeFix(const FindingFix& fix, const LoadResult& load, Server& server) {
    const std::string bytes = bytesOfLoad(load, fix.fullPath);
    if (!fix.replacement.empty() && fileEncodingOf(bytes) == FileEncoding::kUtf16) {
        return std::nullopt;
    }
    const LineIndex& lines = server.linesOf(fix.fullPath);
    size_t begin = 0;
    size_t end = 0;
    if (!textRangeOfBytes(bytes, lines.text(), fix.offset, fix.length, &begin, &end)) {
        return std::nullopt;
    }
    // check's replacements are names of ASCII letters; one that is not is
    // left out of a file in ISO-8859-1, where its bytes would not be the
    // text the client holds.
    if (fileEncodingOf(bytes) == FileEncoding::kLatin1) {
        for (const char c : fix.replacement) {
            if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
        }
    }
    const PositionEncoding encoding = server.positionEncoding();
    return PlacedFix{Json{{"range", Json{{"start", position(lines.positionOf(begin, encoding))},
                                         {"end", position(lines.positionOf(end, encoding))}}},
                          {"newText", fix.replacement}},
                     lines.text().substr(begin, end - begin)};
}

// The quick fix of one finding: all its fixes as one workspace edit, or
// nothing when one of them cannot be placed (half a fix would rename a
// start tag without its end tag).
std::optional<Json> fixAction(const CheckFinding& finding, const std::vector<FindingFix>& fixes,
                              const LoadResult& load, Server& server, const Json& params) {
    Json changes = Json::object();
    std::string title;
    for (const FindingFix& fix : fixes) {
        const std::optional<PlacedFix> placed = placeFix(fix, load, server);
        if (!placed) return std::nullopt;
        if (title.empty() && fix.replacement.empty()) {
            title = "Delete '" + escapeText(placed->old) + "'";
        } else if (title.empty()) {
            title = "Replace '" + escapeText(placed->old) + "' with '" +
                    escapeText(fix.replacement) + "'";
        }
        changes[server.uriOf(fix.fullPath)].push_back(placed->edit);
    }
    if (changes.empty()) return std::nullopt;
    Json action{{"title", title},
                {"kind", "quickfix"},
                {"isPreferred", true},
                {"edit", Json{{"changes", std::move(changes)}}}};
    // The client's diagnostics of this finding, when it sent them.
    Json fixed = Json::array();
    const Json* context = params.contains("context") ? &params.at("context") : nullptr;
    if (context != nullptr && context->contains("diagnostics")) {
        for (const Json& d : context->at("diagnostics")) {
            if (d.value("code", Json()) == finding.rule->id &&
                d.at("range").at("start").at("line") == finding.at.line - 1) {
                fixed.push_back(d);
            }
        }
    }
    if (!fixed.empty()) action["diagnostics"] = std::move(fixed);
    return action;
}

// "Suppress RULE here" for a warning: the disable-next-line comment that
// check --add-suppressions writes above its line, or nothing where none
// fits.
std::optional<Json> suppressAction(const CheckFinding& finding, Server& server,
                                   PositionEncoding encoding) {
    const std::map<std::string, std::string, std::less<>> overlay{
        {finding.at.fullPath, server.textOf(finding.at.fullPath)}};
    SourceIndex sources(&overlay);
    CheckReport one;
    one.findings.push_back(finding);
    std::vector<std::string> skipped;
    const std::vector<CheckFinding> added = suppressionsToAdd(one, sources, &skipped);
    if (added.empty()) return std::nullopt;
    const FindingFix& fix = added.front().fixes.front();
    const std::string& text = overlay.begin()->second;
    const Json at = position(positionOf(text, fix.offset, encoding));
    Json changes = Json::object();
    changes[server.uriOf(fix.fullPath)].push_back(
        Json{{"range", Json{{"start", at}, {"end", at}}}, {"newText", fix.replacement}});
    // A kind below quickfix: a client that asks for the quick fixes alone
    // (and applies the one it gets) still gets the fix.
    return Json{{"title", "Suppress " + std::string(finding.rule->id) + " here"},
                {"kind", "quickfix.suppress"},
                {"edit", Json{{"changes", std::move(changes)}}}};
}

// The quick fixes of check's findings on the lines of the range asked,
// then the suppressions of its warnings there.
Reply codeActionRequest(const Json& params, Server& server, Verdicts& verdicts) {
    Json actions = Json::array();
    const std::string& uri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
    const Json& range = field(params, "range", "");
    const uint32_t first = positionField(range, "start", "range").line + 1;
    const uint32_t last = positionField(range, "end", "range").line + 1;
    const LoadResult* load = server.loadFor(uri);
    if (load == nullptr) return actions;
    const std::string path = pathOfUri(uri);
    std::vector<size_t> inRange;
    std::vector<size_t> withFixes;
    for (size_t i = 0; i < load->report.findings.size(); ++i) {
        const CheckFinding& finding = load->report.findings[i];
        if (finding.at.fullPath != path || finding.at.line < first || finding.at.line > last) {
            continue;
        }
        inRange.push_back(i);
        if (!finding.fixes.empty()) withFixes.push_back(i);
    }
    const std::map<size_t, std::vector<FindingFix>> certain =
        verdicts.certainFixes(*load, withFixes);
    std::vector<Json> suppressions;
    for (const size_t i : inRange) {
        const CheckFinding& finding = load->report.findings[i];
        if (!finding.error()) {
            std::optional<Json> suppress =
                suppressAction(finding, server, server.positionEncoding());
            if (suppress) suppressions.push_back(std::move(*suppress));
        }
        const auto fixes = certain.find(i);
        if (fixes == certain.end() || fixes->second.empty()) continue;
        std::optional<Json> action = fixAction(finding, fixes->second, *load, server, params);
        if (action) actions.push_back(std::move(*action));
    }
    // After the fixes, which are preferred.
    for (Json& suppress : suppressions) actions.push_back(std::move(suppress));
    return actions;
}

}  // namespace

void registerCodeActions(Server& server) {
    auto verdicts = std::make_shared<Verdicts>();
    server.onRequest("textDocument/codeAction", [verdicts](const Json& params, Server& server) {
        return codeActionRequest(params, server, *verdicts);
    });
    server.setCapability("codeActionProvider",
                         Json{{"codeActionKinds", {"quickfix", "quickfix.suppress"}}});
}

}  // namespace mediacodecs::lsp
