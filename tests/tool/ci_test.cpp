// SPDX-License-Identifier: Apache-2.0
// What check offers a CI pipeline and a legacy tree: rules to look up,
// options that add up, and the rule documentation kept the same in the
// tool, the manual and the manual page.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

// Splits at line feeds with getline, so a final newline adds no empty entry, a carriage return
// stays on its line, and empty text gives an empty vector; callers check for that before they use
// back(). Inside this unnamed namespace it hides the TestSupport.h function of the same name and
// signature, which turns one log line into a list. A test moved out of the unnamed namespace would
// no longer get this one by plain lookup.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The JSON form is the reference here. Each rule in it is compared with the table row at the same
// position, with the manual's table, with the manual's section and with what "rules ID" prints.
// The JSON and the table must therefore list the rules in the same order, not just the same rules.
TEST(ToolRules, ListDocumentationAndJsonAgree) {
    const ToolRun list = runTool({"rules"});
    ASSERT_EQ(list.status, 0) << list.err;
    const std::vector<std::string> lines = linesOf(list.out);
    // The first line is the table's heading, so more than one line means that at least one rule is
    // listed. Without this the loop below could run zero times and the test would pass with
    // nothing compared.
    ASSERT_GT(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 3), "ID ");
    const ToolRun json = runTool({"rules", "--format", "json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json document = Json::parse(json.out);
    // Minus one for the heading. It has to be an ASSERT, because the loop reads lines[i + 1] for
    // each JSON rule and would run past the end of a shorter table.
    ASSERT_EQ(document["rules"].size(), lines.size() - 1);
    const std::string manual = readFile(QUILLSTREAM_SOURCE_DIR "/tools/media-codecs/README.md");
    for (size_t i = 0; i < document["rules"].size(); ++i) {
        const Json& rule = document["rules"][i];
        const std::string id = rule["id"];
        SCOPED_TRACE(id);
        // Extraction by blanks takes the first four columns whatever the padding between them, and
        // ignores the rest of the row. For unknown-element the four words are "unknown-element",
        // "warning", "yes" and "yes". A new column must come after these four, or this parsing has
        // to change with it.
        std::istringstream row(lines[i + 1]);
        std::string listedId, severity, disable, fix;
        row >> listedId >> severity >> disable >> fix;
        EXPECT_EQ(listedId, id);
        EXPECT_EQ(severity, rule["severity"]);
        EXPECT_EQ(disable, rule["canBeDisabled"] ? "yes" : "no");
        // Ties two columns together: a warning can be disabled and an error cannot. A rule with a
        // third severity, or an error that can be disabled, fails here even if the table and the
        // JSON agree about it.
        EXPECT_EQ(disable == "yes", severity == "warning");
        EXPECT_EQ(fix, rule["certainFix"] ? "yes" : "no");
        const std::string uri = rule["helpUri"];
        // The fragment of the address has to be the rule's id. With no '#' in the address, rfind
        // gives npos, adding 1 wraps to 0, and the whole address is compared with the id, so the
        // check fails as it should.
        EXPECT_EQ(uri.substr(uri.rfind('#') + 1), id);
        // The manual's table has the same words, wrong and right line.
        const std::string manualRow =
            "| `" + id + "` | " + severity + " | " + rule["summary"].get<std::string>() + " " +
            rule["description"].get<std::string>() + " | `" + rule["wrong"].get<std::string>() +
            "` | `" + rule["right"].get<std::string>() + "` |";
        // A search for the exact text: one space around each bar, and the summary and description
        // joined by one space. Rewording a rule in the tool means changing the manual's row to the
        // same characters.
        EXPECT_NE(manual.find(manualRow), std::string::npos) << manualRow;
        const ToolRun one = runTool({"rules", id});
        EXPECT_EQ(one.status, 0);
        // Its section of the manual, where helpUri leads.
        EXPECT_NE(manual.find("#### `" + id + "`\n\n```text\n" + one.out + "```\n"),
                  std::string::npos);
        // Rebuilds the whole page from the JSON fields. The ", certain fix" part appears only for
        // rules that have one, and the text ends in exactly one newline.
        EXPECT_EQ(one.out, id + " (" + severity + ", " +
                               (disable == "yes" ? "can be disabled" : "cannot be disabled") +
                               (fix == "yes" ? ", certain fix" : "") + ")\n" +
                               rule["summary"].get<std::string>() + "\n\n" +
                               rule["description"].get<std::string>() +
                               "\n\nWrong: " + rule["wrong"].get<std::string>() +
                               "\nRight: " + rule["right"].get<std::string>() + "\n");
    }
    // The loop takes its expected words from the tool itself, so a change made in the tool and the
    // manual together would pass it. This one rule is written out in full to pin the layout and
    // the wording independently.
    const ToolRun exact = runTool({"rules", "unknown-element"});
    EXPECT_EQ(exact.out,
              "unknown-element (warning, can be disabled, certain fix)\n"
              "An element name that means nothing anywhere.\n\n"
              "The load passes over the element itself; an element inside it that belongs in the "
              "section around it is still read (a MediaCodec inside an unknown element in "
              "Decoders is still a codec), the others are passed over with it.\n\n"
              "Wrong: <Limt name=\"bitrate\" range=\"1-10000000\"/>\n"
              "Right: <Limit name=\"bitrate\" range=\"1-10000000\"/>\n");
}

// Every row runs check on examples/broken with extra options. Rows with status 1 are judged by the
// summary line, which shows how many warnings the options left; rows with status 2 are judged by
// the complete message on standard error.
TEST(ToolRules, RuleOptionsAddUpAndSuggestOnlyWhatTheyTake) {
    struct Row {
        int sourceLine;
        std::vector<std::string> args;
        int status;
        // The last line of standard output, or standard error.
        std::string expected;
    };
    // What remains when both warning rules are off: disabling takes away warnings and leaves the 3
    // errors. The row that disables "all" and then enables the two rules again gets its 2 warnings
    // back, which shows that the options add up instead of the last one replacing the others.
    const std::string counts = "3 errors, 0 warnings; stopped early";
    const std::string usage = "\nTry 'media-codecs check --help'.\n";
    // clang-format off
    const Row rows[] = {
        {__LINE__, {"--disable", "unknown-element", "--disable", "misplaced-element"}, 1, counts},
        {__LINE__, {"--disable=unknown-element", "--disable", "misplaced-element,unknown-element"}, 1, counts},
        {__LINE__, {"--disable", "all", "--enable", "unknown-element", "--enable", "misplaced-element"}, 1, "3 errors, 2 warnings; stopped early"},
        {__LINE__, {"--disable", "unknown-element", "--disable", "unknwn-element"}, 2, "media-codecs: --disable: no rule named 'unknwn-element'; did you mean 'unknown-element'?" + usage},
        // The closest rule is an error rule, which --disable does not take.
        {__LINE__, {"--disable", "missing-attribte"}, 2, "media-codecs: --disable: no rule named 'missing-attribte'" + usage},
        {__LINE__, {"--enable", "al"}, 2, "media-codecs: --enable: no rule named 'al'" + usage},
        {__LINE__, {"--disable", "al"}, 2, "media-codecs: --disable: no rule named 'al'; did you mean 'all'?" + usage},
        {__LINE__, {"--strict", "--strict"}, 2, "media-codecs: --strict is given more than once" + usage},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Takes the first option as the message, so a row needs at least one argument. Several
        // rows begin with the same option; the row's source line in the trace tells them apart.
        SCOPED_ROW_TRACE(row, row.args[0]);
        std::vector<std::string> args{"check", "--root", "examples/broken"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, row.status);
        if (row.status == 2) {
            EXPECT_EQ(run.err, row.expected);
        } else {
            const std::vector<std::string> lines = linesOf(run.out);
            ASSERT_FALSE(lines.empty());
            // Compares just the beginning, since the summary goes on after "stopped early". If the
            // line is shorter than expected, substr returns what there is and the comparison fails
            // without throwing.
            EXPECT_EQ(lines.back().substr(0, row.expected.size()), row.expected);
        }
    }
    // The same misspelling given as an argument and not as an option value: the message then names
    // "ID", and the hint leads to the help of the rules command instead of check.
    const ToolRun unknown = runTool({"rules", "unknwn-element"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "media-codecs: ID: no rule named 'unknwn-element'; did you mean "
              "'unknown-element'?\nTry 'media-codecs rules --help'.\n");
    const ToolRun help = runTool({"check", "--help"});
    EXPECT_NE(help.out.find("Run 'media-codecs rules' for every rule"), std::string::npos);
}

// Each CI format of examples/broken. After a change of the findings'
// words, regenerate them from the source directory with
//   for f in github:txt junit:xml checkstyle:xml codeclimate:json; do
//     build/tools/media-codecs/media-codecs check --root examples/broken
//       --format ${f%%:*} > tests/tool/golden/check-broken-${f%%:*}.${f##*:}
//   done
// (tool.*-validates has each read by a real reader of its format).
TEST(ToolFormats, EachCiFormatOfTheBrokenExampleMatchesGolden) {
    for (const std::string name :
         {"github.txt", "junit.xml", "checkstyle.xml", "codeclimate.json"}) {
        SCOPED_TRACE(name);
        // The golden file's name carries both parts: "github.txt" gives the format "github" and is
        // compared with "check-broken-github.txt". A new format needs an entry in the list whose
        // stem is the exact value that --format takes.
        const std::string format = name.substr(0, name.find('.'));
        const ToolRun run = runTool({"check", "--root", "examples/broken", "--format", format});
        // Status 1 comes from the errors in the example and is the expected end of the run.
        // Standard error must stay empty, so that a CI job that stores standard output has the
        // complete report there.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, golden("check-broken-" + std::string(name)));
    }
}

// Text from the files cannot end a workflow command, an XML attribute or
// element, nor start a line of its own.
TEST(ToolFormats, TextFromFilesIsEscapedForEachFormat) {
    TempTree tree;
    tree.write("vendor/etc/media_codecs.xml",
               "<MediaCodecs><Settings>\n"
               "<Setting name=\"a%0A,b:c\xE2\x80\xAE&#10;::error::x&lt;/e&gt;\" value=\"1\"/>\n"
               "<Setting name=\"a%0A,b:c\xE2\x80\xAE&#10;::error::x&lt;/e&gt;\" value=\"2\"/>\n"
               "</Settings></MediaCodecs>\n");
    // Goes into the expected github text as it is, so the temporary root must not contain a
    // character that the format escapes in a property, such as a comma, a colon or a percent sign.
    const std::string file = tree.root() + "/vendor/etc/media_codecs.xml";
    struct Row {
        int sourceLine;
        const char* format;
        // A piece of the output to be found, not all of it. In the github form the name's own
        // "%0A" has become "%250A", so that a reader decodes it back to those three characters and
        // not to a line break, while the real break before the note is a plain "%0A". The XML
        // forms leave the percent sign alone and use entities for quotes and angle brackets.
        std::string expected;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "github", "::error title=setting-defined-twice,file=" + file + ",line=3,endLine=3,col=1,endColumn=49::setting 'a%250A,b:c\\u202e\\n::error::x</e>' is already defined; add update=\"true\" to replace its value [setting-defined-twice]%0A" + file + ":2:1: note: setting 'a%250A,b:c\\u202e\\n::error::x</e>' is first defined here\n"},
        {__LINE__, "checkstyle", "    <error line=\"3\" column=\"1\" severity=\"error\" message=\"setting &apos;a%0A,b:c\\u202e\\n::error::x&lt;/e&gt;&apos; is already defined; add update=&quot;true&quot; to replace its value\" source=\"media-codecs.setting-defined-twice\"/>\n"},
        {__LINE__, "junit", "      <failure type=\"setting-defined-twice\" message=\"setting &apos;a%0A,b:c\\u202e\\n::error::x&lt;/e&gt;&apos; is already defined; add update=&quot;true&quot; to replace its value\">"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.format);
        const ToolRun run = runTool({"check", "--root", tree.root(), "--format", row.format});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find(row.expected), std::string::npos) << run.out;
        // Searches the entire output, not just the expected piece: the raw override character must
        // not come through in any other field either, where it could reorder the text a person
        // sees.
        EXPECT_EQ(run.out.find("\xE2\x80\xAE"), std::string::npos);
    }
}

