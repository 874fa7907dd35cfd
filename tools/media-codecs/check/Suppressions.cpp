// SPDX-License-Identifier: Apache-2.0
#include "check/Suppressions.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "MediaCodecsXmlParser.h"
#include "check/Findings.h"

namespace mediacodecs {

namespace {

// The comment's text must begin with this prefix once the blanks around it are trimmed;
// suppressionComment spells the same prefix out in its own literal, so the two have to change
// together.
constexpr const char* kPrefix = "media-codecs:";
// Serves as an inclusive upper bound for a range that nothing has closed, so no real length of the
// file is needed.
constexpr uint32_t kEndOfFile = std::numeric_limits<uint32_t>::max();

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string& text) {
    size_t from = 0;
    size_t to = text.size();
    while (from < to && isSpace(text[from])) ++from;
    while (to > from && isSpace(text[to - 1])) --to;
    return text.substr(from, to - from);
}

// Splits on commas and drops empty items: "a, ,b," gives a and b. Without a further comma, find is
// clamped to the text's size, so from becomes size + 1 and the loop ends; an empty text takes one
// pass and yields nothing.
std::vector<std::string> ruleList(const std::string& text) {
    std::vector<std::string> ids;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string id = trimmed(text.substr(from, comma - from));
        if (!id.empty()) ids.push_back(id);
        from = comma + 1;
    }
    return ids;
}

// Only rules that may be disabled are offered as spelling suggestions, so that a correction never
// leads to an error rule, which ruleProblem would then refuse.
std::vector<std::string> warningRules() {
    size_t count = 0;
    const mediacodecs::Rule* rules = allRules(&count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        if (canBeDisabled(rules[i])) names.emplace_back(rules[i].id);
    }
    return names;
}

// Why a suppression of id cannot work, or "".
std::string ruleProblem(const std::string& id) {
    const mediacodecs::Rule* rule = findRule(id);
    if (rule == nullptr) {
        return "no rule named " + quoted(id) + didYouMean(suggestName(id, warningRules()));
    }
    if (!canBeDisabled(*rule)) {
        return quoted(id) + " is an error rule; errors cannot be suppressed";
    }
    return "";
}

uint32_t lastLine(const SourceComment& c) {
    const auto breaks = std::count(c.text.begin(), c.text.end(), '\n');
    return c.line + static_cast<uint32_t>(breaks);
}

// The top-level file each file of the load belongs to.
std::map<std::string, std::string> filesOfLoad(const Catalogue& catalogue) {
    std::map<std::string, std::string> files;
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (!file.notFound && !file.path.empty()) files[file.path] = file.path;
    }
    // An Include names its including file, which is known before it.
    for (const Catalogue::Inclusion& include : catalogue.inclusions) {
        const auto including = files.find(include.file);
        // emplace keeps an entry that is already there: a top-level file that is also included
        // still belongs to itself, and a file included twice belongs to the top-level file of its
        // first inclusion. An including file that is not in the map gives an empty name.
        files.emplace(include.path, including == files.end() ? "" : including->second);
    }
    return files;
}

// Where each line of bytes starts, and whether it starts outside markup.
struct LineStart {
    size_t offset;
    bool inContent;
};

// A small scan of the markup, not a parse: it keeps only what would end the current construct and
// which quote is open. Entry n - 1 describes line n, and a final line break adds an entry that
// starts at bytes.size().
std::vector<LineStart> lineStarts(const std::string& bytes) {
    std::vector<LineStart> lines{{0, true}};
    // What ends the markup the scan is in, or "" in content.
    std::string closing;
    // The quote character open inside a tag, or 0. It is tracked only while ">" is the awaited
    // end, since an apostrophe in a comment or in CDATA opens nothing.
    char quote = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Line breaks come before the markup tests, so that a break within a comment or a quoted
        // value also starts a line, one with inContent false.
        if (c == '\n') {
            lines.push_back(LineStart{i + 1, closing.empty()});
            continue;
        }
        if (closing.empty()) {
            if (c != '<') continue;
            // The longer openers are tried first; whatever else follows "<" falls through to the
            // plain ">".
            closing = bytes.compare(i, 4, "<!--") == 0        ? "-->"
                      : bytes.compare(i, 9, "<![CDATA[") == 0 ? "]]>"
                      : bytes.compare(i, 2, "<?") == 0        ? "?>"
                                                              : ">";
            // Moves on inside the opener, so that the "?" of "<?" is not taken for the start of
            // "?>".
            i += closing == ">" ? 0 : closing.size() - 1;
        } else if (closing == ">" && (c == '"' || c == '\'')) {
            if (quote == 0) {
                quote = c;
            } else if (quote == c) {
                quote = 0;
            }
        } else if (quote == 0 && bytes.compare(i, closing.size(), closing) == 0) {
            i += closing.size() - 1;
            closing.clear();
        }
    }
    return lines;
}

}  // namespace

