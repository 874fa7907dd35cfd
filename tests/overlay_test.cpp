// SPDX-License-Identifier: Apache-2.0
// Loads with an overlay: files whose text comes from the caller (an
// editor's unsaved buffers) instead of the disk. A tree read from memory
// loads, logs and reports exactly as the same tree read from disk; an
// overlay replaces a file that is on disk and stands for one that is not;
// the include rules and guards apply to overlay files alike.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Every event of a load that carries a location, as one line each, with the
// tree's root replaced by "<root>".
class EventLines : public LoadObserver {
  public:
    explicit EventLines(std::string root) : mRoot(std::move(root)) {}

    // The result reads like "message <root>/a.xml:3:5 in <root>/main.xml text included-at -",
    // where the final "-" stands for an event that has no including file.
    void onMessage(const LoadMessage& e) override {
        add("message", e.at, e.text + std::string(" included-at ") + place(e.includedAt));
    }
    void onRefusal(const LoadRefusal& e) override { add("refusal", e.at, e.element); }
    void onElementPassedOver(const PassedOverElement& e) override {
        add("passed-over", e.at, e.element);
    }
    void onSectionEndedByOtherElement(const SectionEnd& e) override {
        add("section-end", e.at, e.element + std::string(" opened-at ") + place(e.openedAt));
    }
    void onAttributeNote(const AttributeNote& e) override { add("attribute", e.at, e.attribute); }
    void onSkippedEntity(const SkippedEntity& e) override { add("entity", e.at, e.name); }
    void onIgnoredText(const IgnoredText& e) override {
        add("text", e.at, std::string(e.text, e.length));
    }
    // The kind is written as its number. A null key or value becomes empty text, because a null
    // pointer must not reach the string concatenation, so a null value and an empty one give the
    // same line.
    void onCatalogueChange(const CatalogueChange& e) override {
        add("change", e.at,
            std::to_string(static_cast<int>(e.kind)) + " " + (e.key != nullptr ? e.key : "") + "=" +
                (e.value != nullptr ? e.value : ""));
    }

    const std::vector<std::string>& lines() const { return mLines; }

  private:
    // A null file means there is no location and gives "-". Otherwise topLevelFile is converted to
    // a string unchecked, so it must be non-null whenever file is.
    std::string place(const LoadLocation& at) const {
        if (at.file == nullptr) return "-";
        return replaceRootBy(at.file) + ":" + std::to_string(at.line) + ":" +
               std::to_string(at.column) + " in " + replaceRootBy(at.topLevelFile);
    }
    // Only a leading root is replaced: with root "/tmp/t1", "/tmp/t1/etc/a.xml" becomes
    // "<root>/etc/a.xml". A path shorter than the root compares unequal and comes back unchanged.
    std::string replaceRootBy(const std::string& path) const {
        return path.compare(0, mRoot.size(), mRoot) == 0 ? "<root>" + path.substr(mRoot.size())
                                                         : path;
    }
    // The event's text is copied into an owned string here, so a line stays valid after the
    // callback returns, whatever happens to the event's pointers.
    void add(const char* what, const LoadLocation& at, const std::string& detail) {
        mLines.push_back(std::string(what) + " " + place(at) + " " + detail);
    }

    std::string mRoot;
    std::vector<std::string> mLines;
};

