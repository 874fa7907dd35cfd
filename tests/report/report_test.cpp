// SPDX-License-Identifier: Apache-2.0
// `media-codecs report` over several trees: the page in Debian's headless
// Chromium (the DOM it builds: matrix cells, differing values, counts; the
// filter of its script; a screenshot), the counts and rules against check's
// own, the same output whatever the number of threads, names that cannot
// become markup, and the usage errors.

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"
#include "ToolRunner.h"

namespace velmora {
namespace testing {
namespace {

using Json = nlohmann::json;

// Root under which the tests find examples/device and examples/broken. Code outside runTool, such
// as writeVariant, prefixes it to get a full path.
const std::string kSource = QUILLSTREAM_SOURCE_DIR;
const std::string kOutputDir = REPORT_OUTPUT_DIR;

// Makes one shell word of any text. A single quote cannot stand inside single quotes, so it closes
// the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string out = "'";
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs words through the shell with standard error dropped; its standard
// output and exit status.
std::pair<int, std::string> runCommand(const std::vector<std::string>& words) {
    // Each word is quoted on its own, so spaces, # or $ in a path or URL reach the program
    // unchanged. The redirection is appended unquoted because the shell itself must act on it.
    std::string line;
    for (const std::string& word : words) line += quoted(word) + " ";
    line += "2>/dev/null";
    std::string out;
    FILE* pipe = popen(line.c_str(), "r");
    // A pipe that cannot be opened gives -1, a value no exit status takes, so callers comparing
    // with 0 fail.
    if (pipe == nullptr) return {-1, out};
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Called after the loop has read to the end of the output, so the command is not cut off while
    // writing. A shell that did not exit normally counts as -1.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Headless Chromium with a profile of its own, nothing fetched in the
// background; the sandbox needs a user other than root.
class Browser {
  public:
    // One profile lasts as long as the object, so successive dumpDom and screenshot calls on it
    // share that directory. Each call waits for its browser to end before returning, so two runs
    // do not compete for the profile.
    Browser() : mProfile(std::make_unique<TempTree>()) {}

    // Must hold before command() is used, since that puts CHROMIUM on the command line as the
    // program to run.
    static bool available() { return std::string(CHROMIUM) != ""; }

    // The DOM of the page at url once its script ran.
    std::string dumpDom(const std::string& url) const {
        // The exit status is dropped here, so a browser that failed shows as missing text. The
        // caller's assertions on the parsed page have to catch that.
        std::vector<std::string> words = command();
        words.push_back("--dump-dom");
        words.push_back(url);
        return runCommand(words).second;
    }

    // Writes a screenshot of the page at url; the exit status.
    int screenshot(const std::string& url, const std::string& png) const {
        std::vector<std::string> words = command();
        words.push_back("--screenshot=" + png);
        // A fixed size and no scroll bars keep the picture's dimensions the same from run to run.
        words.push_back("--window-size=1400,1200");
        words.push_back("--hide-scrollbars");
        words.push_back(url);
        return runCommand(words).first;
    }

  private:
    std::vector<std::string> command() const {
        // timeout ends a browser that hangs after 120 seconds and then exits with 124, so
        // screenshot() returns a failure instead of blocking the test run.
        std::vector<std::string> words = {"timeout",
                                          "120",
                                          CHROMIUM,
                                          "--headless",
                                          "--disable-gpu",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--disable-quic",
                                          "--user-data-dir=" + mProfile->root()};
        if (geteuid() == 0) words.push_back("--no-sandbox");
        return words;
    }

    std::unique_ptr<TempTree> mProfile;
};

// An HTML document parsed by libxml2, queried with XPath.
class Dom {
  public:
    // The parser's messages are silenced because a page may hold tags it does not know, such as
    // section, and it still builds a tree. NONET keeps it off the network. xmlFreeDoc is the
    // deleter, so the document is released with this object.
    explicit Dom(const std::string& html)
        : mDoc(htmlReadMemory(html.data(), static_cast<int>(html.size()), "report.html", "UTF-8",
                              HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET),
               xmlFreeDoc) {}

    bool parsed() const { return mDoc != nullptr; }

    // The text of each node the expression selects (an attribute's value).
    std::vector<std::string> texts(const std::string& xpath) const {
        std::vector<std::string> out;
        // Declared before the result so that it is destroyed after it. The selected nodes belong
        // to mDoc, not to either of these two.
        std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(
            xmlXPathNewContext(mDoc.get()), xmlXPathFreeContext);
        std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
            xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()),
            xmlXPathFreeObject);
        // An expression that is malformed or yields no node set, such as count(//tr), ends here
        // with an empty vector, just like one that matches nothing. Check a new expression against
        // a page where it should match.
        if (result == nullptr || result->nodesetval == nullptr) return out;
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            // xmlNodeGetContent returns a copy that the caller must free. A null becomes an empty
            // string, so the vector keeps one entry per node, which text() relies on when it
            // counts.
            xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
            out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
            xmlFree(text);
        }
        return out;
    }