// GitHub code scanning takes at most 25,000 results a run: the log holds
// the first ones and says how many it left out.
TEST(ToolFormats, SarifStopsAtTheResultLimitAndSaysSo) {
    TempTree tree;
    std::string main = "<MediaCodecs>\n";
    // Each a name of its own: the same finding repeated would be folded.
    for (int i = 0; i < 25003; ++i) main += "<Bogus" + std::to_string(i) + "/>\n";
    // The list ends with a real codec. The run is expected to end with status 0, as findings that
    // are all warnings do when --strict is not given.
    tree.writeMain(main +
                   "<Decoders><MediaCodec name=\"a\" type=\"audio/x-a\"/></Decoders>"
                   "</MediaCodecs>\n");
    const ToolRun run = runTool({"check", "--root", tree.root(), "--format", "sarif"});
    EXPECT_EQ(run.status, 0);
    const Json log = Json::parse(run.out);
    const Json& results = log["runs"][0]["results"];
    // Has to stop the test on a mismatch, because indexing a const JSON array past its end is
    // undefined behaviour and the next check reads element 24999.
    ASSERT_EQ(results.size(), 25000u);
    EXPECT_EQ(results[24999]["locations"][0]["physicalLocation"]["region"]["startLine"], 25001);
    // 25003 elements less 25000 results leaves 3. The count is reported as a notification of the
    // run, so it takes up no place among the results.
    EXPECT_EQ(log["runs"][0]["invocations"][0]["toolExecutionNotifications"][0]["message"]["text"],
              "3 more findings left out: a run holds at most 25000 results, as GitHub code "
              "scanning takes them; the text and JSON forms list every finding");
    EXPECT_EQ(results[0]["partialFingerprints"]["mediaCodecs/v1"].get<std::string>().size(), 16u);
}

