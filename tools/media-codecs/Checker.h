// SPDX-License-Identifier: Apache-2.0
// The check of a device tree: every finding of the load, classified once,
// and its text form, which editors and build logs understand, then one
// summary line.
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
#include <string>
#include <vector>

#include "Catalogue.h"

namespace mediacodecs {

struct CheckOptions {
    // Warnings fail the check too.
    bool strict = false;
};

// The kinds of finding; each is one rule of the SARIF log.
enum class FindingKind {
    // A logged failure that ended the load of a top-level file.
    kLoadFailure,
    // A configuration file that could not be opened.
    kOpenFailure,
    // An element refused without a message, which ended its top-level file.
    kRefusal,
    // A logged warning after which the load went on.
    kLoggedWarning,
    // An element passed over without a message.
    kElementPassedOver,
    // An end tag that ended a section opened by another element.
    kSectionEndedByOtherElement,
    // An attribute without effect, or supplied by the DTD.
    kAttributeNote,
    // An entity reference that was not expanded.
    kSkippedEntity,
    // Text content, which means nothing.
    kIgnoredText,
    // No main list in any configuration directory.
    kMissingMainList,
};

struct CheckFinding {
    FindingKind kind = FindingKind::kLoadFailure;
    bool error = true;
    // The path as printed: the root as given plus the device path; the root
    // itself for a finding about the whole tree.
    std::string file;
    // The device path of file; empty for a finding about the whole tree.
    std::string devicePath;
    // 1-based; 0 where no document position applies.
    uint32_t line = 0;
    uint32_t column = 0;
    std::string message;
    // The status the finding led to (kStatusOk for a warning).
    int32_t status = 0;
    // Device path of the top-level file whose load it belongs to; empty for
    // a finding about the whole tree.
    std::string topLevelFile;
};

struct CheckReport {
    // In load order.
    std::vector<CheckFinding> findings;
    size_t errors = 0;
    size_t warnings = 0;
    // The text form's last line.
    std::string summary;
    // 0 without errors (and without warnings under strict), 1 otherwise.
    int exitStatus = 0;
};

CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options);

// Writes the text form to out and returns the exit status.
int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out);

}  // namespace mediacodecs
