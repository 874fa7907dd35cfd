// SPDX-License-Identifier: Apache-2.0
// The check of a device tree: everything the load reported, classified once
// into findings (a rule, a severity, a place, our words, notes at related
// places, certain fixes), and their text form, which editors and build logs
// understand, then one summary line:
//
//   PATH:LINE:COLUMN: warning: MESSAGE [RULE]
//   PATH:LINE:COLUMN: note: MESSAGE
//   PATH: error: MESSAGE [RULE]          (a finding about a whole file or tree)
//
// PATH is the root prefix as given plus the device path, so it opens from
// where the tool was run; COLUMN counts characters from 1, without a
// byte-order mark. The same findings feed the JSON and SARIF forms and the
// language server, which call checkCatalogue directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check/Catalogue.h"
#include "check/Rules.h"

namespace mediacodecs {

class SourceIndex;

struct CheckOptions {
    // Warnings fail the check too.
    bool strict = false;
    // Warning rules not reported; enabled ones win over disabled ones. "all"
    // in disabled stands for every warning rule.
    std::set<std::string> disabled;
    std::set<std::string> enabled;
    // Warning rules whose findings count as errors.
    std::set<std::string> raised;
    // Warning rules left out in the files whose device path matches a glob
    // (devicePathMatches in Config.h).
    std::vector<std::pair<std::string, std::set<std::string>>> ignores;
    // Fold a finding repeated at more than kFoldAbove places of one file
    // (check/Fold.h) as the report is made, so that its repeats are never
    // all held: the tool's reports without a baseline. Every occurrence is
    // still counted.
    bool fold = false;
};

// A place in a file of the tree.
struct FindingPlace {
    // As printed: the root as given plus the device path; the root itself
    // for a place that is the whole tree. The three paths are held once, in
    // the pool of the catalogue checked, for all the places in a file.
    KeptText file;
    // Full path as the load opened it; empty for the whole tree.
    KeptText fullPath;
    // The device path of file; empty for the whole tree.
    KeptText devicePath;
    // 1-based; 0 where no position in the document applies.
    uint32_t line = 0;
    uint32_t column = 0;
};

// The finding that stopped a file, of a consequence.
struct FindingCause {
    FindingPlace at;
    const Rule* rule = nullptr;
};

// A related place: the first definition of what is defined again, the
// Include element that brought in the file of the finding.
struct FindingNote {
    FindingPlace at;
    // Pooled where many findings say the same (the Include of a file whose
    // every element is reported), else a text of its own.
    KeptText message;
};

// The notes of a finding. The notes naming the Includes that brought in a
// file are the same for every finding of that file, and a file of
// thousands of findings holds them once: the list is shared by the
// findings given it and copied only when one of them gains a note of its
// own.
class FindingNotes {
  public:
    using const_iterator = std::vector<FindingNote>::const_iterator;

    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const FindingNote& operator[](size_t i) const { return list()[i]; }

    void push_back(FindingNote note);
    // shared after the notes so far; held, not copied, by a finding that
    // has none yet.
    void append(const std::shared_ptr<std::vector<FindingNote>>& shared);
    void clear() { mNotes.reset(); }

  private:
    const std::vector<FindingNote>& list() const;
    // The list, this finding's alone.
    std::vector<FindingNote>& own();

