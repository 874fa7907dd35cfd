// SPDX-License-Identifier: Apache-2.0
// diff: how the catalogue of one device tree differs from another's.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "cli/Diff.h"
#include "cli/Subcommands.h"

namespace mediacodecs {

namespace {

int runDiff(const Parsed& parsed, std::ostream& out) {
    if (!rootsUsable(parsed.arguments)) return kExitTrouble;
    // diff compares catalogues, nothing of what the loads passed over.
    Catalogue a = loadCatalogue(parsed.arguments[0], reportLoadOptions());
    Catalogue b = loadCatalogue(parsed.arguments[1], reportLoadOptions());
    // Where one side stopped early, the other is loaded again with every
    // write, so that an entry lost there is told by the file that wrote it.
    const auto stopped = [](const Catalogue& c) {
        return std::any_of(
            c.topLevelFiles.begin(), c.topLevelFiles.end(),
            [](const TopLevelOutcome& f) { return f.status != velmora::kStatusOk && !f.notFound; });
    };
    if (stopped(b)) a = loadCatalogue(parsed.arguments[0], reportLoadOptions(true));
    if (stopped(a)) b = loadCatalogue(parsed.arguments[1], reportLoadOptions(true));
    const std::vector<Change> changes = diffCatalogues(a, b);
    if (parsed.has("--json")) {
        renderDiffJson(a, b, changes, out);
    } else {
        renderDiffText(a, b, changes, out);
    }
    return changes.empty() ? 0 : kExitFailure;
}

}  // namespace

Command diffCommand() {
    return Command{"diff",
                   "Print how the catalogue of ROOT_B differs from ROOT_A's",
                   {"[--json] ROOT_A ROOT_B"},
                   {jsonOption()},
                   {Argument{"ROOT_A", "The device tree before", true, false, checkNotEmpty},
                    Argument{"ROOT_B", "The device tree after", true, false, checkNotEmpty}},
                   {"Prints one change a line (+ added, - removed, ~ changed) in catalogue "
                    "order: the load status, settings, codecs and, within a codec, its kind, "
                    "media types, limits, features and quirks; then one summary line. A main "
                    "codec list that failed on either side is reported first."},
                   {"0  same", "1  different", troubleStatus()},
                   runDiff};
}

}  // namespace mediacodecs
