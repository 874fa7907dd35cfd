// SPDX-License-Identifier: Apache-2.0
// rules: every rule of check with its severity, whether it can be disabled
// and has a certain fix, or one rule's documentation with its wrong and
// right line; in text or JSON.

#include <iostream>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Rules.h"
#include "cli/Subcommands.h"
#include "output/JsonRenderer.h"

namespace mediacodecs {

namespace {

// Collects the address of each rule in the array that allRules returns, whose length comes back
// through count. These are pointers into that array, not copies, so runRulesCommand can compare
// them with the result of findRule.
std::vector<const Rule*> everyRule() {
    size_t count = 0;
    const Rule* rules = allRules(&count);
    std::vector<const Rule*> out;
    for (size_t i = 0; i < count; ++i) out.push_back(&rules[i]);
    return out;
}

// An empty result accepts the ID; any other result is the problem text. The list of names for the
// suggestion is built only once the lookup has failed.
std::string checkRuleId(const std::string& id) {
    if (findRule(id) != nullptr) return "";
    std::vector<std::string> names;
    for (const Rule* rule : everyRule()) names.emplace_back(rule->id);
    return "no rule named '" + escapeText(id) + "'" +
           escapeText(didYouMean(suggestName(id, names)));
}

const char* yesNo(bool yes) {
    return yes ? "yes" : "no";
}

// One column-aligned line a rule: ID SEVERITY DISABLE FIX SUMMARY.
void printRuleList(std::ostream& out) {
    // Starts at the length of the heading "ID", so the heading fits whatever the rules are. As no
    // id is longer than width, the unsigned subtraction in row cannot wrap.
    size_t width = 2;
    for (const Rule* rule : everyRule()) width = std::max(width, std::string(rule->id).size());
    const auto row = [&](const std::string& id, const std::string& severity,
                         const std::string& disable, const std::string& fix,
                         const std::string& summary) {
        // The headings leave two spaces each: SEVERITY 10 - 8, DISABLE 9 - 7, FIX 5 - 3. A
        // severity name of more than 10 characters would wrap the unsigned count and make the
        // std::string constructor throw, so a longer name needs a wider column.
        out << id << std::string(width - id.size() + 2, ' ') << severity
            << std::string(10 - severity.size(), ' ') << disable
            << std::string(9 - disable.size(), ' ') << fix << std::string(5 - fix.size(), ' ')
            << summary << '\n';
    };
    row("ID", "SEVERITY", "DISABLE", "FIX", "SUMMARY");
    for (const Rule* rule : everyRule()) {
        row(rule->id, severityName(rule->severity), yesNo(canBeDisabled(*rule)),
            yesNo(hasCertainFix(*rule)), rule->summary);
    }
}

Json ruleJson(const Rule& rule) {
    return Json{{"id", rule.id},
                {"severity", severityName(rule.severity)},
                {"canBeDisabled", canBeDisabled(rule)},
                {"certainFix", hasCertainFix(rule)},
                {"summary", rule.summary},
                {"description", rule.description},
                {"wrong", rule.example},
                {"right", rule.fix},
                {"helpUri", ruleHelpUri(rule)}};
}

int runRulesCommand(const Parsed& parsed, std::ostream& out) {
    const bool json = parsed.value("--format", "text") == "json";
    // Null selects the whole list. An unknown ID would give null too, which is why rulesCommand
    // attaches checkRuleId to the argument.
    const Rule* one = parsed.arguments.empty() ? nullptr : findRule(parsed.arguments[0]);
    if (json) {
        Json rules = Json::array();
        const JsonDismantle rulesGuard(rules);
        for (const Rule* rule : everyRule()) {
            // Matches by address, not by id. With an ID the output is still an array, of one
            // element, so its shape stays the same.
            if (one == nullptr || one == rule) rules.push_back(ruleJson(*rule));
        }
        Json document{{"format", 1}, {"rules", std::move(rules)}};
        // Declared after document and so destroyed before it, while there is still a value to take
        // apart; rulesGuard does the same for the array.
        const JsonDismantle guard(document);
        writeJson(document, out);
    } else if (one != nullptr) {
        out << ruleDocumentation(*one);
    } else {
        printRuleList(out);
    }
    return 0;
}

}  // namespace

Command rulesCommand() {
    return Command{
        "rules",
        "List the rules of check, or print one rule's documentation",
        {"[--format text|json] [ID]"},
        {valueOption("--format", "FORMAT", "text (the default) or json (one document)",
                     {"text", "json"})},
        {Argument{"ID", "The rule whose documentation to print", false, false, checkRuleId}},
        {"Without ID, prints one line a rule: its id, its severity, whether --disable can "
         "leave it out, whether check --fix has a certain fix for it, and what it finds. With "
         "ID, prints that rule's documentation with a wrong and a right line, as the manual "
         "has it."},
        {"0  printed", "2  bad usage (an unknown rule)"},
        runRulesCommand};
}

}  // namespace mediacodecs
