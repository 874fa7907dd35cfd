// SPDX-License-Identifier: Apache-2.0
// The rules of `check`: one stable kebab-case id per kind of finding, its
// severity, and the words the manual, the SARIF log and editors show for it.
// Every finding names exactly one rule; the table is the one list of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mediacodecs {

enum class Severity : uint8_t {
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
    // Whether its findings may come with a certain fix (check --fix): a name
    // in tags, an include file's name with one existing file that fits, or a
    // comment to delete.
    bool certainFix;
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

// Whether the rule's findings may come with a certain fix (check --fix).
bool hasCertainFix(const Rule& rule);
// Whether --disable, the config file and suppressions may leave it out:
// warnings only.
bool canBeDisabled(const Rule& rule);
// "error" or "warning".
const char* severityName(Severity severity);

// The manual, where each rule has a section headed by its id.
constexpr const char* kManualUri =
    "https://quillstream.example/media-codecs/tools/media-codecs/README.md";
// The rule's section of the manual.
std::string ruleHelpUri(const Rule& rule);
// Its documentation as `media-codecs rules ID` prints it: the id with its
// severity, whether it can be disabled and has a fix, the summary, the
// description, the wrong and the right line.
std::string ruleDocumentation(const Rule& rule);
// The same as Markdown, for SARIF viewers.
std::string ruleMarkdown(const Rule& rule);

}  // namespace mediacodecs