// A main list with one codec whose body is body.
std::string codecList(const std::string& body) {
    return "<MediaCodecs>\n  <Decoders>\n    <MediaCodec name=\"a.decoder\" type=\"audio/x-a\">\n" +
           body + "    </MediaCodec>\n  </Decoders>\n</MediaCodecs>\n";
}

// Expects text with plain line feeds. Text that already has carriage returns would get a second
// one before each line feed.
std::string crlf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Each row is a main list, sometimes with an included file, and the complete standard output
// expected for it. The rows cover the reach of each directive (next line, range, whole file) as
// well as directives that are misspelt, incomplete or have nothing to suppress, which are reported
// as unused-suppression.
TEST(ToolSuppressions, CommentsLeaveOutWarningsWhereTheyStand) {
    // Six spaces put the element at column 7, the column written into the message below. It ends
    // with its own newline, so that copies can be joined and each takes one line.
    const std::string limt = "      <Limt name=\"size\"/>\n";
    const std::string typo =
        "ROOT/vendor/etc/media_codecs.xml:%d:7: warning: unknown element "
        "'Limt' in MediaCodec; did you mean 'Limit'? [unknown-element]";
    // The warning for a Limt on the given line: at(6) puts "6" in place of the first "%d". It
    // works on a copy, so typo stays usable as a pattern. Although replace returns a reference,
    // the deduced return type is a plain string, so the result does not refer to the local copy.
    const auto at = [&typo](int line) {
        std::string text = typo;
        return text.replace(text.find("%d"), 2, std::to_string(line));
    };
    // The summary for a tree without findings. As a row's one expected line it also says that
    // nothing else was printed, neither the suppressed warning nor a remark about the suppression.
    const std::string clean =
        "0 errors, 0 warnings; no profiling results file (normal before the codecs are measured)";
    const std::string noted =
        "ROOT/vendor/etc/media_codecs.xml:3:13: note: 'media_codecs_extra.xml' is included here";
    struct Row {
        int sourceLine;
        const char* what;
        std::string main;
        // The included media_codecs_extra.xml, when not empty.
        std::string included;
        // The lines of standard output in order, without their newlines and with ROOT for the
        // tree's directory. Order counts: findings of the files come first, then the remarks about
        // suppressions that did nothing where they come later in the file, and the summary last.
        std::vector<std::string> expected;
    };
    const std::string unused = "ROOT/vendor/etc/media_codecs.xml:4:7: warning: ";
    const std::string tail = "; no profiling results file (normal before the codecs are measured)";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "next line, with a reason", codecList("      <!-- media-codecs: disable-next-line unknown-element; vendor file, fixed upstream -->\n" + limt), "", {clean}},
        {__LINE__, "next line, reason missing", codecList("      <!-- media-codecs: disable-next-line unknown-element -->\n" + limt), "", {clean}},
        {__LINE__, "several rules", codecList("      <!--media-codecs:disable-next-line misplaced-element , unknown-element-->\n" + limt), "", {unused + "the suppression of 'misplaced-element' suppresses nothing: no such warning on the next line [unused-suppression]", "0 errors, 1 warning" + tail}},
        {__LINE__, "next line only", codecList("      <!-- media-codecs: disable-next-line unknown-element -->\n\n" + limt), "", {at(6), unused + "the suppression of 'unknown-element' suppresses nothing: no such warning on the next line [unused-suppression]", "0 errors, 2 warnings" + tail}},
        {__LINE__, "another rule", codecList("      <!-- media-codecs: disable-next-line misplaced-element -->\n" + limt), "", {at(5), unused + "the suppression of 'misplaced-element' suppresses nothing: no such warning on the next line [unused-suppression]", "0 errors, 2 warnings" + tail}},
        {__LINE__, "range", codecList("      <!-- media-codecs: disable unknown-element; legacy -->\n" + limt + limt + "      <!-- media-codecs: enable unknown-element -->\n" + limt), "", {at(8), "0 errors, 1 warning" + tail}},
        {__LINE__, "range to the end", codecList("      <!-- media-codecs: disable unknown-element -->\n" + limt + limt), "", {clean}},
        {__LINE__, "file", "<!-- media-codecs: disable-file unknown-element; generated -->\n" + codecList(limt + limt), "", {clean}},
        {__LINE__, "error rule", codecList("      <!-- media-codecs: disable-next-line invalid-limit -->\n      <Limit name=\"channel-count\" min=\"1\" max=\"2\"/>\n"), "", {"ROOT/vendor/etc/media_codecs.xml:5:7: error: limit 'channel-count' takes no 'min' attribute; remove it [invalid-limit]", unused + "'invalid-limit' is an error rule; errors cannot be suppressed [unused-suppression]", "1 error, 1 warning; stopped early: /vendor/etc/media_codecs.xml (codec map emptied)" + tail}},
        {__LINE__, "unknown rule", codecList("      <!-- media-codecs: disable-next-line unknown-elemnt -->\n" + limt), "", {at(5), unused + "no rule named 'unknown-elemnt'; did you mean 'unknown-element'? [unused-suppression]", "0 errors, 2 warnings" + tail}},
        {__LINE__, "unused", codecList("      <!-- media-codecs: disable-file ignored-text -->\n"), "", {unused + "the suppression of 'ignored-text' suppresses nothing: no such warning in this file [unused-suppression]", "0 errors, 1 warning" + tail}},
        {__LINE__, "no directive", codecList("      <!-- media-codecs: disabel unknown-element -->\n      <!-- media-codecs: enable misplaced-element -->\n      <!-- media-codecs: disable-file -->\n      <!-- media-codecs is not a directive -->\n"), "", {unused + "unknown suppression 'disabel'; did you mean 'disable'? [unused-suppression]", "ROOT/vendor/etc/media_codecs.xml:5:7: warning: enable of 'misplaced-element' without a disable before it [unused-suppression]", "ROOT/vendor/etc/media_codecs.xml:6:7: warning: a suppression names no rule [unused-suppression]", "0 errors, 3 warnings" + tail}},
        {__LINE__, "nested include: each file its own", "<!-- media-codecs: disable-file unknown-element -->\n<MediaCodecs>\n  <Decoders><Include href=\"media_codecs_extra.xml\"/></Decoders>\n</MediaCodecs>\n", "<Included>\n  <MediaCodec name=\"a.decoder\" type=\"audio/x-a\">\n    <!-- media-codecs: disable-next-line unknown-element -->\n    <Limt name=\"size\"/>\n    <Limt name=\"size\"/>\n  </MediaCodec>\n</Included>\n", {"ROOT/vendor/etc/media_codecs_extra.xml:5:5: warning: unknown element 'Limt' in MediaCodec; did you mean 'Limit'? [unknown-element]", noted, "ROOT/vendor/etc/media_codecs.xml:1:1: warning: the suppression of 'unknown-element' suppresses nothing: no such warning in this file [unused-suppression]", "0 errors, 2 warnings" + tail}},
        {__LINE__, "CRLF", crlf(codecList("      <!-- media-codecs: disable-next-line unknown-element; x -->\n" + limt + "      <!-- media-codecs: disable-next-line unknown-element -->\n\n" + limt)), "", {at(8), "ROOT/vendor/etc/media_codecs.xml:6:7: warning: the suppression of 'unknown-element' suppresses nothing: no such warning on the next line [unused-suppression]", "0 errors, 2 warnings" + tail}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.what);
        TempTree tree;
        tree.writeMain(row.main);
        // Rows without an include leave the file out altogether. In the row that has one,
        // disable-file in the main list does not reach the included file: one of its two Limt
        // elements is still reported, and the directive in the main list counts as unused.
        if (!row.included.empty()) tree.write("vendor/etc/media_codecs_extra.xml", row.included);
        std::string expected;
        for (const std::string& line : row.expected) expected += line + "\n";
        const ToolRun run = runTool({"check", "--root", tree.root()});
        EXPECT_EQ(run.out, withRoot(expected, tree.root()));
        // The status follows from the expected text: 1 if a line reports an error, otherwise 0,
        // since warnings alone do not fail a run without --strict. The "error rule" row is the one
        // that expects 1, because its suppression must not silence the error.
        EXPECT_EQ(run.status, expected.find(": error: ") != std::string::npos ? 1 : 0);
        // The same in every other form: the JSON counts agree.
        const Json json =
            Json::parse(runTool({"check", "--root", tree.root(), "--format", "json"}).out);
        size_t findings = 0;
        // Counts the lines that are findings and passes over notes and the summary. The row with
        // an include expects four lines, of which two count: the warning in the included file and
        // the unused suppression, but not the note or the summary.
        for (const std::string& line : row.expected) {
            findings += line.find(": warning: ") != std::string::npos ||
                        line.find(": error: ") != std::string::npos;
        }
        EXPECT_EQ(json["findings"].size(), findings);
    }
}

