// SPDX-License-Identifier: Apache-2.0
// workspace/symbol: every codec and global setting of every device tree the
// server knows, at the element that created it, filtered by the query (the
// letters of the query in order, any case).
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers the request and its capability.
void registerWorkspaceSymbols(Server& server);

}  // namespace mediacodecs::lsp
