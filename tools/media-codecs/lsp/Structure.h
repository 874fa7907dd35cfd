// SPDX-License-Identifier: Apache-2.0
// What the text of one document shows of its structure, as generic XML
// servers offer it: document links on Include href (to the file the load
// would read), folding ranges of elements over several lines, highlight of
// an element's start and end tag names and of every MediaCodec of the same
// codec in the file, linked editing of start and end tag names, and
// selection ranges that grow from a name or value to its attribute, its
// tag, its element and the elements around it.
#pragma once

namespace mediacodecs::lsp {

class Server;

// Registers the five requests and their capabilities.
void registerStructure(Server& server);

}  // namespace mediacodecs::lsp