// The files of a tree that exercises blocks, includes, a byte-order mark, a
// refused element and a syntax error, by device path.
std::vector<std::pair<std::string, std::string>> treeFiles() {
    // Exactly 512 bytes: one full block, then the empty final one.
    std::string exact = "<Included><Settings><Setting name=\"pad\" value=\"";
    const std::string tail = "\"/></Settings></Included>";
    // The opening text is 47 bytes and the tail 25, so 440 "x" characters fill the value up to
    // 512. Computing the padding keeps the total exact if either end is edited.
    exact += std::string(512 - exact.size() - tail.size(), 'x') + tail;
    // The three bytes before the root element are the UTF-8 byte-order mark; they must stay first
    // in the text to count as one.
    std::string longer = "\xEF\xBB\xBF<Included>\n";
    // Gives codecs 0 to 39, each with a misspelt "Limt" element and a bitrate range that ends at
    // the index plus one. Codec 3 gets "1-4" here, and the performance file below names it again
    // with "1-99".
    for (int i = 0; i < 40; ++i) {
        longer += "  <MediaCodec name=\"acme.video.decoder." + std::to_string(i) +
                  "\" type=\"video/x-acme\">\n    <Limt name=\"size\"/>\n"
                  "    <Limit name=\"bitrate\" range=\"1-" +
                  std::to_string(i + 1) + "\"/>\n  </MediaCodec>\n";
    }
    longer += "</Included>\n";
    // Paths are relative with no leading slash, so the same list can be written under one root and
    // used to build overlay keys under another. The last file closes MediaCodecs with "Oops",
    // which is the syntax error.
    return {
        {"vendor/etc/media_codecs.xml",
         "<MediaCodecs>\n  <Include href=\"media_codecs_pad.xml\"/>\n  <Decoders>\n"
         "    <Include href=\"media_codecs_video.xml\"/>\n  </Decoders>\n  text\n"
         "</MediaCodecs>\n"},
        {"vendor/etc/media_codecs_pad.xml", exact},
        {"vendor/etc/media_codecs_video.xml", longer},
        {"vendor/etc/media_codecs_performance.xml",
         "<MediaCodecs><Decoders><MediaCodec name=\"acme.video.decoder.3\" update=\"true\">"
         "<Limit name=\"bitrate\" range=\"1-99\"/><Limit name=\"size\"/></MediaCodec></Decoders>"
         "</MediaCodecs>"},
        {kProfilingResults, "<MediaCodecs><Settings><Setting name=\"a\" value=\"1\"/></Oops>"},
    };
}

// What one load leaves behind, in a form that can be compared with another load: the texts that
// held the temporary root have it replaced, so two trees in different directories can be equal.
struct Outcome {
    status_t status = kStatusOk;
    std::string catalogue;
    std::vector<std::string> log;
    std::vector<std::string> events;
};

Outcome loadTree(const std::string& root, const FileOverlay* overlay) {
    // The capture must exist before the parser is constructed, or messages logged during
    // construction would be missed. The observer too is declared before the parser that holds a
    // pointer to it, so it is destroyed later.
    LogCapture capture;
    EventLines events(root);
    const MediaCodecsXmlParser parser(root.c_str(), &events, overlay);
    Outcome outcome;
    outcome.status = parser.initCheck();
    outcome.catalogue = dumpCatalogue(parser);
    for (const std::string& line : capture.lines()) {
        std::string replaced = line;
        // Replaces the first occurrence of the root in a log line, wherever it stands. A line that
        // named the root twice would keep the second one and differ between two trees.
        const size_t at = replaced.find(root);
        if (at != std::string::npos) replaced.replace(at, root.size(), "<root>");
        outcome.log.push_back(replaced);
    }
    outcome.events = events.lines();
    return outcome;
}

// The second tree's directory stays empty and serves only to supply a root: its files exist just
// as overlay entries keyed by their full path. Whatever the memory load finds must therefore come
// from the overlay.
TEST(Overlay, ATreeFromMemoryLoadsAsTheSameTreeFromDisk) {
    TempTree onDisk;
    TempTree empty;
    FileOverlay overlay;
    for (const auto& file : treeFiles()) {
        onDisk.write(file.first, file.second);
        overlay[empty.path(file.first)] = file.second;
    }
    const Outcome disk = loadTree(onDisk.root(), nullptr);
    const Outcome memory = loadTree(empty.root(), &overlay);
    // The tree is not trivial: codecs, a refused element, a syntax error.
    EXPECT_NE(disk.catalogue.find("acme.video.decoder.39"), std::string::npos);
    // These minimum counts keep the comparisons below meaningful, since two loads that both logged
    // and reported nothing would also be equal.
    EXPECT_GE(disk.log.size(), 2u);
    EXPECT_GE(disk.events.size(), 100u);
    EXPECT_EQ(memory.status, disk.status);
    EXPECT_EQ(memory.catalogue, disk.catalogue);
    EXPECT_EQ(memory.log, disk.log);
    EXPECT_EQ(memory.events, disk.events);
}

