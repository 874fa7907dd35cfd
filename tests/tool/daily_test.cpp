// SPDX-License-Identifier: Apache-2.0
// The tool's daily commands and its robustness: diff of two trees, output
// that file contents cannot forge, write errors, and the checks of the
// root argument.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

// Copies examples/<name> into tree.
void copyExample(const std::string& name, const TempTree& tree) {
    // Passing the example directory itself as the source puts its contents directly under the
    // tree's root, with no extra directory named after the example. No error_code is given, so a
    // failed copy throws and ends the test instead of leaving an incomplete tree. Files already
    // there under the same path are replaced.
    std::filesystem::copy(std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/" + name, tree.root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// Replaces the one occurrence of from in the tree's file at devicePath.
void edit(const TempTree& tree, const std::string& devicePath, const std::string& from,
          const std::string& to) {
    // The whole file is read, changed in memory and written back. The replacement is plain text,
    // not parsed XML, so the caller must quote from exactly as the example writes it, white space
    // included.
    std::string content = readFile(tree.path(devicePath));
    const size_t at = content.find(from);
    // The two ASSERTs return from this helper alone: the calling test goes on with its later
    // steps, but is marked failed and names the file and the text. They also need the helper to
    // return void.
    ASSERT_NE(at, std::string::npos) << devicePath << ": " << from;
    // The second search starts one byte after the first match, so a match overlapping the first
    // counts as well. A second match means that the text is too short to name one place, and the
    // edit would depend on the order of the example's entries.
    ASSERT_EQ(content.find(from, at + 1), std::string::npos) << devicePath << ": " << from;
    content.replace(at, from.size(), to);
    tree.write(devicePath, content);
}

// examples/device with one change of most kinds: settings changed, removed
// and added; a codec renamed; a limit that the performance list now
// overrides; a measured rate, a feature flag and a feature value changed; a
// type and a quirk added.
void writeEditedDevice(const TempTree& tree) {
    // The copy has to come first, since the edits below read files that it brings into the tree.
    // The edits themselves don't depend on each other: each looks for its own text.
    copyExample("device", tree);
    const std::string main = "vendor/etc/media_codecs.xml";
    edit(tree, main, "\"render-queue-depth\" value=\"4\"", "\"render-queue-depth\" value=\"6\"");
    // One setting gives way to another of a different name, which the diff reports as two changes:
    // secure-session-limit removed and hdr-tone-mapping added.
    edit(tree, main, "<Setting name=\"secure-session-limit\" value=\"2\"/>",
         "<Setting name=\"hdr-tone-mapping\" value=\"auto\"/>");
    const std::string video = "vendor/etc/media_codecs_video.xml";
    // A codec is identified by its name, so this rename comes out as the removal of
    // tessel.video.decoder and the addition of tessel.video.decoder.v2, not as one change.
    edit(tree, video, "name=\"tessel.video.decoder\"", "name=\"tessel.video.decoder.v2\"");
    edit(tree, video, "<Feature name=\"tunneled-playback\" optional=\"true\"/>",
         "<Feature name=\"tunneled-playback\" required=\"true\"/>");
    edit(tree, video, "value=\"grid,strip\"", "value=\"grid\"");
    // The text found is put back at the start of the replacement, so the feature stays and a
    // second Type follows it in the same codec. The quirk below and the limit of the performance
    // list are added in the same way.
    edit(tree, video, "<Feature name=\"frame-parsing\" optional=\"true\"/>",
         "<Feature name=\"frame-parsing\" optional=\"true\"/>\n"
         "            <Type name=\"video/x-lumen-frame-hdr\">\n"
         "                <Limit name=\"size\" min=\"2x2\" max=\"1920x1080\"/>\n"
         "            </Type>");
    edit(tree, video, "<Quirk name=\"slow-secure-teardown\"/>",
         "<Quirk name=\"slow-secure-teardown\"/>\n"
         "            <Quirk name=\"drops-first-frame\"/>");
    const std::string performance = "vendor/etc/media_codecs_performance.xml";
    // Two changes come from this edit. The measured range moves from 240-290 to 250-300, and the
    // new Limit overrides the main list's value for the same codec: the diff shows
    // max-concurrent-instances going from 16 to 8 although the main list's own entry is untouched.
    edit(tree, performance, "range=\"240-290\"/>",
         "range=\"250-300\"/>\n"
         "            <Limit name=\"concurrent-instances\" max=\"8\"/>");
}

// Equal trees are the one case here with exit status 0. Text says so in a single line, while JSON
// still gives a full document, with same true and an empty array of changes rather than null.
TEST(ToolDiff, SameTreeHasNoDifferences) {
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args{"diff", "examples/device", "examples/device"};
        // Index 1 is the place right after the subcommand, so the arguments become diff --json
        // followed by the two roots.
        if (std::string(format) == "json") args.insert(args.begin() + 1, "--json");
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        if (std::string(format) == "text") {
            EXPECT_EQ(run.out, "no differences\n");
        } else {
            const Json doc = Json::parse(run.out);
            EXPECT_EQ(doc.at("same"), true);
            EXPECT_EQ(doc.at("changes"), Json::array());
        }
    }
}

// A tree whose main list fails to load is still a result of diff, not an error of the tool: status
// 1 as for other differences, the failure told on standard output, and nothing on standard error.
TEST(ToolDiff, BrokenTreeReportsItsFailureFirst) {
    const ToolRun run = runTool({"diff", "examples/device", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("diff-device-broken.txt"));
}

// The golden file is compared without putting a root into it, although the second tree lies in a
// temporary directory. So the text output for two trees that both load must not mention their
// roots.
TEST(ToolDiff, EditedTreeMatchesGolden) {
    TempTree edited;
    writeEditedDevice(edited);
    const ToolRun run = runTool({"diff", "examples/device", edited.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("diff-device-edited.txt"));
}

TEST(ToolDiff, JsonOfEditedTreeFieldByField) {
    TempTree edited;
    writeEditedDevice(edited);
    const ToolRun run = runTool({"diff", "--json", "examples/device", edited.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("format"), 1);
    // The outer parentheses around the Json value keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces. The same form recurs wherever an expected object
    // is written in place.
    EXPECT_EQ(doc.at("a"), (Json{{"root", "examples/device"},
                                 {"status", {{"code", 0}, {"name", "OK"}}},
                                 {"failure", nullptr}}));
    // The root is echoed as it was given on the command line, so the relative examples/device
    // stays relative above and the temporary tree's path comes back unchanged here.
    EXPECT_EQ(doc.at("b").at("root"), edited.root());
    EXPECT_EQ(doc.at("same"), false);
    const Json& changes = doc.at("changes");
    // The count follows from writeEditedDevice: the changed queue depth gives 1, the swapped
    // setting 2, the renamed codec 2, and the feature flag, feature value, type, quirk, measured
    // rate and concurrent limit 1 each, so 1 + 2 + 2 + 6 = 11. It is an ASSERT because the code
    // below indexes into the array.
    ASSERT_EQ(changes.size(), 11u);
    // Every change has every member; the ones that do not apply are null.
    for (const Json& change : changes) {
        SCOPED_TRACE(change.dump());
        for (const char* member : {"change", "subject", "codec", "type", "name", "old", "new"}) {
            EXPECT_TRUE(change.contains(member)) << member;
        }
    }
    // Builds a complete change, so that the comparisons below also fail on a surplus member. The
    // parameters from codec on are of type Json, which lets a caller pass a string or null in the
    // same position. The member lostWhere is null throughout, as no entry of this pair of trees
    // was lost to a stopped file.
    const auto change = [](const char* op, const char* subject, Json codec, Json type, Json name,
                           Json oldValue, Json newValue) {
        return Json{{"change", op},    {"subject", subject},  {"codec", codec},
                    {"type", type},    {"name", name},        {"old", oldValue},
                    {"new", newValue}, {"lostWhere", nullptr}};
    };
    const Json none = nullptr;
    // clang-format off
    EXPECT_EQ(changes[0], change("added", "setting", none, none, "hdr-tone-mapping", none, "auto"));
    // The positions are part of the expectation: settings come before codecs, and the rows of each
    // group stand in name order, here hdr-tone-mapping, render-queue-depth, secure-session-limit.
    EXPECT_EQ(changes[1], change("changed", "setting", none, none, "render-queue-depth", "4", "6"));
    EXPECT_EQ(changes[2], change("removed", "setting", none, none, "secure-session-limit", "2", none));
    EXPECT_EQ(changes[3], change("changed", "featureValue", "acme.image.decoder.still", "image/x-acme-still", "tile-layouts", "grid,strip", "grid"));
    // The edit wrote a Limit named concurrent-instances with the attribute max. The catalogue
    // stores it under max-concurrent-instances, and the diff reports that stored name.
    EXPECT_EQ(changes[4], change("changed", "limit", "acme.video.decoder.stream", "video/x-acme-stream", "max-concurrent-instances", "16", "8"));
    EXPECT_EQ(changes[6], change("changed", "featureFlag", "acme.video.decoder.stream", "video/x-acme-stream", "tunneled-playback", "optional", "required"));
    // A quirk belongs to the codec and not to one of its types, so type is null. It has a name but
    // no value, which leaves both old and new null even though it was added.
    EXPECT_EQ(changes[7], change("added", "quirk", "acme.video.decoder.stream.secure", none, "drops-first-frame", none, none));
    EXPECT_EQ(changes[8], change("added", "type", "lumen.video.decoder.frame", "video/x-lumen-frame-hdr", none, none, none));
    // For a whole codec the old or new value is its kind, decoder here, and type and name are
    // null.
    EXPECT_EQ(changes[9], change("removed", "codec", "tessel.video.decoder", none, none, "decoder", none));
    EXPECT_EQ(changes[10], change("added", "codec", "tessel.video.decoder.v2", none, none, none, "decoder"));
    // clang-format on
}

// Without a main list, the codecs the performance list defines are still
// the tree's catalogue, and the first line says so.
TEST(ToolDiff, TreeWithoutMainListCountsTheCodecsItHas) {
    TempTree tree;
    // The MediaCodec has no update attribute, so the performance list itself defines the codec
    // a.dec. The file lies in etc, one of the directories that the expected message names as
    // searched.
    tree.write("etc/media_codecs_performance.xml",
               doc("<Decoders><MediaCodec name=\"a.dec\" type=\"a/b\"/></Decoders>"));
    const ToolRun run = runTool({"diff", "examples/device", tree.root()});
    EXPECT_EQ(run.status, 1);
    // Only the text up to the first line feed is compared, as the rest lists the differences from
    // examples/device. Without a line feed, find gives npos and the whole output would be
    // compared.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              "! " + tree.root() +
                  ": no media_codecs.xml in /odm/etc, /vendor/etc or /etc; the tree has only the 1 "
                  "codec the other files define");
    EXPECT_NE(run.out.find("+ codec a.dec (decoder)"), std::string::npos) << run.out;
}

// The trees stand in the reverse order of the text test with the same two examples, so the failure
// has to appear under a, with b's failure null.
TEST(ToolDiff, JsonNamesTheFailedMainList) {
    const ToolRun run = runTool({"diff", "--json", "examples/broken", "examples/device"});
    EXPECT_EQ(run.status, 1);
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("a").at("status"), (Json{{"code", -22}, {"name", "INVALID"}}));
    // The position is that of the faulty element in the included file, not of the Include in the
    // main list. It is the same limit that the check and explain tests of examples/broken expect
    // at 22:9.
    EXPECT_EQ(doc.at("a").at("failure"),
              (Json{{"file", "/vendor/etc/media_codecs_audio_decoders.xml"},
                    {"line", 22},
                    {"column", 9},
                    {"message", "limit 'channel-count' takes no 'min' attribute; remove it"}}));
    EXPECT_EQ(doc.at("b").at("failure"), nullptr);
    // The change of load status leads the list, ahead of the codecs that came and went because of
    // it. Its values join name and code in one string, as the text output does.
    EXPECT_EQ(doc.at("changes")[0].at("subject"), "status");
    EXPECT_EQ(doc.at("changes")[0].at("old"), "INVALID (-22)");
    EXPECT_EQ(doc.at("changes")[0].at("new"), "OK (0)");
    EXPECT_EQ(doc.at("changes").size(), 16u);
}

// Wraps content in a single decoder c with the type t, on one line. The opening tags take 10 + 30
// = 40 columns and doc puts one line before them, so content starts at 2:41. The row for two
// failed trees below relies on that position, and a change to the tags or to doc moves it.
std::string decoder(const std::string& content) {
    return doc("<Decoders><MediaCodec name=\"c\" type=\"t\">" + content +
               "</MediaCodec></Decoders>");
}

TEST(ToolDiff, ChangesOfSmallTrees) {
    struct Row {
        // Each row sets this to __LINE__, so it holds the place in the source where the row is
        // written.
        int sourceLine;
        const char* name;
        // Main lists of the two trees; empty for none.
        std::string a;
        // The second tree of the diff: an entry found only here is an addition, one found only in
        // a is a removal.
        std::string b;
        // Expected output; "ROOT_A" and "ROOT_B" stand for the roots.
        std::string out;
        // Performance lists of the two trees; empty for none.
        std::string performanceA = "";
        // The performance lists come last and have defaults, so a row that needs none can stop
        // after the expected output.
        std::string performanceB = "";
    };
    // An opening fragment: the codec has no type attribute and its tags are left open. The rows
    // append their Type elements and the closing tags.
    const std::string types = "<Decoders><MediaCodec name=\"c\">";
    // The update attribute makes this list add to the codec c of the main list rather than define
    // one. The limit is stored with the suffix -range, hence measured-frame-rate-320x240-range =
    // 30-40 in the expected output.
    const std::string measured =
        doc("<Decoders><MediaCodec name=\"c\" update=\"true\"><Limit "
            "name=\"measured-frame-rate-320x240\" range=\"30-40\"/></MediaCodec></Decoders>");
    // Order is compared among the entries that both trees have. With t1, t2, t3 against t3, t1,
    // the type t2 is a removal and the order change reads t1, t3 -> t3, t1. The last line counts
    // the changes first and then the codecs or settings concerned, so two changes within one codec
    // read "2 changes: codecs 1 changed".
    const Row rows[] = {
        {__LINE__, "decoder becomes encoder", decoder(""),
         doc("<Encoders><MediaCodec name=\"c\" type=\"t\"/></Encoders>"),
         "~ codec c: decoder -> encoder\n1 change: codecs 1 changed\n"},
        {__LINE__, "types reordered, one removed",
         doc(types +
             "<Type name=\"t1\"/><Type name=\"t2\"/><Type name=\"t3\"/></MediaCodec></Decoders>"),
         doc(types + "<Type name=\"t3\"/><Type name=\"t1\"/></MediaCodec></Decoders>"),
         "- codec c type t2\n~ codec c types: t1, t3 -> t3, t1\n2 changes: codecs 1 changed\n"},
        {__LINE__, "repeated quirk loses one", decoder("<Quirk name=\"q\"/><Quirk name=\"q\"/>"),
         decoder("<Quirk name=\"q\"/>"), "- codec c quirk q\n1 change: codecs 1 changed\n"},
        {__LINE__, "quirks reordered", decoder("<Quirk name=\"q1\"/><Quirk name=\"q2\"/>"),
         decoder("<Quirk name=\"q2\"/><Quirk name=\"q1\"/>"),
         "~ codec c quirks: q1, q2 -> q2, q1\n1 change: codecs 1 changed\n"},
        {__LINE__, "feature flag becomes a value",
         decoder("<Feature name=\"f\" optional=\"true\"/>"),
         decoder("<Feature name=\"f\" value=\"v\"/>"),
         "- codec c type t feature f (optional)\n+ codec c type t feature value f = v\n"
         "2 changes: codecs 1 changed\n"},
        {__LINE__, "limit added and removed", decoder("<Limit name=\"alignment\" value=\"2x2\"/>"),
         decoder("<Limit name=\"block-size\" value=\"16x16\"/>"),
         "- codec c type t limit alignment = 2x2\n+ codec c type t limit block-size = 16x16\n"
         "2 changes: codecs 1 changed\n"},
        {__LINE__, "empty values", doc("<Settings><Setting name=\"s\" value=\"x\"/></Settings>"),
         doc("<Settings><Setting name=\"s\" value=\"\"/><Setting name=\"e\" "
             "value=\"\"/></Settings>"),
         "+ setting e = \"\"\n~ setting s: x -> \"\"\n2 changes: settings 1 added, 1 changed\n"},
        {__LINE__, "no main list on one side", "", decoder(""),
         "! ROOT_A: no media_codecs.xml in /odm/etc, /vendor/etc or /etc; the tree has no codecs\n"
         "~ status: NOT_FOUND (-2) -> OK (0)\n+ codec c (decoder)\n"
         "2 changes: status changed; codecs 1 added\n"},
        {__LINE__, "failed on both sides alike",
         decoder("<Limit name=\"channel-count\" min=\"1\"/>"),
         decoder("<Limit name=\"channel-count\" min=\"1\"/>"),
         "! ROOT_A: the main codec list failed with INVALID (-22) at "
         "/vendor/etc/media_codecs.xml:2:41: limit 'channel-count' needs a 'max' attribute "
         "[invalid-limit]; the "
         "tree has no codecs\n"
         "! ROOT_B: the main codec list failed with INVALID (-22) at "
         "/vendor/etc/media_codecs.xml:2:41: limit 'channel-count' needs a 'max' attribute "
         "[invalid-limit]; the "
         "tree has no codecs\n"
         "no differences\n"},
        {__LINE__, "limit lost where the performance list stopped", decoder(""), decoder(""),
         "! ROOT_B: /vendor/etc/media_codecs_performance.xml:2:11: unknown attribute 'vlaue' on "
         "Setting; did you mean 'value'? [unknown-attribute]; the later entries of "
         "/vendor/etc/media_codecs_performance.xml are lost\n"
         "- codec c type t limit measured-frame-rate-320x240-range = 30-40 (lost where "
         "/vendor/etc/media_codecs_performance.xml stopped)\n"
         "1 change: codecs 1 changed\n",
         measured, doc("<Settings><Setting name=\"x\" vlaue=\"1\"/></Settings>\n") + measured},
    };
    // In the last row the second tree's performance list has the faulty Setting ahead of the
    // measured codec. Reading stops at the Setting, at column 11 behind the 10 columns of the
    // Settings tag, so the limit that follows is reported as lost there instead of simply removed.
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree a;
        TempTree b;
        // Both trees get a directory even if the row writes no file into one of them. The row
        // without a main list thus compares a real tree that lacks the list, and not a root that
        // cannot be read.
        for (const TempTree* tree : {&a, &b}) tree->mkdir("etc");
        // An empty string means that no file is written at all. That differs from doc(""), which
        // stands for a list that is there and holds nothing.
        if (!row.a.empty()) a.writeMain(row.a);
        if (!row.b.empty()) b.writeMain(row.b);
        const std::string performance = "vendor/etc/media_codecs_performance.xml";
        if (!row.performanceA.empty()) a.write(performance, row.performanceA);
        if (!row.performanceB.empty()) b.write(performance, row.performanceB);
        const ToolRun run = runTool({"diff", a.root(), b.root()});
        std::string expected = row.out;
        // The placeholders are 6 characters long, which is the length given to replace. Only the
        // first occurrence of each is filled in, so a row may name each root at most once.
        for (const auto& root : {std::make_pair("ROOT_A", &a), std::make_pair("ROOT_B", &b)}) {
            const size_t at = expected.find(root.first);
            if (at != std::string::npos) expected.replace(at, 6, root.second->root());
        }
        EXPECT_EQ(run.out, expected);
        // The expected status is derived from the row's text: 0 when it says "no differences",
        // otherwise 1. Two trees that fail in the same way therefore give 0, although both
        // failures are printed above that line.
        EXPECT_EQ(run.status, row.out.find("no differences") == std::string::npos ? 1 : 0);
        EXPECT_EQ(run.err, "");
    }
}

// The first byte of text that could break or reorder a terminal line: a C0
// control other than the line feed, DEL, a C1 control, a line or paragraph
// separator, a bidirectional override or isolate. npos when there is none.
size_t unsafeAt(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Reads k bytes ahead and gives 0 past the end, so a sequence cut off by the end of the
        // text matches none of the multi-byte patterns below, whose later bytes start at 0x80. The
        // cast avoids negative values where char is signed. For k = 0 the index is in range, so a
        // zero byte found there is a real one and counts as a control.
        const auto at = [&](size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        if ((at(0) < 0x20 && at(0) != '\n') || at(0) == 0x7F) return i;
        // In UTF-8 the C1 controls U+0080 to U+009F are the byte 0xC2 followed by 0x80 to 0x9F.
        // Testing the lead byte too keeps the continuation bytes of ordinary letters from
        // matching: 0xC3 0xA9, an accented e, passes.
        if (at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) return i;
        // These three bytes cover U+2028 to U+202E: the line and paragraph separators and the
        // bidirectional embeddings and overrides. U+202E, for instance, is E2 80 AE.
        if (at(0) == 0xE2 && at(1) == 0x80 && at(2) >= 0xA8 && at(2) <= 0xAE) return i;
        // U+2066 to U+2069, the bidirectional isolates and the mark that ends them; U+2066 is E2
        // 81 A6.
        if (at(0) == 0xE2 && at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9) return i;
    }
    return std::string::npos;
}

// text as an XML attribute value that reads back as text.
std::string xmlAttribute(const std::string& text) {
    std::string out;
    // One pass over the input writes to a separate string, so the ampersands that the replacements
    // bring in are not escaped again. Bytes of multi-byte characters fall through to the default
    // case one by one and come out unchanged.
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            // The callers put the value between double quotes, so the double quote is the one that
            // has to be escaped; a single quote can stand as it is.
            case '"':
                out += "&quot;";
                break;
            // An XML parser turns a literal line feed, carriage return or tab in an attribute
            // value into a space. Written as a character reference it survives, which the tests
            // need in order to get the control character into a name.
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Returns text with each occurrence of from replaced, scanning from left to right. The search
// resumes behind the inserted text, so a replacement that contains from is not expanded again:
// "aa" with "a" replaced by "ab" becomes "aba", then "abab", and ends there.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // An empty search string is found at every position, so the loop would go on inserting without
    // end. Callers use the empty string to say that there is nothing to replace.
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// Pairs a text with the form in which it has to be printed. In the table below some literals are
// split in two because a hexadecimal escape in C++ takes in all hex digits that follow: in
// "\x7fete" it would swallow the e. The backslash has a row of its own, as it must be doubled to
// keep a real one apart from an escape, and the accented letter shows that printable text beyond
// ASCII stays as it is.
struct Hostile {
    int sourceLine;
    // The text as the tool receives it (from a file or the command line).
    const char* raw;
    // The same text as every text output writes it.
    const char* shown;
};

// clang-format off
const Hostile kHostileInFiles[] = {
    {__LINE__, "line\nfeed", "line\\nfeed"},
    {__LINE__, "carriage\rreturn", "carriage\\rreturn"},
    {__LINE__, "tab\there", "tab\\there"},
    {__LINE__, "del\x7f" "ete", "del\\x7fete"},
    {__LINE__, "csi\xc2\x9b" "2J", "csi\\x9b2J"},
    {__LINE__, "next\xc2\x85line", "next\\x85line"},
    {__LINE__, "right\xe2\x80\xae" "txt.exe", "right\\u202etxt.exe"},
    {__LINE__, "isolate\xe2\x81\xa6" "x\xe2\x81\xa9", "isolate\\u2066x\\u2069"},
    {__LINE__, "line\xe2\x80\xa8separator", "line\\u2028separator"},
    {__LINE__, "back\\slash", "back\\\\slash"},
    {__LINE__, "caf\xc3\xa9", "caf\xc3\xa9"},
};
// clang-format on

// A tree that puts text in every place a name or value can stand: a setting's
// name and value, a codec, its type, a feature with a value, a quirk, and an
// unrecognised limit (whose warning quotes it).
void writeTreeNaming(const TempTree& tree, const std::string& text) {
    // Escaped once and used in all places, so that each name and value reads back as the same
    // text.
    const std::string x = xmlAttribute(text);
    tree.writeMain(doc("<Settings><Setting name=\"" + x + "\" value=\"" + x +
                       "\"/></Settings>\n<Decoders><MediaCodec name=\"" + x + "\" type=\"" + x +
                       "\">\n<Feature name=\"" + x + "\" value=\"" + x + "\"/>\n<Quirk name=\"" +
                       x + "\"/>\n<Limit name=\"" + x + "\"/>\n</MediaCodec></Decoders>"));
    tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));
}

