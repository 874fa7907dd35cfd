// SPDX-License-Identifier: Apache-2.0
// The media-codecs tool run as a user runs it: from the source directory,
// on the example trees and on small trees made for one case, with its
// standard output, standard error and exit status checked.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Sanitizers.h"
#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

// The root is given relative to the source directory, and show echoes it as given, so the same
// tree under an absolute path would not print the same text. The output is compared whole, down to
// blanks and line ends: a change to the layout of the text or to the device example needs the
// golden file changed with it.
TEST(ToolShow, DeviceCatalogueMatchesGolden) {
    const ToolRun run = runTool({"show", "--root", "examples/device"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("show-device.txt"));
}

// Two names out of the whole catalogue, one an encoder and one a decoder from different families,
// so that the golden text holds a selection and not one contiguous run of the catalogue. The
// comparison is again of the whole output, so a codec shown without being named fails the test as
// surely as a missing one.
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
    // One name the example tree has and one it lacks, in one command. The run must do both halves
    // of its work: print the known codec on standard output and complain about the other on
    // standard error.
    const ToolRun run =
        runTool({"show", "--root", "examples/device", "acme.video.decoder.stream", "acme.nope"});
    EXPECT_EQ(run.status, 1);
    // The expected text is not a golden file but the output of a second run with the known name
    // alone. Equality with it means the unknown name leaves no trace on standard output, neither a
    // heading nor an empty section.
    EXPECT_EQ(run.out,
              runTool({"show", "--root", "examples/device", "acme.video.decoder.stream"}).out);
    // Guards the comparison above: two runs that both printed nothing would be equal too.
    EXPECT_NE(run.out, "");
    // The suggestions are part of the exact text: three names, closest first. A codec added to
    // examples/device with a name near 'acme.nope' can change this list even though the tool
    // itself is untouched.
    EXPECT_EQ(run.err,
              "media-codecs: no codec named 'acme.nope' in the catalogue of examples/device; the "
              "closest are 'tessel.video.encoder', 'tessel.video.decoder', "
              "'acme.image.decoder.still'\n");
}

TEST(ToolShow, JsonDocumentOfDeviceTree) {
    const ToolRun run = runTool({"show", "--json", "--root", "examples/device"});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // This local JSON value hides the helper function doc() that other tests of the file use to
    // wrap a main list; inside this test the name means the parsed output.
    const Json doc = Json::parse(run.out);

    // Members are read with at(), which throws when a key is missing, so a renamed or dropped
    // member ends the test with an error. The bracket operator on a const value has no defined
    // result for a missing key.
    EXPECT_EQ(doc.at("format"), 1);
    EXPECT_EQ(doc.at("root"), "examples/device");
    // The parentheses around the braced value are needed: without them the preprocessor takes the
    // commas between the braces as separators of the macro's arguments. A braced list whose
    // elements are pairs starting with a string becomes a JSON object, here {"code": 0, "name":
    // "OK"}.
    EXPECT_EQ(doc.at("status"), (Json{{"code", 0}, {"name", "OK"}}));
    EXPECT_TRUE(doc.at("failure").is_null());
    // The whole settings object is compared, so a fifth setting fails the test as well as a
    // changed value. Values are JSON strings as the configuration holds them: "4" and "true", not
    // the number 4 or the boolean true.
    EXPECT_EQ(doc.at("settings"), (Json{{"low-power-audio-offload", "true"},
                                        {"performance-profile", "measured-on-device"},
                                        {"render-queue-depth", "4"},
                                        {"secure-session-limit", "2"}}));

    // Every codec has the same members, in catalogue (name) order.
    const Json& codecs = doc.at("codecs");
    ASSERT_EQ(codecs.size(), 15u);
    // Starts empty, which sorts before any real name, so the first codec passes the comparison as
    // long as its name is not empty. The comparison is strict: two codecs of the same name fail
    // it, not just two in the wrong order.
    std::string previous;
    size_t encoders = 0;
    for (const Json& codec : codecs) {
        SCOPED_TRACE(codec.dump());
        EXPECT_LT(previous, codec.at("name").get<std::string>());
        previous = codec.at("name");
        EXPECT_TRUE(codec.at("kind") == "decoder" || codec.at("kind") == "encoder");
        // Counts encoders along the way; together with the total of 15 checked above, the later
        // expectation of 6 leaves 9 decoders, because the line before admits no third kind.
        encoders += codec.at("kind") == "encoder" ? 1 : 0;
        EXPECT_TRUE(codec.at("quirks").is_array());
        // An assertion that ends the test, unlike its neighbours: the checks below index into the
        // types of single codecs, and a codec without types would make the loop that follows pass
        // without having looked at anything.
        ASSERT_FALSE(codec.at("types").empty());
        for (const Json& type : codec.at("types")) {
            EXPECT_TRUE(type.at("name").is_string());
            // These three members must be objects even when they hold nothing. A reader of the
            // JSON can then iterate over them without first testing for null or for a missing key.
            EXPECT_TRUE(type.at("limits").is_object());
            EXPECT_TRUE(type.at("featureFlags").is_object());
            EXPECT_TRUE(type.at("featureValues").is_object());
        }
    }
    EXPECT_EQ(encoders, 6u);

    // Looks a codec up by name so that the checks below do not depend on its position in the
    // array. Both returns must have the type Json for the return type to be deduced; the first one
    // hands back a copy of the element.
    auto find = [&](const std::string& name) {
        for (const Json& codec : codecs) {
            if (codec.at("name") == name) return codec;
        }
        // A name that is not found gives a null value instead of a failure at this place. The
        // first at() on that null throws, so a misspelt or removed codec still fails the test
        // where it is used.
        return Json();
    };

    // A decoder with two types, updated by the performance list and the
    // profiling results.
    const Json stream = find("acme.video.decoder.stream");
    EXPECT_EQ(stream.at("kind"), "decoder");
    // A braced list of plain strings becomes a JSON array, unlike the list of pairs used for the
    // status, and arrays compare element by element in order. Swapping the two quirks in the
    // output would therefore fail.
    EXPECT_EQ(stream.at("quirks"), (Json{"needs-output-warmup", "requires-flush-on-resize"}));
    ASSERT_EQ(stream.at("types").size(), 2u);
    const Json& first = stream.at("types")[0];
    EXPECT_EQ(first.at("name"), "video/x-acme-stream");
    // The count stands for the limits that are not looked at singly: five of the twelve are
    // compared by value below, and one gained or lost among the other seven still shows up here.
    EXPECT_EQ(first.at("limits").size(), 12u);
    // Limits appear under the key they are stored by, which is not the name a Limit element
    // carries: 'size' becomes 'size-range' with both ends joined by '-', and a maximum such as
    // that of 'concurrent-instances' becomes 'max-concurrent-instances'.
    EXPECT_EQ(first.at("limits").at("size-range"), "64x64-3840x2160");
    EXPECT_EQ(first.at("limits").at("alignment"), "2x2");
    EXPECT_EQ(first.at("limits").at("max-concurrent-instances"), "16");
    EXPECT_EQ(first.at("limits").at("measured-frame-rate-1920x1080-range"), "120-155");
    EXPECT_EQ(first.at("limits").at("measured-blocks-per-second-range"), "972000-1175040");
    // A flag has one of two words as its value, 'required' or 'optional', not a boolean. Features
    // with a value of their own stand in featureValues instead, which is why that object is
    // expected to be empty for this type.
    EXPECT_EQ(first.at("featureFlags"),
              (Json{{"adaptive-playback", "required"}, {"tunneled-playback", "optional"}}));
    EXPECT_EQ(first.at("featureValues"), Json::object());
    const Json& second = stream.at("types")[1];
    EXPECT_EQ(second.at("name"), "video/x-acme-motion");
    EXPECT_EQ(second.at("limits").at("measured-frame-rate-1280x720-range"), "180-230");
    // The first type of the same codec has this limit and the second must not. An update meant for
    // one media type that leaked into its sibling would be caught here.
    EXPECT_FALSE(second.at("limits").contains("measured-blocks-per-second-range"));

    // An encoder with a quality scale and a value feature.
    const Json surround = find("acme.audio.encoder.surround");
    EXPECT_EQ(surround.at("kind"), "encoder");
    ASSERT_EQ(surround.at("types").size(), 1u);
    const Json& audio = surround.at("types")[0];
    // All limits of the type are compared at once, so one too many fails as well. One quality
    // Limit can account for three of the keys: its default, its range and its scale are stored as
    // separate entries.
    EXPECT_EQ(audio.at("limits"), (Json{{"bitrate-range", "64000-512000"},
                                        {"max-channel-count", "6"},
                                        {"quality-default", "80"},
                                        {"quality-range", "0-100"},
                                        {"quality-scale", "log"},
                                        {"sample-rate-ranges", "44100,48000"}}));
    EXPECT_EQ(audio.at("featureValues"), (Json{{"bitrate-modes", "VBR,CBR"}}));
    // An empty object, which does not equal null in a JSON comparison; the empty list of quirks
    // further down is likewise compared with an empty array. Both fix that emptiness is written
    // out and not left to the reader.
    EXPECT_EQ(audio.at("featureFlags"), Json::object());

    // Aspect ratios in both units.
    const Json tessel = find("tessel.video.decoder");
    // One Limit name, 'aspect-ratio', gives two keys according to the unit it is given in, so a
    // codec can hold both a pixel range and a block range without the second replacing the first.
    EXPECT_EQ(tessel.at("types")[0].at("limits").at("pixel-aspect-ratio-range"), "1:4-4:1");
    EXPECT_EQ(tessel.at("types")[0].at("limits").at("block-aspect-ratio-range"), "1:8-8:1");
    EXPECT_EQ(tessel.at("quirks"), Json::array());
}

