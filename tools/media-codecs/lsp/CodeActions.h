// SPDX-License-Identifier: Apache-2.0
// The code actions on the lines a client asks about: check's fixes of the
// findings there as quick fixes, offered only when check --fix would apply
// them (keepCertainFixes, the open buffers standing for their files), and
// "Suppress RULE here" for each warning.
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers textDocument/codeAction and its capability.
void registerCodeActions(Server& server);

}  // namespace mediacodecs::lsp