// Every line of text that is not one of the comments --add-suppressions
// writes, and how many of those there were.
std::string withoutAddedComments(const std::string& text, size_t* added) {
    // Undoes --add-suppressions so that the result can be compared with the original byte for
    // byte. The original must have no disable-next-line comments of its own, as they would be
    // removed and counted too. The number is added to *added, so the caller sets it to 0 once and
    // can sum over several files.
    std::string out;
    size_t from = 0;
    while (from < text.size()) {
        // The position of the line's last character. When the last line has no newline, find gives
        // npos and the minimum falls back to the end of the text, so the loop still moves forward
        // and stops.
        const size_t end = std::min(text.find('\n', from), text.size() - 1);
        const std::string line = text.substr(from, end + 1 - from);
        // An empty line still holds its newline, which is not in the searched set, so the position
        // is valid for compare below. The texts passed in must not end in an unterminated line of
        // blanks, for which there would be no such position.
        const size_t first = line.find_first_not_of(" \t");
        const std::string comment = "<!-- media-codecs: disable-next-line ";
        if (line.compare(first, comment.size(), comment) == 0 &&
            line.find(" -->") != std::string::npos) {
            ++*added;
        } else {
            out += line;
        }
        from = end + 1;
    }
    return out;
}

TEST(ToolSuppressions, AddSuppressionsLeavesAStrictlyCleanTreeAndOnlyAddsComments) {
    TempTree tree;
    const std::map<std::string, std::string> files = {
        {"vendor/etc/media_codecs.xml",
         "<?xml version=\"1.0\"?>\n<MediaCodecs>\n  <Decoders>\n"
         "    <Include href=\"media_codecs_extra.xml\"/>\n"
         "    <MediaCodec name=\"a.decoder\" type=\"audio/x-a\">\n"
         "\t\t<Limt name=\"size\"/>\n"
         "      <Type name=\"audio/x-b\"><Quirk name=\"q\"/><Limt name=\"x\"/></Type>\n"
         "    </MediaCodec>\n  </Decoders>\n</MediaCodecs>\n"},
        {"vendor/etc/media_codecs_extra.xml",
         crlf("<Included>\n  <MediaCodec name=\"b.decoder\" type=\"audio/x-b\">\n"
              "    <Feature name=\"f\" optional=\"maybe\"/>\n"
              "  </MediaCodec>\n</Included>\n")},
    };
    for (const auto& file : files) tree.write(file.first, file.second);
    // Establishes the starting point: with --strict the four warnings make the run fail. Otherwise
    // the strict run after the comments are added would prove nothing.
    const ToolRun before = runTool({"check", "--root", tree.root(), "--strict"});
    EXPECT_EQ(before.status, 1);
    EXPECT_NE(before.out.find("0 errors, 4 warnings"), std::string::npos) << before.out;
    const ToolRun add = runTool({"check", "--root", tree.root(), "--add-suppressions"});
    EXPECT_EQ(add.status, 0) << add.out << add.err;
    EXPECT_EQ(add.err, "");
    EXPECT_EQ(add.out,
              withRoot("ROOT/vendor/etc/media_codecs.xml:6: added: <!-- media-codecs: "
                       "disable-next-line unknown-element -->\n"
                       "ROOT/vendor/etc/media_codecs.xml:7: added: <!-- media-codecs: "
                       "disable-next-line misplaced-element,unknown-element -->\n"
                       "ROOT/vendor/etc/media_codecs_extra.xml:3: added: <!-- media-codecs: "
                       "disable-next-line invalid-boolean -->\n"
                       "0 errors, 0 warnings; no profiling results file (normal before the "
                       "codecs are measured)\n",
                       tree.root()));
    const ToolRun strict = runTool({"check", "--root", tree.root(), "--strict"});
    EXPECT_EQ(strict.status, 0) << strict.out;
    size_t added = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        const std::string now = readFile(tree.root() + "/" + file.first);
        // With the added comments taken out, the files must equal what was written, including
        // tabs, the CRLF ends and the XML declaration. Any reformatting by the tool fails here.
        EXPECT_EQ(withoutAddedComments(now, &added), file.second);
    }
    EXPECT_EQ(added, 3u);
    // Indented as the line, ended as the line.
    EXPECT_NE(
        readFile(tree.root() + "/vendor/etc/media_codecs.xml")
            .find("\n\t\t<!-- media-codecs: disable-next-line unknown-element -->\n\t\t<Limt"),
        std::string::npos);
    EXPECT_NE(readFile(tree.root() + "/vendor/etc/media_codecs_extra.xml")
                  .find("\r\n    <!-- media-codecs: disable-next-line invalid-boolean -->\r\n    "
                        "<Feature"),
              std::string::npos);
    // A second run has nothing to add.
    const ToolRun again = runTool({"check", "--root", tree.root(), "--add-suppressions"});
    // Equal to the strict run's output, which is just the summary: no "added:" line, so running
    // the option again does not pile up comments.
    EXPECT_EQ(again.out, strict.out);
}

