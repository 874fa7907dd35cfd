// SPDX-License-Identifier: Apache-2.0
// textDocument/inlayHint: after each Limit, Feature and Setting whose entry
// a later element overwrote (the performance list, the profiling results,
// a later file of the same list), the value the catalogue finally holds and
// where it was written ("→ 60-90 (media_codecs_performance.xml:18)"), so
// that the effect of the whole tree shows where the value is written.
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers the request and its capability.
void registerInlayHints(Server& server);

}  // namespace mediacodecs::lsp
