// SPDX-License-Identifier: Apache-2.0
// Inline suppressions: XML comments that leave warnings out where they
// stand, with a reason after a semicolon (XML forbids "--" in a comment):
//
//   <!-- media-codecs: disable-next-line RULE[,RULE...]; reason -->
//   <!-- media-codecs: disable RULE[,RULE...]; reason -->  ...
//   <!-- media-codecs: enable RULE[,RULE...] -->
//   <!-- media-codecs: disable-file RULE[,RULE...]; reason -->
//
// disable-next-line covers the line after the comment's end, disable up to
// the enable of the same rule (or the end of the file), disable-file the
// whole file; each only in the file that holds it, not in the files it
// includes. Only warnings can be suppressed: errors mean the load lost
// something. A directive that names an error rule, an unknown rule or
// suppresses nothing is itself a finding, unused-suppression, with a fix
// that deletes the comment when none of its rules is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/CheckParts.h"
#include "check/Checker.h"
#include "check/Source.h"

namespace mediacodecs {

class Suppressions {
  public:
    // Reads the directives of every file the catalogue's load read (their
    // comments only: SourceIndex::comments).
    Suppressions(const Catalogue& catalogue, SourceIndex& sources);

    // Whether a directive leaves the finding out (a warning only); marks
    // the directive's rule used.
    bool suppresses(const CheckFinding& finding);

    // Adds an unused-suppression finding for every directive, or rule of
    // one, that suppressed nothing or cannot suppress anything.
    void reportUnused(CheckContext& context) const;

  private:
    struct Rule {
        std::string id;
        // Why it cannot suppress anything ("" when it can).
        std::string problem;
        bool used = false;
    };
    struct Directive {
        std::string fullPath;
        std::string topLevelFile;
        uint32_t line = 0;
        uint32_t column = 0;
        // The lines whose warnings it covers, inclusive.
        uint32_t fromLine = 0;
        uint32_t toLine = 0;
        // "next line", "range" or "file", for the words of an unused one.
        const char* scope = "";
        std::vector<Rule> rules;
        // The bytes to delete with it: the comment, and its line when it
        // stands alone there.
        ByteRange deletion;
        // A directive that is no directive ("media-codecs: disabel ..."):
        // why.
        std::string problem;
    };

    void readFile(const std::string& fullPath, const std::string& topLevelFile,
                  const std::vector<SourceComment>& comments);

    std::vector<Directive> mDirectives;
};

// The text of a disable-next-line comment for rules, without indentation.
std::string suppressionComment(const std::vector<std::string>& rules);

// What check --add-suppressions writes: for each line of a file with
// warnings, a finding (the line's first warning) whose one fix inserts
// above that line a disable-next-line comment for its warnings' rules,
// indented as the line and ended as it is (CRLF or LF). A line that starts
// inside markup (a tag, comment, CDATA section or processing instruction
// that began above it), or the first line of a file with an XML
// declaration, cannot take a comment above it: *skipped names each.
std::vector<CheckFinding> suppressionsToAdd(const CheckReport& report, SourceIndex& sources,
                                            std::vector<std::string>* skipped);

}  // namespace mediacodecs
