// SPDX-License-Identifier: Apache-2.0
// The protocol's side of the language features: each request's params read
// into a document, its text and a byte of it, the feature asked (Features.h)
// and its answer written back as the protocol's JSON, positions in the
// negotiated encoding.
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers completion, hover, definition, references and document symbols,
// with their capabilities.
void registerRequests(Server& server);

}  // namespace mediacodecs::lsp