// A stand-in as wide as shown, which no output holds by itself.
std::string standIn(const std::string& shown) {
    size_t width = 0;
    // Counts the bytes that do not have the form 10xxxxxx of a UTF-8 continuation byte, which
    // gives the number of code points. The accented word in the table has 5 bytes but 4 code
    // points and yields QQQQ; "line\\nfeed", with its backslash and n, yields ten Qs. Equal width
    // matters because output laid out in columns would otherwise differ in its padding as well.
    for (const char c : shown) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return std::string(width, 'Q');
}

// Every text output, run on a tree (or root) holding the text: show, show of
// an unknown codec (its message), check and diff. Each must equal the output
// for a plain stand-in of the same width with the stand-in replaced by the
// escaped text (and the plain tree's root by the hostile one's), so the
// escape is the only difference and no line is added.
struct Reference {
    std::string plain;
    std::string shown;
    std::string plainRoot;
    std::string hostileRoot;
};
// The two lists are matched by index, so they must hold the same commands in the same order,
// differing only in the text and the root. Callers get this by building both from one lambda.
void expectEveryTextOutputEscapes(const std::vector<std::vector<std::string>>& hostileRuns,
                                  const std::vector<std::vector<std::string>>& plainRuns,
                                  const Reference& r) {
    const auto expected = [&](const std::string& text) {
        return replaced(replaced(text, r.plainRoot, r.hostileRoot), r.plain, r.shown);
    };
    for (size_t i = 0; i < hostileRuns.size(); ++i) {
        SCOPED_TRACE(hostileRuns[i][0]);
        const ToolRun hostile = runTool(hostileRuns[i]);
        const ToolRun reference = runTool(plainRuns[i]);
        // Without this, a pair of runs that print nothing would compare equal and prove nothing.
        // As an ASSERT it also leaves out the remaining runs of this row.
        ASSERT_NE(reference.out + reference.err, "");
        EXPECT_EQ(hostile.status, reference.status);
        EXPECT_EQ(hostile.out, expected(reference.out));
        EXPECT_EQ(hostile.err, expected(reference.err));
        // Looks at the output directly, independent of the expected form: a mistake in a shown
        // string of the table that let a control character through would still fail here.
        EXPECT_EQ(unsafeAt(hostile.out), std::string::npos) << hostile.out;
        EXPECT_EQ(unsafeAt(hostile.err), std::string::npos) << hostile.err;
    }
}

