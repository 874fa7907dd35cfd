// The JSON form of a catalogue, one document with a fixed shape (version 1):
//
//   {
//     "format": 1,
//     "root": "<root as given>",
//     "status": {"code": 0, "name": "OK"},
//     "failure": null | {"file": "<device path>", "line": 12, "column": 5,
//                        "message": "<text>"},
//     "settings": {"<name>": "<value>", ...},
//     "codecs": [
//       {"name": "<codec>", "kind": "decoder" | "encoder",
//        "types": [{"name": "<media type>",
//                   "limits": {"<key>": "<value>", ...},
//                   "featureFlags": {"<feature>": "required" | "optional", ...},
//                   "featureValues": {"<feature>": "<value>", ...}}, ...],
//        "quirks": ["<quirk>", ...]}, ...
//     ]
//   }
//
// Objects keep catalogue order (sorted by name); every member is always
// present, empty when there is nothing to say. "failure" is the message that
// ended the main list's load, when there is one.
#pragma once

#include <ostream>
#include <vector>

#include "Catalogue.h"

namespace mediacodecs {

// Writes the document for the given codecs to out, indented, with a final
// newline.
void renderJson(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                std::ostream& out);

}  // namespace mediacodecs