// Writes the form readFile parses: rules a and b give "disable-next-line a,b", which ruleList
// splits again.
std::string suppressionComment(const std::vector<std::string>& rules) {
    std::string list;
    for (const std::string& rule : rules) list += (list.empty() ? "" : ",") + rule;
    return "<!-- media-codecs: disable-next-line " + list + " -->";
}

Suppressions::Suppressions(const Catalogue& catalogue, SourceIndex& sources) {
    for (const auto& file : filesOfLoad(catalogue)) {
        readFile(file.first, file.second, sources.comments(file.first));
    }
}

// Turns each comment with the prefix into one directive, malformed ones too, so that reportUnused
// can tell what is wrong with them.
void Suppressions::readFile(const std::string& fullPath, const std::string& topLevelFile,
                            const std::vector<SourceComment>& comments) {
    // Open ranges by rule: the index of their directive.
    std::map<std::string, size_t> open;
    for (const SourceComment& c : comments) {
        const std::string text = trimmed(c.text);
        if (text.compare(0, strlen(kPrefix), kPrefix) != 0) continue;
        const std::string body = trimmed(text.substr(strlen(kPrefix)));
        // What follows a semicolon is free text: "disable a,b; old entry" is read as the command
        // "disable a,b".
        const size_t semicolon = std::min(body.find(';'), body.size());
        const std::string command = trimmed(body.substr(0, semicolon));
        // A verb with nothing after it puts space at the command's end, so the rule list is empty
        // and the directive gets the problem set below.
        const size_t space = std::min(command.find_first_of(" \t\r\n"), command.size());
        const std::string verb = command.substr(0, space);
        Directive d;
        d.fullPath = fullPath;
        d.topLevelFile = topLevelFile;
        d.line = c.line;
        d.column = c.column;
        d.deletion = c.deletion;
        for (const std::string& id : ruleList(command.substr(space))) {
            // A problem belongs to its rule alone: in "disable a,b" with a unknown, b still works.
            // A problem of the directive itself turns off all its rules.
            d.rules.push_back(Rule{id, ruleProblem(id), false});
        }
        if (verb == "disable-next-line") {
            d.scope = "on the next line";
            d.fromLine = d.toLine = lastLine(c) + 1;
        } else if (verb == "disable-file") {
            d.scope = "in this file";
            d.fromLine = 1;
            d.toLine = kEndOfFile;
        } else if (verb == "disable") {
            d.scope = "in its range";
            d.fromLine = c.line;
            d.toLine = kEndOfFile;
            // The index this directive gets when it is pushed at the end of the loop body, which
            // every branch reaches. An index stays good while the vector grows, where a pointer
            // might not.
            for (const Rule& rule : d.rules) open[rule.id] = mDirectives.size();
        } else if (verb == "enable") {
            // Ends the ranges of its rules; names only rules disabled before.
            for (Rule& rule : d.rules) {
                const auto range = open.find(rule.id);
                if (range != open.end()) {
                    mDirectives[range->second].toLine = c.line;
                    open.erase(range);
                    rule.used = true;
                } else if (rule.problem.empty()) {
                    rule.problem = "enable of " + quoted(rule.id) + " without a disable before it";
                }
            }
        } else {
            d.problem = "unknown suppression " + quoted(verb) +
                        didYouMean(suggestName(
                            verb, {"disable-next-line", "disable", "enable", "disable-file"}));
        }
        // An unknown verb keeps its own message, even when it names no rule either.
        if (d.rules.empty() && d.problem.empty()) d.problem = "a suppression names no rule";
        mDirectives.push_back(std::move(d));
    }
}

// Besides answering, it marks the rule that matched as used. reportUnused reads those marks, so
// the findings have to pass through here first.
bool Suppressions::suppresses(const CheckFinding& finding) {
    if (finding.error() || finding.at.fullPath.empty() || finding.at.line == 0) return false;
    for (Directive& d : mDirectives) {
        if (d.fullPath != finding.at.fullPath || !d.problem.empty() ||
            finding.at.line < d.fromLine || finding.at.line > d.toLine) {
            continue;
        }
        for (Rule& rule : d.rules) {
            // The first matching directive takes the credit and the search stops, so a later one
            // that covers the same finding is not marked by it. The fromLine test keeps out an
            // enable, which has rules but no range.
            if (rule.problem.empty() && rule.id == finding.rule->id && d.fromLine != 0) {
                rule.used = true;
                return true;
            }
        }
    }
    return false;
}