TEST(ToolOutput, HostileNamesInFilesAreEscapedInEveryTextOutput) {
    for (const Hostile& row : kHostileInFiles) {
        SCOPED_ROW_TRACE(row, row.shown);
        // Built from the escaped form and not from the raw text, since the escaped form is what
        // takes up room in the output: a tab is one byte but is shown as two characters.
        const std::string plain = standIn(row.shown);
        TempTree hostile;
        TempTree reference;
        // The other side of both diffs. Its main list loads but defines nothing, so that all names
        // of the tree under test come out as differences.
        TempTree empty;
        writeTreeNaming(hostile, row.raw);
        writeTreeNaming(reference, plain);
        empty.writeMain(doc(""));
        // The diff runs in both directions, so that names are printed as removals and as
        // additions. The suffix -missing gives a name that the tree doesn't have, which sends the
        // text through the messages on standard error as well as through the reports.
        const auto runs = [&](const TempTree& tree, const std::string& name) {
            return std::vector<std::vector<std::string>>{
                {"show", "--root", tree.root()},
                {"show", "--root", tree.root(), name, name + "-missing"},
                {"check", "--root", tree.root()},
                {"diff", tree.root(), empty.root()},
                {"diff", empty.root(), tree.root()},
                {"explain", "--root", tree.root(), name},
                {"explain", "--root", tree.root(), "--settings"},
                {"explain", "--root", tree.root(), name + "-missing"},
            };
        };
        expectEveryTextOutputEscapes(runs(hostile, row.raw), runs(reference, plain),
                                     {plain, row.shown, reference.root(), hostile.root()});
    }
}