    // The one text the expression selects, or "(N nodes)".
    std::string text(const std::string& xpath) const {
        // With no match or several, the count comes back as text, for example "(0 nodes)", so a
        // failed comparison prints what went wrong and nothing indexes an empty vector.
        const std::vector<std::string> all = texts(xpath);
        return all.size() == 1 ? all[0] : "(" + std::to_string(all.size()) + " nodes)";
    }

  private:
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> mDoc;
};

// examples/device with a codec renamed and a limit changed, at root.
void writeVariant(const std::string& root) {
    // Clears what an earlier run left. The copy below does not ask to overwrite, so existing files
    // would make it throw.
    std::filesystem::remove_all(root);
    std::filesystem::copy(kSource + "/examples/device", root,
                          std::filesystem::copy_options::recursive);
    const std::string video = root + "/vendor/etc/media_codecs_video.xml";
    std::string content = readFile(video);
    // The first edit turns one codec into two for the report, the old name missing here and the
    // new one missing elsewhere. The second changes a limit while the codec keeps its name, which
    // gives a differing cell.
    for (const auto& edit : std::vector<std::pair<std::string, std::string>>{
             {"name=\"tessel.video.decoder\"", "name=\"tessel.video.decoder.v2\""},
             {"<Limit name=\"bitrate\" range=\"1-120000000\"/>",
              "<Limit name=\"bitrate\" range=\"1-80000000\"/>"}}) {
        // Each text must occur exactly once, or the edit could land on another codec. The closing
        // quote in the first text keeps it from matching longer names. ASSERT needs a void
        // function and leaves just this one, before the file is rewritten.
        const size_t at = content.find(edit.first);
        ASSERT_NE(at, std::string::npos) << edit.first;
        ASSERT_EQ(content.find(edit.first, at + 1), std::string::npos) << edit.first;
        content.replace(at, edit.first.size(), edit.second);
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it.
    std::ofstream(video, std::ios::binary) << content;
}

// The device number is the position of its ROOT on the command line, from 0. The codec name goes
// into a single-quoted XPath string, so it must not contain a single quote. A cell that does not
// exist gives "(0 nodes)".
std::string cellClass(const Dom& dom, const std::string& codec, int device) {
    return dom.text("//table[@id='matrix-table']//tr[@data-codec='" + codec +
                    "']/td[@data-device='" + std::to_string(device) + "']/@class");
}

// check's JSON of a tree: its errors, warnings and findings by rule.
struct CheckCounts {
    size_t errors = 0;
    size_t warnings = 0;
    // Number of findings by rule name; a rule without findings has no entry.
    std::map<std::string, size_t> rules;
};

// The exit status is not examined, since a tree with findings is a valid input here. Output that
// is not JSON makes the parse throw, which fails the calling test.
CheckCounts checkCounts(const std::string& root) {
    const ToolRun run = runTool({"check", "--format", "json", "--root", root});
    const Json report = Json::parse(run.out);
    CheckCounts counts{report["errors"].get<size_t>(), report["warnings"].get<size_t>(), {}};
    for (const Json& finding : report["findings"])
        ++counts.rules[finding["rule"].get<std::string>()];
    return counts;
}

// Reports three trees, saves the page and loads it in the browser, so the assertions see the DOM
// after the script ran. The roots' order fixes the device numbers used throughout: 0 is device, 1
// is broken, 2 is variant.
TEST(ReportBrowser, ShowsTheMatrixTheDifferencesAndTheCounts) {
    if (!Browser::available()) GTEST_SKIP() << "chromium is not on PATH";
    // The variant in this build directory, so that the screenshot shows a
    // stable path.
    const std::string variant =
        std::filesystem::proximate(kOutputDir + "/variant", kSource).string();
    writeVariant(kOutputDir + "/variant");
    const ToolRun run = runTool(
        {"report", "--name", variant + "=variant", "examples/device", "examples/broken", variant});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = kOutputDir + "/report.html";
    {
        // The block closes the stream, so the whole page is on disk before the browser opens it.
        std::ofstream file(page, std::ios::binary);
        file << run.out;
    }
    const Browser browser;
    const Dom dom(browser.dumpDom("file://" + page));
    ASSERT_TRUE(dom.parsed());
    // Rows follow the command line. Checked first, because the queries below select devices by
    // number.
    ASSERT_EQ(dom.texts("//tr[@class='device']/td[@class='name']"),
              (std::vector<std::string>{"device", "broken", "variant"}));

    // The matrix: broken's main list failed, so it has no codec at all.
    EXPECT_EQ(cellClass(dom, "acme.video.decoder.stream", 0), "cell present");
    EXPECT_EQ(cellClass(dom, "acme.video.decoder.stream", 1), "cell absent");
    // Just the device that departs from the reference is marked: device 0 holds the reference
    // value and stays present.
    EXPECT_EQ(cellClass(dom, "acme.video.decoder.stream", 2), "cell differs");
    EXPECT_EQ(cellClass(dom, "tessel.video.decoder", 2), "cell absent");
    EXPECT_EQ(cellClass(dom, "tessel.video.decoder.v2", 0), "cell absent");
    EXPECT_EQ(cellClass(dom, "tessel.video.decoder.v2", 2), "cell present");
    EXPECT_EQ(cellClass(dom, "lumen.audio.decoder.voice", 2), "cell present");

    // The differing limit beside the reference, the first device's value.
    const std::string row =
        "//section[@data-codec='acme.video.decoder.stream']//tr[@data-key='bitrate-range']";
    EXPECT_EQ(dom.text(row + "/td[@data-device='0']/@class"), "value reference");
    EXPECT_EQ(dom.text(row + "/td[@data-device='0']"), "1-120000000");
    EXPECT_EQ(dom.text(row + "/td[@data-device='2']/@class"), "value differs");
    EXPECT_EQ(dom.text(row + "/td[@data-device='2']"), "1-80000000");
    // broken has no codec, so no column there.
    EXPECT_EQ(dom.texts(row + "/td[@data-device='1']").size(), 0u);

    // The counts are check's.
    for (const auto& device : std::vector<std::pair<int, std::string>>{
             {0, "examples/device"}, {1, "examples/broken"}, {2, variant}}) {
        SCOPED_TRACE(device.second);
        // Runs check on the same root the report was given, so the expected numbers follow the
        // example trees when these change.
        const CheckCounts counts = checkCounts(device.second);
        const std::string tr = "//tr[@data-device='" + std::to_string(device.first) + "']";
        EXPECT_EQ(dom.text(tr + "/@data-errors"), std::to_string(counts.errors));
        EXPECT_EQ(dom.text(tr + "/@data-warnings"), std::to_string(counts.warnings));
        // Takes the rules the page lists and looks each up in check's counts, where a missing one
        // counts as 0. The JSON test below compares the two sets of rules in both directions.
        for (const std::string& rule : dom.texts(tr + "//code[@class='rule']")) {
            EXPECT_EQ(dom.text(tr + "//code[@class='rule'][.='" + rule + "']/@data-count"),
                      std::to_string(counts.rules.count(rule) != 0 ? counts.rules.at(rule) : 0));
        }
    }
    EXPECT_EQ(dom.text("//*[@id='summary-devices']"), "3");
    EXPECT_EQ(dom.text("//*[@id='summary-devices-with-errors']"), "1");

    // The script's filter, filled from the address: only the matching codecs stay.
    const Dom filtered(browser.dumpDom("file://" + page + "#filter=tessel"));
    // Filtered rows stay in the DOM with a hidden attribute, so the query asks for rows without
    // it. The renamed decoder is a row of its own, which makes three matches.
    EXPECT_EQ(filtered.texts("//tr[@class='codec'][not(@hidden)]/@data-codec"),
              (std::vector<std::string>{"tessel.video.decoder", "tessel.video.decoder.v2",
                                        "tessel.video.encoder"}));

    const std::string png = kOutputDir + "/report-screenshot.png";
    // Without this a picture from an earlier run could satisfy the check below.
    std::filesystem::remove(png);
    ASSERT_EQ(browser.screenshot("file://" + page, png), 0);
    // The eight bytes that open a PNG file. The hex escape ends before P, which is no hex digit.
    EXPECT_EQ(readFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
}

TEST(Report, JsonCountsAndRulesAreChecks) {
    const ToolRun run =
        runTool({"report", "--format", "json", "examples/device", "examples/broken"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json report = Json::parse(run.out);
    ASSERT_EQ(report["devices"].size(), 2u);
    size_t errors = 0;
    for (const Json& device : report["devices"]) {
        const std::string root = device["root"].get<std::string>();
        SCOPED_TRACE(root);
        const CheckCounts counts = checkCounts(root);
        EXPECT_EQ(device["errors"].get<size_t>(), counts.errors);
        EXPECT_EQ(device["warnings"].get<size_t>(), counts.warnings);
        // A map makes the order of the rules irrelevant, and comparing it whole fails on a rule
        // that either side lacks.
        std::map<std::string, size_t> rules;
        for (const Json& rule : device["rules"]) {
            rules[rule["rule"].get<std::string>()] = rule["count"].get<size_t>();
        }
        EXPECT_EQ(rules, counts.rules);
        errors += counts.errors;
    }
    // Keeps the comparisons from passing on zeros alone: the example trees must yield some error.
    EXPECT_GT(errors, 0u);
    EXPECT_EQ(report["summary"]["errors"].get<size_t>(), errors);
    EXPECT_EQ(report["devices"][0]["name"], "device");
    EXPECT_EQ(report["devices"][1]["status"]["name"], "INVALID");
    // Every codec of the device, none of broken's (its main list failed).
    for (const Json& codec : report["codecs"]) {
        EXPECT_EQ(codec["cells"], Json::array({"present", "absent"})) << codec["name"];
    }
}

TEST(Report, DifferencesAreComparedAmongTheDevicesWithTheCodecAndType) {
    // a: the reference. b: another bitrate, no feature, a second media
    // type. c: only the second media type, so a's type is not compared
    // there beyond its presence. d: no codec at all.
    const auto codec = [](const std::string& content) {
        // The fixed name makes a, b and c share one codec, so their contents are compared.
        return "<MediaCodecs><Decoders><MediaCodec name=\"orbit.decoder\">" + content +
               "</MediaCodec></Decoders></MediaCodecs>\n";
    };
    const TempTree a, b, c, d;
    a.writeMain(
        codec("<Type name=\"video/x-one\"><Limit name=\"bitrate\" range=\"1-10\"/>"
              "<Feature name=\"tiling\" required=\"true\"/></Type>"));
    b.writeMain(
        codec("<Type name=\"video/x-one\"><Limit name=\"bitrate\" range=\"1-20\"/></Type>"
              "<Type name=\"video/x-two\"/>"));
    c.writeMain(codec("<Type name=\"video/x-two\"/>"));
    d.writeMain(
        "<MediaCodecs><Decoders><MediaCodec name=\"other.decoder\" type=\"audio/x\"/>"
        "</Decoders></MediaCodecs>\n");
    const ToolRun run =
        runTool({"report", "--format", "json", a.root(), b.root(), c.root(), d.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json report = Json::parse(run.out);
    ASSERT_EQ(report["codecs"].size(), 2u);
    const Json& orbit = report["codecs"][0];
    EXPECT_EQ(orbit["name"], "orbit.decoder");
    // A cell differs when its device is listed under others in some difference: device 0 lacks
    // video/x-two, device 1 has another bitrate and no tiling, device 2 lacks video/x-one. Device
    // 3 lacks the codec, so it is absent and appears in no difference.
    EXPECT_EQ(orbit["cells"], Json::array({"differs", "differs", "differs", "absent"}));
    // The reference is the first device having the entry, hence device 1 for video/x-two, and a
    // null value means the device lacks it. Device 2 is missing from the last two entries because
    // it lacks their type. The key bitrate-range joins the limit's name and its attribute.
    const Json expected = Json::parse(R"([
      {"type": null, "kind": "type", "key": "video/x-one", "referenceDevice": 0,
       "reference": "present", "others": [{"device": 2, "value": null}]},
      {"type": null, "kind": "type", "key": "video/x-two", "referenceDevice": 1,
       "reference": "present", "others": [{"device": 0, "value": null}]},
      {"type": "video/x-one", "kind": "featureFlag", "key": "tiling", "referenceDevice": 0,
       "reference": "required", "others": [{"device": 1, "value": null}]},
      {"type": "video/x-one", "kind": "limit", "key": "bitrate-range", "referenceDevice": 0,
       "reference": "1-10", "others": [{"device": 1, "value": "1-20"}]}
    ])");
    EXPECT_EQ(orbit["differences"], expected) << orbit["differences"].dump(2);
    EXPECT_EQ(report["codecs"][1]["cells"], Json::array({"absent", "absent", "absent", "present"}));
    EXPECT_EQ(report["codecs"][1]["differences"], Json::array());
    // The groups overlap: orbit.decoder both differs and is missing on d, while other.decoder is
    // missing on a, b and c. So two codecs give 1 differing and 2 missing.
    EXPECT_EQ(report["summary"]["codecsDiffering"], 1);
    EXPECT_EQ(report["summary"]["codecsMissingSomewhere"], 2);
    EXPECT_EQ(report["summary"]["codecsAlike"], 0);
}

TEST(Report, OutputIsTheSameWhateverTheNumberOfThreads) {
    const TempTree tree;
    const std::string variant = tree.root() + "/variant";
    writeVariant(variant);
    std::vector<std::string> roots;
    // Three trees four times make 12 loads, more than the 8 jobs, so the parallel run also has
    // loads waiting for a free thread.
    for (int i = 0; i < 4; ++i) {
        roots.insert(roots.end(), {"examples/device", "examples/broken", variant});
    }
    for (const std::string format : {"html", "json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> serial = {"report", "--format", format, "-j", "1"};
        std::vector<std::string> parallel = {"report", "--format", format, "--jobs=8"};
        serial.insert(serial.end(), roots.begin(), roots.end());
        parallel.insert(parallel.end(), roots.begin(), roots.end());
        const ToolRun one = runTool(serial);
        ASSERT_EQ(one.status, 0) << one.err;
        EXPECT_EQ(one.err, "");  // no progress line: standard error is no terminal
        // Threads may finish in another order each time, so one matching run would say little.
        for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(runTool(parallel).out, one.out);
    }
}

TEST(Report, ProgressLineOnlyOnATerminal) {
    // script(1) gives the tool a terminal as standard error; the page goes
    // to a file.
    if (runCommand({"sh", "-c", "command -v script"}).first != 0) GTEST_SKIP() << "no script(1)";
    const TempTree tree;
    const std::string page = tree.root() + "/page.html";
    // This string is read by the shell that script starts, so each path is quoted for it here;
    // runCommand then quotes the whole string once more for the outer shell. With one job the
    // trees load in turn.
    const std::string command = quoted(MEDIA_CODECS_TOOL) + " report -j 1 " +
                                quoted(kSource + "/examples/device") + " " +
                                quoted(kSource + "/examples/broken") + " > " + quoted(page);
    // -e passes on the tool's exit status, -q drops script's own messages and /dev/null takes the
    // typescript. What the tool writes to the terminal comes back on script's standard output.
    const auto run = runCommand({"script", "-qec", command, "/dev/null"});
    EXPECT_EQ(run.first, 0) << run.second;
    // Each update starts with a carriage return and overwrites the one before; the final return
    // and \x1b[K erase the line.
    EXPECT_NE(run.second.find("\rmedia-codecs: loaded 1 of 2 trees\rmedia-codecs: loaded 2 of 2 "
                              "trees\r\x1b[K"),
              std::string::npos)
        << run.second;
    EXPECT_NE(readFile(page).find("<td class=\"name\">broken</td>"), std::string::npos);
}

// The XML parser decodes the entities, so the tool really holds names with tags, quotes and a line
// feed. Both trees use the same codec and type but different limits, so the value <i> must appear
// in the table of differences.
TEST(Report, NamesFromFilesAndTheCommandLineStayText) {
    const TempTree tree;
    tree.writeMain(
        "<MediaCodecs><Decoders>"
        "<MediaCodec name=\"x&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;'&#10;y\" "
        "type=\"audio/x-&lt;b&gt;\">"
        "<Limit name=\"channel-count\" max=\"2\"/></MediaCodec>"
        "</Decoders></MediaCodecs>\n");
    const TempTree other;
    other.writeMain(
        "<MediaCodecs><Decoders>"
        "<MediaCodec name=\"x&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;'&#10;y\" "
        "type=\"audio/x-&lt;b&gt;\">"
        "<Limit name=\"channel-count\" max=\"&lt;i&gt;\"/></MediaCodec>"
        "</Decoders></MediaCodecs>\n");
    // The name itself contains an equals sign, and the whole of it is expected back below, not a
    // part cut at the second one.
    const ToolRun run =
        runTool({"report", "--name", tree.root() + "=<img src=x>", tree.root(), other.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("<script>alert"), std::string::npos);
    EXPECT_EQ(run.out.find("<img"), std::string::npos);
    EXPECT_EQ(run.out.find("<i>"), std::string::npos);
    const Dom dom(run.out);
    ASSERT_TRUE(dom.parsed());
    // The one script is the page's own. Searching the raw text finds known strings; counting
    // elements in the parsed page also catches markup written another way.
    EXPECT_EQ(dom.texts("//script").size(), 1u);
    EXPECT_TRUE(dom.texts("//img").empty());
    // The text the page shows: the line feed as \n, as every output writes it.
    EXPECT_EQ(dom.text("//tr[@class='codec']/th"), "x<script>alert(1)</script>&\"'\\ny");
    EXPECT_EQ(dom.text("//tr[@class='device'][@data-device='0']/td[@class='name']"), "<img src=x>");
    // For a max attribute the key puts the attribute first, max-channel-count, unlike
    // bitrate-range.
    EXPECT_EQ(dom.text("//tr[@data-key='max-channel-count']/td[@data-device='1']"), "<i>");
}

TEST(Report, UsageErrors) {
    struct Row {
        int sourceLine;
        std::vector<std::string> args;
        const char* err;
    };
    // The first five rows are malformed arguments and end with the hint to --help. The last two
    // are well formed but name a tree that was not given or cannot be read, so they carry no hint.
    const Row rows[] = {
        // clang-format off
        {__LINE__, {"report"}, "media-codecs: report needs ROOT\nTry 'media-codecs report --help'.\n"},
        {__LINE__, {"report", "-j", "0", "examples/device"}, "media-codecs: -j: takes a number of parallel loads from 1 to 1024, not '0'\nTry 'media-codecs report --help'.\n"},
        {__LINE__, {"report", "--jobs", "many", "examples/device"}, "media-codecs: --jobs: takes a number of parallel loads from 1 to 1024, not 'many'\nTry 'media-codecs report --help'.\n"},
        {__LINE__, {"report", "--name", "device", "examples/device"}, "media-codecs: --name: takes ROOT=NAME, not 'device'\nTry 'media-codecs report --help'.\n"},
        {__LINE__, {"report", "--format", "pdf", "examples/device"}, "media-codecs: --format takes html or json, not 'pdf'\nTry 'media-codecs report --help'.\n"},
        {__LINE__, {"report", "--name", "elsewhere=x", "examples/device"}, "media-codecs: --name elsewhere=x names no ROOT given\n"},
        {__LINE__, {"report", "examples/device", "examples/nowhere"}, "media-codecs: cannot read the device tree examples/nowhere: No such file or directory\n"},
        // clang-format on
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.err);
        const ToolRun run = runTool(row.args);
        // One bad root fails the whole report, even beside a readable one, and standard output
        // stays empty, so no partial page is written.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, row.err);
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