void Suppressions::reportUnused(CheckContext& context) const {
    for (const Directive& d : mDirectives) {
        if (d.fromLine == 0 && d.problem.empty()) {
            // An enable: only its rules that end nothing.
            for (const Rule& rule : d.rules) {
                if (!rule.problem.empty()) {
                    context.add("unused-suppression", d.fullPath, d.line, d.column, rule.problem,
                                velmora::kStatusOk, d.topLevelFile);
                }
            }
            continue;
        }
        std::vector<std::string> messages;
        // A problem of the whole directive is the only message; its rules are not reported one by
        // one as well.
        if (!d.problem.empty()) messages.push_back(d.problem);
        for (const Rule& rule : d.rules) {
            if (!d.problem.empty() || rule.used) continue;
            messages.push_back(rule.problem.empty()
                                   ? "the suppression of " + quoted(rule.id) +
                                         " suppresses nothing: no such warning " + d.scope
                                   : rule.problem);
        }
        // Also true for an empty list, so a comment that names no rule can be offered for
        // deletion.
        const bool allUnused = std::none_of(d.rules.begin(), d.rules.end(),
                                            [](const Rule& rule) { return rule.used; });
        for (const std::string& message : messages) {
            CheckContext::Pending& p =
                context.add("unused-suppression", d.fullPath, d.line, d.column, message,
                            velmora::kStatusOk, d.topLevelFile);
            // Deleting the comment is certain only when none of it works.
            if (allUnused && messages.size() == 1 && d.deletion.length > 0) {
                p.finding.fixes.push_back(context.fixOf(d.fullPath, d.deletion, ""));
            }
        }
    }
}

}  // namespace mediacodecs

namespace mediacodecs {

namespace {

// The insertion above line (1-based) of file, or false when none fits.
bool insertionAbove(const std::string& bytes, const std::vector<LineStart>& lines, uint32_t line,
                    const std::vector<std::string>& rules, ByteRange* at, std::string* text) {
    // Inside a tag, a comment or CDATA an inserted comment would break the markup or be mere text.
    if (line == 0 || line > lines.size() || !lines[line - 1].inContent) return false;
    // An XML declaration has to be the first thing in its file, so nothing may go above it.
    if (line == 1 && bytes.compare(0, 5, "<?xml") == 0) return false;
    const size_t start = lines[line - 1].offset;
    size_t indent = start;
    while (indent < bytes.size() && (bytes[indent] == ' ' || bytes[indent] == '\t')) ++indent;
    const size_t end = bytes.find('\n', start);
    // The new line takes the line ending of the line below it. The end > start test keeps an empty
    // line from looking at the byte before its own start.
    const bool crlf = end != std::string::npos && end > start && bytes[end - 1] == '\r';
    *at = ByteRange{start, 0};
    *text =
        bytes.substr(start, indent - start) + suppressionComment(rules) + (crlf ? "\r\n" : "\n");
    return true;
}

}  // namespace

// Makes one insertion for each line with warnings, or adds a message to skipped, which must not be
// null, where no comment can stand.
std::vector<CheckFinding> suppressionsToAdd(const CheckReport& report, SourceIndex& sources,
                                            std::vector<std::string>* skipped) {
    // The warnings of each line of each file, in report order.
    std::map<std::pair<std::string, uint32_t>, std::vector<const CheckFinding*>> lines;
    for (const CheckFinding& f : report.findings) {
        // The same findings that suppresses turns down, for which a comment would have no effect.
        if (f.error() || f.at.fullPath.empty() || f.at.line == 0) continue;
        lines[{f.at.fullPath, f.at.line}].push_back(&f);
    }
    std::vector<CheckFinding> out;
    for (const auto& entry : lines) {
        const SourceFile& file = sources.file(entry.first.first);
        std::vector<std::string> rules;
        for (const CheckFinding* f : entry.second) {
            // Several warnings of one rule on a line need its id once. All ids share one comment,
            // because of two stacked disable-next-line comments the upper would cover only the
            // lower.
            if (std::find(rules.begin(), rules.end(), f->rule->id) == rules.end()) {
                rules.emplace_back(f->rule->id);
            }
        }
        ByteRange at;
        std::string text;
        const CheckFinding& first = *entry.second.front();
        if (!insertionAbove(file.bytes, lineStarts(file.bytes), entry.first.second, rules, &at,
                            &text)) {
            skipped->push_back(first.at.file + ":" + std::to_string(first.at.line) +
                               ": no comment fits above this line (it starts inside markup, or "
                               "after the XML declaration)");
            continue;
        }
        // The line's first warning stands for all of them; the others contribute only their rule
        // ids.
        CheckFinding added = first;
        added.notes.clear();
        FindingFix fix;
        fix.fullPath = first.at.fullPath;
        fix.devicePath = first.at.devicePath;
        // Counted in the file's bytes as read, before any other insertion into the same file.
        fix.offset = at.offset;
        fix.replacement = text;
        fix.line = first.at.line;
        fix.column = 1;
        added.fixes = {fix};
        out.push_back(std::move(added));
    }
    return out;
}

}  // namespace mediacodecs