TEST(ToolOutput, HostileRootIsEscapedInEveryTextOutput) {
    // A copy of the table, since the rows added below concern arguments alone and would not work
    // in writeTreeNaming.
    std::vector<Hostile> rows(std::begin(kHostileInFiles), std::end(kHostileInFiles));
    // Controls that no XML file can hold reach the tool through its arguments.
    rows.push_back({__LINE__, "escape\x1b[2J", "escape\\x1b[2J"});
    rows.push_back({__LINE__, "bell\x07", "bell\\x07"});
    // Bytes that are not UTF-8 (a stray continuation byte, a sequence cut
    // short) are written byte by byte.
    rows.push_back({__LINE__, "stray\xff", "stray\\xff"});
    rows.push_back({__LINE__, "cut\xe2\x80", "cut\\xe2\\x80"});
    for (const Hostile& row : rows) {
        SCOPED_ROW_TRACE(row, row.shown);
        const std::string plain = standIn(row.shown);
        TempTree base;
        // The hostile and the plain tree lie side by side below one base directory and differ just
        // in the directory's name. The base has a main list of its own and serves as the second
        // tree of the diff.
        for (const std::string& name : {std::string(row.raw), plain}) {
            base.writeMain(doc(""));
            base.write(name + "/vendor/etc/media_codecs.xml",
                       doc("<Decoders><MediaCodec/></Decoders>"));
            base.write(name + "/broken/vendor/etc/media_codecs.xml",
                       doc("<Decoders><MediaCodec/></Decoders>"));
        }
        // The last two runs give a path that doesn't exist and one that names a file. Both are
        // refused with a message that quotes the path, so the escaping of standard error is
        // covered along with the reports.
        const auto runs = [&](const std::string& name) {
            const std::string root = base.path(name);
            return std::vector<std::vector<std::string>>{
                {"show", "--root", root},
                {"show", "--root", root, "acme.missing"},
                {"check", "--root", root},
                {"diff", root, base.root()},
                {"explain", "--root", root, "--settings"},
                {"show", "--root", root + "/nowhere"},
                {"show", "--root", root + "/vendor/etc/media_codecs.xml"},
            };
        };
        expectEveryTextOutputEscapes(runs(row.raw), runs(plain), {plain, row.shown, "", ""});
    }
}

TEST(ToolOutput, HostileNamesInJsonReadBackExactly) {
    for (const Hostile& row : kHostileInFiles) {
        SCOPED_ROW_TRACE(row, row.shown);
        TempTree tree;
        TempTree empty;
        writeTreeNaming(tree, row.raw);
        empty.writeMain(doc(""));
        // The tree is the first argument of the diff and the empty one the second, so its entries
        // are reported as removed and their text stands in the member old.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"show", "--json", "--root", tree.root()},
              std::vector<std::string>{"diff", "--json", tree.root(), empty.root()}}) {
            SCOPED_TRACE(args[0]);
            const ToolRun run = runTool(args);
            // The raw bytes are checked before parsing, as a parser would undo the escapes. JSON
            // lets a string hold characters such as U+202E literally, so the document could be
            // valid and still fail here.
            EXPECT_EQ(unsafeAt(run.out), std::string::npos) << run.out;
            const Json doc = Json::parse(run.out);
            if (args[0] == "show") {
                const Json& codec = doc.at("codecs").at(0);
                EXPECT_EQ(codec.at("name"), row.raw);
                EXPECT_EQ(codec.at("types").at(0).at("name"), row.raw);
                // A pair of strings within double braces makes an object with one member, so name
                // and value are both compared with the raw text. The list of quirks uses
                // Json::array to stay an array.
                EXPECT_EQ(codec.at("types").at(0).at("featureValues"), (Json{{row.raw, row.raw}}));
                EXPECT_EQ(codec.at("quirks"), Json::array({row.raw}));
                EXPECT_EQ(doc.at("settings"), (Json{{row.raw, row.raw}}));
            } else {
                // Settings come before codecs in the list of changes, so the first change is the
                // setting, whose name and value are both the raw text.
                EXPECT_EQ(doc.at("changes").at(0).at("name"), row.raw);
                EXPECT_EQ(doc.at("changes").at(0).at("old"), row.raw);
            }
        }
    }
}

// Joins the arguments with single spaces to label a trace. Nothing is quoted, so the result is for
// reading and not for a shell.
std::string joined(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
    return line;
}

// The runs reach standard output by different ways: reports as text and as JSON, the help, and the
// version. When the output can be written their statuses differ, 1 for the check of the broken
// tree for example; the tests below expect one status for the whole list when it cannot.
const std::vector<std::vector<std::string>> kEveryOutput = {
    {"show", "--root", "examples/device"},
    {"show", "--json", "--root", "examples/device"},
    {"check", "--root", "examples/broken"},
    {"diff", "examples/device", "examples/broken"},
    {"diff", "--json", "examples/device", "examples/broken"},
    {"--help"},
    {"show", "--version"},
};

// The write error takes precedence over the result of the command, so a run that would otherwise
// end with 1 gives 2. Comparing standard error as a whole also rules out a second message, as
// could come from a failed write followed by a failed flush.
TEST(ToolWriteErrors, FullDiskIsOneMessageAndStatusTwo) {
    for (const auto& args : kEveryOutput) {
        SCOPED_TRACE(joined(args));
        const ToolRun run = runTool(args, Stdout::kFullDevice);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err,
                  "media-codecs: cannot write to standard output: No space left on device\n");
    }
}

// Here the descriptor isn't open at all, so the same message ends in a different system error.
// Help and version are held to it as well as the reports.
TEST(ToolWriteErrors, ClosedDescriptorIsOneMessageAndStatusTwo) {
    for (const auto& args : kEveryOutput) {
        SCOPED_TRACE(joined(args));
        const ToolRun run = runTool(args, Stdout::kClosed);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "media-codecs: cannot write to standard output: Bad file descriptor\n");
    }
}

// A reader that goes away early, as head does in a pipeline, is not worth a message. With the
// signal's default action the tool has to die of SIGPIPE, which the parent process sees as a
// signal and not as an exit status.
TEST(ToolWriteErrors, ClosedPipeEndsQuietly) {
    for (const auto& args : kEveryOutput) {
        SCOPED_TRACE(joined(args));
        const ToolRun killed = runTool(args, Stdout::kBrokenPipe);
        EXPECT_EQ(killed.signal, SIGPIPE);
        EXPECT_EQ(killed.err, "");
        // Where SIGPIPE is ignored the write fails instead: still no message,
        // and no success status for output nobody read.
        const ToolRun ignored = runTool(args, Stdout::kBrokenPipeIgnored);
        EXPECT_EQ(ignored.status, 2);
        EXPECT_EQ(ignored.err, "");
    }
}

