// The tool's daily commands and its robustness: diff of two trees, output
// that file contents cannot forge, write errors, and the checks of the
// root argument.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

// Copies examples/<name> into tree.
void copyExample(const std::string& name, const TempTree& tree) {
    std::filesystem::copy(std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/" + name, tree.root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// Replaces the one occurrence of from in the tree's file at devicePath.
void edit(const TempTree& tree, const std::string& devicePath, const std::string& from,
          const std::string& to) {
    std::string content = readFile(tree.path(devicePath));
    const size_t at = content.find(from);
    ASSERT_NE(at, std::string::npos) << devicePath << ": " << from;
    ASSERT_EQ(content.find(from, at + 1), std::string::npos) << devicePath << ": " << from;
    content.replace(at, from.size(), to);
    tree.write(devicePath, content);
}

// examples/device with one change of most kinds: settings changed, removed
// and added; a codec renamed; a limit that the performance list now
// overrides; a measured rate, a feature flag and a feature value changed; a
// type and a quirk added.
void writeEditedDevice(const TempTree& tree) {
    copyExample("device", tree);
    const std::string main = "vendor/etc/media_codecs.xml";
    edit(tree, main, "\"render-queue-depth\" value=\"4\"", "\"render-queue-depth\" value=\"6\"");
    edit(tree, main, "<Setting name=\"secure-session-limit\" value=\"2\"/>",
         "<Setting name=\"hdr-tone-mapping\" value=\"auto\"/>");
    const std::string video = "vendor/etc/media_codecs_video.xml";
    edit(tree, video, "name=\"tessel.video.decoder\"", "name=\"tessel.video.decoder.v2\"");
    edit(tree, video, "<Feature name=\"tunneled-playback\" optional=\"true\"/>",
         "<Feature name=\"tunneled-playback\" required=\"true\"/>");
    edit(tree, video, "value=\"grid,strip\"", "value=\"grid\"");
    edit(tree, video, "<Feature name=\"frame-parsing\" optional=\"true\"/>",
         "<Feature name=\"frame-parsing\" optional=\"true\"/>\n"
         "            <Type name=\"video/x-lumen-frame-hdr\">\n"
         "                <Limit name=\"size\" min=\"2x2\" max=\"1920x1080\"/>\n"
         "            </Type>");
    edit(tree, video, "<Quirk name=\"slow-secure-teardown\"/>",
         "<Quirk name=\"slow-secure-teardown\"/>\n"
         "            <Quirk name=\"drops-first-frame\"/>");
    const std::string performance = "vendor/etc/media_codecs_performance.xml";
    edit(tree, performance, "range=\"240-290\"/>",
         "range=\"250-300\"/>\n"
         "            <Limit name=\"concurrent-instances\" max=\"8\"/>");
}

TEST(ToolDiff, SameTreeHasNoDifferences) {
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args{"diff", "examples/device", "examples/device"};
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

TEST(ToolDiff, BrokenTreeReportsItsFailureFirst) {
    const ToolRun run = runTool({"diff", "examples/device", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("diff-device-broken.txt"));
}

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
    EXPECT_EQ(doc.at("a"), (Json{{"root", "examples/device"},
                                 {"status", {{"code", 0}, {"name", "OK"}}},
                                 {"failure", nullptr}}));
    EXPECT_EQ(doc.at("b").at("root"), edited.root());
    EXPECT_EQ(doc.at("same"), false);
    const Json& changes = doc.at("changes");
    ASSERT_EQ(changes.size(), 11u);
    // Every change has every member; the ones that do not apply are null.
    for (const Json& change : changes) {
        SCOPED_TRACE(change.dump());
        for (const char* member : {"change", "subject", "codec", "type", "name", "old", "new"}) {
            EXPECT_TRUE(change.contains(member)) << member;
        }
    }
    const auto change = [](const char* op, const char* subject, Json codec, Json type, Json name,
                           Json oldValue, Json newValue) {
        return Json{{"change", op}, {"subject", subject}, {"codec", codec}, {"type", type},
                    {"name", name}, {"old", oldValue},    {"new", newValue}};
    };
    const Json none = nullptr;
    // clang-format off
    EXPECT_EQ(changes[0], change("added", "setting", none, none, "hdr-tone-mapping", none, "auto"));
    EXPECT_EQ(changes[1], change("changed", "setting", none, none, "render-queue-depth", "4", "6"));
    EXPECT_EQ(changes[2], change("removed", "setting", none, none, "secure-session-limit", "2", none));
    EXPECT_EQ(changes[3], change("changed", "featureValue", "acme.image.decoder.still", "image/x-acme-still", "tile-layouts", "grid,strip", "grid"));
    EXPECT_EQ(changes[4], change("changed", "limit", "acme.video.decoder.stream", "video/x-acme-stream", "max-concurrent-instances", "16", "8"));
    EXPECT_EQ(changes[6], change("changed", "featureFlag", "acme.video.decoder.stream", "video/x-acme-stream", "tunneled-playback", "optional", "required"));
    EXPECT_EQ(changes[7], change("added", "quirk", "acme.video.decoder.stream.secure", none, "drops-first-frame", none, none));
    EXPECT_EQ(changes[8], change("added", "type", "lumen.video.decoder.frame", "video/x-lumen-frame-hdr", none, none, none));
    EXPECT_EQ(changes[9], change("removed", "codec", "tessel.video.decoder", none, none, "decoder", none));
    EXPECT_EQ(changes[10], change("added", "codec", "tessel.video.decoder.v2", none, none, none, "decoder"));
    // clang-format on
}

TEST(ToolDiff, JsonNamesTheFailedMainList) {
    const ToolRun run = runTool({"diff", "--json", "examples/broken", "examples/device"});
    EXPECT_EQ(run.status, 1);
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("a").at("status"), (Json{{"code", -22}, {"name", "INVALID"}}));
    EXPECT_EQ(doc.at("a").at("failure"),
              (Json{{"file", "/vendor/etc/media_codecs_audio_decoders.xml"},
                    {"line", 22},
                    {"column", 9},
                    {"message", "limit 'channel-count' with 'min' attribute"}}));
    EXPECT_EQ(doc.at("b").at("failure"), nullptr);
    EXPECT_EQ(doc.at("changes")[0].at("subject"), "status");
    EXPECT_EQ(doc.at("changes")[0].at("old"), "INVALID (-22)");
    EXPECT_EQ(doc.at("changes")[0].at("new"), "OK (0)");
    EXPECT_EQ(doc.at("changes").size(), 16u);
}

std::string decoder(const std::string& content) {
    return doc("<Decoders><MediaCodec name=\"c\" type=\"t\">" + content +
               "</MediaCodec></Decoders>");
}

TEST(ToolDiff, ChangesOfSmallTrees) {
    struct Row {
        const char* name;
        // Main lists of the two trees; empty for none.
        std::string a;
        std::string b;
        // Expected output; "ROOT_A" and "ROOT_B" stand for the roots.
        std::string out;
    };
    const std::string types = "<Decoders><MediaCodec name=\"c\">";
    const Row rows[] = {
        {"decoder becomes encoder", decoder(""),
         doc("<Encoders><MediaCodec name=\"c\" type=\"t\"/></Encoders>"),
         "~ codec c: decoder -> encoder\n1 change: codecs 1 changed\n"},
        {"types reordered, one removed",
         doc(types +
             "<Type name=\"t1\"/><Type name=\"t2\"/><Type name=\"t3\"/></MediaCodec></Decoders>"),
         doc(types + "<Type name=\"t3\"/><Type name=\"t1\"/></MediaCodec></Decoders>"),
         "- codec c type t2\n~ codec c types: t1, t3 -> t3, t1\n2 changes: codecs 1 changed\n"},
        {"repeated quirk loses one", decoder("<Quirk name=\"q\"/><Quirk name=\"q\"/>"),
         decoder("<Quirk name=\"q\"/>"), "- codec c quirk q\n1 change: codecs 1 changed\n"},
        {"quirks reordered", decoder("<Quirk name=\"q1\"/><Quirk name=\"q2\"/>"),
         decoder("<Quirk name=\"q2\"/><Quirk name=\"q1\"/>"),
         "~ codec c quirks: q1, q2 -> q2, q1\n1 change: codecs 1 changed\n"},
        {"feature flag becomes a value", decoder("<Feature name=\"f\" optional=\"true\"/>"),
         decoder("<Feature name=\"f\" value=\"v\"/>"),
         "- codec c type t feature f (optional)\n+ codec c type t feature value f = v\n"
         "2 changes: codecs 1 changed\n"},
        {"limit added and removed", decoder("<Limit name=\"alignment\" value=\"2x2\"/>"),
         decoder("<Limit name=\"block-size\" value=\"16x16\"/>"),
         "- codec c type t limit alignment = 2x2\n+ codec c type t limit block-size = 16x16\n"
         "2 changes: codecs 1 changed\n"},
        {"empty values", doc("<Settings><Setting name=\"s\" value=\"x\"/></Settings>"),
         doc("<Settings><Setting name=\"s\" value=\"\"/><Setting name=\"e\" "
             "value=\"\"/></Settings>"),
         "+ setting e = \"\"\n~ setting s: x -> \"\"\n2 changes: settings 1 added, 1 changed\n"},
        {"no main list on one side", "", decoder(""),
         "! ROOT_A: no media_codecs.xml in /odm/etc, /vendor/etc or /etc; the tree has no codecs\n"
         "~ status: NOT_FOUND (-2) -> OK (0)\n+ codec c (decoder)\n"
         "2 changes: status changed; codecs 1 added\n"},
        {"failed on both sides alike", decoder("<Limit name=\"channel-count\" min=\"1\"/>"),
         decoder("<Limit name=\"channel-count\" min=\"1\"/>"),
         "! ROOT_A: the main codec list failed with INVALID (-22) at "
         "/vendor/etc/media_codecs.xml:2:41: limit 'channel-count' with no 'max' attribute; the "
         "tree has no codecs\n"
         "! ROOT_B: the main codec list failed with INVALID (-22) at "
         "/vendor/etc/media_codecs.xml:2:41: limit 'channel-count' with no 'max' attribute; the "
         "tree has no codecs\n"
         "no differences\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree a;
        TempTree b;
        for (const TempTree* tree : {&a, &b}) tree->mkdir("etc");
        if (!row.a.empty()) a.writeMain(row.a);
        if (!row.b.empty()) b.writeMain(row.b);
        const ToolRun run = runTool({"diff", a.root(), b.root()});
        std::string expected = row.out;
        for (const auto& root : {std::make_pair("ROOT_A", &a), std::make_pair("ROOT_B", &b)}) {
            const size_t at = expected.find(root.first);
            if (at != std::string::npos) expected.replace(at, 6, root.second->root());
        }
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.status, row.out.find("no differences") == std::string::npos ? 1 : 0);
        EXPECT_EQ(run.err, "");
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