TEST(ToolSuppressions, UnusedSuppressionIsFixedByDeletingItsLine) {
    TempTree tree;
    // The Limit is well formed, so the directive above it has nothing to suppress and is the one
    // thing to fix. CRLF ends are used to see that the deletion takes the whole line end and
    // leaves no stray carriage return.
    const std::string main =
        crlf(codecList("      <!-- media-codecs: disable-next-line unknown-element -->\n"
                       "      <Limit name=\"channel-count\" max=\"2\"/>\n"));
    tree.writeMain(main);
    const ToolRun fix = runTool({"check", "--root", tree.root(), "--fix"});
    EXPECT_EQ(fix.status, 0) << fix.out << fix.err;
    EXPECT_EQ(readFile(tree.root() + "/vendor/etc/media_codecs.xml"),
              crlf(codecList("      <Limit name=\"channel-count\" max=\"2\"/>\n")));
    // A line that starts inside a tag cannot take a comment above it.
    tree.writeMain(codecList("      <Limit name=\"channel-count\"\n max=\"2\"/><Limt/>\n"));
    const ToolRun skip = runTool({"check", "--root", tree.root(), "--add-suppressions"});
    EXPECT_EQ(skip.err, withRoot("media-codecs: ROOT/vendor/etc/media_codecs.xml:5: no comment "
                                 "fits above this line (it starts inside markup, or after the "
                                 "XML declaration)\n",
                                 tree.root()));
    // The finding that could not be given a comment stays in the count, so the user sees that the
    // tree still has it.
    EXPECT_NE(skip.out.find("0 errors, 1 warning"), std::string::npos) << skip.out;
}

// Each mistake in a configuration file is bad usage that names its line
// and column, with the closest key or rule.
TEST(ToolConfig, MistakesNameTheirPlace) {
    // Each expected text starts with line and column. An unknown key is reported where the key
    // starts, a wrong value where the value starts: in "strict = 1" the 1 is at column 10, and
    // inside a list the place is that of the entry.
    struct Row {
        int sourceLine;
        const char* config;
        const char* expected;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "strict = 1", "1:10: strict takes true or false"},
        {__LINE__, "disabel = [\"x\"]", "1:1: unknown key 'disabel'; did you mean 'disable'?"},
        {__LINE__, "colour = 1", "1:1: unknown key 'colour'; the keys are strict, disable, enable, baseline, severity, ignore and format"},
        {__LINE__, "disable = \"unknown-element\"", "1:11: disable takes a list of rule ids, as [\"unknown-element\"]"},
        {__LINE__, "disable = [1]", "1:12: a rule id is a string"},
        {__LINE__, "disable = [\"unknown-elment\"]", "1:12: no rule named 'unknown-elment'; did you mean 'unknown-element'?"},
        {__LINE__, "enable = [\"all\"]", "1:11: no rule named 'all'"},
        {__LINE__, "disable = [\"invalid-limit\"]", "1:12: 'invalid-limit' is an error rule; errors cannot be switched off"},
        {__LINE__, "[severity]\ninvalid-limit = \"warning\"", "2:17: 'invalid-limit' is an error rule; an error cannot be lowered"},
        {__LINE__, "[severity]\nignored-text = \"fatal\"", "2:16: a severity is \"error\" or \"warning\""},
        {__LINE__, "[severity]\nignored-txt = \"error\"", "2:1: no rule named 'ignored-txt'; did you mean 'ignored-text'?"},
        {__LINE__, "severity = \"error\"", "1:12: severity is a table of rule = \"error\""},
        {__LINE__, "[ignore]\n\"/vendor/**\" = [\"no-codecs\"]", "2:17: 'no-codecs' is an error rule; errors cannot be switched off"},
        {__LINE__, "ignore = [\"x\"]", "1:10: ignore is a table of \"GLOB\" = [rule ids]"},
        {__LINE__, "baseline = 3", "1:12: baseline takes a file name"},
        {__LINE__, "format = 2", "1:10: format is a table of indent and split-attributes"},
        {__LINE__, "[format]\nindnet = 2", "2:1: unknown key 'indnet' in format; did you mean 'indent'?"},
        {__LINE__, "[format]\nindent = 17", "2:10: indent takes a number of spaces from 0 (a tab) to 16"},
        {__LINE__, "[format]\nindent = 2.0", "2:10: indent takes a number of spaces from 0 (a tab) to 16"},
        {__LINE__, "[format]\nsplit-attributes = \"yes\"", "2:20: split-attributes takes true or false"},
        {__LINE__, "strict = ", "1:10: Error while parsing key-value pair: expected value, saw '\\\\n'"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.config);
        TempTree tree;
        tree.writeMain(codecList(""));
        // The added newline is part of the last row's test: after "strict = " the parser meets
        // this line end where it expects a value, and names it in its message.
        tree.write("media-codecs.toml", std::string(row.config) + "\n");
        const ToolRun run = runTool({"check", "--root", tree.root()});
        EXPECT_EQ(run.status, 2);
        // Nothing on standard output means that no check was made with a configuration that could
        // only be read in part.
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "media-codecs: " + tree.root() + "/media-codecs.toml:" + row.expected +
                               "\nTry 'media-codecs check --help'.\n");
    }
    // A file named by --config must exist, while a tree without a media-codecs.toml is checked
    // with the defaults. The path is meant not to exist on the machine that runs the test.
    const ToolRun missing = runTool({"check", "--root", "examples/device", "--config", "/none"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "media-codecs: cannot read the configuration /none: No such file or "
              "directory\nTry 'media-codecs check --help'.\n");
}

