// SPDX-License-Identifier: Apache-2.0
#include "lsp/PullDiagnostics.h"

#include <set>
#include <string>
#include <vector>

#include "lsp/Diagnostics.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"

namespace mediacodecs::lsp {

namespace {

// Both requests build their findings here, so a file's ranges come out in the same negotiated
// encoding whichever way the client pulls them.
std::map<std::string, Json> byFile(const LoadResult& load, Server& server,
                                   const std::vector<std::string>& openFiles) {
    return diagnosticsByFile(
        load.report, [&server](const std::string& path) { return server.textOf(path); },
        [&server](const std::string& path) { return server.uriOf(path); },
        server.positionEncoding(), openFiles);
}

Reply documentDiagnostics(const Json& params, Server& server) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const std::string path = pathOfUri(uri);
    // A URI without a file path, or a file for which the server has no load, is answered with an
    // empty full report rather than an error.
    const LoadResult* load = path.empty() ? nullptr : server.loadFor(uri);
    Json items = Json::array();
    if (load != nullptr) {
        std::map<std::string, Json> found = byFile(*load, server, {path});
        // The load can cover more files than the one asked about, so only the entry for path is
        // taken; having no entry means no findings.
        if (found.count(path) != 0) items = std::move(found[path]);
    }
    return Json{{"kind", "full"}, {"items", std::move(items)}};
}

Reply workspaceDiagnostics(const Json&, Server& server) {
    Json reports = Json::array();
    for (const std::string& root : server.roots()) {
        const LoadResult* load = server.loadOfRoot(root);
        if (load == nullptr) continue;
        std::vector<std::string> open;
        // A set, because one file can be open, top-level and included at once; within a root it is
        // reported once, in path order.
        std::set<std::string> files;
        for (const auto& entry : server.documents().all()) {
            const std::string& path = entry.second.path;
            // Only documents of this root are passed on as open; one that belongs to another root
            // is handled in that root's turn.
            if (!path.empty() && server.rootOf(path) == root) {
                open.push_back(path);
                files.insert(path);
            }
        }
        for (const TopLevelOutcome& file : load->catalogue.topLevelFiles) {
            // A top-level file that was not found is not listed for its own sake, but line by line
            // findings can still bring its path in through found below.
            if (!file.notFound && !file.path.empty()) files.insert(file.path);
        }
        for (const Catalogue::Inclusion& inclusion : load->catalogue.inclusions) {
            files.insert(inclusion.path);
        }
        std::map<std::string, Json> found = byFile(*load, server, open);
        // Findings may name a path that none of the lists above holds; without this step they
        // would be dropped.
        for (const auto& entry : found) files.insert(entry.first);
        for (const std::string& path : files) {
            const Document* document = server.documents().findPath(path);
            // Files without findings get a report too, with empty items: a full report replaces
            // what the client held, so this is what clears findings that are gone. The version is
            // null for a file that is not open.
            reports.push_back(
                Json{{"kind", "full"},
                     {"uri", server.uriOf(path)},
                     {"version", document != nullptr ? Json(document->version) : Json()},
                     {"items", found.count(path) != 0 ? found[path] : Json::array()}});
        }
    }
    return Json{{"items", std::move(reports)}};
}

}  // namespace

void registerPullDiagnostics(Server& server) {
    server.onRequest("textDocument/diagnostic", documentDiagnostics);
    server.onRequest("workspace/diagnostic", workspaceDiagnostics);
    // interFileDependencies tells the client that an edit in one file can change the findings of
    // another, as happens when a load follows inclusions.
    server.setCapability("diagnosticProvider", Json{{"identifier", "media-codecs"},
                                                    {"interFileDependencies", true},
                                                    {"workspaceDiagnostics", true}});
}

}  // namespace mediacodecs::lsp
