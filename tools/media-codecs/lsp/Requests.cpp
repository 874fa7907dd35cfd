// SPDX-License-Identifier: Apache-2.0
#include "lsp/Requests.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "check/Source.h"
#include "check/Suppressions.h"
#include "lsp/Features.h"
#include "lsp/Params.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {

namespace {

// The protocol's CompletionItemKind.
int completionKind(CompletionItem::Kind kind) {
    switch (kind) {
        case CompletionItem::Kind::kElement:
            return 14;  // Keyword
        case CompletionItem::Kind::kAttribute:
            return 10;  // Property
        case CompletionItem::Kind::kValue:
            return 12;  // Value
        case CompletionItem::Kind::kFile:
            return 17;  // File
        case CompletionItem::Kind::kCodec:
            return 7;  // Class
        case CompletionItem::Kind::kSetting:
            break;
    }
    return 6;  // Variable
}

Json position(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

constexpr bool kAtPosition = true;

// What a request about one place of a document works on: the document's
// text as the editor has it, the byte the position names, and its tree.
class Request {
  public:
    // atPosition: the request names a position, which must be valid.
    Request(const Json& params, Server& server, bool atPosition = false) : mServer(server) {
        mUri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
        if (atPosition) mPosition = positionField(params, "position", "");
        mPath = pathOfUri(mUri);
        if (mPath.empty()) return;
        const Document* document = server.document(mUri);
        mText = document != nullptr ? document->text : server.textOf(mPath);
        mLoad = server.loadFor(mUri);
        mSource = [&server](const std::string& path) -> std::optional<std::string> {
            std::string text = server.textOf(path);
            if (text.empty() && server.documents().findPath(path) == nullptr) return std::nullopt;
            return text;
        };
    }

    // Whether the document belongs to a tree whose load is at hand.
    bool ready() const { return mLoad != nullptr; }

    DocumentContext context() const {
        return DocumentContext{mLoad->catalogue,         mLoad->report,   mSource, mPath, mText,
                               mServer.snippetSupport(), &mLoad->sections};
    }
    size_t offset() const { return offsetOf(mText, mPosition, mServer.positionEncoding()); }

    Json range(ByteRange bytes) const {
        const PositionEncoding encoding = mServer.positionEncoding();
        return Json{{"start", position(positionOf(mText, bytes.begin, encoding))},
                    {"end", position(positionOf(mText, bytes.end, encoding))}};
    }

    Json location(const FileLocation& at) const {
        const Json p = position(mServer.positionOfLocation(at.file, at.line, at.column));
        return Json{{"uri", mServer.uriOf(at.file)}, {"range", Json{{"start", p}, {"end", p}}}};
    }

    Json locations(const std::vector<FileLocation>& list) const {
        Json out = Json::array();
        for (const FileLocation& at : list) out.push_back(location(at));
        return out;
    }

  private:
    Server& mServer;
    std::string mUri;
    std::string mPath;
    std::string mText;
    Position mPosition;
    const LoadResult* mLoad = nullptr;
    TextSource mSource;
};

Reply completionRequest(const Json& params, Server& server) {
    const Request request(params, server, kAtPosition);
    Json items = Json::array();
    if (request.ready()) {
        for (const CompletionItem& item : completion(request.context(), request.offset())) {
            const bool snippet = !item.snippet.empty();
            // insertText beside the edit: clients that complete the word at
            // the cursor themselves (eglot) match and insert it first, then
            // apply the edit.
            Json entry{{"label", item.label},
                       {"insertText", snippet ? item.snippet : item.insertText},
                       {"kind", completionKind(item.kind)},
                       {"detail", item.detail},
                       {"textEdit", Json{{"range", request.range(item.replace)},
                                         {"newText", snippet ? item.snippet : item.insertText}}}};
            if (item.filterText != item.label) entry["filterText"] = item.filterText;
            if (snippet) entry["insertTextFormat"] = 2;
            for (const auto& also : item.alsoReplaces) {
                entry["additionalTextEdits"].push_back(
                    Json{{"range", request.range(also.first)}, {"newText", also.second}});
            }
            items.push_back(std::move(entry));
        }
    }
    return Json{{"isIncomplete", false}, {"items", std::move(items)}};
}

Reply hoverRequest(const Json& params, Server& server) {
    const Request request(params, server, kAtPosition);
    if (!request.ready()) return Json(nullptr);
    const std::optional<Hover> answer = hover(request.context(), request.offset());
    if (!answer) return Json(nullptr);
    return Json{{"contents", Json{{"kind", "markdown"}, {"value", answer->text}}},
                {"range", request.range(answer->range)}};
}

Reply definitionRequest(const Json& params, Server& server) {
    const Request request(params, server, kAtPosition);
    if (!request.ready()) return Json(nullptr);
    return request.locations(definition(request.context(), request.offset()));
}

Reply referencesRequest(const Json& params, Server& server) {
    const Request request(params, server, kAtPosition);
    if (!request.ready()) return Json(nullptr);
    bool declaration = false;
    if (params.contains("context")) {
        declaration = booleanField(params.at("context"), "includeDeclaration", "context", false);
    }
    return request.locations(references(request.context(), request.offset(), declaration));
}

Json symbolsJson(const std::vector<Symbol>& symbols, const Request& request) {
    Json out = Json::array();
    for (const Symbol& symbol : symbols) {
        Json item{{"name", symbol.name},
                  {"kind", static_cast<int>(symbol.kind)},
                  {"range", request.range(symbol.range)},
                  {"selectionRange", request.range(symbol.selection)},
                  {"children", symbolsJson(symbol.children, request)}};
        if (!symbol.detail.empty()) item["detail"] = symbol.detail;
        out.push_back(std::move(item));
    }
    return out;
}

Reply documentSymbolRequest(const Json& params, Server& server) {
    const Request request(params, server);
    if (!request.ready()) return Json(nullptr);
    return symbolsJson(documentSymbols(request.context().text), request);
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

// The quick fixes of check's findings on the lines of the range asked: each
// finding's fixes as one workspace edit, the bytes they replace converted
// through the text the load read (the open buffer, else the file).
Reply codeActionRequest(const Json& params, Server& server) {
    Json actions = Json::array();
    const std::string& uri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
    const Json& range = field(params, "range", "");
    const uint32_t first = positionField(range, "start", "range").line + 1;
    const uint32_t last = positionField(range, "end", "range").line + 1;
    const LoadResult* load = server.loadFor(uri);
    if (load == nullptr) return actions;
    const std::string path = pathOfUri(uri);
    const PositionEncoding encoding = server.positionEncoding();
    std::vector<Json> suppressions;
    for (const CheckFinding& finding : load->report.findings) {
        if (finding.at.fullPath != path || finding.at.line < first || finding.at.line > last) {
            continue;
        }
        if (!finding.error()) {
            std::optional<Json> suppress = suppressAction(finding, server, encoding);
            if (suppress) suppressions.push_back(std::move(*suppress));
        }
        if (finding.fixes.empty()) continue;
        Json changes = Json::object();
        std::string title;
        for (const FindingFix& fix : finding.fixes) {
            const LineIndex& lines = server.linesOf(fix.fullPath);
            const std::string& text = lines.text();
            if (fix.offset + fix.length > text.size()) continue;
            if (title.empty() && fix.replacement.empty()) {
                title = "Delete '" + escapeText(text.substr(fix.offset, fix.length)) + "'";
            } else if (title.empty()) {
                title = "Replace '" + escapeText(text.substr(fix.offset, fix.length)) + "' with '" +
                        escapeText(fix.replacement) + "'";
            }
            const Json edit{
                {"range",
                 Json{{"start", position(lines.positionOf(fix.offset, encoding))},
                      {"end", position(lines.positionOf(fix.offset + fix.length, encoding))}}},
                {"newText", fix.replacement}};
            changes[server.uriOf(fix.fullPath)].push_back(edit);
        }
        if (changes.empty()) continue;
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
        actions.push_back(std::move(action));
    }
    // After the fixes, which are preferred.
    for (Json& suppress : suppressions) actions.push_back(std::move(suppress));
    return actions;
}

}  // namespace

void registerRequests(Server& server) {
    server.onRequest("textDocument/codeAction", codeActionRequest);
    server.setCapability("codeActionProvider",
                         Json{{"codeActionKinds", {"quickfix", "quickfix.suppress"}}});
    server.onRequest("textDocument/completion", completionRequest);
    server.setCapability("completionProvider", Json{{"triggerCharacters", {"<", " ", "\""}}});
    server.onRequest("textDocument/hover", hoverRequest);
    server.setCapability("hoverProvider", true);
    server.onRequest("textDocument/definition", definitionRequest);
    server.setCapability("definitionProvider", true);
    server.onRequest("textDocument/references", referencesRequest);
    server.setCapability("referencesProvider", true);
    server.onRequest("textDocument/documentSymbol", documentSymbolRequest);
    server.setCapability("documentSymbolProvider", true);
}

}  // namespace mediacodecs::lsp