// Each key of the configuration, and how the command line goes with it,
// on a tree with three warnings: two unknown elements (one in an included
// legacy file) and ignored text.
TEST(ToolConfig, EachKeyActsAsItsOptionAndTheCommandLineWins) {
    struct Row {
        int sourceLine;
        const char* config;
        // Extra options, with ROOT for the tree's directory. In the row with "none.baseline" no
        // such file is created; the run succeeds because --baseline replaces the configured name.
        std::vector<std::string> args;
        int status;
        const char* summary;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "", {}, 0, "0 errors, 3 warnings"},
        {__LINE__, "strict = true", {}, 1, "0 errors, 3 warnings"},
        {__LINE__, "strict = false", {"--strict"}, 1, "0 errors, 3 warnings"},
        {__LINE__, "disable = [\"unknown-element\"]", {}, 0, "0 errors, 1 warning"},
        {__LINE__, "disable = [\"all\"]\nenable = [\"ignored-text\"]", {}, 0, "0 errors, 1 warning"},
        {__LINE__, "disable = [\"unknown-element\"]", {"--enable", "unknown-element"}, 0, "0 errors, 3 warnings"},
        {__LINE__, "disable = [\"all\"]\nenable = [\"unknown-element\"]", {"--disable", "unknown-element"}, 0, "0 errors, 0 warnings"},
        {__LINE__, "[severity]\nunknown-element = \"error\"\nignored-text = \"warning\"", {}, 1, "2 errors, 1 warning"},
        {__LINE__, "[ignore]\n\"/vendor/etc/media_codecs_legacy.xml\" = [\"unknown-element\"]", {}, 0, "0 errors, 2 warnings"},
        {__LINE__, "[ignore]\n\"**/*legacy*\" = [\"unknown-element\", \"ignored-text\"]", {}, 0, "0 errors, 2 warnings"},
        {__LINE__, "[ignore]\n\"/*legacy*\" = [\"unknown-element\"]", {}, 0, "0 errors, 3 warnings"},
        {__LINE__, "[ignore]\n\"vendor/etc/*\" = [\"unknown-element\"]", {}, 0, "0 errors, 1 warning"},
        {__LINE__, "baseline = \"recorded.baseline\"", {}, 0, "0 errors, 0 warnings"},
        {__LINE__, "baseline = \"none.baseline\"", {"--baseline", "ROOT/recorded.baseline"}, 0, "0 errors, 0 warnings"},
        {__LINE__, "strict = true", {"--config", "ROOT/other.toml"}, 0, "0 errors, 3 warnings"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.config);
        TempTree tree;
        tree.writeMain(
            "<MediaCodecs>\n  <Settings><Setting name=\"s\" value=\"1\">text</Setting>"
            "</Settings>\n  <Decoders>\n"
            "    <Include href=\"media_codecs_legacy.xml\"/>\n"
            "    <MediaCodec name=\"a.decoder\" type=\"audio/x-a\"><Limt/></MediaCodec>\n"
            "  </Decoders>\n</MediaCodecs>\n");
        tree.write("vendor/etc/media_codecs_legacy.xml",
                   "<Included><MediaCodec name=\"b.decoder\" type=\"audio/x-b\"><Limt/>"
                   "</MediaCodec></Included>\n");
        // Empty on purpose. The row that selects it has strict = true in the root's own file and
        // still ends with 0, so --config takes the place of that file and is not merged with it.
        tree.write("other.toml", "");
        // Has to run before media-codecs.toml is written. Afterwards the row's configuration would
        // apply to this run as well: disabled rules could be missing from the record, and a
        // configured baseline would be named before it exists.
        runTool({"check", "--root", tree.root(), "--write-baseline",
                 tree.root() + "/recorded.baseline"});
        tree.write("media-codecs.toml", std::string(row.config) + "\n");
        std::vector<std::string> args{"check", "--root", tree.root()};
        for (const std::string& arg : row.args) args.push_back(withRoot(arg, tree.root()));
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, row.status) << run.out << run.err;
        const std::vector<std::string> lines = linesOf(run.out);
        ASSERT_FALSE(lines.empty());
        // The summary goes on after the counts, for instance with the remark about profiling
        // results, so only its beginning is compared.
        EXPECT_EQ(lines.back().substr(0, strlen(row.summary)), row.summary) << run.out;
    }
}

