// SPDX-License-Identifier: Apache-2.0
// The schemas `media-codecs schema` writes, checked by the XML tools that
// integrators use: the committed files are the generator's output; xmllint
// (XML Schema, RELAX NG, DTD) and jing (RELAX NG) accept every file of
// examples/device and of generated trees; and they reject each structural
// mistake of examples/broken at the line where check reports it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"
#include "TreeGenerator.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

const std::string kSource = QUILLSTREAM_SOURCE_DIR;
const std::string kSchemaDir = kSource + "/tools/media-codecs/schema";

struct CommandRun {
    int status = -1;
    // Standard output and standard error together.
    std::string output;
};

std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CommandRun runCommand(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += quoted(word) + " ";
    line += "2>&1";
    CommandRun run;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// One validator run over one file: the command without the file.
struct Validator {
    const char* name;
    std::vector<std::string> command;
};

std::vector<Validator> validators() {
    return {
        {"xmllint --schema", {XMLLINT, "--noout", "--schema", kSchemaDir + "/media-codecs.xsd"}},
        {"xmllint --relaxng", {XMLLINT, "--noout", "--relaxng", kSchemaDir + "/media-codecs.rng"}},
        {"jing", {JING, kSchemaDir + "/media-codecs.rng"}},
        {"xmllint --dtdvalid",
         {XMLLINT, "--noout", "--dtdvalid", kSchemaDir + "/media-codecs.dtd"}},
    };
}

CommandRun validate(const Validator& validator, const std::string& file) {
    std::vector<std::string> words = validator.command;
    words.push_back(file);
    return runCommand(words);
}

std::vector<std::string> xmlFilesBelow(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".xml") {
            out.push_back(entry.path().string());
        }
    }
    return out;
}

TEST(Schema, CommittedFilesAreWhatTheToolWrites) {
    for (const std::string format : {"xsd", "rng", "dtd"}) {
        SCOPED_TRACE(format);
        const ToolRun run = runTool({"schema", "--format", format});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, readFile(kSchemaDir + "/media-codecs." + format))
            << "regenerate: media-codecs schema --format " << format << " > "
            << "tools/media-codecs/schema/media-codecs." << format;
    }
    // xsd is the default.
    EXPECT_EQ(runTool({"schema"}).out, readFile(kSchemaDir + "/media-codecs.xsd"));
}

TEST(Schema, ValidatorsAcceptTheExampleDevice) {
    const std::vector<std::string> files = xmlFilesBelow(kSource + "/examples/device");
    ASSERT_EQ(files.size(), 7u);
    for (const Validator& validator : validators()) {
        for (const std::string& file : files) {
            SCOPED_TRACE(std::string(validator.name) + " " + file);
            const CommandRun run = validate(validator, file);
            EXPECT_EQ(run.status, 0) << run.output;
        }
    }
}

TEST(Schema, ValidatorsAcceptGeneratedTrees) {
    // Three seeds of the benchmark's realistic trees, a phone's worth each.
    for (const uint64_t seed : {bench::kDefaultSeed, uint64_t{7}, uint64_t{424242}}) {
        const TempTree tree;
        std::string error;
        const bench::DeviceTree generated =
            bench::generateDeviceTree(seed, bench::treeSizeBytes(bench::TreeSize::kTypical));
        ASSERT_TRUE(bench::writeDeviceTree(generated, tree.root(), &error)) << error;
        for (const Validator& validator : validators()) {
            for (const std::string& file : xmlFilesBelow(tree.root())) {
                SCOPED_TRACE(std::string(validator.name) + " seed " + std::to_string(seed) + " " +
                             file.substr(tree.root().size()));
                const CommandRun run = validate(validator, file);
                EXPECT_EQ(run.status, 0) << run.output;
            }
        }
    }
}

// The line of the first complaint about file in a validator's output
// ("FILE:LINE: ..." from xmllint, "FILE:LINE:COLUMN: error: ..." from
// jing); 0 for none.
unsigned firstLineReported(const std::string& output, const std::string& file) {
    size_t at = 0;
    while ((at = output.find(file + ":", at)) != std::string::npos) {
        const size_t begin = at + file.size() + 1;
        size_t end = begin;
        while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
        if (end > begin)
            return static_cast<unsigned>(std::stoul(output.substr(begin, end - begin)));
        at = begin;
    }
    return 0;
}

// The lines of check's findings of rule in the file at devicePath.
std::vector<unsigned> checkLines(const Json& report, const std::string& rule,
                                 const std::string& devicePath) {
    std::vector<unsigned> out;
    for (const Json& finding : report["findings"]) {
        if (finding["rule"] == rule && finding["file"] == devicePath) {
            out.push_back(finding["line"].get<unsigned>());
        }
    }
    return out;
}

