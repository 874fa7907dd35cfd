// SPDX-License-Identifier: Apache-2.0
#include "lsp/WorkspaceSymbols.h"

#include <cctype>
#include <string>

#include "lsp/Params.h"
#include "lsp/Server.h"

namespace mediacodecs::lsp {

namespace {

// The protocol's SymbolKind of a codec and of a setting.
constexpr int kClass = 5;
constexpr int kConstant = 14;

// Whether the query's characters appear in name in their order, any case.
bool matches(const std::string& query, const std::string& name) {
    size_t at = 0;
    // One greedy pass, each name character using up at most one query character: "ac" matches
    // "xAbC" at A, then C, while "ca" stops after C.
    for (const char c : name) {
        // The size test must come first, since it guards query[at] once the query is used up. The
        // casts keep bytes above 0x7F from reaching tolower as negative values.
        if (at < query.size() && std::tolower(static_cast<unsigned char>(c)) ==
                                     std::tolower(static_cast<unsigned char>(query[at]))) {
            ++at;
        }
    }
    // An empty query matches every name.
    return at == query.size();
}

Reply workspaceSymbols(const Json& params, Server& server) {
    std::string query;
    if (params.is_object() && params.contains("query")) query = stringField(params, "query", "");
    // Starts as an array so that no match replies with [] rather than null.
    Json out = Json::array();
    for (const std::string& root : server.roots()) {
        const LoadResult* load = server.loadOfRoot(root);
        // A root without a load is passed over, and the other roots still answer.
        if (load == nullptr) continue;
        for (const CatalogueWrite& write : load->catalogue.writes) {
            const bool codec = write.kind == velmora::ChangeKind::kCodecCreated;
            const bool setting = write.kind == velmora::ChangeKind::kSettingCreated;
            // Other kinds of write take the key here too, but the next test drops them.
            const std::string& name = codec ? write.codec() : write.key;
            if ((!codec && !setting) || write.file().empty() || !matches(query, name)) continue;
            const Position p = server.positionOfLocation(write.file(), write.line, write.column);
            // Serves as both start and end, giving an empty range.
            const Json position{{"line", p.line}, {"character", p.character}};
            out.push_back(Json{{"name", name},
                               {"kind", codec ? kClass : kConstant},
                               {"containerName", codec ? write.value.value_or("") : "setting"},
                               {"location",
                                {{"uri", server.uriOf(write.file())},
                                 {"range", {{"start", position}, {"end", position}}}}}});
        }
    }
    return out;
}

}  // namespace

void registerWorkspaceSymbols(Server& server) {
    server.onRequest("workspace/symbol", workspaceSymbols);
    // Clients look for this capability before sending the request, so it goes with the handler.
    server.setCapability("workspaceSymbolProvider", true);
}

}  // namespace mediacodecs::lsp