TEST(Overlay, ReplacesAFileOnDiskAndStandsForOneThatIsNot) {
    TempTree tree;
    tree.writeMain(settingsDoc(R"(<Include href="media_codecs_a.xml"/>)"
                               R"(<Include href="media_codecs_b.xml"/>)"));
    tree.write("vendor/etc/media_codecs_a.xml", R"(<Part><Setting name="a" value="disk"/></Part>)");
    // An empty results file is put in place because its absence is logged, and this test expects
    // an empty log at the end.
    tree.write(kProfilingResults, "<MediaCodecs/>");
    // The first entry competes with a file on disk that holds "disk", the second has no file
    // behind it. The main document is read from disk and includes both, so one load mixes the two
    // sources.
    const FileOverlay overlay{
        {tree.path("vendor/etc/media_codecs_a.xml"),
         R"(<Part><Setting name="a" value="buffer"/></Part>)"},
        {tree.path("vendor/etc/media_codecs_b.xml"),
         R"(<Part><Setting name="b" value="only in memory"/></Part>)"},
    };
    LogCapture capture;
    const MediaCodecsXmlParser parser(tree.root().c_str(), nullptr, &overlay);
    EXPECT_EQ(parser.initCheck(), kStatusOk);
    EXPECT_EQ(settingsOf(parser),
              (std::map<std::string, std::string>{{"a", "buffer"}, {"b", "only in memory"}}));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
}

TEST(Overlay, TopLevelFilesInMemoryAreFoundWhereTheirPathSays) {
    TempTree tree;
    // On disk in /vendor/etc; in memory in /odm/etc, which is searched first.
    tree.writeMain(settingsDoc(R"(<Setting name="from" value="disk"/>)"));
    const FileOverlay overlay{
        {tree.path("odm/etc/media_codecs.xml"),
         settingsDoc(R"(<Setting name="from" value="odm"/>)")},
        {tree.path("etc/media_codecs_performance.xml"),
         settingsDoc(R"(<Setting name="performance" value="etc"/>)")},
        {tree.path(kProfilingResults), "<MediaCodecs/>"},
    };
    LogCapture capture;
    const MediaCodecsXmlParser parser(tree.root().c_str(), nullptr, &overlay);
    // The map is compared whole: "from" must be "odm", so the copy in vendor/etc neither wins nor
    // overrides it. The performance file is found in a different directory from the main one.
    EXPECT_EQ(settingsOf(parser),
              (std::map<std::string, std::string>{{"from", "odm"}, {"performance", "etc"}}));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
}

TEST(Overlay, IncludeRulesAndGuardsApplyAlike) {
    TempTree tree;
    tree.write(kProfilingResults, "<MediaCodecs/>");
    const std::string main = tree.path("vendor/etc/media_codecs.xml");
    struct Row {
        const char* what;
        std::string included;
        std::string line;
    };
    // An empty line means that no exact log is spelled out for that row; it is then checked only
    // against the disk load.
    const Row rows[] = {
        {"a name the rule refuses", R"(<Include href="media_codecs_bad-name.xml"/>)",
         E("invalid include file name: media_codecs_bad-name.xml")},
        {"a path outside the directory", R"(<Include href="../media_codecs_x.xml"/>)",
         E("invalid include file name: ../media_codecs_x.xml")},
        {"an include of itself", R"(<Include href="media_codecs_loop.xml"/>)", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The refused targets are present in the overlay too, so a refusal comes from the
        // include's name and not from a file that cannot be found.
        const FileOverlay overlay{
            {main, doc(R"(<Include href="media_codecs_loop.xml"/>)")},
            {tree.path("vendor/etc/media_codecs_loop.xml"), "<Part>" + row.included + "</Part>"},
            {tree.path("vendor/etc/media_codecs_bad-name.xml"), "<Part/>"},
            {tree.path("vendor/media_codecs_x.xml"), "<Part/>"},
        };
        LogCapture capture;
        const MediaCodecsXmlParser parser(tree.root().c_str(), nullptr, &overlay);
        EXPECT_NE(parser.initCheck(), kStatusOk);
        // The same load from disk logs the same.
        TempTree disk;
        disk.write(kProfilingResults, "<MediaCodecs/>");
        for (const auto& file : overlay) {
            // Strips the root and the slash after it, turning an overlay key back into the
            // relative path that write takes, such as "vendor/media_codecs_x.xml".
            disk.write(file.first.substr(tree.root().size() + 1), file.second);
        }
        LogCapture diskCapture;
        const MediaCodecsXmlParser fromDisk(disk.root().c_str());
        const std::vector<std::string> lines = capture.lines();
        // The lines are compared with no root replaced although the two trees have different
        // roots, so this holds only while these messages do not contain a full path.
        EXPECT_EQ(lines, diskCapture.lines());
        EXPECT_EQ(fromDisk.initCheck(), parser.initCheck());
        if (!row.line.empty()) {
            EXPECT_EQ(lines, linesOf(row.line));
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