TEST(Schema, ValidatorsRejectTheStructuralMistakesWhereCheckDoes) {
    // Each mistake alone in a copy of examples/device, so that a line a
    // validator names is this mistake's. The DTD has no value patterns and
    // checks an element's content at the parent's start tag (0: it cannot
    // see the mistake).
    struct Row {
        int sourceLine;
        const char* rule;
        const char* devicePath;
        const char* from;
        const char* to;
        unsigned line;
        unsigned dtdLine;
    };
    const Row rows[] = {
        // clang-format off
        {__LINE__, "unknown-element", "vendor/etc/media_codecs_audio_decoders.xml",
         "<Limit name=\"bitrate\" range=\"4750-23850\"/>", "<Limt name=\"bitrate\" range=\"4750-23850\"/>", 7, 4},
        {__LINE__, "misplaced-element", "vendor/etc/media_codecs_audio_decoders.xml",
         "<Limit name=\"sample-rate\" ranges=\"16000,24000,32000,48000\"/>", "<Quirk name=\"prefers-low-latency\"/>", 12, 10},
        {__LINE__, "invalid-include-name", "data/misc/media/media_codecs_profiling_results.xml",
         "media_codecs_profiling_video.xml", "media_codecs_profiling-video.xml", 8, 0},
        {__LINE__, "unknown-attribute", "vendor/etc/media_codecs.xml",
         "<Setting name=\"render-queue-depth\" value=\"4\"/>", "<Setting name=\"render-queue-depth\" vlaue=\"4\"/>", 6, 6},
        {__LINE__, "missing-attribute", "vendor/etc/media_codecs_audio_encoders.xml",
         "<Quirk name=\"needs-codec-specific-data-first\"/>", "<Quirk/>", 22, 22},
        // clang-format on
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.rule);
        const TempTree tree;
        std::filesystem::copy(kSource + "/examples/device", tree.root(),
                              std::filesystem::copy_options::recursive);
        std::string content = readFile(tree.path(row.devicePath));
        const size_t at = content.find(row.from);
        ASSERT_NE(at, std::string::npos);
        content.replace(at, std::string(row.from).size(), row.to);
        tree.write(row.devicePath, content);

        const ToolRun check = runTool({"check", "--format", "json", "--root", tree.root()});
        const Json report = Json::parse(check.out);
        const std::vector<unsigned> lines =
            checkLines(report, row.rule, "/" + std::string(row.devicePath));
        ASSERT_EQ(lines.size(), 1u) << check.out;
        EXPECT_EQ(lines[0], row.line);

        const std::string file = tree.path(row.devicePath);
        for (const Validator& validator : validators()) {
            SCOPED_TRACE(validator.name);
            const CommandRun run = validate(validator, file);
            const bool dtd = std::string(validator.name) == "xmllint --dtdvalid";
            const unsigned expected = dtd ? row.dtdLine : row.line;
            if (expected == 0) {
                EXPECT_EQ(run.status, 0) << run.output;
                continue;
            }
            EXPECT_NE(run.status, 0) << run.output;
            EXPECT_EQ(firstLineReported(run.output, file), expected) << run.output;
        }
    }
}

// Every line of file the output names.
std::set<unsigned> linesReported(const std::string& output, const std::string& file) {
    std::set<unsigned> out;
    size_t at = 0;
    while ((at = output.find(file + ":", at)) != std::string::npos) {
        const size_t begin = at + file.size() + 1;
        size_t end = begin;
        while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
        if (end > begin)
            out.insert(static_cast<unsigned>(std::stoul(output.substr(begin, end - begin))));
        at = begin;
    }
    return out;
}

TEST(Schema, ValidatorsRejectExamplesBrokenWhereCheckDoes) {
    // The rules of the mistakes a schema can see; the others (a setting
    // defined twice, a Limit's attributes for its name) are check's alone,
    // and their files validate.
    const std::set<std::string> structural = {"unknown-element", "misplaced-element",
                                              "invalid-include-name", "unknown-attribute",
                                              "missing-attribute"};
    const std::string root = kSource + "/examples/broken";
    const Json report = Json::parse(runTool({"check", "--format", "json", "--root", root}).out);
    std::map<std::string, std::set<unsigned>> expected;
    for (const Json& finding : report["findings"]) {
        if (structural.count(finding["rule"].get<std::string>()) == 0) continue;
        expected[finding["file"].get<std::string>()].insert(finding["line"].get<unsigned>());
    }
    ASSERT_EQ(expected.size(), 2u);
    const std::vector<Validator> all = validators();
    for (const std::string& file : xmlFilesBelow(root)) {
        const std::string devicePath = file.substr(root.size());
        const std::set<unsigned> lines = expected[devicePath];
        for (const Validator& validator : {all[0], all[1], all[2]}) {
            SCOPED_TRACE(std::string(validator.name) + " " + devicePath);
            const CommandRun run = validate(validator, file);
            EXPECT_EQ(run.status != 0, !lines.empty()) << run.output;
            const std::set<unsigned> reported = linesReported(run.output, file);
            if (std::string(validator.name) == "xmllint --relaxng") {
                // libxml2's RELAX NG also names the elements around a
                // mistake; check's lines are among them.
                for (const unsigned line : lines) EXPECT_EQ(reported.count(line), 1u) << line;
            } else {
                EXPECT_EQ(reported, lines) << run.output;
            }
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
