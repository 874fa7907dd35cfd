// SPDX-License-Identifier: Apache-2.0
// The media-codecs tool run as a user runs it: from the source directory,
// on the example trees and on small trees made for one case, with its
// standard output, standard error and exit status checked.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

TEST(ToolShow, DeviceCatalogueMatchesGolden) {
    const ToolRun run = runTool({"show", "--root", "examples/device"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("show-device.txt"));
}

TEST(ToolShow, NamedCodecsOnlyMatchGolden) {
    const ToolRun run = runTool({"show", "--root", "examples/device", "tessel.video.encoder",
                                 "acme.audio.decoder.surround"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("show-named.txt"));
}

// The codecs it knows are shown; each unknown one is named with the
// closest known names, and the status says that one was unknown.
TEST(ToolShow, UnknownCodecIsNamedAndFails) {
    const ToolRun run =
        runTool({"show", "--root", "examples/device", "acme.video.decoder.stream", "acme.nope"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              runTool({"show", "--root", "examples/device", "acme.video.decoder.stream"}).out);
    EXPECT_NE(run.out, "");
    EXPECT_EQ(run.err,
              "media-codecs: no codec named 'acme.nope' in the catalogue of examples/device; the "
              "closest are 'tessel.video.encoder', 'tessel.video.decoder', "
              "'acme.image.decoder.still'\n");
}

TEST(ToolShow, JsonDocumentOfDeviceTree) {
    const ToolRun run = runTool({"show", "--json", "--root", "examples/device"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const Json doc = Json::parse(run.out);

    EXPECT_EQ(doc.at("format"), 1);
    EXPECT_EQ(doc.at("root"), "examples/device");
    EXPECT_EQ(doc.at("status"), (Json{{"code", 0}, {"name", "OK"}}));
    EXPECT_TRUE(doc.at("failure").is_null());
    EXPECT_EQ(doc.at("settings"), (Json{{"low-power-audio-offload", "true"},
                                        {"performance-profile", "measured-on-device"},
                                        {"render-queue-depth", "4"},
                                        {"secure-session-limit", "2"}}));

    // Every codec has the same members, in catalogue (name) order.
    const Json& codecs = doc.at("codecs");
    ASSERT_EQ(codecs.size(), 15u);
    std::string previous;
    size_t encoders = 0;
    for (const Json& codec : codecs) {
        SCOPED_TRACE(codec.dump());
        EXPECT_LT(previous, codec.at("name").get<std::string>());
        previous = codec.at("name");
        EXPECT_TRUE(codec.at("kind") == "decoder" || codec.at("kind") == "encoder");
        encoders += codec.at("kind") == "encoder" ? 1 : 0;
        EXPECT_TRUE(codec.at("quirks").is_array());
        ASSERT_FALSE(codec.at("types").empty());
        for (const Json& type : codec.at("types")) {
            EXPECT_TRUE(type.at("name").is_string());
            EXPECT_TRUE(type.at("limits").is_object());
            EXPECT_TRUE(type.at("featureFlags").is_object());
            EXPECT_TRUE(type.at("featureValues").is_object());
        }
    }
    EXPECT_EQ(encoders, 6u);

    auto find = [&](const std::string& name) {
        for (const Json& codec : codecs) {
            if (codec.at("name") == name) return codec;
        }
        return Json();
    };

    // A decoder with two types, updated by the performance list and the
    // profiling results.
    const Json stream = find("acme.video.decoder.stream");
    EXPECT_EQ(stream.at("kind"), "decoder");
    EXPECT_EQ(stream.at("quirks"), (Json{"needs-output-warmup", "requires-flush-on-resize"}));
    ASSERT_EQ(stream.at("types").size(), 2u);
    const Json& first = stream.at("types")[0];
    EXPECT_EQ(first.at("name"), "video/x-acme-stream");
    EXPECT_EQ(first.at("limits").size(), 12u);
    EXPECT_EQ(first.at("limits").at("size-range"), "64x64-3840x2160");
    EXPECT_EQ(first.at("limits").at("alignment"), "2x2");
    EXPECT_EQ(first.at("limits").at("max-concurrent-instances"), "16");
    EXPECT_EQ(first.at("limits").at("measured-frame-rate-1920x1080-range"), "120-155");
    EXPECT_EQ(first.at("limits").at("measured-blocks-per-second-range"), "972000-1175040");
    EXPECT_EQ(first.at("featureFlags"),
              (Json{{"adaptive-playback", "required"}, {"tunneled-playback", "optional"}}));
    EXPECT_EQ(first.at("featureValues"), Json::object());
    const Json& second = stream.at("types")[1];
    EXPECT_EQ(second.at("name"), "video/x-acme-motion");
    EXPECT_EQ(second.at("limits").at("measured-frame-rate-1280x720-range"), "180-230");
    EXPECT_FALSE(second.at("limits").contains("measured-blocks-per-second-range"));

    // An encoder with a quality scale and a value feature.
    const Json surround = find("acme.audio.encoder.surround");
    EXPECT_EQ(surround.at("kind"), "encoder");
    ASSERT_EQ(surround.at("types").size(), 1u);
    const Json& audio = surround.at("types")[0];
    EXPECT_EQ(audio.at("limits"), (Json{{"bitrate-range", "64000-512000"},
                                        {"max-channel-count", "6"},
                                        {"quality-default", "80"},
                                        {"quality-range", "0-100"},
                                        {"quality-scale", "log"},
                                        {"sample-rate-ranges", "44100,48000"}}));
    EXPECT_EQ(audio.at("featureValues"), (Json{{"bitrate-modes", "VBR,CBR"}}));
    EXPECT_EQ(audio.at("featureFlags"), Json::object());

    // Aspect ratios in both units.
    const Json tessel = find("tessel.video.decoder");
    EXPECT_EQ(tessel.at("types")[0].at("limits").at("pixel-aspect-ratio-range"), "1:4-4:1");
    EXPECT_EQ(tessel.at("types")[0].at("limits").at("block-aspect-ratio-range"), "1:8-8:1");
    EXPECT_EQ(tessel.at("quirks"), Json::array());
}

TEST(ToolShow, JsonOfBrokenTreeNamesTheFailure) {
    const ToolRun run = runTool({"show", "--json", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("status"), (Json{{"code", -22}, {"name", "INVALID"}}));
    EXPECT_EQ(doc.at("failure"), (Json{{"file", "/vendor/etc/media_codecs_audio_decoders.xml"},
                                       {"line", 22},
                                       {"column", 9},
                                       {"message", "limit 'channel-count' with 'min' attribute"}}));
    EXPECT_EQ(doc.at("codecs"), Json::array());
    // Settings are not part of the codec map, so they survive.
    EXPECT_EQ(doc.at("settings").size(), 4u);
}

TEST(ToolCheck, BrokenTreeReportsEveryMistakeAtItsLine) {
    const ToolRun run = runTool({"check", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("check-broken.txt"));
}

TEST(ToolCheck, DeviceTreeIsClean) {
    for (const char* strict : {"", "--strict"}) {
        SCOPED_TRACE(strict);
        std::vector<std::string> args{"check", "--root", "examples/device"};
        if (*strict != '\0') args.push_back(strict);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "0 errors, 0 warnings\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolCheck, OutcomesOfSmallTrees) {
    struct Row {
        const char* name;
        // Device path to content; empty content for no file.
        std::vector<std::pair<std::string, std::string>> files;
        bool strict;
        int status;
        // Expected output; "ROOT" stands for the tree's root.
        std::string out;
    };
    const std::string profiling = "data/misc/media/media_codecs_profiling_results.xml";
    const std::string codec =
        "<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">\n"
        "<Limit name=\"sharpness\"/></MediaCodec></Decoders>";
    const Row rows[] = {
        {"warning allowed",
         {{"etc/media_codecs.xml", doc(codec)}, {profiling, doc("")}},
         false,
         0,
         "ROOT/etc/media_codecs.xml:3:1: warning: Ignoring unrecognized limit 'sharpness'\n"
         "0 errors, 1 warning\n"},
        {"warning under --strict",
         {{"etc/media_codecs.xml", doc(codec)}, {profiling, doc("")}},
         true,
         1,
         "ROOT/etc/media_codecs.xml:3:1: warning: Ignoring unrecognized limit 'sharpness'\n"
         "0 errors, 1 warning\n"},
        {"no profiling results file",
         {{"odm/etc/media_codecs.xml", doc("")}},
         true,
         0,
         "0 errors, 0 warnings; no profiling results file (normal before the codecs are "
         "measured)\n"},
        {"no main list",
         {{profiling, doc("")}},
         false,
         1,
         "ROOT: error: no media_codecs.xml in /odm/etc, /vendor/etc or /etc\n"
         "1 error, 0 warnings; no main codec list, the catalogue has no codecs\n"},
        {"main list refused without a message",
         {{"vendor/etc/media_codecs.xml", doc("<Include/>")}, {profiling, doc("")}},
         false,
         1,
         "ROOT/vendor/etc/media_codecs.xml:2:1: error: 'Include' refused: it has no 'href' "
         "attribute (INVALID)\n"
         "1 error, 0 warnings; stopped early: /vendor/etc/media_codecs.xml (codec map "
         "emptied)\n"},
        {"profiling results unreachable for another reason than absence",
         {{"vendor/etc/media_codecs.xml", doc("")}, {"data/misc", "not a directory"}},
         false,
         1,
         "ROOT/data/misc/media/media_codecs_profiling_results.xml: error: unable to open media "
         "codecs configuration xml file: ROOT/data/misc/media/media_codecs_profiling_results.xml\n"
         "1 error, 0 warnings; stopped early: /data/misc/media/media_codecs_profiling_results.xml "
         "(later entries lost)\n"},
        {"failed performance list is an error",
         {{"vendor/etc/media_codecs.xml", doc("")},
          {"etc/media_codecs_performance.xml", doc("<Decoders>\n<MediaCodec/>\n</Decoders>")},
          {profiling, doc("")}},
         false,
         1,
         "ROOT/etc/media_codecs_performance.xml:3:1: error: addMediaCodecFromAttributes: name "
         "not found\n"
         "1 error, 0 warnings; stopped early: /etc/media_codecs_performance.xml (later entries "
         "lost)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        tree.mkdir("etc");
        for (const auto& file : row.files) tree.write(file.first, file.second);
        std::vector<std::string> args{"check", "--root", tree.root()};
        if (row.strict) args.push_back("--strict");
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.out, withRoot(row.out, tree.root()));
        EXPECT_EQ(run.err, "");
    }
}

// One row per kind of thing check reports, each with the exact lines it
// prints before the summary. "M" stands for ROOT/vendor/etc/media_codecs.xml,
// whose content is the row's main list; the other two files are clean.
TEST(ToolCheck, EveryKindOfFindingIsOneLocatedLine) {
    struct Row {
        const char* name;
        std::string main;
        std::vector<std::string> lines;
        // Other files of the tree, by device path.
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    const std::string codec = "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n";
    const std::string end = "\n</MediaCodec></Decoders>";
    const std::string dtd =
        "<!DOCTYPE MediaCodecs SYSTEM \"media_codecs.dtd\" [\n"
        "<!ATTLIST Quirk name CDATA \"warm-up\">\n"
        "<!ENTITY notes SYSTEM \"media_codecs_notes.xml\">\n]>\n";
    // clang-format off
    const Row rows[] = {
        {"typo", doc(codec + "<Limt name=\"size\" range=\"1x1-8x8\"/>" + end),
         {"M:3:1: warning: unknown element 'Limt' ignored in a decoder's MediaCodec; did you mean 'Limit'?"}},
        {"letter case", doc(codec + "<quirk name=\"warm-up\"/>" + end),
         {"M:3:1: warning: unknown element 'quirk' ignored in a decoder's MediaCodec; did you mean 'Quirk'?"}},
        {"no name close enough", doc("<Settings><Sharpness/></Settings>"),
         {"M:2:11: warning: unknown element 'Sharpness' ignored in Settings"}},
        {"misplaced", doc("<MediaCodec name=\"acme.dec\"/>"),
         {"M:2:1: warning: 'MediaCodec' ignored at the top level: it belongs in Decoders or Encoders"}},
        {"misplaced with content", doc("<Decoders><Type name=\"video/x-acme\"><Limit name=\"size\"/></Type></Decoders>"),
         {"M:2:11: warning: 'Type' ignored in Decoders: it belongs in a MediaCodec",
          "M:2:37: warning: 'Limit' ignored inside the ignored 'Type' at 2:11"}},
        {"content of an Include element", doc("<Include href=\"media_codecs_x.xml\"><Settings/></Include>"),
         {"M:2:36: warning: 'Settings' ignored inside an Include element: only Include means something there"},
         {{"vendor/etc/media_codecs_x.xml", "<Included/>"}}},
        {"inner element of the same name", doc("<Settings>\n<Settings/>\n<Setting name=\"a\" value=\"1\"/>\n</Settings>"),
         {"M:3:1: warning: 'Settings' ignored in Settings: it belongs at the top level",
          "M:3:1: warning: end tag of the inner 'Settings' ends the section opened at 2:1: what follows is read at the top level",
          "M:4:1: warning: 'Setting' ignored at the top level: it belongs in Settings"}},
        {"included file's own Decoders", doc("<Decoders>\n<Include href=\"media_codecs_x.xml\"/>\n<MediaCodec name=\"b.dec\"/>\n</Decoders>"),
         {"ROOT/vendor/etc/media_codecs_x.xml:1:37: warning: end tag of 'Decoders', the root element of this included file, ends the section opened at M:2:1: what follows is read at the top level",
          "M:4:1: warning: 'MediaCodec' ignored at the top level: it belongs in Decoders or Encoders"},
         {{"vendor/etc/media_codecs_x.xml", "<Decoders><MediaCodec name=\"a.dec\"/></Decoders>\n"}}},
        {"ranges on a range limit", doc(codec + "<Limit name=\"size\" range=\"1x1-8x8\" ranges=\"1\"/>" + end),
         {"M:3:1: warning: attribute 'ranges' of 'Limit' ignored: a range limit takes no 'ranges'"}},
        {"update on a Type", doc(codec + "<Type name=\"video/x-acme-hd\" update=\"true\"/>" + end),
         {"M:3:1: warning: attribute 'update' of 'Type' ignored: the enclosing MediaCodec decides whether its types are created or updated"}},
        {"attribute from the DTD", dtd + doc(codec + "<Quirk/>" + end),
         {"M:7:1: warning: attribute 'name' of 'Quirk' is not in the file: the DTD's default \"warm-up\" is used"}},
        {"undeclared entity", dtd + doc(codec + "<Quirk name=\"a\"/>&undeclared;" + end),
         {"M:7:18: warning: entity reference '&undeclared;' skipped: the entity is not declared"}},
        {"external entity", dtd + doc(codec + "&notes;" + end),
         {"M:7:1: warning: external entity '&notes;' (\"media_codecs_notes.xml\") not read"}},
        {"text", doc("<Settings><Setting name=\"a\" value=\"1\">2</Setting></Settings>"),
         {"M:2:39: warning: text \"2\" in 'Setting' ignored: text means nothing in these files"}},
        {"text with a control byte", doc("<Settings>\n  two&#13;lines\x7f\n</Settings>"),
         {"M:3:3: warning: text \"two\\rlines\\x7f\" in 'Settings' ignored: text means nothing in these files"}},
        {"logged warning", doc(codec + "<Limit name=\"sharpness\"/>" + end),
         {"M:3:1: warning: Ignoring unrecognized limit 'sharpness'"}},
        {"refused without a message", doc(codec + "<Type/>" + end),
         {"M:3:1: error: 'Type' refused: it has no 'name' attribute (INVALID)"}},
        {"logged error", doc(codec + "<Quirk/>" + end),
         {"M:3:1: error: addQuirk: name not found"}},
        {"missing include", doc("<Include href=\"media_codecs_gone.xml\"/>"),
         {"M:2:1: error: included file ROOT/vendor/etc/media_codecs_gone.xml cannot be opened: No such file or directory"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        tree.writeMain(row.main);
        tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));
        for (const auto& file : row.files) tree.write(file.first, file.second);
        const ToolRun run = runTool({"check", "--root", tree.root()});
        std::vector<std::string> lines;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        lines.pop_back();  // the summary
        bool error = false;
        std::vector<std::string> expected;
        for (std::string line : row.lines) {
            error = error || line.find(": error: ") != std::string::npos;
            for (const std::string& from : {std::string("M:"), std::string("ROOT")}) {
                const std::string to =
                    from == "M:" ? tree.path("vendor/etc/media_codecs.xml") + ":" : tree.root();
                for (size_t at = line.find(from); at != std::string::npos;
                     at = line.find(from, at + to.size())) {
                    line.replace(at, from.size(), to);
                }
            }
            expected.push_back(line);
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(run.status, error ? 1 : 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolLog, RawLogLinesOnlyWithLogFlag) {
    const std::string lines =
        "E/MediaCodecsXmlParser: limit 'channel-count' with 'min' attribute\n"
        "E/MediaCodecsXmlParser: addSettingFromAttributes: updating non-existing setting\n"
        "E/MediaCodecsXmlParser: invalid include file name: media_codecs_profiling-video.xml\n";
    EXPECT_EQ(runTool({"check", "--root", "examples/broken"}).err, "");
    const std::vector<std::vector<std::string>> withLog = {
        {"--log", "check", "--root", "examples/broken"},
        {"check", "--log", "--root", "examples/broken"},
    };
    for (const auto& args : withLog) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, lines);
        EXPECT_EQ(run.out, golden("check-broken.txt"));
    }
}

// Every command line that goes wrong before a tree is loaded: one line in
// the tool's words, then where to read more, and status 2.
TEST(ToolUsage, UsageErrorsAreOneLineAndAPointerToTheHelp) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
        // The subcommand whose help the second line points to ("" for the
        // tool's).
        std::string help;
    };
    const std::string device = "examples/device";
    // clang-format off
    const Row rows[] = {
        {{}, "no subcommand given; the subcommands are show, check, explain, diff, lsp and help", ""},
        {{"--log"}, "no subcommand given; the subcommands are show, check, explain, diff, lsp and help", ""},
        {{"chek"}, "unknown subcommand 'chek'; did you mean 'check'?", ""},
        {{"Explain", "--root", device}, "unknown subcommand 'Explain'; did you mean 'explain'?", ""},
        {{"list"}, "unknown subcommand 'list'; did you mean 'lsp'?", ""},
        {{"help", "shwo"}, "unknown subcommand 'shwo'; did you mean 'show'?", ""},
        {{"help", "show", "check"}, "unexpected argument 'check'; help takes [SUBCOMMAND]", "help"},
        {{"--root", device, "show"}, "--root follows the subcommand that takes it (show, check or explain)", ""},
        {{"--lgo", "show"}, "unknown option '--lgo'; did you mean '--log'?", ""},
        {{"--bogus"}, "unknown option '--bogus'", ""},
        {{"show", "--jsn"}, "unknown option '--jsn' for show; did you mean '--json'?", "show"},
        {{"check", "--strcit"}, "unknown option '--strcit' for check; did you mean '--strict'?", "check"},
        {{"check", "--json"}, "unknown option '--json' for check", "check"},
        {{"diff", "--root", device, device}, "unknown option '--root' for diff", "diff"},
        {{"show", "-x"}, "unknown option '-x' for show", "show"},
        {{"show", "--names=x"}, "--names takes no value", "show"},
        {{"check", "--strict=maybe"}, "--strict takes no value", "check"},
        {{"show", "--root", "a", "--root", "b"}, "--root is given more than once", "show"},
        {{"check", "--root=a", "--root", "a"}, "--root is given more than once", "check"},
        {{"--log", "check", "--log"}, "--log is given more than once", "check"},
        {{"show", "--root"}, "--root needs a value (DIR)", "show"},
        {{"show", "--root="}, "--root: the root directory must not be empty", "show"},
        {{"show", "--root", "--json"}, "--root: '--json' is an option, not a root directory (write ./--json for a directory of that name)", "show"},
        {{"check", "--root", "--strict"}, "--root: '--strict' is an option, not a root directory (write ./--strict for a directory of that name)", "check"},
        {{"show", "--root", "-x", "acme.audio.decoder.surround"}, "--root: '-x' is an option, not a root directory (write ./-x for a directory of that name)", "show"},
        {{"explain", "--root=--json", "a"}, "--root: '--json' is an option, not a root directory (write ./--json for a directory of that name)", "explain"},
        {{"check", "--format"}, "--format needs a value (text, json or sarif)", "check"},
        {{"check", "--format", "xml"}, "--format takes text, json or sarif, not 'xml'", "check"},
        {{"check", "--format=JSON"}, "--format takes text, json or sarif, not 'JSON'", "check"},
        {{"check", "acme.video.decoder.stream"}, "unexpected argument 'acme.video.decoder.stream'; check takes none", "check"},
        {{"explain"}, "explain needs a CODEC, or --settings", "explain"},
        {{"explain", "--root", device, "a", "b", "c", "d"}, "unexpected argument 'd'; explain takes [CODEC [TYPE [KEY]]]", "explain"},
        {{"explain", "--settings", "acme.audio.decoder.surround"}, "explain --settings takes no CODEC, but was given 'acme.audio.decoder.surround'", "explain"},
        {{"diff"}, "diff needs ROOT_A ROOT_B", "diff"},
        {{"diff", device}, "diff needs ROOT_B", "diff"},
        {{"diff", device, device, "examples/broken"}, "unexpected argument 'examples/broken'; diff takes ROOT_A ROOT_B", "diff"},
        {{"diff", device, ""}, "ROOT_B: the root directory must not be empty", "diff"},
        // What the command line holds is escaped like everything else.
        {{"show", "--bad\x1b[2Joption"}, "unknown option '--bad\\x1b[2Joption' for show", "show"},
    };
    // clang-format on
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& arg : row.args) line += arg + " ";
        SCOPED_TRACE(line);
        const ToolRun run = runTool(row.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "media-codecs: " + row.err + "\nTry 'media-codecs " +
                               (row.help.empty() ? "" : row.help + " ") + "--help'.\n");
    }
}

// Names the tool cannot find come with the closest ones it knows.
TEST(ToolUsage, UnknownNamesComeWithTheClosestKnownOnes) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string device = "examples/device";
    const std::string type = "audio/x-acme-surround";
    // clang-format off
    const Row rows[] = {
        {{"show", "--root", device, "acme.audio.decoder.surround", "acme.audio.decoder.surrond"}, "no codec named 'acme.audio.decoder.surrond' in the catalogue of examples/device; the closest are 'acme.audio.decoder.surround', 'acme.audio.encoder.surround', 'acme.video.decoder.stream'"},
        {{"explain", "--root", device, "acme.audio.decoder.surround", "audio/x-acme-surrond"}, "codec 'acme.audio.decoder.surround' has no media type 'audio/x-acme-surrond'; the closest is 'audio/x-acme-surround'"},
        {{"explain", "--root", device, "acme.audio.decoder.surround", type, "channel-count"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'channel-count'; a Limit named 'channel-count' is stored as 'max-channel-count'"},
        {{"explain", "--root", device, "acme.audio.decoder.surround", type, "bitrate"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'bitrate'; a Limit named 'bitrate' is stored as 'bitrate-range'"},
        {{"explain", "--root", device, "acme.audio.decoder.surround", type, "sample-rate"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'sample-rate'; a Limit named 'sample-rate' is stored as 'sample-rate-ranges'"},
        // "size" is stored as "size-range", and "block-size" is a limit of
        // its own.
        {{"explain", "--root", device, "tessel.video.decoder", "video/x-tessel", "size"}, "media type 'video/x-tessel' of codec 'tessel.video.decoder' has no limit or feature 'size'; a Limit named 'size' is stored as 'size-range'"},
        {{"explain", "--root", device, "acme.audio.decoder.surround", type, "downmix-layout"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'downmix-layout'; the closest are 'downmix-layouts', 'bitrate-range', 'max-channel-count'"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args.back());
        const ToolRun run = runTool(row.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "media-codecs: " + row.err + "\n");
    }
}

// Help is the same however it is asked for, on every level, and the version
// too.
TEST(ToolUsage, HelpAndVersionOnEveryLevel) {
    const ToolRun top = runTool({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_EQ(top.err, "");
    EXPECT_EQ(top.out.rfind("Usage: media-codecs [--log] SUBCOMMAND [ARGUMENTS]\n", 0), 0u)
        << top.out;
    const std::vector<std::vector<std::string>> sameAsTop = {
        {"-h"}, {"help"}, {"--log", "help"}, {"--help", "--bogus"}};
    for (const auto& args : sameAsTop) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, top.out);
    }
    for (const char* subcommand : {"show", "check", "explain", "diff"}) {
        SCOPED_TRACE(subcommand);
        const ToolRun help = runTool({"help", subcommand});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_EQ(help.out.rfind(std::string("Usage: media-codecs [--log] ") + subcommand + " ", 0),
                  0u)
            << help.out;
        // Help wins over whatever else the line holds.
        const std::vector<std::vector<std::string>> same = {
            {subcommand, "--help"}, {subcommand, "-h"}, {"--log", subcommand, "--bogus", "-h"}};
        for (const auto& args : same) EXPECT_EQ(runTool(args).out, help.out);
        const ToolRun version = runTool({subcommand, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "media-codecs 1.0.0\n");
    }
    EXPECT_EQ(runTool({"--version"}).out, "media-codecs 1.0.0\n");
    // A word after "--" is an argument, not a request for help.
    const ToolRun codec = runTool({"show", "--root", "examples/device", "--", "--help"});
    EXPECT_EQ(codec.status, 1);
    EXPECT_EQ(codec.err.rfind("media-codecs: no codec named '--help' in the catalogue", 0), 0u)
        << codec.err;
}

// Exit statuses and paths at the edges: a failed main list in text form, a
// profiling results path that cannot be reached, a root given with a
// trailing "/".

TEST(ToolShow, TextOfBrokenTreeNamesTheFailureAndFails) {
    const ToolRun run = runTool({"show", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "root      examples/broken\n"
              "status    INVALID (-22), the main codec list failed and the codec map is empty\n"
              "failure   /vendor/etc/media_codecs_audio_decoders.xml:22:9: limit 'channel-count' "
              "with 'min' attribute\n"
              "codecs    0 decoders, 0 encoders\n"
              "\n"
              "Settings\n"
              "  low-power-audio-offload  true\n"
              "  performance-profile      measured-on-device\n"
              "  render-queue-depth       4\n"
              "  secure-session-limit     2\n");
}

// Only an absent profiling results file is normal. Here the path cannot be
// reached because data/misc is a regular file: that is an error.
TEST(ToolCheck, UnreachableProfilingResultsAreAnError) {
    TempTree tree;
    tree.writeMain(doc(""));
    tree.write("data/misc", "not a directory\n");
    for (const char* strict : {"", "--strict"}) {
        SCOPED_TRACE(strict);
        std::vector<std::string> args{"check", "--root", tree.root()};
        if (*strict != '\0') args.push_back(strict);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind(tree.path(kProfilingResults) + ": error: ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.find("no profiling results file"), std::string::npos) << run.out;
    }
}

// A trailing "/" of the root is dropped: every path reads as with the bare
// root, and none holds "//". Only the root itself is echoed as given.
TEST(ToolPaths, TrailingSlashOfTheRootIsDropped) {
    TempTree tree;
    tree.writeMain(doc(R"(<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Limit name="sharpness"/>
  </MediaCodec>
  <Include href="media_codecs_more.xml"/>
</Decoders>)"));
    tree.write("vendor/etc/media_codecs_more.xml", R"(<Included>
  <MediaCodec name="lumen.video.decoder" type="video/x-lumen">
    <Limit name="size" min="1x1"/>
  </MediaCodec>
</Included>)");
    tree.write("vendor/etc/media_codecs_performance.xml", settingsDoc("<Setting name=\"x\"/>"));
    const std::string bare = tree.root();
    const std::string slashed = bare + "/";
    auto without = [](const std::string& text, const std::string& linePrefix) {
        std::string kept;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, linePrefix.size(), linePrefix) != 0) kept += line + "\n";
        }
        return kept;
    };

    const ToolRun check = runTool({"check", "--root", bare});
    const ToolRun checkSlashed = runTool({"check", "--root", slashed});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(bare + "/vendor/etc/media_codecs_more.xml:3:5: error: "),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find(bare + "/vendor/etc/media_codecs_performance.xml:"), std::string::npos)
        << check.out;
    EXPECT_EQ(checkSlashed.status, check.status);
    EXPECT_EQ(checkSlashed.out, check.out);

    const ToolRun show = runTool({"show", "--root", bare});
    const ToolRun showSlashed = runTool({"show", "--root", slashed});
    EXPECT_EQ(show.status, 1);
    EXPECT_NE(show.out.find("failure   /vendor/etc/media_codecs_more.xml:3:5: "), std::string::npos)
        << show.out;
    EXPECT_EQ(showSlashed.status, show.status);
    EXPECT_NE(showSlashed.out.find("root      " + slashed + "\n"), std::string::npos)
        << showSlashed.out;
    EXPECT_EQ(without(showSlashed.out, "root "), without(show.out, "root "));

    const ToolRun json = runTool({"show", "--json", "--root", bare});
    const ToolRun jsonSlashed = runTool({"show", "--json", "--root", slashed});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(jsonSlashed.status, json.status);
    Json doc = Json::parse(json.out);
    Json docSlashed = Json::parse(jsonSlashed.out);
    EXPECT_EQ(doc.at("failure").at("file"), "/vendor/etc/media_codecs_more.xml");
    EXPECT_EQ(docSlashed.at("root"), slashed);
    doc.erase("root");
    docSlashed.erase("root");
    EXPECT_EQ(docSlashed, doc);

    for (const ToolRun* run : {&check, &checkSlashed, &show, &showSlashed, &json, &jsonSlashed}) {
        EXPECT_EQ(run->out.find("//"), std::string::npos) << run->out;
        EXPECT_EQ(run->err, "");
    }
}

// Memory that runs out under an address-space limit: in the main list (a
// catalogue too large), or in the performance list (one value too long),
// whose failure the library forgives but the tool does not pass over. One
// line on standard error, nothing on standard output, exit status 2, for
// both commands.
TEST(ToolUsage, OutOfMemoryIsOneMessageAndExitsTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than any limit allows";
#else
    TempTree large;
    large.writeMain(crowdedDecodersDoc(200000));
    TempTree longValue;
    longValue.writeMain(doc("<Decoders><MediaCodec name=\"acme.video.decoder\"/></Decoders>"));
    longValue.write("vendor/etc/media_codecs_performance.xml",
                    settingsDoc("<Setting name=\"acme-long\" value=\"" +
                                std::string(size_t{48} << 20, 'v') + "\"/>"));
    for (const TempTree* tree : {&large, &longValue}) {
        for (const char* command : {"show", "check"}) {
            SCOPED_TRACE(std::string(command) + " " + tree->root());
            const ToolRun run =
                runTool({command, "--root", tree->root()}, Stdout::kCaptured, size_t{64} << 20);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "media-codecs: out of memory\n");
        }
    }
#endif
}

}  // namespace
}  // namespace testing
}  // namespace velmora