// The [format] table lays out what format rewrites, found at --root, above
// a FILE, or through --config; the command line wins; a mistake in it stops
// format before any file is touched.
TEST(ToolConfig, FormatTableSetsTheLayoutAndTheCommandLineWins) {
    const std::string written =
        "<MediaCodecs><Decoders><MediaCodec name=\"a.decoder\" type=\"audio/x-a\"/>"
        "</Decoders></MediaCodecs>\n";
    // Builds the expected file from one level of indentation: Decoders is one level deep and
    // MediaCodec two. The attributes are passed in with their leading blank or line break, so the
    // same function serves both layouts.
    const auto laidOut = [](const std::string& indent, const std::string& attributes) {
        return "<MediaCodecs>\n" + indent + "<Decoders>\n" + indent + indent + "<MediaCodec" +
               attributes + "/>\n" + indent + "</Decoders>\n</MediaCodecs>\n";
    };
    const std::string oneLine = " name=\"a.decoder\" type=\"audio/x-a\"";
    // The eight spaces are fixed and suit an indent of 2 only: the element stands at four spaces
    // and its attributes four further in. A row with split attributes and another indent needs its
    // own text.
    const std::string split = "\n        name=\"a.decoder\"\n        type=\"audio/x-a\"";
    struct Row {
        int sourceLine;
        const char* config;
        std::vector<std::string> args;
        std::string expected;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "", {"--root", "ROOT"}, laidOut("    ", oneLine)},
        {__LINE__, "[format]\nindent = 2", {"--root", "ROOT"}, laidOut("  ", oneLine)},
        {__LINE__, "[format]\nindent = 2", {"ROOT/vendor/etc/media_codecs.xml"}, laidOut("  ", oneLine)},
        {__LINE__, "[format]\nindent = 2", {"--indent", "4", "--root", "ROOT"}, laidOut("    ", oneLine)},
        {__LINE__, "[format]\nindent = 0", {"--config", "ROOT/other.toml", "--root", "ROOT"}, laidOut("    ", oneLine)},
        {__LINE__, "[format]\nindent = 2\nsplit-attributes = true", {"--root", "ROOT"}, laidOut("  ", split)},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.config);
        TempTree tree;
        tree.writeMain(written);
        tree.write("media-codecs.toml", std::string(row.config) + "\n");
        // Sets split-attributes but no indent. The row that selects it has indent = 0 in the
        // root's file and expects four spaces, so a key that is absent from the chosen file gets
        // its default and not the value from the other file.
        tree.write("other.toml", "[format]\nsplit-attributes = false\n");
        std::vector<std::string> args{"format"};
        for (const std::string& arg : row.args) args.push_back(withRoot(arg, tree.root()));
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readFile(tree.path("vendor/etc/media_codecs.xml")), row.expected);
    }
    // The same misspelling as in the check command's table, but the message of format ends without
    // the hint about --help.
    TempTree tree;
    tree.writeMain(written);
    tree.write("media-codecs.toml", "[format]\nindnet = 2\n");
    const ToolRun run = runTool({"format", "--root", tree.root()});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "media-codecs: " + tree.root() +
                           "/media-codecs.toml:2:1: unknown key 'indnet' in format; did you mean "
                           "'indent'?\n");
    // The input is on one line, so any rewriting would show as a difference.
    EXPECT_EQ(readFile(tree.path("vendor/etc/media_codecs.xml")), written);
}