// A failed main list still gives a complete, parseable document on standard output. The failure is
// told three times over: by exit status 1, by the status member and by the failure member that
// locates it.
TEST(ToolShow, JsonOfBrokenTreeNamesTheFailure) {
    const ToolRun run = runTool({"show", "--json", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc.at("status"), (Json{{"code", -22}, {"name", "INVALID"}}));
    // The file is named by its device path, starting at '/vendor', without the root the tool was
    // given; the text of check puts the root in front. The object is compared whole, so line,
    // column and message are fixed too. Line and column are numbers, not strings.
    EXPECT_EQ(doc.at("failure"),
              (Json{{"file", "/vendor/etc/media_codecs_audio_decoders.xml"},
                    {"line", 22},
                    {"column", 9},
                    {"message", "limit 'channel-count' takes no 'min' attribute; remove it"}}));
    // The codec map is emptied when the main list fails, and the document shows that as an empty
    // array, not as null or as a missing member.
    EXPECT_EQ(doc.at("codecs"), Json::array());
    // Settings are not part of the codec map, so they survive.
    EXPECT_EQ(doc.at("settings").size(), 4u);
}

// The golden text fixes the order of the findings, their places and the closing summary. The paths
// in it carry the relative root examples/broken, so the tree has to be named in just this way for
// the text to match.
TEST(ToolCheck, BrokenTreeReportsEveryMistakeAtItsLine) {
    const ToolRun run = runTool({"check", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, golden("check-broken.txt"));
}

TEST(ToolCheck, DeviceTreeIsClean) {
    // The empty string stands for the run without the flag. It must not reach the command line,
    // where it would be an argument of its own, hence the test for an empty string before it is
    // appended.
    for (const char* strict : {"", "--strict"}) {
        SCOPED_TRACE(strict);
        std::vector<std::string> args{"check", "--root", "examples/device"};
        if (*strict != '\0') args.push_back(strict);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 0);
        // The summary ends after the two counts. A tree without a profiling results file gets a
        // further clause there, so this line also depends on the example keeping that file.
        EXPECT_EQ(run.out, "0 errors, 0 warnings\n");
        EXPECT_EQ(run.err, "");
    }
}

// Each row builds its own small tree and compares the complete output of check, summary included.
// The rows cover what the summary line says and how findings turn into an exit status, while the
// test after this one covers the wording of single findings and drops the summary.
TEST(ToolCheck, OutcomesOfSmallTrees) {
    struct Row {
        int sourceLine;
        const char* name;
        // Device path to content; empty content for no file.
        std::vector<std::pair<std::string, std::string>> files;
        // Passes --strict to the run. The first two rows differ in nothing else: the same tree
        // with one warning ends with 0 without the flag and with 1 under it, and the printed text
        // is the same. Missing profiling results are no warning, so the third row ends with 0 even
        // when strict.
        bool strict;
        int status;
        // Expected output; "ROOT" stands for the tree's root.
        std::string out;
    };
    // Most rows write an empty document here. Without the file the summary would gain its clause
    // about missing profiling results, and the expected text of every such row would have to carry
    // it.
    const std::string profiling = "data/misc/media/media_codecs_profiling_results.xml";
    // A complete and faultless document with a single codec, usable as a main list or as a
    // performance list. Rows use it where the finding must come from somewhere else in the tree.
    const std::string oneCodec =
        doc("<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/></Decoders>");
    const std::string codec =
        "<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">\n"
        "<Limit name=\"sharpness\"/></MediaCodec></Decoders>";
    // The words after 'stopped early' depend on the file that failed. A refused main list empties
    // the codec map, so its summary says so; a refused performance list or profiling results file
    // keeps what came before and loses the later entries. In the row without any codec, the
    // misspelt Decoder costs one warning, and the catalogue left empty by it costs one error.
    const Row rows[] = {
        {__LINE__,
         "warning allowed",
         {{"etc/media_codecs.xml", doc(codec)}, {profiling, doc("")}},
         false,
         0,
         "ROOT/etc/media_codecs.xml:3:1: warning: unknown limit 'sharpness' is ignored "
         "[unknown-limit]\n"
         "0 errors, 1 warning\n"},
        {__LINE__,
         "warning under --strict",
         {{"etc/media_codecs.xml", doc(codec)}, {profiling, doc("")}},
         true,
         1,
         "ROOT/etc/media_codecs.xml:3:1: warning: unknown limit 'sharpness' is ignored "
         "[unknown-limit]\n"
         "0 errors, 1 warning\n"},
        {__LINE__,
         "no profiling results file",
         {{"odm/etc/media_codecs.xml", oneCodec}},
         true,
         0,
         "0 errors, 0 warnings; no profiling results file (normal before the codecs are "
         "measured)\n"},
        {__LINE__,
         "no main list",
         {{profiling, doc("")}},
         false,
         1,
         "ROOT: error: no media_codecs.xml in /odm/etc, /vendor/etc or /etc [missing-main-list]\n"
         "1 error, 0 warnings; no main codec list, the catalogue has no codecs\n"},
        {__LINE__,
         "no main list, and something in the way where it is searched",
         {{"vendor", "not a directory"}, {"etc/media_codecs.xml/stray", "x"}, {profiling, doc("")}},
         false,
         1,
         "ROOT: error: no media_codecs.xml in /odm/etc, /vendor/etc or /etc; "
         "/vendor/etc/media_codecs.xml: Not a directory; /etc/media_codecs.xml is a directory "
         "[missing-main-list]\n"
         "1 error, 0 warnings; no main codec list, the catalogue has no codecs\n"},
        {__LINE__,
         "no main list, but a codec from the performance list",
         {{"etc/media_codecs_performance.xml", oneCodec}, {profiling, doc("")}},
         false,
         1,
         "ROOT: error: no media_codecs.xml in /odm/etc, /vendor/etc or /etc [missing-main-list]\n"
         "1 error, 0 warnings; no main codec list, 1 codec from the other files\n"},
        {__LINE__,
         "no codec at all",
         {{"vendor/etc/media_codecs.xml",
           doc("<Decoder>\n<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">\n<Limit "
               "name=\"size\" range=\"1x1-8x8\"/>\n</MediaCodec>\n</Decoder>")},
          {profiling, doc("")}},
         false,
         1,
         "ROOT/vendor/etc/media_codecs.xml:2:1: warning: unknown element 'Decoder' at the top "
         "level; did you mean 'Decoders'? (with 2 elements inside it) [unknown-element]\n"
         "ROOT/vendor/etc/media_codecs.xml: error: the load ends without a single codec: no "
         "MediaCodec element was read as a codec [no-codecs]\n"
         "1 error, 1 warning\n"},
        {__LINE__,
         "main list refused without a message",
         {{"vendor/etc/media_codecs.xml", doc("<Include/>")}, {profiling, doc("")}},
         false,
         1,
         "ROOT/vendor/etc/media_codecs.xml:2:1: error: Include needs an 'href' attribute naming "
         "the file to include [missing-attribute]\n"
         "1 error, 0 warnings; stopped early: /vendor/etc/media_codecs.xml (codec map "
         "emptied)\n"},
        {__LINE__,
         "profiling results unreachable for another reason than absence",
         {{"vendor/etc/media_codecs.xml", oneCodec}, {"data/misc", "not a directory"}},
         false,
         1,
         "ROOT/data/misc/media/media_codecs_profiling_results.xml: error: the file cannot be "
         "opened: Not a directory [open-failure]\n"
         "1 error, 0 warnings; stopped early: /data/misc/media/media_codecs_profiling_results.xml "
         "(later entries lost)\n"},
        {__LINE__,
         "failed performance list is an error",
         {{"vendor/etc/media_codecs.xml", oneCodec},
          {"etc/media_codecs_performance.xml", doc("<Decoders>\n<MediaCodec/>\n</Decoders>")},
          {profiling, doc("")}},
         false,
         1,
         "ROOT/etc/media_codecs_performance.xml:3:1: error: MediaCodec needs a 'name' attribute "
         "[missing-attribute]\n"
         "1 error, 0 warnings; stopped early: /etc/media_codecs_performance.xml (later entries "
         "lost)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.mkdir("etc");
        // Files are written in the order of the row, into a fresh tree for each row, so nothing of
        // one row is seen by the next. A path without directories, such as 'vendor' with some
        // text, makes a regular file where the search expects a directory.
        for (const auto& file : row.files) tree.write(file.first, file.second);
        std::vector<std::string> args{"check", "--root", tree.root()};
        if (row.strict) args.push_back("--strict");
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, row.status);
        // Each tree lies at a path of its own that is not known when the row is written, so the
        // placeholder is filled in at this point. The comparison is exact, which also fixes that
        // no finding is printed beyond those the row lists.
        EXPECT_EQ(run.out, withRoot(row.out, tree.root()));
        // Findings belong to standard output, including those about files that cannot be opened;
        // standard error stays empty even in rows that end with status 1.
        EXPECT_EQ(run.err, "");
    }
}

// One row per kind of finding, each with the exact lines it prints before
// the summary (findings and notes). "M" stands for
// ROOT/vendor/etc/media_codecs.xml, whose content is the row's main list;
// the performance list defines one clean codec, so that no row ends without
// codecs unless it means to, and the profiling results are empty.
TEST(ToolCheck, EveryKindOfFindingIsOneLocatedLine) {
    struct Row {
        int sourceLine;
        const char* name;
        // The whole text of the main list, usually made with doc(). Where a hexadecimal escape is
        // followed by a letter from a to f, the literal has to be split in two, as in "\xe9" "c":
        // the escape would otherwise take that letter as a further digit.
        std::string main;
        // The lines must be complete and in output order, each note after the finding it belongs
        // to. Even a cut in quoted text is fixed: of 39 letters followed by a two-byte character,
        // the expected line keeps the 39, because one byte more would split that character.
        std::vector<std::string> lines;
        // Other files of the tree, by device path.
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    const std::string codec = "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n";
    const std::string end = "\n</MediaCodec></Decoders>";
    const std::string settings =
        "<Settings><Setting name=\"render-depth\" value=\"4\"/></Settings>\n";
    const std::string dtd =
        "<!DOCTYPE MediaCodecs SYSTEM \"media_codecs.dtd\" [\n"
        "<!ATTLIST Quirk name CDATA \"warm-up\">\n"
        "<!ATTLIST MediaCodecs version CDATA #FIXED \"2\">\n"
        "<!ENTITY notes SYSTEM \"media_codecs_notes.xml\">\n]>\n";
    // Where most rows with an Include put the included file. It lies in vendor/etc beside the main
    // list, because an Include is resolved in the directory of the top-level file.
    const std::string x = "vendor/etc/media_codecs_x.xml";
    // clang-format off
    const Row rows[] = {
        // Elements passed over.
        {__LINE__, "typo", doc(codec + "<Limt name=\"size\" range=\"1x1-8x8\"/>" + end),
         {"M:3:1: warning: unknown element 'Limt' in MediaCodec; did you mean 'Limit'? [unknown-element]"}},
        {__LINE__, "letter case", doc(codec + "<quirk name=\"warm-up\"/>" + end),
         {"M:3:1: warning: unknown element 'quirk' in MediaCodec; did you mean 'Quirk'? [unknown-element]"}},
        {__LINE__, "no name close enough", doc("<Settings><Sharpness/></Settings>"),
         {"M:2:11: warning: unknown element 'Sharpness' in Settings [unknown-element]"}},
        {__LINE__, "misplaced", doc("<MediaCodec name=\"acme.dec\"/>"),
         {"M:2:1: warning: 'MediaCodec' at the top level is ignored: it belongs in Decoders or Encoders [misplaced-element]"}},
        {__LINE__, "misplaced with content: one finding", doc("<Decoders><Type name=\"video/x-acme\"><Limit name=\"size\"/><Feature name=\"f\"/></Type></Decoders>"),
         {"M:2:11: warning: 'Type' in Decoders is ignored: it belongs in a MediaCodec (with 2 elements inside it) [misplaced-element]"}},
        {__LINE__, "content of an Include element", doc("<Include href=\"media_codecs_x.xml\"><Settings/></Include>"),
         {"M:2:36: warning: 'Settings' inside an Include element is ignored: only Include means something there; move it out of the Include [element-in-include]"},
         {{x, "<Included/>"}}},
        {__LINE__, "inner element of the same name", doc("<Settings>\n<Settings/>\n<Setting name=\"a\" value=\"1\"/>\n</Settings>"),
         {"M:3:1: warning: 'Settings' in Settings is ignored: it belongs at the top level [misplaced-element]",
          "M:3:1: warning: end tag of the inner 'Settings' ends the section opened at 2:1: what follows is read at the top level [section-ended-by-other-element]",
          "M:4:1: warning: 'Setting' at the top level is ignored: it belongs in Settings [misplaced-element]"}},
        {__LINE__, "included file's own Decoders", doc("<Decoders>\n<Include href=\"media_codecs_x.xml\"/>\n<MediaCodec name=\"b.dec\"/>\n</Decoders>"),
         {"ROOT/vendor/etc/media_codecs_x.xml:1:37: warning: end tag of 'Decoders', the root element of this included file, ends the section opened at M:2:1: what follows is read at the top level [section-ended-by-other-element]",
          "M:3:1: note: 'media_codecs_x.xml' is included here",
          "M:4:1: warning: 'MediaCodec' at the top level is ignored: it belongs in Decoders or Encoders [misplaced-element]"},
         {{x, "<Decoders><MediaCodec name=\"a.dec\"/></Decoders>\n"}}},
        {__LINE__, "file included twice: one finding, every inclusion a note", doc("<Include href=\"media_codecs_x.xml\"/>\n<Include href=\"media_codecs_x.xml\"/>"),
         {"ROOT/vendor/etc/media_codecs_x.xml:1:11: warning: unknown element 'Settngs' at the top level; did you mean 'Settings'? [unknown-element]",
          "M:2:1: note: 'media_codecs_x.xml' is included here",
          "M:3:1: note: 'media_codecs_x.xml' is included here"},
         {{x, "<Included><Settngs/></Included>\n"}}},
        // Attributes.
        {__LINE__, "ranges on a range limit", doc(codec + "<Limit name=\"size\" range=\"1x1-8x8\" ranges=\"1\"/>" + end),
         {"M:3:1: warning: attribute 'ranges' of 'Limit' has no effect: a range limit takes no 'ranges'; remove it [attribute-without-effect]"}},
        {__LINE__, "required on a feature with a value", doc(codec + "<Feature name=\"modes\" value=\"VBR\" required=\"true\"/>" + end),
         {"M:3:1: warning: 'required' has no effect on feature 'modes', which has a value: the load keeps only the value; remove it [attribute-without-effect]"}},
        {__LINE__, "update on a Type that contradicts its MediaCodec", doc(codec + "<Type name=\"video/x-acme-hd\" update=\"true\"/>" + end),
         {"M:3:1: warning: Type 'video/x-acme-hd' has update=\"true\", but its MediaCodec creates the codec, so the type is created; remove the Type's update [type-update-contradicts-codec]"}},
        {__LINE__, "attribute from the DTD", dtd + doc(codec + "<Quirk/>" + end),
         {"M:8:1: warning: attribute 'name' of 'Quirk' is not in the file: the DTD's default \"warm-up\" is used [dtd-default]"}},
        {__LINE__, "undeclared entity", dtd + doc(codec + "<Quirk name=\"a\"/>&undeclared;" + end),
         {"M:8:18: warning: entity reference '&undeclared;' skipped: the entity is not declared [skipped-entity]"}},
        {__LINE__, "undeclared entity in an attribute, the DTD not read", "<!DOCTYPE MediaCodecs SYSTEM \"media_codecs.dtd\">\n" + doc(codec + "<Quirk name=\"warm-&phase;\"/>" + end),
         {"M:4:1: warning: entity reference '&phase;' in attribute 'name' of Quirk is dropped: the file declares no such entity and the DTD is not read, so the value reads 'warm-'; write the text itself [skipped-entity]"}},
        {__LINE__, "external entity", dtd + doc(codec + "&notes;" + end),
         {"M:8:1: warning: external entity '&notes;' (\"media_codecs_notes.xml\") not read [skipped-entity]"}},
        {__LINE__, "text", doc(settings + "<Decoders>2</Decoders>"),
         {"M:3:11: warning: text \"2\" in 'Decoders' ignored: text means nothing in these files [ignored-text]"}},
        {__LINE__, "text with a control byte", doc("<Settings>\n  two&#13;lines\x7f\n</Settings>"),
         {"M:3:3: warning: text \"two\\rlines\\x7f\" in 'Settings' ignored: text means nothing in these files [ignored-text]"}},
        {__LINE__, "long text cut at a character", doc("<Settings>" + std::string(39, 'a') + "\xc3\xa9" + "bbb</Settings>"),
         {"M:2:11: warning: text \"" + std::string(39, 'a') + "...\" in 'Settings' ignored: text means nothing in these files [ignored-text]"}},
        // Values the load stores without reading them.
        {__LINE__, "boolean that is none", doc(codec + "<Feature name=\"tunneled\" optional=\"maybe\"/>" + end),
         {"M:3:1: warning: optional=\"maybe\" on Feature 'tunneled' is not a boolean: it is read as false; write true or false [invalid-boolean]"}},
        {__LINE__, "boolean of a codec, from a character reference", doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\" update=\"&#x6A;a\"/></Decoders>"),
         {"M:2:11: warning: update=\"ja\" on MediaCodec 'acme.dec' is not a boolean: it is read as false; write true or false [invalid-boolean]"}},
        {__LINE__, "boolean of a setting, from the DTD", "<!DOCTYPE MediaCodecs [\n<!ATTLIST Setting update CDATA \"1st\">\n]>\n" + doc(settings),
         {"M:5:11: warning: attribute 'update' of 'Setting' is not in the file: the DTD's default \"1st\" is used [dtd-default]",
          "M:5:11: warning: update=\"1st\" on Setting 'render-depth' is not a boolean: it is read as false; write true or false [invalid-boolean]"}},
        {__LINE__, "range without the shape of its limit", doc(codec + "<Limit name=\"bitrate\" range=\"abc\"/>" + end),
         {"M:3:1: warning: limit 'bitrate' stores abc as 'bitrate-range', which is not a range of numbers such as 1-40000000: the codec framework cannot read it [invalid-limit-value]"}},
        {__LINE__, "maximum that is no number", doc(codec + "<Limit name=\"channel-count\" max=\"two\"/>" + end),
         {"M:3:1: warning: limit 'channel-count' stores two as 'max-channel-count', which is not a number such as 2: the codec framework cannot read it [invalid-limit-value]"}},
        {__LINE__, "size range with a bad size", doc(codec + "<Limit name=\"size\" min=\"64x64\" max=\"1920\"/>" + end),
         {"M:3:1: warning: limit 'size' stores 64x64-1920 as 'size-range', which is not a range of sizes such as 64x64-1920x1080: the codec framework cannot read it [invalid-limit-value]"}},
        {__LINE__, "empty maximum", doc(codec + "<Limit name=\"channel-count\" max=\"\"/>" + end),
         {"M:3:1: warning: limit 'channel-count' has an empty 'max' attribute: nothing is stored [invalid-limit-value]"}},
        {__LINE__, "unknown limit", doc(codec + "<Limit name=\"bitrat\"/>" + end),
         {"M:3:1: warning: unknown limit 'bitrat' is ignored; did you mean 'bitrate'? [unknown-limit]"}},
        {__LINE__, "unknown limit with attributes", doc(codec + "<Limit name=\"bitrat\" range=\"1-2\"/>" + end),
         {"M:3:1: error: unknown limit 'bitrat'; did you mean 'bitrate'? (an unknown limit takes no attribute besides 'name', so this one is refused) [unknown-limit]"}},
        {__LINE__, "limit after a Type", doc(codec + "<Type name=\"video/x-acme-hd\"/>\n<Limit name=\"size\" range=\"1x1-8x8\"/>" + end),
         {"M:4:1: warning: Limit 'size' applies to no media type and is ignored: after a Type element, move it into a Type [no-active-type]"}},
        // Elements refused.
        {__LINE__, "refused without a message", doc(codec + "<Type/>" + end),
         {"M:3:1: error: Type needs a 'name' attribute [missing-attribute]"}},
        {__LINE__, "missing name", doc(codec + "<Quirk/>" + end),
         {"M:3:1: error: Quirk needs a 'name' attribute [missing-attribute]"}},
        {__LINE__, "missing value", doc("<Settings><Setting name=\"a\"/></Settings>"),
         {"M:2:11: error: Setting needs a 'value' attribute [missing-attribute]"}},
        {__LINE__, "misspelt attribute", doc(codec + "<Limit nmae=\"bitrate\" range=\"1-2\"/>" + end),
         {"M:3:1: error: unknown attribute 'nmae' on Limit; did you mean 'name'? [unknown-attribute]"}},
        {__LINE__, "misspelt attribute of a Setting", doc("<Settings><Setting name=\"a\" vlaue=\"1\"/></Settings>"),
         {"M:2:11: error: unknown attribute 'vlaue' on Setting; did you mean 'value'? [unknown-attribute]"}},
        {__LINE__, "unknown attribute", doc(codec + "<Quirk name=\"a\" colour=\"red\"/>" + end),
         {"M:3:1: error: unknown attribute 'colour' on Quirk; Quirk takes name [unknown-attribute]"}},
        {__LINE__, "setting defined twice", doc("<Settings>\n<Setting name=\"depth\" value=\"1\"/>\n<Setting name=\"depth\" value=\"2\"/>\n</Settings>"),
         {"M:4:1: error: setting 'depth' is already defined; add update=\"true\" to replace its value [setting-defined-twice]",
          "M:3:1: note: setting 'depth' is first defined here"}},
        {__LINE__, "update of an undefined setting", doc("<Settings>\n<Setting name=\"render-depth\" value=\"1\"/>\n<Setting name=\"render-dept\" value=\"2\" update=\"true\"/>\n</Settings>"),
         {"M:4:1: error: update of setting 'render-dept', which is not defined; did you mean 'render-depth'? [setting-not-defined]"}},
        {__LINE__, "codec defined twice", doc(codec + "</MediaCodec>\n<MediaCodec name=\"acme.dec\" type=\"video/x-acme\">" + end),
         {"M:4:1: error: codec 'acme.dec' is already defined; add update=\"true\" to change it [codec-defined-twice]",
          "M:2:11: note: codec 'acme.dec' is first defined here"}},
        {__LINE__, "update of an undefined codec", doc(codec + "</MediaCodec>\n<MediaCodec name=\"acme.dek\" update=\"true\">" + end),
         {"M:4:1: error: update of codec 'acme.dek', which is not defined; did you mean 'acme.dec'? [codec-not-defined]"}},
        {__LINE__, "type defined twice", doc(codec + "<Type name=\"video/x-acme\"/>" + end),
         {"M:3:1: error: media type 'video/x-acme' of codec 'acme.dec' is already defined; remove this Type, or give the MediaCodec update=\"true\" to change the type [type-defined-twice]",
          "M:2:11: note: media type 'video/x-acme' is first defined here"}},
        {__LINE__, "update of an undefined type", doc(codec + "</MediaCodec>\n<MediaCodec name=\"acme.dec\" type=\"video/x-acne\" update=\"true\">" + end),
         {"M:4:1: error: media type 'video/x-acne' of codec 'acme.dec' is updated but not defined; did you mean 'video/x-acme'? [type-not-defined]"}},
        {__LINE__, "limit attributes that do not fit", doc(codec + "<Limit name=\"channel-count\" min=\"1\" max=\"2\"/>" + end),
         {"M:3:1: error: limit 'channel-count' takes no 'min' attribute; remove it [invalid-limit]"}},
        {__LINE__, "feature both optional and required", doc(codec + "<Feature name=\"tunneled\" optional=\"true\" required=\"yes\"/>" + end),
         {"M:3:1: error: feature 'tunneled' is both optional and required: give only one of the two [feature-optional-and-required]"}},
        {__LINE__, "include name against the rule", doc("<Include href=\"media_codecs-x.xml\"/>"),
         {"M:2:1: error: invalid include file name 'media_codecs-x.xml': an included file is named media_codecs_NAME.xml with ASCII letters, digits, '.' and '_' only, and lies in the directory of the top-level file; did you mean 'media_codecs_x.xml'? [invalid-include-name]"},
         {{x, "<Included/>"}}},
        {__LINE__, "missing include", doc("<Include href=\"media_codecs_y.xml\"/>"),
         {"M:2:1: error: included file 'media_codecs_y.xml' (ROOT/vendor/etc/media_codecs_y.xml) cannot be opened: No such file or directory; did you mean 'media_codecs_x.xml'? [open-failure]"},
         {{x, "<Included/>"}}},
        {__LINE__, "file that includes itself", doc("<Include href=\"media_codecs_x.xml\"/>"),
         {"ROOT/vendor/etc/media_codecs_x.xml:1:11: error: 'media_codecs_x.xml' is already being read: a file cannot include itself, directly or through others; remove this Include [include-cycle]",
          "M:2:1: note: 'media_codecs_x.xml' is included here"},
         {{x, "<Included><Include href=\"media_codecs_x.xml\"/></Included>"}}},
        {__LINE__, "not well-formed", doc(codec + "<Limit name=\"size\" range=\"1x1-8x8\">" + end),
         {"M:4:3: error: end tag 'MediaCodec' does not close the open element 'Limit'; nothing after this point is read [malformed-xml]",
          "M:3:1: note: 'Limit' is opened here; end it with '/>' or '</Limit>'"}},
        // What the load did, in words: a wrapper whose content is read.
        {__LINE__, "unknown wrapper whose codec is read", doc("<Decoders><Disabled>\n<MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/>\n</Disabled></Decoders>"),
         {"M:2:11: warning: unknown element 'Disabled' in Decoders; the element means nothing, but what is inside it is still read: codec 'acme.dec' [unknown-element]"}},
        // A consequence of a stopped file is a note, not an error of its own.
        {__LINE__, "update of a codec lost with the main list", doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/>\n<Include href=\"media_codecs_gone.xml\"/></Decoders>"),
         {"M:3:1: error: included file 'media_codecs_gone.xml' (ROOT/vendor/etc/media_codecs_gone.xml) cannot be opened: No such file or directory [open-failure]",
          "ROOT/vendor/etc/media_codecs_performance.xml:2:11: note: codec 'acme.dec' is not defined here because the load of /vendor/etc/media_codecs.xml stopped at /vendor/etc/media_codecs.xml:3:1, which emptied the codec map: this update is lost; mend that failure, not this update [lost-with-stopped-file]"},
         {{"vendor/etc/media_codecs_performance.xml", doc("<Decoders><MediaCodec name=\"acme.dec\" update=\"true\"/></Decoders>")}}},
        // Values as written, also on a refused element.
        {__LINE__, "boolean of a Setting refused as defined twice", doc("<Settings>\n<Setting name=\"depth\" value=\"1\"/>\n<Setting name=\"depth\" value=\"2\" update=\"on\"/>\n</Settings>"),
         {"M:4:1: error: setting 'depth' is already defined, and update=\"on\" is no boolean: it reads as false; write update=\"true\" to replace its value [setting-defined-twice]",
          "M:3:1: note: setting 'depth' is first defined here"}},
        {__LINE__, "boolean of a refused MediaCodec", doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\" update=\"on\" colour=\"red\"/></Decoders>"),
         {"M:2:11: error: unknown attribute 'colour' on MediaCodec; MediaCodec takes name, type and update [unknown-attribute]",
          "M:2:11: warning: update=\"on\" on MediaCodec 'acme.dec' is not a boolean: it is read as false; write true or false [invalid-boolean]"}},
        {__LINE__, "update of an undefined setting as the file spells it", doc(settings + "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/></Decoders>"),
         {"ROOT/vendor/etc/media_codecs_performance.xml:2:11: error: update of setting 'deep-queue', which is not defined; remove update=\"yes\" to define it [setting-not-defined]"},
         {{"vendor/etc/media_codecs_performance.xml", doc("<Settings><Setting name=\"deep-queue\" value=\"2\" update=\"yes\"/></Settings>")}}},
        {__LINE__, "min above max of a refused Limit", doc(codec + "<Limit name=\"size\" min=\"64x64\" max=\"32x32\" colour=\"red\"/>" + end),
         {"M:3:1: error: unknown attribute 'colour' on Limit; Limit takes name, default, in, max, min, range, ranges, scale and value [unknown-attribute]",
          "M:3:1: warning: limit 'size' has min=\"64x64\" above max=\"32x32\": write the smaller one as min [invalid-limit-value]"}},
        {__LINE__, "range backwards", doc(codec + "<Limit name=\"bitrate\" range=\"10-1\"/>" + end),
         {"M:3:1: warning: limit 'bitrate' has range=\"10-1\", whose low end 10 is above its high end 1: write the low end first [invalid-limit-value]"}},
        {__LINE__, "default outside its range", doc(codec + "<Limit name=\"quality\" default=\"120\" range=\"0-100\"/>" + end),
         {"M:3:1: warning: limit 'quality' has default=\"120\" outside its range 0-100: give a default inside the range [invalid-limit-value]"}},
        {__LINE__, "media type with a blank", doc(codec + "<Type name=\"video/x-acme-hd \"/>" + end),
         {"M:3:1: warning: name=\"video/x-acme-hd \" of Type has a blank at its start or end, which the load keeps as part of the name; remove it [name-with-blanks]"}},
        {__LINE__, "limit in a MediaCodec without a type", doc("<Decoders><MediaCodec name=\"acme.dec\">\n<Limit name=\"size\" range=\"1x1-8x8\"/>" + end),
         {"M:3:1: warning: Limit 'size' applies to no media type and is ignored: the MediaCodec names no media type; give it a 'type' or move it into a Type [no-active-type]"}},
        // Suggestions.
        {__LINE__, "swapped letters are one edit", doc("<Decoders><MediaCodec name=\"acme.video.hevc\" type=\"video/x-acme\"/>\n<MediaCodec name=\"acme.video.avc\" type=\"video/x-acme\"/></Decoders>"),
         {"ROOT/vendor/etc/media_codecs_performance.xml:2:11: error: update of codec 'acme.video.hvec', which is not defined; did you mean 'acme.video.hevc'? [codec-not-defined]"},
         {{"vendor/etc/media_codecs_performance.xml", doc("<Decoders><MediaCodec name=\"acme.video.hvec\" update=\"true\"/></Decoders>")}}},
        {__LINE__, "no encoder suggested inside Decoders", doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/></Decoders>\n<Encoders><MediaCodec name=\"acme.enc\" type=\"video/x-acme\"/></Encoders>"),
         {"ROOT/vendor/etc/media_codecs_performance.xml:2:11: error: update of codec 'acme.enx', which is not defined; remove update=\"true\" to define it [codec-not-defined]"},
         {{"vendor/etc/media_codecs_performance.xml", doc("<Decoders><MediaCodec name=\"acme.enx\" update=\"true\"/></Decoders>")}}},
        {__LINE__, "attribute typo of one swap", doc(codec + "<Limit name=\"channel-count\" mxa=\"8\"/>" + end),
         {"M:3:1: error: unknown attribute 'mxa' on Limit; did you mean 'max'? [unknown-attribute]"}},
        {__LINE__, "no include file suggested that makes a cycle", doc("<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/><Include href=\"media_codecs_a.xml\"/></Decoders>"),
         {"ROOT/vendor/etc/media_codecs_b.xml:1:11: error: included file 'media_codecs_x.xml' (ROOT/vendor/etc/media_codecs_x.xml) cannot be opened: No such file or directory; did you mean 'media_codecs_y.xml'? [open-failure]",
          "ROOT/vendor/etc/media_codecs_a.xml:1:11: note: 'media_codecs_b.xml' is included here",
          "M:2:60: note: 'media_codecs_a.xml' is included here"},
         {{"vendor/etc/media_codecs_a.xml", "<Included><Include href=\"media_codecs_b.xml\"/></Included>\n"},
          {"vendor/etc/media_codecs_b.xml", "<Included><Include href=\"media_codecs_x.xml\"/></Included>\n"},
          {"vendor/etc/media_codecs_y.xml", "<Included/>\n"}}},
        // The whole include chain, innermost first.
        {__LINE__, "finding two includes deep", doc("<Decoders><Include href=\"media_codecs_a.xml\"/></Decoders>"),
         {"ROOT/vendor/etc/media_codecs_b.xml:1:59: warning: unknown element 'Limt' in MediaCodec; did you mean 'Limit'? [unknown-element]",
          "ROOT/vendor/etc/media_codecs_a.xml:1:11: note: 'media_codecs_b.xml' is included here",
          "M:2:11: note: 'media_codecs_a.xml' is included here"},
         {{"vendor/etc/media_codecs_a.xml", "<Included><Include href=\"media_codecs_b.xml\"/></Included>\n"},
          {"vendor/etc/media_codecs_b.xml", "<Included><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"><Limt name=\"size\"/></MediaCodec></Included>\n"}}},
        // Malformed XML in our words.
        {__LINE__, "a Latin-1 byte in a file that declares no encoding", doc("<Decoders><MediaCodec name=\"acme.d\xe9" "c\" type=\"video/x-acme\"/></Decoders>"),
         {"M:2:35: error: byte 0xE9 is not UTF-8, the encoding assumed for a file that declares none; save the file as UTF-8, or declare the encoding it is written in; nothing after this point is read [malformed-xml]"}},
        {__LINE__, "a Latin-1 byte in a file declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doc("<Decoders><MediaCodec name=\"acme.d\xe9" "c\" type=\"video/x-acme\"/></Decoders>"),
         {"M:3:35: error: byte 0xE9 is not UTF-8, the encoding the file declares (UTF-8); save the file as UTF-8, or declare the encoding it is written in; nothing after this point is read [malformed-xml]"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(row.main);
        // This list lies in etc, while rows that need a performance list of their own write it to
        // vendor/etc. Such a row adds a second file and does not overwrite this one.
        tree.write(
            "etc/media_codecs_performance.xml",
            doc("<Decoders><MediaCodec name=\"base.dec\" type=\"audio/x-base\"/></Decoders>"));
        tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));
        // Written last, so a row may also replace one of the files set up above by giving the same
        // device path.
        for (const auto& file : row.files) tree.write(file.first, file.second);
        const ToolRun run = runTool({"check", "--root", tree.root()});
        std::vector<std::string> lines;
        std::istringstream out(run.out);
        // Splitting at line ends yields no empty element for the final line break, so the last
        // element is the summary and can be removed by position.
        for (std::string line; std::getline(out, line);) lines.push_back(line);
        // Removing the last element of an empty vector is undefined behaviour. A run that printed
        // nothing, for example because the tool did not start, has to end the test here.
        ASSERT_FALSE(lines.empty());
        lines.pop_back();  // the summary
        bool error = false;
        std::vector<std::string> expected;
        // Taken by value on purpose: the placeholders are replaced inside this copy, and the row
        // itself stays as written.
        for (std::string line : row.lines) {
            // The expected exit status is derived from the expected lines. One line of severity
            // error gives status 1; warnings and notes alone give 0, because this test runs check
            // without --strict.
            error = error || line.find(": error: ") != std::string::npos;
            // A line such as 'M:3:1: warning' becomes the path of the main list followed by ':3:1:
            // warning'. The colon is part of the placeholder, so a plain capital M in a message is
            // left alone, but a new row must not use the letters 'M:' or 'ROOT' in any other
            // sense.
            for (const std::string& from : {std::string("M:"), std::string("ROOT")}) {
                const std::string to =
                    from == "M:" ? tree.path("vendor/etc/media_codecs.xml") + ":" : tree.root();
                // Replaces each occurrence and not just the first, since a message can name the
                // main list again in its middle, as in 'ends the section opened at M:2:1'. The
                // search goes on behind the inserted text, so a path that itself contained the
                // placeholder could not make the loop run without end.
                for (size_t at = line.find(from); at != std::string::npos;
                     at = line.find(from, at + to.size())) {
                    line.replace(at, from.size(), to);
                }
            }
            expected.push_back(line);
        }
        // Comparing the two vectors checks number, order and wording in one step, and a failure
        // prints both lists.
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(run.status, error ? 1 : 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolLog, RawLogLinesOnlyWithLogFlag) {
    // One line for each of the three files that stop in the broken tree, in the order main list,
    // performance list, profiling results. They carry the wording of the library's log, which
    // differs from the wording check uses for the same mistakes.
    const std::string lines =
        "E/MediaCodecsXmlParser: limit 'channel-count' with 'min' attribute\n"
        "E/MediaCodecsXmlParser: addSettingFromAttributes: updating non-existing setting\n"
        "E/MediaCodecsXmlParser: invalid include file name: media_codecs_profiling-video.xml\n";
    EXPECT_EQ(runTool({"check", "--root", "examples/broken"}).err, "");
    // The flag belongs to the tool as a whole and is accepted on either side of the subcommand;
    // both places must have the same effect.
    const std::vector<std::vector<std::string>> withLog = {
        {"--log", "check", "--root", "examples/broken"},
        {"check", "--log", "--root", "examples/broken"},
    };
    for (const auto& args : withLog) {
        SCOPED_TRACE(args[0]);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, lines);
        // The log lines are an addition on standard error. Standard output stays equal to the
        // golden text of the run without the flag, so a program reading the findings is not
        // disturbed by it.
        EXPECT_EQ(run.out, golden("check-broken.txt"));
    }
}

