// SPDX-License-Identifier: Apache-2.0
#include "lsp/Requests.h"

#include <optional>
#include <string>
#include <vector>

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
        // Breaks out to the return after the switch, so that the function returns a value on every
        // path.
        case CompletionItem::Kind::kSetting:
            break;
    }
    return 6;  // Variable
}

// The numbers go out as they are, so p must already be counted in the negotiated encoding.
Json position(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

// Gives the constructor's bare bool a name where the handlers pass it.
constexpr bool kAtPosition = true;

// What a request about one place of a document works on: the document's
// text as the editor has it, the byte the position names, and its tree.
class Request {
  public:
    // atPosition: the request names a position, which must be valid.
    Request(const Json& params, Server& server, bool atPosition = false) : mServer(server) {
        // The params are read before the path is looked at, so a malformed position is refused
        // even when the URI names no local file.
        mUri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
        if (atPosition) mPosition = positionField(params, "position", "");
        mPath = pathOfUri(mUri);
        // Without a local path mLoad stays null, which ready() reports and the handlers turn into
        // an empty answer.
        if (mPath.empty()) return;
        const Document* document = server.document(mUri);
        mText = document != nullptr ? document->text : server.textOf(mPath);
        // Runs a reload that is still pending, so the answer reflects the edits received before
        // this request. The load belongs to the server and the next reload may replace it, so a
        // Request must not be kept beyond its handler.
        mLoad = server.loadFor(mUri);
        mSource = [&server](const std::string& path) -> std::optional<std::string> {
            std::string text = server.textOf(path);
            // textOf gives "" both for a file it can't read and for an empty one. Only an open
            // document may be empty and still count as present; an empty file on disk is reported
            // as absent.
            if (text.empty() && server.documents().findPath(path) == nullptr) return std::nullopt;
            return text;
        };
    }

    // Whether the document belongs to a tree whose load is at hand.
    bool ready() const { return mLoad != nullptr; }

    // Dereferences mLoad without a test, so callers ask ready() first. The values are matched to
    // the fields of DocumentContext by position: a field added or moved there must be followed
    // here.
    DocumentContext context() const {
        return DocumentContext{
            mLoad->catalogue, mLoad->report,      mSource, mPath, mText, mServer.snippetSupport(),
            &mLoad->sections, mLoad->codecs.get()};
    }
    // Meaningful only for a request built with kAtPosition; otherwise mPosition was never read
    // from the params.
    size_t offset() const { return offsetOf(mText, mPosition, mServer.positionEncoding()); }

    // The offsets are counted in mText, so bytes must come from this document; a place in another
    // file goes through location().
    Json range(ByteRange bytes) const {
        const PositionEncoding encoding = mServer.positionEncoding();
        return Json{{"start", position(positionOf(mText, bytes.begin, encoding))},
                    {"end", position(positionOf(mText, bytes.end, encoding))}};
    }

    // A load gives a point, not an extent, so start and end are the same position. The server
    // converts it with the line index of at.file, which it keeps while one message is handled, so
    // many locations in one file index it once.
    Json location(const FileLocation& at) const {
        const Json p = position(mServer.positionOfLocation(at.file, at.line, at.column));
        return Json{{"uri", mServer.uriOf(at.file)}, {"range", Json{{"start", p}, {"end", p}}}};
    }

    Json locations(const std::vector<FileLocation>& list) const {
        // Starts as an array so that an empty list is written as [] and not as null.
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

// A document without a load gets an empty list here, where the other handlers answer null.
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
            // Sent only when it differs, as a client filters by the label when it is absent.
            if (item.filterText != item.label) entry["filterText"] = item.filterText;
            // 2 is the protocol's Snippet format. Without it the client takes the text as plain
            // and would insert the placeholders literally.
            if (snippet) entry["insertTextFormat"] = 2;
            for (const auto& also : item.alsoReplaces) {
                // The first push_back turns the missing member into an array, so an item without
                // further edits has no such key.
                entry["additionalTextEdits"].push_back(
                    Json{{"range", request.range(also.first)}, {"newText", also.second}});
            }
            items.push_back(std::move(entry));
        }
    }
    // Tells the client that the list is whole, so it may narrow it while the user types without
    // asking again.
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
    // A client that sends no context gets the references without the declaration.
    if (params.contains("context")) {
        declaration = booleanField(params.at("context"), "includeDeclaration", "context", false);
    }
    return request.locations(references(request.context(), request.offset(), declaration));
}

// Calls itself for the children, so the JSON nests as the symbols do, and a symbol without
// children carries an empty array. The kind is cast straight to a number, so the values of
// Symbol's enumeration must be the protocol's own.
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
    // The symbols are drawn from the text alone, yet a document without a load still gets null,
    // because context() needs one.
    if (!request.ready()) return Json(nullptr);
    return symbolsJson(documentSymbols(request.context().text), request);
}

}  // namespace

// Must run before the initialize request is handled: the server copies its capabilities into that
// answer, and one set later would not reach the client.
void registerRequests(Server& server) {
    server.onRequest("textDocument/completion", completionRequest);
    // Typing one of these characters makes the client ask for completion by itself.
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
