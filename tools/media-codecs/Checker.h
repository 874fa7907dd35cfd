// The check of a device tree: every finding of the load in the form editors
// and build logs understand, then one summary line.
//
//   PATH:LINE:COLUMN: error: MESSAGE     (PATH: error: MESSAGE without a position)
//   PATH:LINE:COLUMN: warning: MESSAGE
//
// PATH is the root prefix as given plus the device path, so it opens from
// where the tool was run; COLUMN counts characters from 1, without a
// byte-order mark. Errors are whatever ended a top-level file (a logged
// failure or an element refused without a message), also in the performance
// list and the profiling results, whose failures the library forgives but
// whose later entries are lost; and a missing main list. Warnings are the
// logged warnings and everything the load passed over: an element, an end
// tag that ended another element's section, an attribute without effect or
// from the DTD, a skipped entity, text. A missing profiling results file is
// not reported: a device has none until it has measured its codecs, so the
// summary only mentions it.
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
