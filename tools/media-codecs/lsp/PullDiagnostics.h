// SPDX-License-Identifier: Apache-2.0
// Diagnostics the client asks for (textDocument/diagnostic and
// workspace/diagnostic), for clients that say they pull them: the same
// findings the server otherwise publishes, of one document, or of every
// file of every tree the server knows, open or not. Such a client is sent
// no publication; it is asked to pull again (workspace/diagnostic/refresh,
// where it supports that) after each load.
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers both requests and the capability (which initialize announces
// only to a client that pulls).
void registerPullDiagnostics(Server& server);

}  // namespace mediacodecs::lsp
