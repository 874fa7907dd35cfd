// SPDX-License-Identifier: Apache-2.0
// textDocument/prepareRename and rename of a codec or a global setting
// across its device tree: the name attribute of every MediaCodec element
// of that codec (its definition and every update, in every file the load
// reads, open buffers as they are), or of every Setting of that setting,
// as one workspace edit. A new name that is empty, holds a blank at either
// end or a control character, or that the catalogue already holds for
// another codec or setting, is refused with a message that says so.
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers both requests and the rename capability.
void registerRename(Server& server);

}  // namespace mediacodecs::lsp
