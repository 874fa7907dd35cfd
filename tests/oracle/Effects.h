// SPDX-License-Identifier: Apache-2.0
// The effect half of the oracle: every finding of a check --format json
// document held against the load of the same tree, as the "effect" member
// promises:
//   read                     a change at the element's start tag or inside it;
//   passed-over              no change at it or inside it;
//   passed-over-content-read none at its start tag, at least one inside;
//   refused                  none at its start tag;
//   file-stopped             no change of its top-level file later in load
//                            order, nor further down its file;
//   consequence              a "cause" that is a file-stopped finding of the
//                            same document;
//   none                     only on a finding without a line.
// Every finding with a line also carries an "end" not before its start.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "LoadRecord.h"

namespace oracle {

// One line per broken promise, naming the finding; empty when every
// finding keeps its promise. root is the tree's root as the load was given
// it (device paths of doc are put after it).
std::vector<std::string> checkEffects(const std::string& root, const LoadRecord& record,
                                      const nlohmann::json& doc);

}  // namespace oracle