TEST(ToolUsage, RootArgumentsThatNameNoTree) {
    struct Row {
        int sourceLine;
        std::vector<std::string> args;
        std::string err;
    };
    // A regular file that exists, to separate "is not a directory" from the failure to find the
    // path.
    const std::string file = "examples/device/vendor/etc/media_codecs.xml";
    // clang-format off
    const Row rows[] = {
        {__LINE__, {"show", "--root", "examples/nowhere"}, "media-codecs: cannot read the device tree examples/nowhere: No such file or directory\n"},
        {__LINE__, {"check", "--root", "examples/nowhere"}, "media-codecs: cannot read the device tree examples/nowhere: No such file or directory\n"},
        {__LINE__, {"show", "--json", "--root", file}, "media-codecs: the device tree " + file + " is not a directory\n"},
        {__LINE__, {"check", "--root", file}, "media-codecs: the device tree " + file + " is not a directory\n"},
        {__LINE__, {"diff", "examples/nowhere", file}, "media-codecs: cannot read the device tree examples/nowhere: No such file or directory\nmedia-codecs: the device tree " + file + " is not a directory\n"},
        {__LINE__, {"explain", "--root", file, "a"}, "media-codecs: the device tree " + file + " is not a directory\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The arguments are put together as a label for the trace; the trailing space does no harm
        // there.
        std::string line;
        for (const std::string& arg : row.args) line += arg + " ";
        SCOPED_ROW_TRACE(row, line);
        const ToolRun run = runTool(row.args);
        // Status 2 marks a command that could not be carried out, as opposed to 1 for a finding, a
        // difference or an unknown codec. Standard output stays empty even with --json. For diff
        // both roots are examined before the tool gives up, so the row with two bad roots expects
        // two messages, in the order of the arguments.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
    }
}

// Asks for one codec that exists and two that don't, one of these twice. The known codec is still
// delivered, the unknown ones go into error, and status 1 tells a script that the request was not
// met in full.
TEST(ToolShow, JsonWithUnknownCodecIsStillADocument) {
    const ToolRun run = runTool({"show", "--json", "--root", "examples/device", "acme.nope",
                                 "tessel.video.encoder", "acme.nope", "quill.nope"});
    EXPECT_EQ(run.status, 1);
    const Json doc = Json::parse(run.out);
    // The member status speaks of loading the tree, which went well. That a name was not found is
    // told by error and by the exit status.
    EXPECT_EQ(doc.at("status"), (Json{{"code", 0}, {"name", "OK"}}));
    // Each unknown name is listed once, in the order first asked for, so acme.nope appears once
    // although it was given twice.
    EXPECT_EQ(doc.at("error"), (Json{{"message", "no codecs of these names in the catalogue"},
                                     {"unknownCodecs", {"acme.nope", "quill.nope"}}}));
    ASSERT_EQ(doc.at("codecs").size(), 1u);
    EXPECT_EQ(doc.at("codecs")[0].at("name"), "tessel.video.encoder");
    // Standard error names each unknown codec once, as the text form does.
    EXPECT_EQ(run.err,
              "media-codecs: no codec named 'acme.nope' in the catalogue of examples/device; the "
              "closest are 'tessel.video.encoder', 'tessel.video.decoder', "
              "'acme.image.decoder.still'\n"
              "media-codecs: no codec named 'quill.nope' in the catalogue of examples/device; the "
              "closest are 'tessel.video.encoder', 'tessel.video.decoder', "
              "'lumen.video.encoder.frame'\n");
    // When nothing is wrong, error is still there with the value null, so a reader can test it
    // without first asking whether it exists.
    const Json known = Json::parse(runTool({"show", "--json", "--root", "examples/device"}).out);
    EXPECT_EQ(known.at("error"), nullptr);
}

// Four arguments name two codecs. The golden file fixes both that each is shown once and the order
// in which they appear.
TEST(ToolShow, RepeatedNamesShowEachCodecOnce) {
    const ToolRun run =
        runTool({"show", "--root", "examples/device", "acme.audio.decoder.surround",
                 "tessel.video.encoder", "acme.audio.decoder.surround", "tessel.video.encoder"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, golden("show-named.txt"));
}

TEST(ToolExplain, HistoriesMatchGolden) {
    struct Row {
        int sourceLine;
        std::vector<std::string> args;
        int status;
        const char* golden;
    };
    // In C++ override is a keyword only after a member function's declarator, so it can serve as a
    // variable name here.
    const std::string override = "tests/tool/trees/override";
    // clang-format off
    const Row rows[] = {
        {__LINE__, {"explain", "--root", "examples/device", "acme.video.decoder.stream"}, 0, "explain-device.txt"},
        {__LINE__, {"explain", "--root", "examples/broken", "lumen.audio.decoder.wide"}, 1, "explain-broken.txt"},
        {__LINE__, {"explain", "--root", override, "orbit.video.decoder"}, 0, "explain-override.txt"},
        {__LINE__, {"explain", "--root", override, "--settings"}, 0, "explain-override-settings.txt"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The history of a codec from the broken tree is printed in full on standard output with
        // standard error empty, yet its row expects status 1.
        SCOPED_ROW_TRACE(row, row.golden);
        const ToolRun run = runTool(row.args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, golden(row.golden));
    }
}

TEST(ToolExplain, TypeAndKeyNarrowTheHistory) {
    const std::string root = "tests/tool/trees/override";
    // After the codec, a second name selects the media type and a third the limit or feature by
    // its stored name.
    const ToolRun run = runTool({"explain", "--root", root, "orbit.video.decoder", "video/x-orbit",
                                 "max-concurrent-instances"});
    EXPECT_EQ(run.status, 0);
    // The codec's own events are kept as context, and of its entries only the limit asked for
    // follows. The value 4 in its heading is the last one written: the main list wrote 8 at 11:13,
    // and the performance list replaced it with 4 at 9:13.
    EXPECT_EQ(
        run.out,
        withRoot(
            "codec orbit.video.decoder: decoder\n"
            "  ROOT/vendor/etc/media_codecs.xml:9:9: created as a decoder\n"
            "  ROOT/vendor/etc/media_codecs_performance.xml:8:9: updated (performance list)\n"
            "  ROOT/data/misc/media/media_codecs_profiling_results.xml:8:9: updated (profiling "
            "results)\n"
            "limit video/x-orbit max-concurrent-instances = 4 (changed by the performance list)\n"
            "  ROOT/vendor/etc/media_codecs.xml:11:13: wrote 8\n"
            "  ROOT/vendor/etc/media_codecs_performance.xml:9:13: wrote 4, replaced 8 (performance "
            "list)\n",
            root));
}

// The rows take the names one level at a time: unknown codec, unknown type of a known codec,
// unknown key of a known type. Codec names are matched with regard to case, so
// Tessel.Video.Decoder is unknown, with the lower-case name as its first suggestion.
TEST(ToolExplain, UnknownNamesFailWithTheClosestCodecs) {
    struct Row {
        int sourceLine;
        // The names that follow the root on the command line: codec, then optionally type and key.
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, {"acme.video.decoder.strem"}, "media-codecs: no codec named 'acme.video.decoder.strem' in the catalogue of examples/device; the closest are 'acme.video.decoder.stream', 'acme.video.encoder.stream', 'lumen.video.decoder.frame'\n"},
        {__LINE__, {"Tessel.Video.Decoder"}, "media-codecs: no codec named 'Tessel.Video.Decoder' in the catalogue of examples/device; the closest are 'tessel.video.decoder', 'tessel.video.encoder', 'lumen.video.decoder.frame'\n"},
        {__LINE__, {"tessel.video.decoder", "video/x-tesel"}, "media-codecs: codec 'tessel.video.decoder' has no media type 'video/x-tesel'; the closest is 'video/x-tessel'\n"},
        {__LINE__, {"tessel.video.decoder", "video/x-tessel", "size"}, "media-codecs: media type 'video/x-tessel' of codec 'tessel.video.decoder' has no limit or feature 'size'; a Limit named 'size' is stored as 'size-range'\n"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.args[0]);
        std::vector<std::string> args{"explain", "--root", "examples/device"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
        // The same arguments are run again as JSON. The message on standard error must be
        // identical, and standard output, empty for text, now carries a document whose codec is
        // null and whose error has the message.
        args.insert(args.begin() + 1, "--json");
        const ToolRun json = runTool(args);
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.err, row.err);
        const Json doc = Json::parse(json.out);
        EXPECT_TRUE(doc.at("codec").is_null());
        EXPECT_TRUE(doc.at("error").at("message").is_string());
    }
    // JSON lists the names suggested.
    struct JsonRow {
        int sourceLine;
        std::vector<std::string> names;
        // The expected suggestions, nearest first, as an array even when there is a single one.
        Json closest;
    };
    const JsonRow jsonRows[] = {
        {__LINE__,
         {"acme.video.decoder.strem"},
         {"acme.video.decoder.stream", "acme.video.encoder.stream", "lumen.video.decoder.frame"}},
        {__LINE__, {"tessel.video.decoder", "video/x-tesel"}, {"video/x-tessel"}},
        {__LINE__, {"tessel.video.decoder", "video/x-tessel", "size"}, {"size-range"}},
    };
    for (const JsonRow& row : jsonRows) {
        // The last name is the one that isn't known, so it labels the row better than the codec,
        // which two rows share.
        SCOPED_ROW_TRACE(row, row.names.back());
        std::vector<std::string> args{"explain", "--json", "--root", "examples/device"};
        args.insert(args.end(), row.names.begin(), row.names.end());
        EXPECT_EQ(Json::parse(runTool(args).out).at("error").at("closest"), row.closest);
    }
}

// Follows one codec through three files: the main list creates it, then the performance list and
// the profiling results change it.
TEST(ToolExplain, JsonOfOverriddenLimitFieldByField) {
    const ToolRun run = runTool(
        {"explain", "--json", "--root", "tests/tool/trees/override", "orbit.video.decoder"});
    EXPECT_EQ(run.status, 0);
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("format"), 1);
    EXPECT_EQ(doc.at("status"), (Json{{"code", 0}, {"name", "OK"}}));
    EXPECT_EQ(doc.at("failure"), nullptr);
    EXPECT_EQ(doc.at("error"), nullptr);
    const Json& codec = doc.at("codec");
    EXPECT_EQ(codec.at("name"), "orbit.video.decoder");
    EXPECT_EQ(codec.at("kind"), "decoder");
    EXPECT_EQ(codec.at("inCatalogue"), true);
    // One event for each of the three files, in the order in which they were loaded. Being an
    // ASSERT, it guards the indexing that follows.
    ASSERT_EQ(codec.at("history").size(), 3u);
    EXPECT_EQ(codec.at("history")[0], (Json{{"file", "/vendor/etc/media_codecs.xml"},
                                            {"line", 9},
                                            {"column", 9},
                                            {"topLevelFile", "mainList"},
                                            {"action", "created"},
                                            {"value", "decoder"},
                                            {"replaced", nullptr}}));
    EXPECT_EQ(codec.at("history")[2].at("topLevelFile"), "profilingResults");
    ASSERT_EQ(codec.at("types").size(), 1u);
    const Json& type = codec.at("types")[0];
    EXPECT_EQ(type.at("name"), "video/x-orbit");
    const Json& entries = type.at("entries");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].at("kind"), "limit");
    EXPECT_EQ(entries[0].at("name"), "max-concurrent-instances");
    EXPECT_EQ(entries[0].at("value"), "4");
    // Braces around a single string make an array of one element with this library, not a plain
    // string, and changedBy is expected to be an array.
    EXPECT_EQ(entries[0].at("changedBy"), Json{"performanceList"});
    // The second event's member replaced holds the value of the first, 8, and its own value equals
    // the entry's final 4. The first event has null there because nothing was stored before it.
    EXPECT_EQ(entries[0].at("history"), (Json{{{"file", "/vendor/etc/media_codecs.xml"},
                                               {"line", 11},
                                               {"column", 13},
                                               {"topLevelFile", "mainList"},
                                               {"action", "written"},
                                               {"value", "8"},
                                               {"replaced", nullptr}},
                                              {{"file", "/vendor/etc/media_codecs_performance.xml"},
                                               {"line", 9},
                                               {"column", 13},
                                               {"topLevelFile", "performanceList"},
                                               {"action", "written"},
                                               {"value", "4"},
                                               {"replaced", "8"}}}));
    // Both later files changed this entry, and they are named in load order.
    EXPECT_EQ(entries[1].at("changedBy"), (Json{"performanceList", "profilingResults"}));
    EXPECT_EQ(entries[3].at("kind"), "featureFlag");
    EXPECT_EQ(entries[3].at("value"), "required");
    // The flag went from optional to required, so its second event must carry the old state as the
    // replaced value.
    EXPECT_EQ(entries[3].at("history")[1].at("replaced"), "optional");
    // The main list alone wrote this quirk, so changedBy is an empty array and not null. The
    // additional level of braces makes history an array holding one object.
    EXPECT_EQ(codec.at("quirks"), (Json{{{"name", "needs-keyframe-first"},
                                         {"count", 1},
                                         {"changedBy", Json::array()},
                                         {"history",
                                          {{{"file", "/vendor/etc/media_codecs.xml"},
                                            {"line", 13},
                                            {"column", 13},
                                            {"topLevelFile", "mainList"},
                                            {"action", "added"},
                                            {"value", nullptr},
                                            {"replaced", nullptr}}}}}}));
}

