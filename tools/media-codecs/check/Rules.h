// SPDX-License-Identifier: Apache-2.0
// The rules of `check`: one stable kebab-case id per kind of finding, its
// severity, and the words the manual, the SARIF log and editors show for it.
// Every finding names exactly one rule; the table is the one list of them.
#pragma once

#include <cstddef>
#include <string>

namespace mediacodecs {

enum class Severity {
    // The load refused something and stopped reading a top-level file, or
    // the tree has no catalogue to speak of.
    kError,
    // The load went on, but something is ignored or will be misread.
    kWarning,
    // What followed from an error reported before it (the elements a
    // stopped file would have defined, updated later): not counted, and
    // never switched off on its own.
    kNote,
};

struct Rule {
    // Stable, kebab-case: what --disable and the SARIF log name.
    const char* id;
    Severity severity;
    // Whether its findings point at something without effect (an editor may
    // fade it out rather than underline it).
    bool unnecessary;
    // One line: what the rule finds.
    const char* summary;
    // What happens to such a file, and why it matters.
    const char* description;
    // A wrong line and the right one, for the manual and the SARIF help.
    const char* example;
    const char* fix;
};

// Every rule, in the order of the manual.
const Rule* allRules(size_t* count);

// The rule of that id, or nullptr.
const Rule* findRule(const std::string& id);

// Position of rule in allRules (the SARIF rule index).
size_t ruleIndex(const Rule& rule);

}  // namespace mediacodecs
