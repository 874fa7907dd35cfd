// SPDX-License-Identifier: Apache-2.0
// Where each entry of a codec came from: its final value in the catalogue
// and every write of it, in load order, with the element's place, the value
// written and the value replaced, and which top-level file wrote it; for a
// codec lost when the main list failed, that it was lost and where.
//
// Text form, one entry a line, each write an indented line below it:
//
//   codec NAME: decoder
//     PATH:LINE:COLUMN: created as a decoder
//     PATH:LINE:COLUMN: updated (performance list)
//   type TYPE
//     PATH:LINE:COLUMN: added
//   limit TYPE KEY = VALUE (changed by the performance list)
//     PATH:LINE:COLUMN: wrote VALUE
//     PATH:LINE:COLUMN: wrote VALUE, replaced OLD (performance list)
//   feature TYPE NAME = required
//   feature value TYPE NAME = VALUE
//   quirk NAME
//   setting NAME = VALUE                (explain --settings)
//
// PATH is the root as given plus the device path, as check prints it. An
// entry that is not in the catalogue (its codec was lost) shows "(not in the
// catalogue)" for its value.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mediacodecs {

struct ExplainRequest {
    std::string root = "/";
    // The codec, and optionally one of its media types and one key of it.
    std::string codec;
    std::string type;
    std::string key;
    // The global settings instead of a codec.
    bool settings = false;
    bool json = false;
};

// Loads the tree with an observer that records the writes concerned, writes
// the explanation to out, messages to err, and returns the exit status: 0
// explained; 1 an unknown codec (err names the closest known names), type
// or key, or a codec that is not in the catalogue because the main list
// failed.
// "no codec named 'NAME' in the catalogue of ROOT; the closest are ...", as
// explain and show say it.
std::string unknownCodecProblem(const std::string& name, const std::string& root,
                                const std::vector<std::string>& closest);

int runExplain(const ExplainRequest& request, std::ostream& out, std::ostream& err);

}  // namespace mediacodecs