TEST(ToolConfig, ShowConfigSaysWhereEachSettingCameFrom) {
    TempTree tree;
    tree.writeMain(codecList(""));
    // Without a configuration file each setting is still listed, with "none" or its default, and
    // showing them is a success.
    const ToolRun none = runTool({"check", "--root", tree.root(), "--show-config"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out,
              "config    none\nstrict    false (default)\ndisable   none\nenable    none\n"
              "severity  none\nignore    none\nbaseline  none\n");
    tree.write("media-codecs.toml",
               "strict = true\ndisable = [\"unknown-element\", \"ignored-text\"]\n"
               "baseline = \"ci/media-codecs.baseline\"\n\n[severity]\n"
               "misplaced-element = \"error\"\n\n[ignore]\n"
               "\"/vendor/etc/*_legacy.xml\" = [\"skipped-entity\", \"dtd-default\"]\n");
    const ToolRun shown =
        runTool({"check", "--root", tree.root(), "--show-config", "--disable", "no-active-type"});
    EXPECT_EQ(shown.status, 0);
    // The command line's --disable is added to the two rules of the file, each with its origin.
    // The relative baseline name is shown under the directory of the configuration file; that file
    // is never created here, and the command still succeeds.
    EXPECT_EQ(shown.out,
              withRoot("config    ROOT/media-codecs.toml\n"
                       "strict    true (ROOT/media-codecs.toml:1:10)\n"
                       "disable   unknown-element (ROOT/media-codecs.toml:2:12), ignored-text "
                       "(ROOT/media-codecs.toml:2:31), no-active-type (--disable)\n"
                       "enable    none\n"
                       "severity  misplaced-element = error (ROOT/media-codecs.toml:6:21)\n"
                       "ignore    /vendor/etc/*_legacy.xml: skipped-entity and dtd-default "
                       "(ROOT/media-codecs.toml:9:1)\n"
                       "baseline  ROOT/ci/media-codecs.baseline (ROOT/media-codecs.toml:3:12)\n",
                       tree.root()));
}

// A copy of examples/broken in a temporary tree.
void copyBroken(const TempTree& tree) {
    // The tests that use this edit the files, so they need a copy and must not touch the source
    // directory. The tree's root already exists; a recursive copy puts the contents of the example
    // into it. A failed copy throws and so ends the test.
    std::filesystem::copy(std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/broken", tree.root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// Replaces the whole file. Binary mode keeps the line ends as given, and the temporary stream is
// closed at the end of the statement, so the tool can read the text as soon as this returns.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Inserts line before line number `before` (1-based) of the file.
void insertLine(const std::string& path, uint32_t before, const std::string& line) {
    std::string text = readFile(path);
    size_t at = 0;
    // Moves past before - 1 line feeds: for 1 the loop does not run and the line goes to the top,
    // for 3 it passes two. The line must exist, since a failed find gives npos, and adding 1 would
    // bring the search back to the start of the text.
    for (uint32_t l = 1; l < before; ++l) at = text.find('\n', at) + 1;
    text.insert(at, line + "\n");
    writeText(path, text);
}

// One baseline goes through four stages on the same tree: recorded, matched after every finding
// has moved, matched with a new mistake added, and matched after an old one is fixed. Each stage
// builds on the files the one before it left, so their order matters.
TEST(ToolBaseline, SurvivesLinesAddedAboveEveryFindingAndCatchesANewOne) {
    TempTree tree;
    copyBroken(tree);
    const std::string baseline = tree.root() + "/baseline.txt";
    const ToolRun write = runTool({"check", "--root", tree.root(), "--write-baseline", baseline});
    EXPECT_EQ(write.status, 0) << write.err;
    EXPECT_EQ(write.out, "5 findings recorded in " + baseline + "\n");
    const std::string recorded = readFile(baseline);
    const std::vector<std::string> entries = linesOf(recorded);
    // Two lines of heading and one entry for each of the 5 findings. The ASSERT protects the
    // indexed reads below.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0], "# media-codecs baseline 1");
    // Sorted by text from the first entry on, so the file does not depend on the order in which
    // findings are reported.
    EXPECT_TRUE(std::is_sorted(entries.begin() + 2, entries.end()));
    // An entry names the file, the path of elements, the rule and a fingerprint, and no line
    // number. The fingerprint is taken from the entry itself, so this checks the first three
    // fields and the separators without fixing its value.
    EXPECT_EQ(entries[4],
              "/vendor/etc/media_codecs_audio_decoders.xml\tIncluded/"
              "MediaCodec[name=lumen.audio.decoder.voice]/Limt[name=bitrate]\tunknown-element\t" +
                  entries[4].substr(entries[4].size() - 16));

    // Two comment lines above every finding, the lowest first so that the
    // line numbers of the others still hold.
    const Json before =
        Json::parse(runTool({"check", "--root", tree.root(), "--format", "json"}).out);
    std::vector<std::pair<std::string, uint32_t>> places;
    for (const Json& f : before["findings"]) places.emplace_back(f["file"], f["line"]);
    // Sorting through reverse iterators puts the largest pair first, so within a file the highest
    // line number is handled first and an insertion does not shift the places still to come.
    std::sort(places.rbegin(), places.rend());
    for (const auto& place : places) {
        // The reported file name begins with a slash and is appended to the root directly. The
        // second call inserts at the same number, so the blank line ends up above the comment and
        // the finding moves down by two lines.
        insertLine(tree.root() + place.first, place.second, "<!-- moved down -->");
        insertLine(tree.root() + place.first, place.second, "");
    }
    const std::string moved = runTool({"check", "--root", tree.root()}).out;
    // Makes sure that the lines really moved. If a finding were still at 7:9 of this file, the
    // match below could succeed without testing what it is for.
    EXPECT_EQ(moved.find("media_codecs_audio_decoders.xml:7:9:"), std::string::npos) << moved;
    const ToolRun matched = runTool({"check", "--root", tree.root(), "--baseline", baseline});
    EXPECT_EQ(matched.status, 0) << matched.out << matched.err;
    // A single line, the summary: the baseline hides the recorded errors as well as the warnings,
    // which is why the status above is 0.
    EXPECT_EQ(linesOf(matched.out).size(), 1u) << matched.out;
    EXPECT_NE(matched.out.find("; baseline: 5 findings matched, 0 entries gone\n"),
              std::string::npos)
        << matched.out;
    // The baseline of the moved tree is the same file.
    const std::string again = tree.root() + "/again.txt";
    runTool({"check", "--root", tree.root(), "--write-baseline", again});
    // Byte for byte equal although the line numbers changed, so neither the entries nor their
    // fingerprints depend on them.
    EXPECT_EQ(readFile(again), recorded);

    // One new mistake, in another codec: the only finding.
    const std::string decoders = tree.root() + "/vendor/etc/media_codecs_audio_decoders.xml";
    std::string text = readFile(decoders);
    const std::string lite = "<Type name=\"audio/x-lumen-wide-lite\">";
    // Puts the new element directly behind the opening tag of one type. The example must contain
    // that tag exactly as written above, as the position is computed from where it is found.
    text.insert(text.find(lite) + lite.size(), "<Qirk name=\"drops-first-frame\"/>");
    writeText(decoders, text);
    // With --strict the one new warning is enough for status 1, while the 5 findings of the
    // baseline do not count even so.
    const ToolRun fresh =
        runTool({"check", "--root", tree.root(), "--strict", "--baseline", baseline});
    EXPECT_EQ(fresh.status, 1);
    const std::vector<std::string> lines = linesOf(fresh.out);
    // The finding, its note about where the file is included, and the summary.
    ASSERT_EQ(lines.size(), 3u) << fresh.out;
    EXPECT_EQ(lines[0].substr(0, decoders.size()), decoders);
    EXPECT_NE(lines[0].find(": warning: "), std::string::npos);
    // 17 is the length of "[unknown-element]" with its brackets, and 20 below is that of the
    // summary's beginning up to the semicolon. Both numbers change with the text they are compared
    // with.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 17), "[unknown-element]");
    EXPECT_EQ(lines[1].find(": note: ") != std::string::npos, true);
    EXPECT_EQ(lines[2].substr(0, 20), "0 errors, 1 warning;");
    EXPECT_NE(lines[2].find("; baseline: 5 findings matched, 0 entries gone"), std::string::npos);

    // A finding fixed is an entry gone.
    text = readFile(decoders);
    // Corrects the first Limt by replacing the four letters after the bracket. Its entry then has
    // no finding left, so of the 5 entries 4 match and 1 is gone. The Qirk added before is still
    // there, which is why only the baseline part of the summary is checked.
    text.replace(text.find("<Limt ") + 1, 4, "Limit");
    writeText(decoders, text);
    const ToolRun fixed = runTool({"check", "--root", tree.root(), "--baseline", baseline});
    EXPECT_NE(fixed.out.find("; baseline: 4 findings matched, 1 entry gone"), std::string::npos)
        << fixed.out;
}

TEST(ToolBaseline, UnreadableOrMalformedBaselineIsTrouble) {
    TempTree tree;
    copyBroken(tree);
    const std::string bad = tree.root() + "/bad.txt";
    writeText(bad, "# media-codecs baseline 1\n/vendor/etc/x.xml\t-\tunknown-element\tnope\n");
    const ToolRun malformed = runTool({"check", "--root", tree.root(), "--baseline", bad});
    EXPECT_EQ(malformed.status, 2);
    // A baseline that cannot be used stops the run before any finding is printed, with status 2 to
    // keep it apart from the 1 that stands for findings.
    EXPECT_EQ(malformed.out, "");
    EXPECT_EQ(malformed.err,
              "media-codecs: the baseline " + bad +
                  ": line 2 is not a baseline entry (FILE, ELEMENT, RULE and a fingerprint of 16 "
                  "hexadecimal digits, separated by tabs)\n");
    const ToolRun missing =
        runTool({"check", "--root", tree.root(), "--baseline", tree.root() + "/none"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "media-codecs: cannot read the baseline " + tree.root() +
                               "/none: No such file or directory\n");
    const ToolRun both =
        runTool({"check", "--root", tree.root(), "--baseline", bad, "--write-baseline", bad});
    EXPECT_EQ(both.status, 2);
}

}  // namespace
}  // namespace testing
}  // namespace velmora