// Every command line that goes wrong before a tree is loaded: one line in
// the tool's words, then where to read more, and status 2.
TEST(ToolUsage, UsageErrorsAreOneLineAndAPointerToTheHelp) {
    struct Row {
        int sourceLine;
        // The rows fix which help a mistake gets. A near miss such as '--jsn' is answered with the
        // option meant; an option of another subcommand, such as '--json' given to check, with the
        // subcommands that take it; and a word close to nothing, such as '--bogus', with the bare
        // statement that it is unknown.
        std::vector<std::string> args;
        // Only the message itself: the loop adds the 'media-codecs: ' in front and the second
        // line. Lists of subcommands, options and formats are spelt out in it, so a new one means
        // changing several rows.
        std::string err;
        // The subcommand whose help the second line points to ("" for the
        // tool's).
        std::string help;
    };
    // A root that exists and loads without findings. In the rows that use it, the reason for
    // status 2 can then only lie in the command line and not in the tree it names.
    const std::string device = "examples/device";
    // clang-format off
    const Row rows[] = {
        {__LINE__, {}, "no subcommand given; the subcommands are show, check, explain, diff, report, schema, format, lsp, rules and help", ""},
        {__LINE__, {"--log"}, "no subcommand given; the subcommands are show, check, explain, diff, report, schema, format, lsp, rules and help", ""},
        {__LINE__, {"chek"}, "unknown subcommand 'chek'; did you mean 'check'?", ""},
        {__LINE__, {"Explain", "--root", device}, "unknown subcommand 'Explain'; did you mean 'explain'?", ""},
        {__LINE__, {"list"}, "unknown subcommand 'list'; did you mean 'lsp'?", ""},
        {__LINE__, {"help", "shwo"}, "unknown subcommand 'shwo'; did you mean 'show'?", ""},
        {__LINE__, {"help", "show", "check"}, "unexpected argument 'check'; help takes [SUBCOMMAND]", "help"},
        {__LINE__, {"--root", device, "show"}, "--root follows the subcommand that takes it (show, check, explain or format)", ""},
        {__LINE__, {"--lgo", "show"}, "unknown option '--lgo'; did you mean '--log'?", ""},
        {__LINE__, {"--bogus"}, "unknown option '--bogus'", ""},
        {__LINE__, {"show", "--jsn"}, "unknown option '--jsn' for show; did you mean '--json'?", "show"},
        {__LINE__, {"check", "--strcit"}, "unknown option '--strcit' for check; did you mean '--strict'?", "check"},
        {__LINE__, {"check", "--json"}, "unknown option '--json' for check; show, explain and diff take it", "check"},
        {__LINE__, {"show", "--format", "json"}, "unknown option '--format' for show; check, report, schema and rules take it", "show"},
        {__LINE__, {"diff", "--root", device, device}, "unknown option '--root' for diff; show, check, explain and format take it", "diff"},
        {__LINE__, {"show", "-x"}, "unknown option '-x' for show", "show"},
        {__LINE__, {"show", "--names=x"}, "--names takes no value", "show"},
        {__LINE__, {"check", "--strict=maybe"}, "--strict takes no value", "check"},
        {__LINE__, {"show", "--root", "a", "--root", "b"}, "--root is given more than once", "show"},
        {__LINE__, {"check", "--root=a", "--root", "a"}, "--root is given more than once", "check"},
        {__LINE__, {"--log", "check", "--log"}, "--log is given more than once", "check"},
        {__LINE__, {"show", "--root"}, "--root needs a value (DIR)", "show"},
        {__LINE__, {"show", "--root="}, "--root: the root directory must not be empty", "show"},
        {__LINE__, {"show", "--root", "--json"}, "--root: '--json' is an option, not a root directory (write ./--json for a directory of that name)", "show"},
        {__LINE__, {"check", "--root", "--strict"}, "--root: '--strict' is an option, not a root directory (write ./--strict for a directory of that name)", "check"},
        {__LINE__, {"show", "--root", "-x", "acme.audio.decoder.surround"}, "--root: '-x' is an option, not a root directory (write ./-x for a directory of that name)", "show"},
        {__LINE__, {"explain", "--root=--json", "a"}, "--root: '--json' is an option, not a root directory (write ./--json for a directory of that name)", "explain"},
        {__LINE__, {"check", "--format"}, "--format needs a value (text, json, sarif, github, junit, checkstyle or codeclimate)", "check"},
        {__LINE__, {"check", "--format", "xml"}, "--format takes text, json, sarif, github, junit, checkstyle or codeclimate, not 'xml'", "check"},
        {__LINE__, {"check", "--format=JSON"}, "--format takes text, json, sarif, github, junit, checkstyle or codeclimate, not 'JSON'", "check"},
        {__LINE__, {"check", "acme.video.decoder.stream"}, "unexpected argument 'acme.video.decoder.stream'; check takes none", "check"},
        {__LINE__, {"explain"}, "explain needs a CODEC, or --settings", "explain"},
        {__LINE__, {"explain", "--root", device, "a", "b", "c", "d"}, "unexpected argument 'd'; explain takes [CODEC [TYPE [KEY]]]", "explain"},
        {__LINE__, {"explain", "--settings", "acme.audio.decoder.surround"}, "explain --settings takes no CODEC, but was given 'acme.audio.decoder.surround'", "explain"},
        {__LINE__, {"format"}, "format needs a FILE or --root DIR", "format"},
        {__LINE__, {"format", "--root", device, "x.xml"}, "format takes a FILE or --root DIR, not both", "format"},
        {__LINE__, {"format", "--check", "--diff", "x.xml"}, "--check and --diff do not go together", "format"},
        {__LINE__, {"format", "--indent", "-1", "x.xml"}, "--indent: takes a number of spaces from 0 (a tab) to 16, not '-1'", "format"},
        {__LINE__, {"diff"}, "diff needs ROOT_A ROOT_B", "diff"},
        {__LINE__, {"diff", device}, "diff needs ROOT_B", "diff"},
        {__LINE__, {"diff", device, device, "examples/broken"}, "unexpected argument 'examples/broken'; diff takes ROOT_A ROOT_B", "diff"},
        {__LINE__, {"diff", device, ""}, "ROOT_B: the root directory must not be empty", "diff"},
        // What the command line holds is escaped like everything else.
        {__LINE__, {"show", "--bad\x1b[2Joption"}, "unknown option '--bad\\x1b[2Joption' for show", "show"},
    };
    // clang-format on
    for (const Row& row : rows) {
        // Joins the arguments for the trace printed on failure. The run itself gets the separate
        // arguments, so the blanks added here have no effect on it, and an empty argument shows up
        // as a double blank.
        std::string line;
        for (const std::string& arg : row.args) line += arg + " ";
        SCOPED_ROW_TRACE(row, line);
        const ToolRun run = runTool(row.args);
        EXPECT_EQ(run.status, 2);
        // A wrong command line must leave standard output empty, so that a script which reads the
        // tool's output does not take an error text or a help page for a result.
        EXPECT_EQ(run.out, "");
        // The second line depends on the row: with help set to 'show' it reads "Try 'media-codecs
        // show --help'.", and with an empty string "Try 'media-codecs --help'." without a second
        // blank between the words.
        EXPECT_EQ(run.err, "media-codecs: " + row.err + "\nTry 'media-codecs " +
                               (row.help.empty() ? "" : row.help + " ") + "--help'.\n");
    }
}

