// SPDX-License-Identifier: Apache-2.0

#include "lsp/LanguageServer.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "lsp/CodeActions.h"
#include "lsp/Formatting.h"
#include "lsp/InlayHints.h"
#include "lsp/PullDiagnostics.h"
#include "lsp/Rename.h"
#include "lsp/Requests.h"
#include "lsp/Server.h"
#include "lsp/Structure.h"
#include "lsp/Transport.h"
#include "lsp/WorkspaceSymbols.h"

namespace mediacodecs::lsp {

namespace {

// How often the server looks whether its client still runs while it waits
// for input.
constexpr int kClientWatchIntervalMs = 1000;

}  // namespace

void registerFeatures(Server& server) {
    // Diagnostics need no request: the server publishes them after each
    // load.
    registerRequests(server);
    registerCodeActions(server);
    registerFormatting(server);
    registerRename(server);
    registerInlayHints(server);
    registerStructure(server);
    registerWorkspaceSymbols(server);
    registerPullDiagnostics(server);
}

int runLanguageServer(int input, int output, std::ostream& log) {
    bool outputLost = false;
    Server server(
        [&](const std::string& frame) {
            size_t written = 0;
            while (!outputLost && written < frame.size()) {
                const ssize_t n = ::write(output, frame.data() + written, frame.size() - written);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    outputLost = true;
                    log << "media-codecs lsp: cannot write to the client\n";
                    break;
                }
                written += static_cast<size_t>(n);
            }
        },
        log);
    registerFeatures(server);
    DescriptorSource source(input);
    // A client that dies without closing our input (its child, the
    // server, then lives on with a pipe nobody writes) ends the server too.
    source.watch(
        [&server] {
            const long client = server.clientProcessId();
            return client == 0 || processRuns(client);
        },
        kClientWatchIntervalMs);
    MessageReader reader(source, kMaxMessageSize);
    return server.run(reader);
}

}  // namespace mediacodecs::lsp