// Refers to a codec that was read before the main list failed, and so is absent from the catalogue
// but still has a history to tell.
TEST(ToolExplain, JsonOfLostCodecSaysWhere) {
    const ToolRun run =
        runTool({"explain", "--json", "--root", "examples/broken", "lumen.audio.decoder.wide"});
    EXPECT_EQ(run.status, 1);
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("codec").at("inCatalogue"), false);
    // The loss is the last event, behind those that built the codec up, and it carries the
    // position and message of the error that stopped the list.
    const Json& lost = doc.at("codec").at("history").back();
    EXPECT_EQ(lost.at("action"), "lost");
    EXPECT_EQ(lost.at("file"), "/vendor/etc/media_codecs_audio_decoders.xml");
    EXPECT_EQ(lost.at("line"), 22);
    EXPECT_EQ(lost.at("message"), "limit 'channel-count' takes no 'min' attribute; remove it");
    // With the codec lost its entries have no final value, so value is null while the entry itself
    // is still listed.
    EXPECT_EQ(doc.at("codec").at("types")[0].at("entries")[0].at("value"), nullptr);
}

TEST(ToolCheck, JsonFindingsFieldByField) {
    const ToolRun run = runTool({"check", "--format", "json", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    const Json doc = Json::parse(run.out);
    // The JSON of check has a format number of its own, 2, while diff and explain expect 1.
    EXPECT_EQ(doc.at("format"), 2);
    EXPECT_EQ(doc.at("root"), "examples/broken");
    EXPECT_EQ(doc.at("status"), (Json{{"code", -22}, {"name", "INVALID"}}));
    const Json& findings = doc.at("findings");
    ASSERT_EQ(findings.size(), 5u);
    // The mistyped element is a warning of its own rule, with its fix.
    EXPECT_EQ(findings[0].at("severity"), "warning");
    EXPECT_EQ(findings[0].at("rule"), "unknown-element");
    EXPECT_EQ(findings[0].at("line"), 7);
    EXPECT_EQ(findings[0].at("status"), (Json{{"code", 0}, {"name", "OK"}}));
    const std::string decoders = "/vendor/etc/media_codecs_audio_decoders.xml";
    // The search finds the opening bracket and the added 1 steps over it, so this is the byte
    // offset of the name Limt. The fix replaces those 4 bytes and leaves the bracket and the
    // attributes alone, and its column 10 likewise names the first letter. The offset is computed
    // from the file, so text added above the element changes only the line expected here.
    const size_t limt =
        readFile(std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/broken" + decoders)
            .find("<Limt ") +
        1;
    EXPECT_EQ(findings[0].at("fixes"), (Json{{{"file", decoders},
                                              {"offset", limt},
                                              {"length", 4},
                                              {"replacement", "Limit"},
                                              {"line", 7},
                                              {"column", 10}}}));
    // The error lies in an included file, so the finding carries a note that points to the Include
    // in the main list.
    const Json includedHere = {{"file", "/vendor/etc/media_codecs.xml"},
                               {"line", 12},
                               {"column", 9},
                               {"message", "'media_codecs_audio_decoders.xml' is included here"}};
    // Compares the whole object, so an added or dropped member shows up too. The start 22:9 is
    // that of the element, while the end 22:40 is that of the attribute at fault, one column past
    // its last letter.
    EXPECT_EQ(findings[2],
              (Json{{"file", decoders},
                    {"line", 22},
                    {"column", 9},
                    {"severity", "error"},
                    {"rule", "invalid-limit"},
                    {"message", "limit 'channel-count' takes no 'min' attribute; remove it"},
                    {"notes", {includedHere}},
                    {"fixes", Json::array()},
                    {"unnecessary", false},
                    {"status", {{"code", -22}, {"name", "INVALID"}}},
                    {"topLevelFile", "/vendor/etc/media_codecs.xml"},
                    // The refused Limit stopped the main list; the range at
                    // fault is the attribute 'min'.
                    {"effect", "file-stopped"},
                    {"end", {{"line", 22}, {"column", 40}}}}));
    // Each of the three files loaded by the tool stopped at an error of its own, which accounts
    // for the 3 errors. For the error in the included file, the member topLevelFile named the main
    // list that includes it.
    EXPECT_EQ(findings[3].at("topLevelFile"), "/vendor/etc/media_codecs_performance.xml");
    EXPECT_EQ(findings[4].at("topLevelFile"),
              "/data/misc/media/media_codecs_profiling_results.xml");
    EXPECT_EQ(doc.at("errors"), 3);
    EXPECT_EQ(doc.at("warnings"), 2);
    // The summary is the text form's last line.
    const std::string text = runTool({"check", "--root", "examples/broken"}).out;
    // The text ends in a line feed, so the search backwards starts at the character before it and
    // finds the end of the line before the last. In "a\nb\n" it starts at index 2, finds index 1
    // and yields "b\n". With a single line, npos + 1 is 0 and the whole text is taken.
    EXPECT_EQ(doc.at("summary").get<std::string>() + "\n",
              text.substr(text.rfind('\n', text.size() - 2) + 1));
}

// What the load did with the element of each finding, and the range at
// fault: "RULE LINE:COLUMN-ENDLINE:ENDCOLUMN EFFECT", a consequence with
// "<- CAUSE_RULE FILE:LINE:COLUMN".
TEST(ToolCheck, JsonEffectAndEndOfEachFinding) {
    struct Row {
        int sourceLine;
        const char* name;
        std::string main;
        // The end is exclusive. For "unknown-element 2:11-2:20", doc puts one line before the
        // content, the Decoders tag fills columns 1 to 10, and the 9 characters of "<Disabled"
        // fill 11 to 19. For attribute-without-effect the start is still the element's, and the
        // end, 42, lies behind the attribute name ranges in columns 36 to 41.
        std::vector<std::string> findings;
        // Further files as pairs of path and content. The default lets a row leave them out.
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    // clang-format off
    const Row rows[] = {
        {__LINE__, "elements passed over, and what inside them is read",
         doc("<Decoders><Disabled>\n<MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/>\n</Disabled>\n"
             "<Hidden><Include href=\"media_codecs_x.xml\"/></Hidden>\n"
             "<MediaCodec name=\"acme.dec2\" type=\"video/x-acme\">\n"
             "<Limt name=\"size\" range=\"1x1-8x8\"/>\n"
             "<Limit name=\"size\" range=\"1x1-8x8\" ranges=\"2\"/>\n"
             "<Feature name=\"tunneled\" optional=\"maybe\"/>\n"
             "<Limit name=\"bitrat\"/>\n"
             "<Type name=\"video/x-b\"/>\n"
             "<Limit name=\"bitrate\" range=\"1-2\"/>\n"
             "<Type name=\"video/x-c\"><Quirk name=\"q\"/></Type>\n"
             "</MediaCodec>\n</Decoders>\n"
             "<Settings>x<Setting name=\"s\" value=\"1\"/></Settings>"),
         {"unknown-element 2:11-2:20 passed-over-content-read",
          "unknown-element 5:1-5:8 passed-over-content-read",
          "unknown-element 7:1-7:6 passed-over",
          "attribute-without-effect 8:1-8:42 read",
          "invalid-boolean 9:1-9:41 read",
          "unknown-limit 10:1-10:20 passed-over",
          "no-active-type 12:1-12:7 passed-over",
          "misplaced-element 13:24-13:30 passed-over",
          "ignored-text 16:11-16:12 read"},
         {{"vendor/etc/media_codecs_x.xml", "<Included><MediaCodec name=\"acme.dec3\" type=\"video/x-acme\"/></Included>"}}},
        {__LINE__, "a consequence names its cause",
         doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/>\n<Include href=\"media_codecs_gone.xml\"/></Decoders>"),
         {"open-failure 3:1-3:37 file-stopped",
          "lost-with-stopped-file 2:11-2:37 consequence <- open-failure /vendor/etc/media_codecs.xml:3:1"},
         {{"vendor/etc/media_codecs_performance.xml", doc("<Decoders><MediaCodec name=\"acme.dec\" update=\"true\"/></Decoders>")}}},
        {__LINE__, "a value checked on the element that stopped the file",
         doc("<Settings>\n<Setting name=\"depth\" value=\"1\"/>\n<Setting name=\"depth\" value=\"2\" update=\"on\"/>\n</Settings>\n"
             "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\" update=\"on\" colour=\"red\"/></Decoders>"),
         {"setting-defined-twice 4:1-4:43 file-stopped"}},
        {__LINE__, "a boolean checked on an element refused for another attribute",
         doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\" update=\"on\" colour=\"red\"/></Decoders>"),
         {"unknown-attribute 2:11-2:77 file-stopped",
          "invalid-boolean 2:11-2:69 file-stopped"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Rows with file-stopped also show what is not reported: where a setting defined twice
        // ends the main list, the faulty codec on the line below gives no finding, since it is
        // never reached.
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(row.main);
        tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));
        for (const auto& file : row.files) tree.write(file.first, file.second);
        const Json report =
            Json::parse(runTool({"check", "--format", "json", "--root", tree.root()}).out);
        // Each finding is folded into one string, so that a failure prints the lists in readable
        // form and the comparison covers their order too.
        std::vector<std::string> found;
        for (const Json& f : report.at("findings")) {
            std::string line = f.at("rule").get<std::string>() + " " + f.at("line").dump() + ":" +
                               f.at("column").dump() + "-" + f.at("end").at("line").dump() + ":" +
                               f.at("end").at("column").dump() + " " +
                               f.at("effect").get<std::string>();
            // The member cause is present exactly when the effect is "consequence". A consequence
            // names the finding that led to it, as in the row where an Include that cannot be
            // opened costs the codec its entry.
            EXPECT_EQ(f.contains("cause"), f.at("effect") == "consequence") << line;
            if (f.contains("cause")) {
                const Json& c = f.at("cause");
                line += " <- " + c.at("rule").get<std::string>() + " " +
                        c.at("file").get<std::string>() + ":" + c.at("line").dump() + ":" +
                        c.at("column").dump();
            }
            found.push_back(line);
        }
        EXPECT_EQ(found, row.findings);
        // A consequence is counted neither as an error nor as a warning.
        size_t counted = 0;
        // Findings of the severity note are the ones left out, so the totals of errors and
        // warnings together must equal the number of the others.
        for (const Json& f : report.at("findings")) counted += f.at("severity") != "note" ? 1 : 0;
        EXPECT_EQ(report.at("errors").get<size_t>() + report.at("warnings").get<size_t>(), counted);
    }
}

TEST(ToolCheck, JsonOfTreeWithoutMainListAndWithAWarning) {
    TempTree tree;
    // The performance list is the tree's only file, and its codec asks to update one that no main
    // list has defined.
    tree.write("etc/media_codecs_performance.xml",
               doc("<Decoders>\n<MediaCodec name=\"c\" type=\"t\" update=\"true\"/>\n</Decoders>"));
    const Json missing =
        Json::parse(runTool({"check", "--format", "json", "--root", tree.root()}).out);
    // The absent main list is reported last. There is no file to point to, so file and
    // topLevelFile are null and the positions are 0, which cannot be mistaken for a real place as
    // lines and columns count from 1.
    EXPECT_EQ(missing.at("findings").back(),
              (Json{{"file", nullptr},
                    {"line", 0},
                    {"column", 0},
                    {"severity", "error"},
                    {"rule", "missing-main-list"},
                    {"message", "no media_codecs.xml in /odm/etc, /vendor/etc or /etc"},
                    {"notes", Json::array()},
                    {"fixes", Json::array()},
                    {"unnecessary", false},
                    {"status", {{"code", -2}, {"name", "NOT_FOUND"}}},
                    {"topLevelFile", nullptr},
                    {"effect", "none"},
                    {"end", {{"line", 0}, {"column", 0}}}}));
}

TEST(ToolCheck, SarifLogFieldByField) {
    const ToolRun run = runTool({"check", "--format", "sarif", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    const Json log = Json::parse(run.out);
    EXPECT_EQ(log.at("version"), "2.1.0");
    EXPECT_EQ(log.at("$schema"), "https://json.schemastore.org/sarif-2.1.0.json");
    ASSERT_EQ(log.at("runs").size(), 1u);
    const Json& run0 = log.at("runs")[0];
    const Json& driver = run0.at("tool").at("driver");
    EXPECT_EQ(driver.at("name"), "media-codecs");
    EXPECT_EQ(driver.at("version"), "1.0.0");
    // One rule per kind of finding, each with an id, its descriptions and
    // help, and a level; ids are distinct kebab-case words.
    const Json& rules = driver.at("rules");
    std::set<std::string> ids;
    for (const Json& rule : rules) {
        const std::string id = rule.at("id");
        // insert reports in second whether the id is new, so a repeated id fails here.
        EXPECT_TRUE(ids.insert(id).second) << id;
        EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos) << id;
        for (const char* text : {"shortDescription", "fullDescription", "help"}) {
            EXPECT_FALSE(rule.at(text).at("text").get<std::string>().empty()) << id << text;
        }
        const std::string level = rule.at("defaultConfiguration").at("level");
        EXPECT_TRUE(level == "error" || level == "warning" || level == "note") << level;
    }
    // Finding errors in the tree is what the command is for, so the run counts as successful even
    // though its exit code is 1.
    EXPECT_EQ(run0.at("invocations"), (Json{{{"executionSuccessful", true}, {"exitCode", 1}}}));
    EXPECT_EQ(run0.at("columnKind"), "unicodeCodePoints");
    const std::string base = run0.at("originalUriBaseIds").at("ROOT").at("uri");
    // The base ends in a slash, without which resolving a relative URI against it would drop the
    // last directory. The source directory is an absolute path, so the result starts with three
    // slashes.
    EXPECT_EQ(base, "file://" + std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/broken/");
    const Json& results = run0.at("results");
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].at("ruleId"), "unknown-element");
    EXPECT_EQ(results[0].at("level"), "warning");
    // Locations are given relative to ROOT, which keeps them valid if the tree is moved: only the
    // base URI depends on where it lies.
    const Json decoders = {{"uri", "vendor/etc/media_codecs_audio_decoders.xml"},
                           {"uriBaseId", "ROOT"}};
    const size_t limt = readFile(std::string(QUILLSTREAM_SOURCE_DIR) +
                                 "/examples/broken/vendor/etc/media_codecs_audio_decoders.xml")
                            .find("<Limt ") +
                        1;
    // The same correction that the JSON form offers, in SARIF's terms: delete 4 bytes from the
    // offset of Limt and insert Limit there.
    EXPECT_EQ(results[0].at("fixes"),
              (Json{{{"description", {{"text", "Rename as suggested"}}},
                     {"artifactChanges",
                      {{{"artifactLocation", decoders},
                        {"replacements",
                         {{{"deletedRegion", {{"byteOffset", limt}, {"byteLength", 4}}},
                           {"insertedContent", {{"text", "Limit"}}}}}}}}}}}));
    // The note about the Include becomes a related location of the result, with the position of
    // the Include in the main list.
    EXPECT_EQ(
        results[2].at("relatedLocations"),
        (Json{{{"physicalLocation",
                {{"artifactLocation",
                  {{"uri", "vendor/etc/media_codecs.xml"}, {"uriBaseId", "ROOT"}}},
                 {"region", {{"startLine", 12}, {"startColumn", 9}}}}},
               {"id", 0},
               {"message", {{"text", "'media_codecs_audio_decoders.xml' is included here"}}}}}));
    EXPECT_EQ(results[2].at("ruleId"), "invalid-limit");
    EXPECT_EQ(results[2].at("level"), "error");
    // SARIF marks the attribute itself, columns 37 to 39 with the exclusive end 40 for the three
    // letters of min, whereas the JSON form starts at the element in column 9.
    EXPECT_EQ(
        results[2].at("locations"),
        (Json{
            {{"physicalLocation",
              {{"artifactLocation", decoders},
               {"region",
                {{"startLine", 22}, {"startColumn", 37}, {"endLine", 22}, {"endColumn", 40}}}}}}}));
    // A leading slash would make the URI an absolute path that ignores everything but the scheme
    // of the base. The index and the id of a rule must also agree, as a reader may look a rule up
    // by either.
    for (const Json& result : results) {
        const std::string uri =
            result.at("locations")[0].at("physicalLocation").at("artifactLocation").at("uri");
        EXPECT_NE(uri[0], '/') << uri;
        EXPECT_EQ(rules[result.at("ruleIndex").get<size_t>()].at("id"), result.at("ruleId"));
    }
}

TEST(ToolCheck, SarifNamesTheRuleOfEachKindOfFinding) {
    TempTree tree;
    // Each mistake breaks one rule, in this order: loose text in Settings, the misspelt Limt, the
    // attribute ranges beside a valid range, and a limit of an unknown name. None of them stops
    // the list, so all four are reported.
    tree.writeMain(
        doc("<Settings>two<Setting name=\"a\" value=\"1\"/></Settings>\n"
            "<Decoders><MediaCodec name=\"c\" type=\"t\">\n"
            "<Limt name=\"size\"/>\n"
            "<Limit name=\"bitrate\" range=\"1-2\" ranges=\"3\"/>\n"
            "<Limit name=\"sharpness\"/>\n"
            "</MediaCodec></Decoders>"));
    // The fifth mistake, a Type without a name, stands in the performance list. Its result comes
    // last because that list is loaded after the main one.
    tree.write(
        "etc/media_codecs_performance.xml",
        doc("<Decoders><MediaCodec name=\"c\" update=\"true\"><Type/></MediaCodec></Decoders>"));
    const ToolRun run = runTool({"check", "--format", "sarif", "--root", tree.root()});
    EXPECT_EQ(run.status, 1);
    const Json log = Json::parse(run.out);
    const Json& run0 = log.at("runs")[0];
    const Json& rules = run0.at("tool").at("driver").at("rules");
    std::vector<std::string> seen;
    for (const Json& result : run0.at("results")) {
        seen.push_back(result.at("ruleId"));
        EXPECT_EQ(rules[result.at("ruleIndex").get<size_t>()].at("id"), result.at("ruleId"));
        // The level of a result repeats the default of its rule, so a reader that goes by the rule
        // alone sees the same severity.
        EXPECT_EQ(
            result.at("level"),
            rules[result.at("ruleIndex").get<size_t>()].at("defaultConfiguration").at("level"));
    }
    // The text form has one line per result, in the same order.
    const std::string text = runTool({"check", "--root", tree.root()}).out;
    // The text form prints one line per finding and then the summary, hence the added 1. The count
    // is signed and is cast to compare with size.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), seen.size() + 1)
        << text;
    EXPECT_EQ(seen, (std::vector<std::string>{"ignored-text", "unknown-element",
                                              "attribute-without-effect", "unknown-limit",
                                              "missing-attribute"}))
        << text;
}

TEST(ToolCheck, SarifUrisArePercentEncoded) {
    TempTree base;
    // The directory's name holds a space and a percent sign. The percent sign itself must become
    // %25, or a reader would decode it together with whatever follows it.
    const std::string root = base.path("dev ice%");
    // The included file isn't written, so the Include gives a finding, and there is a result whose
    // location can be checked.
    base.write("dev ice%/vendor/etc/media_codecs.xml",
               doc("<Include href=\"media_codecs_a b.xml\"/>"));
    const Json log = Json::parse(runTool({"check", "--format", "sarif", "--root", root}).out);
    const Json& run0 = log.at("runs")[0];
    const std::string uri = run0.at("originalUriBaseIds").at("ROOT").at("uri");
    const std::string tail = "/dev%20ice%25/";
    EXPECT_EQ(uri.compare(0, 8, "file:///"), 0) << uri;
    // Compares the end of the URI with tail, as the part before it depends on the temporary
    // directory. The URI must be at least as long as tail, or the unsigned subtraction wraps and
    // compare throws.
    EXPECT_EQ(uri.compare(uri.size() - tail.size(), tail.size(), tail), 0) << uri;
    // The finding belongs to the Include element, so its location is the main list that holds it,
    // not the file with a space in its name that could not be opened.
    EXPECT_EQ(run0.at("results")[0]
                  .at("locations")[0]
                  .at("physicalLocation")
                  .at("artifactLocation")
                  .at("uri"),
              "vendor/etc/media_codecs.xml");
}

TEST(ToolShow, JsonSaysHowEachTopLevelFileEnded) {
    // The return type is deduced as a value, so the array is copied out before the parsed
    // document, a temporary, goes away.
    const auto files = [](const std::string& root) {
        return Json::parse(runTool({"show", "--json", "--root", root}).out).at("files");
    };
    // A null path becomes JSON null, which stands for a file that was not found. The consequence
    // is a Json so that it can be null too.
    const auto file = [](const char* path, const char* role, int code, const char* name,
                         const char* outcome, Json consequence) {
        return Json{{"file", path ? Json(path) : Json()},
                    {"role", role},
                    {"status", {{"code", code}, {"name", name}}},
                    {"outcome", outcome},
                    {"consequence", consequence}};
    };
    const Json none = nullptr;
    EXPECT_EQ(files("examples/device"),
              (Json{file("/vendor/etc/media_codecs.xml", "mainList", 0, "OK", "loaded", none),
                    file("/vendor/etc/media_codecs_performance.xml", "performanceList", 0, "OK",
                         "loaded", none),
                    file("/data/misc/media/media_codecs_profiling_results.xml", "profilingResults",
                         0, "OK", "loaded", none)}));
    // The consequence depends on the role: a failed main list leaves no codecs at all, while a
    // failed performance list or profiling file loses just the entries behind the error.
    EXPECT_EQ(files("examples/broken"),
              (Json{file("/vendor/etc/media_codecs.xml", "mainList", -22, "INVALID", "failed",
                         "codecMapEmptied"),
                    file("/vendor/etc/media_codecs_performance.xml", "performanceList", -22,
                         "INVALID", "failed", "laterEntriesLost"),
                    file("/data/misc/media/media_codecs_profiling_results.xml", "profilingResults",
                         -22, "INVALID", "failed", "laterEntriesLost")}));
    // With nothing but a main list, the other two files are still listed, so a reader can rely on
    // three entries in a fixed order. A file not found has an outcome of its own and no
    // consequence, unlike one that failed.
    TempTree bare;
    bare.writeMain(doc(""));
    const Json bareFiles = files(bare.root());
    ASSERT_EQ(bareFiles.size(), 3u);
    EXPECT_EQ(bareFiles[1], file(nullptr, "performanceList", -2, "NOT_FOUND", "notFound", none));
    EXPECT_EQ(bareFiles[2].at("outcome"), "notFound");
    EXPECT_EQ(bareFiles[2].at("consequence"), nullptr);
}

}  // namespace
}  // namespace testing
}  // namespace velmora