// Names the tool cannot find come with the closest ones it knows.
TEST(ToolUsage, UnknownNamesComeWithTheClosestKnownOnes) {
    // The rows walk down the levels at which a name is looked up: codec, media type, then limit or
    // feature. On the last level the answer can be a rule instead of a guess: 'channel-count' is
    // the name of a Limit, so the message gives the key it is stored under, 'max-channel-count'.
    struct Row {
        int sourceLine;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string device = "examples/device";
    const std::string type = "audio/x-acme-surround";
    // clang-format off
    const Row rows[] = {
        {__LINE__, {"show", "--root", device, "acme.audio.decoder.surround", "acme.audio.decoder.surrond"}, "no codec named 'acme.audio.decoder.surrond' in the catalogue of examples/device; the closest are 'acme.audio.decoder.surround', 'acme.audio.encoder.surround', 'acme.video.decoder.stream'"},
        {__LINE__, {"explain", "--root", device, "acme.audio.decoder.surround", "audio/x-acme-surrond"}, "codec 'acme.audio.decoder.surround' has no media type 'audio/x-acme-surrond'; the closest is 'audio/x-acme-surround'"},
        {__LINE__, {"explain", "--root", device, "acme.audio.decoder.surround", type, "channel-count"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'channel-count'; a Limit named 'channel-count' is stored as 'max-channel-count'"},
        {__LINE__, {"explain", "--root", device, "acme.audio.decoder.surround", type, "bitrate"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'bitrate'; a Limit named 'bitrate' is stored as 'bitrate-range'"},
        {__LINE__, {"explain", "--root", device, "acme.audio.decoder.surround", type, "sample-rate"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'sample-rate'; a Limit named 'sample-rate' is stored as 'sample-rate-ranges'"},
        // "size" is stored as "size-range", and "block-size" is a limit of
        // its own.
        {__LINE__, {"explain", "--root", device, "tessel.video.decoder", "video/x-tessel", "size"}, "media type 'video/x-tessel' of codec 'tessel.video.decoder' has no limit or feature 'size'; a Limit named 'size' is stored as 'size-range'"},
        {__LINE__, {"explain", "--root", device, "acme.audio.decoder.surround", type, "downmix-layout"}, "media type 'audio/x-acme-surround' of codec 'acme.audio.decoder.surround' has no limit or feature 'downmix-layout'; the closest are 'downmix-layouts', 'bitrate-range', 'max-channel-count'"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.args.back());
        const ToolRun run = runTool(row.args);
        // Status 1 and not 2: the command line is well formed, and it is the tree that lacks the
        // name. For the same reason the message stands alone, without the line that points to the
        // help.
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
    // Searching backwards from position 0 can match at position 0 alone, so a result of 0 means
    // that the output starts with this text. Only the usage line is fixed; the rest of the help
    // can be reworded without touching the test.
    EXPECT_EQ(top.out.rfind("Usage: media-codecs [--log] SUBCOMMAND [ARGUMENTS]\n", 0), 0u)
        << top.out;
    // The last entry has a wrong option after the request for help and still expects status 0:
    // help is answered before the rest of the line is judged. The entry that starts with --log
    // shows that a flag of the tool may stand in front.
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
        // The blank after the subcommand belongs to the expected start, so a longer word that
        // merely begins with the same letters would not pass.
        EXPECT_EQ(help.out.rfind(std::string("Usage: media-codecs [--log] ") + subcommand + " ", 0),
                  0u)
            << help.out;
        // Help wins over whatever else the line holds.
        const std::vector<std::vector<std::string>> same = {
            {subcommand, "--help"}, {subcommand, "-h"}, {"--log", subcommand, "--bogus", "-h"}};
        // All of these are compared with the text of 'help SUBCOMMAND' from above, so the ways to
        // ask cannot drift apart. The third has both the tool's own flag and an unknown option
        // around the request.
        for (const auto& args : same) EXPECT_EQ(runTool(args).out, help.out);
        const ToolRun version = runTool({subcommand, "--version"});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "media-codecs 1.0.0\n");
    }
    EXPECT_EQ(runTool({"--version"}).out, "media-codecs 1.0.0\n");
    // A word after "--" is an argument, not a request for help.
    const ToolRun codec = runTool({"show", "--root", "examples/device", "--", "--help"});
    // Were the word taken as an option, the run would print a help page and end with 0. Status 1
    // and a message that quotes '--help' as a codec name show that it went through the lookup in
    // the catalogue.
    EXPECT_EQ(codec.status, 1);
    EXPECT_EQ(codec.err.rfind("media-codecs: no codec named '--help' in the catalogue", 0), 0u)
        << codec.err;
}

// Exit statuses and paths at the edges: a failed main list in text form, a
// profiling results path that cannot be reached, a root given with a
// trailing "/".

TEST(ToolShow, TextOfBrokenTreeNamesTheFailureAndFails) {
    // The whole text is written out here, unlike the device tree's golden file, since it has to
    // show side by side what a failed main list leaves behind: no codecs, the settings read before
    // the failure, and one line for each of the two other files that stopped.
    const ToolRun run = runTool({"show", "--root", "examples/broken"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        run.out,
        "root      examples/broken\n"
        "status    INVALID (-22), the main codec list failed and the codec map is empty\n"
        "failure   /vendor/etc/media_codecs_audio_decoders.xml:22:9: limit 'channel-count' "
        "takes no 'min' attribute; remove it [invalid-limit]\n"
        // The performance list and the profiling results stopped at a
        // bad entry too: their later entries are lost.
        "stopped   /vendor/etc/media_codecs_performance.xml:6:9: setting 'performance-profile' "
        "is already defined; add update=\"true\" to replace its value [setting-defined-twice]; "
        "the later entries of /vendor/etc/media_codecs_performance.xml are lost\n"
        "stopped   /data/misc/media/media_codecs_profiling_results.xml:8:5: invalid include file "
        "name 'media_codecs_profiling-video.xml': an included file is named "
        "media_codecs_NAME.xml with ASCII letters, digits, '.' and '_' only, and lies in the "
        "directory of the top-level file; did you mean 'media_codecs_profiling_video.xml'? "
        "[invalid-include-name]; the later entries of "
        "/data/misc/media/media_codecs_profiling_results.xml are lost\n"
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
    // This main list has no codecs, so check has something to say about it as well. The
    // expectations below look at the start of the output and at one phrase, and leave what else is
    // printed open.
    tree.writeMain(doc(""));
    // With a regular file in the middle of the path, opening anything below it fails with 'Not a
    // directory' and not with 'No such file or directory'. That difference is what separates this
    // case from a device that has not been measured yet.
    tree.write("data/misc", "not a directory\n");
    for (const char* strict : {"", "--strict"}) {
        SCOPED_TRACE(strict);
        std::vector<std::string> args{"check", "--root", tree.root()};
        if (*strict != '\0') args.push_back(strict);
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "");
        // The finding must open the output and name the profiling results file itself, not the
        // file at data/misc that stands in the way.
        EXPECT_EQ(run.out.rfind(tree.path(kProfilingResults) + ": error: ", 0), 0u) << run.out;
        // This phrase is the summary's remark for a file that is merely absent. Printing it here
        // would call a broken tree normal.
        EXPECT_EQ(run.out.find("no profiling results file"), std::string::npos) << run.out;
    }
}

// A trailing "/" of the root is dropped: every path reads as with the bare
// root, and none holds "//". Only the root itself is echoed as given.
TEST(ToolPaths, TrailingSlashOfTheRootIsDropped) {
    TempTree tree;
    // The tree has a finding in each of three files, so that the output holds a path of every
    // sort: 'sharpness' is a warning in the main list, a size with a minimum but no maximum is an
    // error in the included file, and a Setting without a value is an error in the performance
    // list.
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
    // Returns the text without the lines that start with the given prefix. It is needed for show,
    // whose 'root' line repeats the argument as typed and so differs between the two runs by
    // design. Each kept line gets its line break back, which the reading loop had removed.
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
    // Here the texts can be compared unaltered, because check has no line that echoes the root; it
    // merely puts the root in front of each path.
    EXPECT_EQ(checkSlashed.out, check.out);

    const ToolRun show = runTool({"show", "--root", bare});
    const ToolRun showSlashed = runTool({"show", "--root", slashed});
    EXPECT_EQ(show.status, 1);
    EXPECT_NE(show.out.find("failure   /vendor/etc/media_codecs_more.xml:3:5: "), std::string::npos)
        << show.out;
    EXPECT_EQ(showSlashed.status, show.status);
    // The other half of the rule: the echoed root keeps the '/' it was typed with, so the line
    // removed below is known to differ in the expected way and is not just ignored.
    EXPECT_NE(showSlashed.out.find("root      " + slashed + "\n"), std::string::npos)
        << showSlashed.out;
    EXPECT_EQ(without(showSlashed.out, "root "), without(show.out, "root "));

    const ToolRun json = runTool({"show", "--json", "--root", bare});
    const ToolRun jsonSlashed = runTool({"show", "--json", "--root", slashed});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(jsonSlashed.status, json.status);
    // Not const, because the 'root' member has to be erased before the two documents are compared.
    // It is checked on its own first, as the slashed form.
    Json doc = Json::parse(json.out);
    Json docSlashed = Json::parse(jsonSlashed.out);
    EXPECT_EQ(doc.at("failure").at("file"), "/vendor/etc/media_codecs_more.xml");
    EXPECT_EQ(docSlashed.at("root"), slashed);
    doc.erase("root");
    docSlashed.erase("root");
    EXPECT_EQ(docSlashed, doc);

    // Joining 'ROOT/' and '/vendor/etc' without care would give 'ROOT//vendor/etc'. The search
    // covers everything the six runs printed, so a message that came to hold '//' for any other
    // reason, such as a web address, would fail here too.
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
#if defined(QUILLSTREAM_UNDER_SANITIZER)
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than any limit allows";
#else
    // Two trees that run out in different places. In this one it is the number of codecs that
    // counts: 200000 of them in the main list, none of which is large.
    TempTree large;
    large.writeMain(crowdedDecodersDoc(200000));
    TempTree longValue;
    longValue.writeMain(doc("<Decoders><MediaCodec name=\"acme.video.decoder\"/></Decoders>"));
    // A value of 48 MiB (50331648 bytes) fits once into the 64 MiB the run is given, but a second
    // copy would bring it to 96 MiB. It also stays below the 64 MiB a configuration file may have,
    // so the run ends for want of memory and not because the file is refused for its size.
    longValue.write("vendor/etc/media_codecs_performance.xml",
                    settingsDoc("<Setting name=\"acme-long\" value=\"" +
                                std::string(size_t{48} << 20, 'v') + "\"/>"));
    for (const TempTree* tree : {&large, &longValue}) {
        for (const char* command : {"show", "check"}) {
            SCOPED_TRACE(std::string(command) + " " + tree->root());
            // The third argument limits the address space of the tool's process, here to 67108864
            // bytes; the test itself runs without that limit and can build the large trees.
            // Standard output is still captured, as in the runs without a limit.
            const ToolRun run =
                runTool({command, "--root", tree->root()}, Stdout::kCaptured, size_t{64} << 20);
            EXPECT_EQ(run.status, 2);
            // Nothing at all may be printed. A catalogue that silently lacks the codecs or
            // settings lost to the shortage would look like a valid answer to whoever reads it.
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "media-codecs: out of memory\n");
        }
    }
#endif
}

// --fix rewrites exactly the bytes of a certain suggestion, in start and end
// tags, prints each change, then checks the fixed tree.
TEST(ToolCheck, FixRewritesOnlyTheNamesItIsSureOf) {
    struct Row {
        int sourceLine;
        const char* name;
        // The main list's content inside MediaCodecs (a codec around it).
        std::string before;
        // Compared with the file byte for byte after the run, so blanks, quotes and line breaks
        // that are not part of a corrected name have to survive. The row with two blanks before
        // 'vlaue' is there to show that.
        std::string after;
        // The fixed lines, "M" for the main list's path.
        std::vector<std::string> fixed;
    };
    const std::string open = "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\">\n";
    const std::string close = "\n</MediaCodec></Decoders>";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "misspelt element, start and end tag",
         open + "<Limt name=\"size\" range=\"1x1-8x8\">\n</Limt>" + close,
         open + "<Limit name=\"size\" range=\"1x1-8x8\">\n</Limit>" + close,
         {"M:3:2: fixed: 'Limt' -> 'Limit' [unknown-element]",
          "M:4:3: fixed: 'Limt' -> 'Limit' [unknown-element]"}},
        {__LINE__, "letter case of an element", open + "<quirk name=\"warm-up\"/>" + close,
         open + "<Quirk name=\"warm-up\"/>" + close,
         {"M:3:2: fixed: 'quirk' -> 'Quirk' [unknown-element]"}},
        {__LINE__, "misspelt attribute", "<Settings><Setting name=\"depth\"  vlaue=\"1\"/></Settings>",
         "<Settings><Setting name=\"depth\"  value=\"1\"/></Settings>",
         {"M:2:34: fixed: 'vlaue' -> 'value' [unknown-attribute]"}},
        {__LINE__, "letter case of an attribute", open + "<Quirk Name=\"warm-up\"/>" + close,
         open + "<Quirk name=\"warm-up\"/>" + close,
         {"M:3:8: fixed: 'Name' -> 'name' [unknown-attribute]"}},
        {__LINE__, "no close name: nothing changes", "<Settings><Sharpness/></Settings>",
         "<Settings><Sharpness/></Settings>", {}},
        {__LINE__, "attribute with two letters swapped", open + "<Limit name=\"channel-count\" mxa=\"8\"/>" + close,
         open + "<Limit name=\"channel-count\" max=\"8\"/>" + close,
         {"M:3:29: fixed: 'mxa' -> 'max' [unknown-attribute]"}},
        {__LINE__, "include name with one file that fits", "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/></Decoders>\n<Include href=\"media_codecs_vidoe.xml\"/>",
         "<Decoders><MediaCodec name=\"acme.dec\" type=\"video/x-acme\"/></Decoders>\n<Include href=\"media_codecs_video.xml\"/>",
         {"M:3:16: fixed: 'media_codecs_vidoe.xml' -> 'media_codecs_video.xml' [open-failure]"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(doc(row.before));
        tree.write(
            "etc/media_codecs_performance.xml",
            doc("<Decoders><MediaCodec name=\"base.dec\" type=\"audio/x-base\"/></Decoders>"));
        tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));
        // The one file an Include with a misspelt name can mean.
        tree.write("vendor/etc/media_codecs_video.xml", "<Included/>\n");
        const std::string main = tree.path("vendor/etc/media_codecs.xml");
        const ToolRun run = runTool({"check", "--fix", "--root", tree.root()});
        // The file is read back from the tree, so the test checks what --fix wrote and not just
        // what it printed. A row without a certain fix expects the file to be as it was.
        EXPECT_EQ(readFile(main), doc(row.after));
        std::string expected;
        // Drops the 'M' and puts the real path in its place: 'M:3:2: fixed: ...' becomes the path
        // followed by ':3:2: fixed: ...'. Only the first character is a placeholder here, unlike
        // in the test of single findings.
        for (const std::string& line : row.fixed) expected += main + line.substr(1) + "\n";
        // The fixed lines, how many were fixed and how many findings remain,
        // then the check of the fixed tree.
        const ToolRun after = runTool({"check", "--root", tree.root()});
        // Counts what is left through the JSON form of check, a separate run on the fixed tree.
        // The number in the expected line is thus worked out from the tree and does not have to be
        // kept in each row.
        const size_t left =
            Json::parse(runTool({"check", "--format", "json", "--root", tree.root()}).out)
                .at("findings")
                .size();
        // The count is of findings, not of changed places: the first row prints two fixed lines,
        // one for each tag, and still reads 'fixed 1 finding in 1 round'. Each row with a fix has
        // a single finding to mend, which is why the text can be constant.
        expected += row.fixed.empty() ? "no certain fix" : "fixed 1 finding in 1 round";
        // Chooses between three wordings by number. The row that nothing can be fixed in keeps its
        // one unknown element and gives 'no certain fix; 1 finding remains'.
        expected += left == 0 ? "; no finding remains\n"
                              : "; " + std::to_string(left) +
                                    (left == 1 ? " finding remains\n" : " findings remain\n");
        // The output of a --fix run is the changed places, the line with the counts, and then
        // exactly what a plain check of the fixed tree prints. Appending that second run's output
        // avoids spelling it out for each row.
        EXPECT_EQ(run.out, expected + after.out);
        // The status tells the state after the fixing. A tree whose last error was mended ends
        // with 0, although the run began with a finding.
        EXPECT_EQ(run.status, after.status);
        EXPECT_EQ(run.err, "");
    }
}

TEST(ToolCheck, WarningRulesCanBeLeftOut) {
    // Runs check on the broken example with the given options and returns those of five watched
    // rules that occur in its output. The rules come back in the order of the list inside and not
    // in the order of the findings, so the expected vectors must keep to that order.
    const auto lines = [](const std::vector<std::string>& options) {
        std::vector<std::string> args{"check", "--root", "examples/broken"};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = runTool(args);
        // Holds for each use of the lambda, since switching off warnings leaves the errors of the
        // tree in place. It has to be an EXPECT: the bare return inside an ASSERT does not compile
        // in a function that returns a value.
        EXPECT_EQ(run.status, 1);
        std::vector<std::string> rules;
        for (const char* rule : {"[unknown-element]", "[misplaced-element]", "[invalid-limit]",
                                 "[setting-defined-twice]", "[invalid-include-name]"}) {
            // Searches for the rule with its brackets, the form in which it ends a finding, so
            // that the same word in the middle of a message does not count.
            if (run.out.find(rule) != std::string::npos) rules.emplace_back(rule);
        }
        return rules;
    };
    const std::vector<std::string> errors = {"[invalid-limit]", "[setting-defined-twice]",
                                             "[invalid-include-name]"};
    // The two warning rules come first and the three error rules after them, the same order as in
    // the lambda's list. The vector without the typo is put together in the same way.
    std::vector<std::string> all = {"[unknown-element]", "[misplaced-element]"};
    all.insert(all.end(), errors.begin(), errors.end());
    EXPECT_EQ(lines({}), all);
    std::vector<std::string> withoutTypo = {"[misplaced-element]"};
    withoutTypo.insert(withoutTypo.end(), errors.begin(), errors.end());
    EXPECT_EQ(lines({"--disable", "unknown-element"}), withoutTypo);
    // Options take effect from left to right: all warnings go, then one rule returns. Among the
    // watched rules that leaves the same set as switching off unknown-element alone. It also shows
    // that 'all' does not reach the error rules, which are still in the result.
    EXPECT_EQ(lines({"--disable", "all", "--enable", "misplaced-element"}), withoutTypo);
    // The other spelling of the option: the value behind '=' and two rules in one list separated
    // by a comma. With both watched warnings gone, the three error rules remain.
    EXPECT_EQ(lines({"--disable=unknown-element,misplaced-element"}), errors);
    const ToolRun typo =
        runTool({"check", "--root", "examples/broken", "--disable", "unknwn-element"});
    // A misspelt rule is a mistake in the command line and is refused with status 2. Ignoring it
    // would let a script believe that a rule is off while it still reports.
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.err,
              "media-codecs: --disable: no rule named 'unknwn-element'; did you mean "
              "'unknown-element'?\nTry 'media-codecs check --help'.\n");
    const ToolRun error =
        runTool({"check", "--root", "examples/broken", "--disable", "invalid-limit"});
    // An error rule is known but not allowed here, and the message says so instead of calling the
    // name unknown. It is refused with the same status as a misspelt one, before the tree is
    // judged.
    EXPECT_EQ(error.status, 2);
    EXPECT_EQ(error.err,
              "media-codecs: --disable: 'invalid-limit' is an error rule; errors cannot be "
              "switched off\nTry 'media-codecs check --help'.\n");
}

// A correct tree with every element kind and every limit shape, and a
// performance list and profiling results made of update elements (each
// Type saying update="true" as its MediaCodec does), draws no finding.
TEST(ToolCheck, RealisticTreeIsClean) {
    TempTree tree;
    // Several pairs in here lie close to a finding and must not draw one: 'aspect-ratio' twice,
    // which is two limits because the units differ; update="false" on a Type inside a codec that
    // is being created; a bitrate given by min and max where others use range; and optional="yes",
    // which counts as a boolean.
    tree.writeMain(
        doc("<Settings>\n"
            "  <Setting name=\"render-queue-depth\" value=\"4\"/>\n"
            "  <Setting name=\"low-power-offload\" value=\"true\"/>\n"
            "</Settings>\n"
            "<Decoders>\n"
            "  <Include href=\"media_codecs_audio.xml\"/>\n"
            "  <MediaCodec name=\"orbit.video.decoder\">\n"
            "    <Type name=\"video/x-orbit\">\n"
            "      <Limit name=\"size\" min=\"64x64\" max=\"3840x2160\"/>\n"
            "      <Limit name=\"alignment\" value=\"2x2\"/>\n"
            "      <Limit name=\"block-size\" value=\"16x16\"/>\n"
            "      <Limit name=\"block-count\" range=\"16-32640\"/>\n"
            "      <Limit name=\"blocks-per-second\" range=\"1-1958400\"/>\n"
            "      <Limit name=\"bitrate\" range=\"1-120000000\"/>\n"
            "      <Limit name=\"frame-rate\" range=\"1-120\"/>\n"
            "      <Limit name=\"aspect-ratio\" in=\"pixels\" range=\"1:4-4:1\"/>\n"
            "      <Limit name=\"aspect-ratio\" in=\"blocks\" range=\"1:8-8:1\"/>\n"
            "      <Limit name=\"concurrent-instances\" max=\"16\"/>\n"
            "      <Feature name=\"adaptive-playback\" required=\"true\"/>\n"
            "      <Feature name=\"tunneled-playback\" optional=\"yes\"/>\n"
            "      <Feature name=\"tile-layouts\" value=\"grid,strip\"/>\n"
            "    </Type>\n"
            "    <Quirk name=\"needs-output-warmup\"/>\n"
            "  </MediaCodec>\n"
            "</Decoders>\n"
            "<Encoders>\n"
            "  <MediaCodec name=\"orbit.video.encoder\" type=\"video/x-orbit\">\n"
            "    <Limit name=\"size\" min=\"128x96\" max=\"1920x1080\"/>\n"
            "    <Limit name=\"complexity\" range=\"0-2\" default=\"1\"/>\n"
            "    <Limit name=\"quality\" range=\"0-100\" default=\"70\" scale=\"linear\"/>\n"
            "    <Type name=\"video/x-orbit-lite\" update=\"false\">\n"
            "      <Limit name=\"bitrate\" min=\"1\" max=\"10000000\"/>\n"
            "    </Type>\n"
            "  </MediaCodec>\n"
            "</Encoders>"));
    // The codec stands directly in the root element, with no Decoders around it, because the
    // Include is already inside that section. A Decoders element of its own would end the
    // including file's section at its end tag and draw a warning.
    tree.write("vendor/etc/media_codecs_audio.xml",
               "<Included>\n"
               "  <MediaCodec name=\"orbit.audio.decoder\" type=\"audio/x-orbit\">\n"
               "    <Limit name=\"channel-count\" max=\"8\"/>\n"
               "    <Limit name=\"sample-rate\" ranges=\"8000,16000,44100-48000\"/>\n"
               "    <Limit name=\"bitrate\" range=\"32000-640000\"/>\n"
               "  </MediaCodec>\n"
               "</Included>\n");
    // Each element that touches something already defined says update="true"; left out, the same
    // elements would be refused as defined twice. The encoder is updated through the 'type'
    // attribute, the decoder through a Type element, and one range has the fraction 119.5 at its
    // low end.
    tree.write("vendor/etc/media_codecs_performance.xml",
               doc("<Settings><Setting name=\"render-queue-depth\" value=\"6\" "
                   "update=\"true\"/></Settings>\n"
                   "<Decoders>\n"
                   "  <MediaCodec name=\"orbit.video.decoder\" update=\"true\">\n"
                   "    <Type name=\"video/x-orbit\" update=\"true\">\n"
                   "      <Limit name=\"measured-frame-rate-1280x720\" range=\"240-290\"/>\n"
                   "      <Limit name=\"measured-frame-rate-1920x1080\" range=\"119.5-155\"/>\n"
                   "    </Type>\n"
                   "  </MediaCodec>\n"
                   "</Decoders>\n"
                   "<Encoders>\n"
                   "  <MediaCodec name=\"orbit.video.encoder\" type=\"video/x-orbit-lite\" "
                   "update=\"true\">\n"
                   "    <Limit name=\"measured-frame-rate-1280x720\" range=\"60-75\"/>\n"
                   "  </MediaCodec>\n"
                   "</Encoders>"));
    // Updates a codec of the main list that the performance list has already updated, with a limit
    // neither of them gave. It also keeps the summary free of the remark about missing profiling
    // results, which the exact text below does not allow for.
    tree.write(
        "data/misc/media/media_codecs_profiling_results.xml",
        doc("<Decoders>\n"
            "  <MediaCodec name=\"orbit.video.decoder\" type=\"video/x-orbit\" update=\"true\">\n"
            "    <Limit name=\"measured-blocks-per-second\" range=\"972000-1175040\"/>\n"
            "  </MediaCodec>\n"
            "</Decoders>"));
    // Under --strict a single warning would change the status as well, so text and status both
    // speak for a tree without findings.
    const ToolRun run = runTool({"check", "--strict", "--root", tree.root()});
    EXPECT_EQ(run.out, "0 errors, 0 warnings\n");
    EXPECT_EQ(run.status, 0);
}

// The --fix round trip on a copy of examples/broken: the certain fixes
// (Limt, the include name), their lines, then the check of the fixed tree,
// and the fixed files are the broken ones with exactly those bytes replaced.
TEST(ToolCheck, FixOfTheBrokenExample) {
    TempTree tree;
    // An absolute path, as the test itself copies and reads these files and does not rely on its
    // own working directory. The copy is needed because --fix writes into the tree it is given,
    // and the example must stay broken for the other tests.
    const std::string source = std::string(QUILLSTREAM_SOURCE_DIR) + "/examples/broken";
    // The target directory exists already. The option to overwrite lets the copy go through where
    // the tree holds a file of the same name, which would otherwise be an error; a copy that fails
    // throws and ends the test.
    std::filesystem::copy(source, tree.root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const ToolRun run = runTool({"check", "--fix", "--root", tree.root()});
    // Two kinds of mistakes are mended, but others remain for which there is no certain fix, so
    // the check at the end of the run still finds errors.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, withRoot(golden("check-broken-fix.txt"), tree.root()));
    const std::string decoders = "/vendor/etc/media_codecs_audio_decoders.xml";
    std::string expected = readFile(source + decoders);
    // Skips the '<' found with the name and replaces the four letters of 'Limt' by the five of
    // 'Limit'. Working out the expected text from the example keeps the test valid when other
    // parts of that file change.
    expected.replace(expected.find("<Limt ") + 1, 4, "Limit");
    EXPECT_EQ(readFile(tree.root() + decoders), expected);
    // The include name has one existing file that fits: it is fixed too.
    const std::string profiling = "/data/misc/media/media_codecs_profiling_results.xml";
    expected = readFile(source + profiling);
    // 32 is the length of the old name, and the new one is just as long: a single '-' becomes '_'.
    // The rest of the file, and so the place of everything behind the name, stays as it was.
    expected.replace(expected.find("media_codecs_profiling-video.xml"), 32,
                     "media_codecs_profiling_video.xml");
    EXPECT_EQ(readFile(tree.root() + profiling), expected);
    // A second run has nothing left to fix.
    const ToolRun again = runTool({"check", "--fix", "--root", tree.root()});
    // The second run must find nothing more to change, and say so before the findings that remain.
    // Fixing a tree twice thus gives the same files as fixing it once.
    EXPECT_EQ(again.out, "no certain fix; 4 findings remain\n" +
                             runTool({"check", "--root", tree.root()}).out);
}

// A performance list that is there but cannot be read as a file (a FIFO, a
// directory, a symbolic link loop) is found nowhere by the load, which
// passes it over without a message; check reports each candidate in the way
// as it reports the main list or the profiling results in that state.
TEST(ToolCheck, APerformanceListInTheWayIsReported) {
    TempTree tree;
    tree.writeMain(
        doc("<Decoders><MediaCodec name=\"acme.video.decoder\" "
            "type=\"video/x-acme\"/></Decoders>"));
    // A minimal file without content, so that the summary stays at its two counts and the three
    // findings below are all there is to report.
    tree.write(kProfilingResults, "<MediaCodecs/>");
    tree.mkdir("odm/etc");
    // mkfifo makes no directories, hence the mkdir before it. A FIFO without a writer blocks
    // whoever opens it for plain reading, so a tool that did not look at the kind of file first
    // would hang here instead of failing.
    ASSERT_EQ(mkfifo(tree.path("odm/etc/media_codecs_performance.xml").c_str(), 0644), 0);
    tree.mkdir("vendor/etc/media_codecs_performance.xml");
    tree.mkdir("etc");
    // Two links that point at each other. Their targets are relative names, resolved in the
    // directory of the link, so both stay inside etc; following either one ends with the system's
    // error for too many levels of links.
    tree.symlink("loop.xml", "etc/media_codecs_performance.xml");
    tree.symlink("media_codecs_performance.xml", "etc/loop.xml");
    const ToolRun run = runTool({"check", "--root", tree.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    // Three findings in the order in which the directories are searched: odm, vendor, etc. Each
    // obstacle gets words of its own, and the first does not hide the other two.
    EXPECT_EQ(run.out, withRoot("ROOT/odm/etc/media_codecs_performance.xml: error: the file is "
                                "not a regular file: name a configuration file [open-failure]\n"
                                "ROOT/vendor/etc/media_codecs_performance.xml: error: the file is "
                                "a directory: name a configuration file [open-failure]\n"
                                "ROOT/etc/media_codecs_performance.xml: error: the file cannot be "
                                "opened: Too many levels of symbolic links [open-failure]\n"
                                "3 errors, 0 warnings\n",
                                tree.root()));
    const ToolRun json = runTool({"check", "--format", "json", "--root", tree.root()});
    const Json findings = Json::parse(json.out).at("findings");
    // Ends the test unless there are three entries, because the next lines index into the array,
    // and reading past its end is undefined for a const value.
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[1].at("file"), "/vendor/etc/media_codecs_performance.xml");
    EXPECT_EQ(findings[1].at("topLevelFile"), "/vendor/etc/media_codecs_performance.xml");
    // It is no failure of the main list.
    const ToolRun show = runTool({"show", "--json", "--root", tree.root()});
    // The load goes on without a performance list, so show succeeds with the codecs of the main
    // list. The same tree makes check fail, since that command is there to report what the load
    // passes over.
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(Json::parse(show.out).at("failure"), nullptr);
}

// An included file over the size the load reads is one error at its
// Include, naming the file and the bound; the Include's file is not read
// whole by check either.
TEST(ToolCheck, AFileOverTheSizeBoundIsNamedWithTheBound) {
    TempTree tree;
    tree.write(kProfilingResults, "<MediaCodecs/>");
    tree.writeMain(
        doc("<Decoders><MediaCodec name=\"acme.video.decoder\" "
            "type=\"video/x-acme\"/></Decoders>\n<Include href=\"media_codecs_big.xml\"/>"));
    // A comment of 64 MiB, 67108864 bytes, which the tags around it bring to 29 bytes above the
    // bound. The file is well-formed and says nothing a check could object to, so its size is the
    // one reason left for refusing it.
    tree.write("vendor/etc/media_codecs_big.xml",
               "<Included><!--" + std::string(size_t{64} << 20, 'x') + "--></Included>\n");
    const ToolRun run = runTool({"check", "--root", tree.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              withRoot("ROOT/vendor/etc/media_codecs.xml:3:1: error: included file "
                       "'media_codecs_big.xml' (ROOT/vendor/etc/media_codecs_big.xml) is larger "
                       "than 64 MiB (67108864 bytes), the most the load reads of a configuration "
                       "file; nothing after that is read [read-failure]\n"
                       "1 error, 0 warnings; stopped early: /vendor/etc/media_codecs.xml (codec "
                       "map emptied)\n",
                       tree.root()));
}

}  // namespace
}  // namespace testing
}  // namespace velmora

namespace velmora {
namespace testing {
namespace {

// format over a tree: --check lists, --diff shows, the plain run rewrites
// in place, and a file that is not well-formed is left as it is.
TEST(ToolFormat, ChecksDiffsAndRewritesTheFilesOfATree) {
    TempTree tree;
    tree.writeMain(
        "<MediaCodecs><Decoders>\n"
        "<MediaCodec name=\"a.decoder\"   type=\"audio/a\"/></Decoders></MediaCodecs>\n");
    // Three things change against the input: each level is indented by four spaces, each element
    // gets its own line, and the three blanks between the two attributes become one.
    const std::string formatted =
        "<MediaCodecs>\n    <Decoders>\n        <MediaCodec name=\"a.decoder\" type=\"audio/a\"/>\n"
        "    </Decoders>\n</MediaCodecs>\n";
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    // The order of the runs matters. --check and --diff come first and must leave the file alone:
    // had either of them written it, the diff would be empty or the plain run would have nothing
    // to do.
    ToolRun run = runTool({"format", "--check", "--root", tree.root()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, main + ": not formatted\n");
    run = runTool({"format", "--diff", "--root", tree.root()});
    EXPECT_EQ(run.status, 1);
    // The headers name the file by its device path behind 'a' and 'b', without the root, so the
    // diff does not depend on where the tree lies. The list printed by --check gives the full path
    // instead.
    EXPECT_NE(
        run.out.find("--- a/vendor/etc/media_codecs.xml\n+++ b/vendor/etc/media_codecs.xml\n"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("+        <MediaCodec name=\"a.decoder\" type=\"audio/a\"/>\n"),
              std::string::npos)
        << run.out;
    run = runTool({"format", "--root", tree.root()});
    // Rewriting is the success of this run, so it ends with 0, while the two runs before ended
    // with 1 for the same file because they report a difference and leave it there.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(main), formatted);
    // Names the file directly instead of a root, the other way to say what to format. That the
    // rewritten file passes shows that the formatter agrees with its own output; a file in order
    // is not mentioned at all.
    run = runTool({"format", "--check", main});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");

    // The end tag closes 'a' while 'b' is still open. It starts at column 7, and the message
    // points at its name, two characters further on, which gives the 1:9 expected below.
    tree.write("vendor/etc/media_codecs_bad.xml", "<a><b></a>\n");
    run = runTool({"format", tree.path("vendor/etc/media_codecs_bad.xml")});
    // Status 2 sets a file that cannot be processed apart from one that is merely not formatted,
    // which gives 1.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "media-codecs: " + tree.path("vendor/etc/media_codecs_bad.xml") +
                           ":1:9: mismatched tag; the file is left as it is\n");
    // Read back to make sure of what the message promises: the bytes are the same, so a failed run
    // neither empties the file nor leaves half of a formatted text in it.
    EXPECT_EQ(readFile(tree.path("vendor/etc/media_codecs_bad.xml")), "<a><b></a>\n");
}

}  // namespace
}  // namespace testing
}  // namespace velmora
