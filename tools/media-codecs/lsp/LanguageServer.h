// SPDX-License-Identifier: Apache-2.0
// `media-codecs lsp`: the language server over two descriptors, with every
// feature registered.
#pragma once

#include <ostream>

namespace mediacodecs::lsp {

class Server;

// Registers the request handlers of the features (completion, hover, ...)
// on server. Every feature's registration goes here.
void registerFeatures(Server& server);

// Serves the protocol on input and output until "exit", the end of the
// input, or the end of the client's process (initialize's processId),
// logging to log; returns the exit status (0 after "shutdown", 1
// otherwise).
int runLanguageServer(int input, int output, std::ostream& log);

}  // namespace mediacodecs::lsp
