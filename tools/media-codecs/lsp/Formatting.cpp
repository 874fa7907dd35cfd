// SPDX-License-Identifier: Apache-2.0
#include "lsp/Formatting.h"

#include <algorithm>
#include <string>

#include "check/Config.h"
#include "lsp/Params.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"
#include "output/Formatter.h"

namespace mediacodecs::lsp {

namespace {

// The protocol's RequestFailed: the request was valid, the answer cannot
// be given.
constexpr int kRequestFailed = -32803;

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

Json position(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

Position positionAt(const Json& range, const char* name) {
    return positionField(range, name, "range");
}

Reply format(const Json& params, Server& server, bool range) {
    const std::string uri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
    const Document* document = server.document(uri);
    const std::string path = pathOfUri(uri);
    if (document == nullptr && path.empty()) return Json(nullptr);
    const std::string text = document != nullptr ? document->text : server.textOf(path);
    const PositionEncoding encoding = server.positionEncoding();

    FormatOptions options;
    const Json& given = field(params, "options", "");
    const int tabSize = std::clamp(static_cast<int>(uintegerField(given, "tabSize", "options")), 0,
                                   static_cast<int>(kMaxFormatIndent));
    field(given, "insertSpaces", "options");
    options.indent =
        booleanField(given, "insertSpaces", "options", false) ? static_cast<unsigned>(tabSize) : 0;
    // The tree's [format] table wins over the editor's options: the layout
    // is the project's, the same as media-codecs format gives. A file with
    // a mistake is logged at each load; formatting then goes by the editor's
    // options.
    CheckConfig config;
    std::string problem;
    if (!path.empty() && nearestConfig(path, &config, &problem)) {
        if (config.indentGiven) options.indent = config.indent;
        options.splitAttributes = config.splitAttributesGiven && config.splitAttributes;
    }
    if (range) {
        const Json& r = field(params, "range", "");
        options.rangeBegin = offsetOf(text, positionAt(r, "start"), encoding);
        options.rangeEnd =
            std::max(options.rangeBegin, offsetOf(text, positionAt(r, "end"), encoding));
    }
    const FormatResult result = formatDocument(text, options);
    if (!result.formatted) {
        return Reply::error(kRequestFailed, "not formatted: " + result.problem);
    }
    const std::string& after = result.text;
    // The one edit: what lies between the bytes both texts share at their
    // start and at their end, cut at whole characters.
    size_t prefix = 0;
    const size_t shorter = std::min(text.size(), after.size());
    while (prefix < shorter && text[prefix] == after[prefix]) ++prefix;
    while (prefix > 0 && prefix < text.size() && continuationByte(text[prefix])) --prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix &&
           text[text.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    while (suffix > 0 && continuationByte(text[text.size() - suffix])) --suffix;
    if (prefix == text.size() && prefix == after.size()) return Json::array();
    const Json edit{
        {"range", Json{{"start", position(positionOf(text, prefix, encoding))},
                       {"end", position(positionOf(text, text.size() - suffix, encoding))}}},
        {"newText", after.substr(prefix, after.size() - suffix - prefix)}};
    return Json::array({edit});
}

}  // namespace

void registerFormatting(Server& server) {
    server.onRequest("textDocument/formatting",
                     [](const Json& params, Server& s) { return format(params, s, false); });
    server.setCapability("documentFormattingProvider", true);
    server.onRequest("textDocument/rangeFormatting",
                     [](const Json& params, Server& s) { return format(params, s, true); });
    server.setCapability("documentRangeFormattingProvider", true);
}

}  // namespace mediacodecs::lsp