    std::shared_ptr<std::vector<FindingNote>> mNotes;
};

// One exact replacement: length bytes at offset of fullPath become
// replacement. Only fixes that are certain are offered.
struct FindingFix {
    std::string fullPath;
    std::string devicePath;
    size_t offset = 0;
    size_t length = 0;
    std::string replacement;
    // Where the replaced bytes start.
    uint32_t line = 0;
    uint32_t column = 0;
};

// What the load did with the element a finding is about, learnt from the
// places of its writes and from what stopped the load, never from the rule.
enum class Effect : uint8_t {
    // Read: it wrote to the catalogue.
    kRead,
    // It and everything inside it contributed nothing; the load went on.
    kPassedOver,
    // It contributed nothing, but elements inside it were read.
    kPassedOverContentRead,
    // Refused; the load went on reading the file.
    kRefused,
    // The load of its top-level file stopped here.
    kFileStopped,
    // What followed from a top-level file that stopped (FindingCause).
    kConsequence,
    // About a whole file or tree; no position applies.
    kNone,
};

// "read", "passed-over", "passed-over-content-read", "refused",
// "file-stopped", "consequence" or "none", as the JSON form names it.
const char* effectName(Effect effect);

struct CheckFinding {
    const Rule* rule = nullptr;
    FindingPlace at;
    // Our words: what is wrong, naming the entity, and what to do.
    std::string message;
    FindingNotes notes;
    // Applied together by --fix (each a name in a start or end tag).
    std::vector<FindingFix> fixes;
    // Device path of the top-level file whose load it belongs to; empty for
    // a finding about the whole tree.
    KeptText topLevelFile;
    // For a consequence: the place and rule of the finding that stopped the
    // file, which the report holds just before it; null otherwise (held
    // apart, since few findings have one).
    std::shared_ptr<const FindingCause> cause;
    // The range at fault (the element name, an attribute's name or value):
    // its first character, and the character after its last one; both 0
    // where no position applies.
    uint32_t rangeLine = 0;
    uint32_t rangeColumn = 0;
    uint32_t endLine = 0;
    uint32_t endColumn = 0;
    // The status the finding led to (kStatusOk for a warning).
    int32_t status = 0;
    // How many places of its file it stands for: more than 1 for a folded
    // finding, whose notes list the first few after its own. (A file the
    // load reads is at most 64 MiB: fewer places than 32 bits count.)
    uint32_t occurrences = 1;
    Severity severity = Severity::kError;
    Effect effect = Effect::kNone;
    // Whether it points at something that has no effect at all.
    bool unnecessary = false;

    bool error() const { return severity == Severity::kError; }
};

struct CheckReport {
    // In load order; a finding repeated by a file included twice once.
    std::vector<CheckFinding> findings;
    size_t errors = 0;
    size_t warnings = 0;
    // The text form's last line.
    std::string summary;
    // 0 without errors (and without warnings under strict), 1 otherwise.
    int exitStatus = 0;
};

// Whether the load accepts name as an included file's: ASCII letters,
// digits, "." and "_" only, beginning with "media_codecs_" and ending with
// ".xml".
bool followsIncludeNamingRule(const std::string& name);
// The same rule as a regular expression of XML Schema.
std::string includeNamePattern();

// The options a check loads with: the codec records are not needed, the
// changes the load made are, those the classification acts on; with
// everyWrite, every other write too (Catalogue::writes for explain's
// history, as the language server's hover and references read it).
LoadOptions checkLoadOptions(bool everyWrite = false);

// The same with the codec records kept and nothing of what the load passed
// over: what show and diff load with, so that fileStops() words a stop as
// check does.
LoadOptions reportLoadOptions(bool everyWrite = false);

// Classifies a catalogue loaded with checkLoadOptions().
CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options);
// The same, reading the files as written through sources, which keeps them
// from one check of a tree to the next and parses again only the files whose
// bytes changed (the language server's reloads). sources->reuseFor() with
// the catalogue's overlay comes first, before the load or after it.
CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options,
                           SourceIndex* sources);

// The same, taking the load's findings out of catalogue as it reads them
// (catalogue->findings is empty after it): for a caller that checks a
// catalogue once, so that the load's records and the check's findings are
// never all held at once.
CheckReport checkConsumingFindings(Catalogue* catalogue, const CheckOptions& options);

// How a top-level file's load stopped, in check's words: the finding at
// the place where it stopped (a consequence of an earlier file's stop
// included).
struct FileStop {
    velmora::ConfigFile which = velmora::ConfigFile::kMainList;
    // Device path of the top-level file.
    std::string topLevelFile;
    FindingPlace at;
    std::string message;
    const Rule* rule = nullptr;
};

// The stops of a catalogue loaded with checkLoadOptions() (codecs may be
// kept besides), in load order: what show, explain and diff say of a file
// that stopped, in the same classification and words as check.
std::vector<FileStop> fileStops(const Catalogue& catalogue);

// "FILE:LINE:COLUMN: MESSAGE [RULE]" of a stop, FILE its device path.
std::string describeStop(const FileStop& stop);

// Writes the text form of report (findings, notes, summary).
void renderCheckText(const CheckReport& report, std::ostream& out);

// Writes the text form to out and returns the exit status.
int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out);

// The rule ids in text that name no rule, or that name an error rule
// (errors cannot be switched off); "" when every id is a warning rule (or
// "all" where allowAll).
std::string checkRuleList(const std::set<std::string>& ids, bool allowAll);

}  // namespace mediacodecs
