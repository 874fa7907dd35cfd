// The check of a device tree: every message of the load in the form editors
// and build logs understand, then one summary line.
//
//   PATH:LINE:COLUMN: error: MESSAGE     (PATH: error: MESSAGE without a position)
//   PATH:LINE:COLUMN: warning: MESSAGE
//
// PATH is the root prefix as given plus the device path, so it opens from
// where the tool was run. Severity follows what the message did to the load,
// not its log priority: anything that ended a top-level file is an error,
// also in the performance list and the profiling results, whose failures the
// library forgives but whose later entries are lost. A missing main list is
// an error. A missing profiling results file is not: a device has none until
// it has measured its codecs, so the summary only mentions it.
#pragma once

#include <ostream>

#include "Catalogue.h"

namespace mediacodecs {

struct CheckOptions {
    // Warnings fail the check too.
    bool strict = false;
};

// Writes the report to out and returns the exit status: 0 without errors
// (and without warnings under strict), 1 otherwise.
int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out);

}  // namespace mediacodecs
