// SPDX-License-Identifier: Apache-2.0
// textDocument/formatting and rangeFormatting: the layout of `media-codecs
// format` over the document as the editor holds it, answered as the one
// edit that turns its text into the formatted text (the bytes both share at
// the start and the end left out).
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers both requests and their capabilities.
void registerFormatting(Server& server);

}  // namespace mediacodecs::lsp
