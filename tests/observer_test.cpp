// SPDX-License-Identifier: Apache-2.0
// The load observer: what it hears for a small tree (the whole event stream),
// that a tree which loads as intended gives it nothing to report, where it
// places events (columns without a byte-order mark), and that observing a
// load changes neither the catalogue nor the log.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Indexed by section number and also by bit position in meaningfulIn, so the order must match the
// parser's Section values. Include, at index 8, is the last entry, and the loop in
// onElementPassedOver runs over the same nine.
const char* const kSectionNames[] = {"TopLevel", "Settings",    "Decoders",
                                     "Decoder",  "DecoderType", "Encoders",
                                     "Encoder",  "EncoderType", "Include"};

// The switch has no default label, so a compiler with switch warnings enabled can point out an
// enumerator that lacks a case. The return after it serves values outside the listed ones.
const char* fileKind(ConfigFile which) {
    switch (which) {
        case ConfigFile::kMainList:
            return "main-list";
        case ConfigFile::kPerformanceList:
            return "performance-list";
        case ConfigFile::kProfilingResults:
            return "profiling-results";
    }
    return "?";
}

// These words become part of the expected lines in the stream tests, so rewording one means
// editing those expectations too. They also keep the expectations independent of the numeric
// values of ChangeKind.
const char* changeName(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::kSettingCreated:
            return "setting-created";
        case ChangeKind::kSettingReplaced:
            return "setting-replaced";
        case ChangeKind::kCodecCreated:
            return "codec-created";
        case ChangeKind::kCodecUpdated:
            return "codec-updated";
        case ChangeKind::kCodecKindChanged:
            return "codec-kind-changed";
        case ChangeKind::kTypeAdded:
            return "type-added";
        case ChangeKind::kLimitWritten:
            return "limit-written";
        case ChangeKind::kLimitReplaced:
            return "limit-replaced";
        case ChangeKind::kFeatureValueWritten:
            return "feature-value-written";
        case ChangeKind::kFeatureValueReplaced:
            return "feature-value-replaced";
        case ChangeKind::kFeatureFlagWritten:
            return "feature-flag-written";
        case ChangeKind::kFeatureFlagReplaced:
            return "feature-flag-replaced";
        case ChangeKind::kQuirkAdded:
            return "quirk-added";
        case ChangeKind::kQuirksCleared:
            return "quirks-cleared";
        case ChangeKind::kCodecMapEmptied:
            return "codec-map-emptied";
    }
    return "?";
}

// An inside-ignored line carries the enclosing element as well, but that part comes from the
// event's enclosing field and not from the reason.
const char* reasonName(PassOverReason reason) {
    switch (reason) {
        case PassOverReason::kUnknownName:
            return "unknown-name";
        case PassOverReason::kMisplaced:
            return "misplaced";
        case PassOverReason::kInsideInclude:
            return "inside-include";
        case PassOverReason::kInsideIgnored:
            return "inside-ignored";
    }
    return "?";
}

// Writes every event as one line, with the tree's root taken off every path.
// Each located event must belong to the top-level file being read; one that
// does not is written with "WRONG TOP-LEVEL FILE".
class EventLog : public LoadObserver {
  public:
    // The slash is part of the stored prefix, so device() yields "vendor/etc/media_codecs.xml"
    // with no leading slash, and a sibling directory whose name merely begins with the root's name
    // does not match.
    explicit EventLog(const TempTree& tree) : mRoot(tree.root() + "/") {}

    // Returns a reference into the log, while findings() returns a copy that a caller may edit or
    // keep.
    const std::vector<std::string>& lines() const { return mLines; }
    // Only the events that point at a problem: everything but top-level
    // files and catalogue changes.
    std::vector<std::string> findings() const { return mFindings; }

    // The path is remembered here because place() measures each later event against it. It stays
    // set after the end event, so an event that follows the end of a file, such as
    // codec-map-emptied after a failed main list, still counts as belonging to that file.
    void onTopLevelFileStart(const TopLevelFileEvent& e) override {
        mTop = e.path;
        add(std::string("start ") + fileKind(e.which) + " " + device(e.path), false);
    }
    void onTopLevelFileEnd(const TopLevelFileEvent& e) override {
        add(std::string("end ") + fileKind(e.which) + " " + device(e.path) + " " +
                statusName(e.status),
            false);
    }
    // Stands in place of a start and end pair: no file was opened, so mTop keeps its former value
    // and the line has no position. The candidates are written in the order given, for example the
    // odm path, then vendor, then etc.
    void onTopLevelFileNotFound(const SearchFailure& e) override {
        std::string line = std::string("not-found ") + fileKind(e.which) + " " + e.fileName + ":";
        for (size_t i = 0; i < e.candidateCount; ++i) line += " " + device(e.candidates[i]);
        add(line, false);
    }
    // Any priority other than kLogWarn is written as "E". A message always counts as a finding,
    // even when its status is OK, as with an ignored limit name.
    void onMessage(const LoadMessage& e) override {
        std::string line = std::string("message ") + (e.priority == kLogWarn ? "W " : "E ") +
                           statusName(e.status) + " " + place(e.at) + " " + e.text;
        // Only ENOENT is spelled out. Other error numbers become a fixed "[errno]", and zero,
        // meaning no system error, adds nothing.
        if (e.osError != 0) line += e.osError == ENOENT ? " [ENOENT]" : " [errno]";
        // A null file in includedAt means the file was not reached through an Include. A missing
        // include target therefore shows two positions, its own at 0:0 and that of the Include
        // element, while a missing top-level file shows one.
        if (e.includedAt.file != nullptr) line += " [included at " + place(e.includedAt) + "]";
        add(line, true);
    }
    void onRefusal(const LoadRefusal& e) override {
        add(std::string("refusal ") + statusName(e.status) + " " + place(e.at) + " <" + e.element +
                ">",
            true);
    }
    void onElementPassedOver(const PassedOverElement& e) override {
        std::string line = "passed " + place(e.at) + " <" + e.element + "> " +
                           reasonName(e.reason) + " in " + kSectionNames[e.section] +
                           ", meaningful in";
        // Turns the bit mask back into names, lowest bit first. A mask with bits 2 and 5 set,
        // which is 36, gives " Decoders Encoders". The bound has to stay equal to the number of
        // entries in kSectionNames.
        for (unsigned s = 0; s < 9; ++s) {
            if ((e.meaningfulIn & (1u << s)) != 0) line += std::string(" ") + kSectionNames[s];
        }
        if (e.meaningfulIn == 0) line += " none";
        // An enclosing element is present when the one passed over sits inside an ignored element.
        // Both positions go through place(), so a wrong top-level file in either of them marks the
        // line.
        if (e.enclosing != nullptr) {
            line += std::string(", inside <") + e.enclosing + "> at " + place(e.enclosingAt);
        }
        add(line, true);
    }
    // Reports an end tag that closes a section which a different element opened. The line names
    // both places, because they can lie in different files: the root of an included file may end a
    // section opened in the file that includes it.
    void onSectionEndedByOtherElement(const SectionEnd& e) override {
        add("section-end " + place(e.at) + " </" + e.element + ">" +
                (e.rootOfIncludedFile ? " (root of included file)" : "") + " ends " +
                kSectionNames[e.ended] + " opened at " + place(e.openedAt) + ", resumes " +
                kSectionNames[e.resumed],
            true);
    }
    // Any reason other than kNoEffect is written as "dtd-default", so a further AttributeReason
    // value would need its own word here.
    void onAttributeNote(const AttributeNote& e) override {
        add("attribute " + place(e.at) + " <" + e.element + "> " + e.attribute + "=\"" + e.value +
                "\" " + (e.reason == AttributeReason::kNoEffect ? "no-effect" : "dtd-default"),
            true);
    }
    void onSkippedEntity(const SkippedEntity& e) override {
        std::string line = "entity " + place(e.at) + " &" + e.name + ";";
        if (e.parameterEntity) line += " parameter";
        // The system identifier is null for an entity that has no external declaration. In the
        // small tree &unknown; is written bare, while &notes; shows the file named in its
        // declaration.
        if (e.systemId != nullptr) line += std::string(" system \"") + e.systemId + "\"";
        add(line, true);
    }
    void onIgnoredText(const IgnoredText& e) override {
        std::string text;
        // Goes by the given length and does not look for a terminator. Each newline is written as
        // a backslash and an n, so the event stays on one line and leading line breaks remain
        // visible in the expected text.
        for (size_t i = 0; i < e.length; ++i)
            text += e.text[i] == '\n' ? std::string("\\n") : std::string(1, e.text[i]);
        add("text " + place(e.at) + " in <" + e.element + "> \"" + text + "\"", true);
    }
    // Writes the parts that are set and skips the null ones, so one format serves settings,
    // codecs, types, limits, features and quirks. A replaced setting reads "depth = 8 (was 4)",
    // while a created one has no "was" part. Changes go to lines() but not to findings().
    void onCatalogueChange(const CatalogueChange& e) override {
        std::string line = std::string("change ") + changeName(e.kind) + " " + place(e.at);
        if (e.codec != nullptr) line += std::string(" ") + e.codec;
        if (e.type != nullptr) line += std::string("/") + e.type;
        if (e.key != nullptr) line += std::string(" ") + e.key;
        if (e.value != nullptr) line += std::string(" = ") + e.value;
        if (e.oldValue != nullptr) line += std::string(" (was ") + e.oldValue + ")";
        if (e.attributes != nullptr) {
            line += " {";
            // The array holds name and value pointers in turn and ends with a null name, hence the
            // step of two and the test on a[0] alone. The entries name, depth, value, 4, null give
            // {name="depth" value="4"}. An empty but non-null array gives {}.
            for (const char* const* a = e.attributes; a[0] != nullptr; a += 2) {
                line += std::string(a == e.attributes ? "" : " ") + a[0] + "=\"" + a[1] + "\"";
            }
            line += "}";
        }
        add(line, false);
        if (e.at.topLevelFile == nullptr || mTop != e.at.topLevelFile) mLines.back() += " WRONG";
    }

  private:
    // A path that does not start with the root is returned whole. compare() clamps its count to
    // the length of the path, so a path shorter than the root is simply unequal.
    std::string device(const std::string& path) const {
        return path.compare(0, mRoot.size(), mRoot) == 0 ? path.substr(mRoot.size()) : path;
    }
    // Formats a position as file:line:column and, as a side effect, raises mWrongTop when the
    // event names another top-level file or none. It has to run before the add() of the same line,
    // which it does as long as it is called while building add()'s argument. The null test comes
    // first because a std::string must not be compared with a null pointer.
    std::string place(const LoadLocation& at) {
        if (at.topLevelFile == nullptr || mTop != at.topLevelFile) mWrongTop = true;
        return device(at.file != nullptr ? at.file : "(null)") + ":" + std::to_string(at.line) +
               ":" + std::to_string(at.column);
    }
    // Appends the mark and then clears the flag, so that one misplaced event does not mark the
    // lines after it. The mark goes on before the line is stored, so lines() and findings() hold
    // the same text.
    void add(std::string line, bool finding) {
        if (mWrongTop) line += " WRONG TOP-LEVEL FILE";
        mWrongTop = false;
        mLines.push_back(line);
        if (finding) mFindings.push_back(line);
    }

    std::string mRoot;
    // Full path of the latest top-level file that was started, with the root still on it, since
    // events name their top-level file in that form.
    std::string mTop;
    // Carries the verdict of place() to the next add(), which resets it.
    bool mWrongTop = false;
    std::vector<std::string> mLines;
    std::vector<std::string> mFindings;
};

// Walks one load through all three top-level files and compares the complete stream, so a missing,
// extra or reordered event fails the test as surely as a wrong one. Line and column numbers in the
// expectation refer to the raw strings below, so adding or re-indenting a line there shifts them.
TEST(Observer, EventStreamOfASmallTree) {
    TempTree tree;
    // The declarations matter to the result. The ATTLIST default gives the bare Quirk its name,
    // "dtd-quirk". The DOCTYPE also names an external subset, and under XML rules this lets a
    // parser that does not read it skip the undeclared &unknown; and not reject the document.
    tree.writeMain(R"(<?xml version="1.0"?>
<!DOCTYPE MediaCodecs SYSTEM "media_codecs.dtd" [
<!ATTLIST Quirk name CDATA "dtd-quirk">
<!ENTITY notes SYSTEM "media_codecs_notes.xml">
]>
<MediaCodecs>
  <Settings>
    <Setting name="depth" value="4"/>
    <Seting name="typo" value="1"/>
  </Settings>
  <Decoders>
    <MediaCodec name="acme.decoder" type="video/x-acme">
      <Limit name="bitrate" range="1-10" ranges="5"/>
      <Quirk/>
      tuned &unknown; &notes;
      <Type name="video/x-acme-hd" update="false">
        <Quirk name="misplaced"/>
        <Feature name="tunnel" required="true"/>
      </Type>
    </MediaCodec>
    <Include href="media_codecs_more.xml"/>
    <MediaCodec name="lost.decoder"/>
  </Decoders>
  <MediaCodec name="stray" type="a/b"><Limit name="size" range="1-2"/></MediaCodec>
</MediaCodecs>
)");
    // The root here has the same name as the section that includes it, so its end tag closes
    // Decoders and the load resumes at TopLevel. That is why lost.decoder, which follows the
    // Include inside the main list's Decoders, is expected to be passed over.
    tree.write("vendor/etc/media_codecs_more.xml", R"(<Decoders>
  <MediaCodec name="lumen.decoder" type="audio/x-lumen"/>
</Decoders>
)");
    // Updates what the main list created: the setting goes from 4 to 8 and the bitrate range from
    // 1-10 to 1-20. Listing acme.decoder under Encoders turns it from a decoder into an encoder,
    // reported at its Type element. The Include without href then ends the file with INVALID, so
    // the last Setting leaves no event.
    tree.write("etc/media_codecs_performance.xml", R"(<MediaCodecs>
  <Settings><Setting name="depth" value="8" update="true"/></Settings>
  <Encoders>
    <MediaCodec name="acme.decoder" update="true">
      <Type name="video/x-acme">
        <Limit name="bitrate" range="1-20"/>
        <Feature name="tunnel" value="on"/>
      </Type>
    </MediaCodec>
  </Encoders>
  <Include/>
  <Settings><Setting name="lost" value="1"/></Settings>
</MediaCodecs>
)");

    LogCapture log;
    EventLog events(tree);
    auto parser = tree.load(&events);
    // The result stays OK although the performance list ends INVALID and the profiling results are
    // not found. Here the main list was loaded without error; the next test shows the result when
    // it fails.
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    const std::string main = "vendor/etc/media_codecs.xml";
    const std::string more = "vendor/etc/media_codecs_more.xml";
    const std::string perf = "etc/media_codecs_performance.xml";
    const std::string profiling = "data/misc/media/media_codecs_profiling_results.xml";
    // clang-format off
    EXPECT_EQ(events.lines(), (std::vector<std::string>{
        "start main-list " + main,
        "change setting-created " + main + ":8:5 depth = 4 {name=\"depth\" value=\"4\"}",
        "passed " + main + ":9:5 <Seting> unknown-name in Settings, meaningful in none",
        "change codec-created " + main + ":12:5 acme.decoder/video/x-acme = decoder {name=\"acme.decoder\" type=\"video/x-acme\"}",
        "attribute " + main + ":13:7 <Limit> ranges=\"5\" no-effect",
        "change limit-written " + main + ":13:7 acme.decoder/video/x-acme bitrate-range = 1-10 {name=\"bitrate\" range=\"1-10\" ranges=\"5\"}",
        "attribute " + main + ":14:7 <Quirk> name=\"dtd-quirk\" dtd-default",
        "change quirk-added " + main + ":14:7 acme.decoder = dtd-quirk {name=\"dtd-quirk\"}",
        "text " + main + ":15:7 in <MediaCodec> \"\\n      tuned \"",
        "entity " + main + ":15:13 &unknown;",
        "entity " + main + ":15:23 &notes; system \"media_codecs_notes.xml\"",
        "attribute " + main + ":16:7 <Type> update=\"false\" no-effect",
        "change type-added " + main + ":16:7 acme.decoder/video/x-acme-hd {name=\"video/x-acme-hd\" update=\"false\"}",
        "passed " + main + ":17:9 <Quirk> misplaced in DecoderType, meaningful in Decoder Encoder",
        "change feature-flag-written " + main + ":18:9 acme.decoder/video/x-acme-hd tunnel = true {name=\"tunnel\" required=\"true\"}",
        "change codec-created " + more + ":2:3 lumen.decoder/audio/x-lumen = decoder {name=\"lumen.decoder\" type=\"audio/x-lumen\"}",
        "section-end " + more + ":3:1 </Decoders> (root of included file) ends Decoders opened at " + main + ":11:3, resumes TopLevel",
        "passed " + main + ":22:5 <MediaCodec> misplaced in TopLevel, meaningful in Decoders Encoders",
        "passed " + main + ":24:3 <MediaCodec> misplaced in TopLevel, meaningful in Decoders Encoders",
        "passed " + main + ":24:39 <Limit> inside-ignored in TopLevel, meaningful in Decoder DecoderType Encoder EncoderType, inside <MediaCodec> at " + main + ":24:3",
        "end main-list " + main + " OK",
        "start performance-list " + perf,
        "change setting-replaced " + perf + ":2:13 depth = 8 (was 4) {name=\"depth\" value=\"8\" update=\"true\"}",
        "change codec-updated " + perf + ":4:5 acme.decoder/video/x-acme {name=\"acme.decoder\" update=\"true\"}",
        "change codec-kind-changed " + perf + ":5:7 acme.decoder video/x-acme = encoder (was decoder) {name=\"video/x-acme\"}",
        "change limit-replaced " + perf + ":6:9 acme.decoder/video/x-acme bitrate-range = 1-20 (was 1-10) {name=\"bitrate\" range=\"1-20\"}",
        "change feature-value-written " + perf + ":7:9 acme.decoder/video/x-acme tunnel = on {name=\"tunnel\" value=\"on\"}",
        "refusal INVALID " + perf + ":11:3 <Include>",
        "end performance-list " + perf + " INVALID",
        "start profiling-results " + profiling,
        "message W NOT_FOUND " + profiling + ":0:0 unable to open media codecs configuration xml file: " + tree.path(profiling) + " [ENOENT]",
        "end profiling-results " + profiling + " NOT_FOUND",
    }));
    // clang-format on

    // The same load without an observer logs the same lines and builds the
    // same catalogue.
    const std::vector<std::string> observedLog = log.lines();
    // The observed log was copied before this call, because clear() empties the capture. What is
    // compared next then comes from the second load alone, made from the same tree so that the
    // paths in the messages agree.
    log.clear();
    auto plain = tree.load();
    EXPECT_EQ(log.lines(), observedLog);
    EXPECT_EQ(dumpCatalogue(*plain), dumpCatalogue(*parser));
}

// Follows a main list that fails halfway. Its missing include makes it end NOT_FOUND, and the
// codec map, holding one codec by then, is emptied after the end event. The profiling results are
// still read, and their INVALID end does not replace the NOT_FOUND that initCheck() reports.
TEST(Observer, FailedMainListAndMissingFiles) {
    TempTree tree;
    // The codec gets one quirk before the failure. Emptying the codec map does not remove that
    // quirk: it is cleared, with "was 1", when the profiling results create a codec of the same
    // name again.
    tree.write("odm/etc/media_codecs.xml", doc(R"(<Decoders>
<MediaCodec name="acme.decoder" type="video/x-acme"><Quirk name="warm"/></MediaCodec>
<Include href="media_codecs_gone.xml"/>
</Decoders>)"));
    tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(R"(<Decoders>
<MediaCodec name="acme.decoder" type="video/x-acme"><Type/></MediaCodec>
</Decoders>)"));
    LogCapture log;
    EventLog events(tree);
    auto parser = tree.load(&events);
    EXPECT_EQ(parser->initCheck(), kStatusNotFound);
    const std::string main = "odm/etc/media_codecs.xml";
    const std::string profiling = "data/misc/media/media_codecs_profiling_results.xml";
    // clang-format off
    EXPECT_EQ(events.lines(), (std::vector<std::string>{
        "start main-list " + main,
        "change codec-created " + main + ":3:1 acme.decoder/video/x-acme = decoder {name=\"acme.decoder\" type=\"video/x-acme\"}",
        "change quirk-added " + main + ":3:53 acme.decoder = warm {name=\"warm\"}",
        "message W NOT_FOUND odm/etc/media_codecs_gone.xml:0:0 unable to open media codecs configuration xml file: " + tree.path("odm/etc/media_codecs_gone.xml") + " [ENOENT] [included at " + main + ":4:1]",
        "end main-list " + main + " NOT_FOUND",
        "change codec-map-emptied " + main + ":0:0 = 1",
        "not-found performance-list media_codecs_performance.xml: odm/etc/media_codecs_performance.xml vendor/etc/media_codecs_performance.xml etc/media_codecs_performance.xml",
        "start profiling-results " + profiling,
        "change quirks-cleared " + profiling + ":3:1 acme.decoder (was 1) {name=\"acme.decoder\" type=\"video/x-acme\"}",
        "change codec-created " + profiling + ":3:1 acme.decoder/video/x-acme = decoder {name=\"acme.decoder\" type=\"video/x-acme\"}",
        "refusal INVALID " + profiling + ":3:53 <Type>",
        "end profiling-results " + profiling + " INVALID",
    }));
    // clang-format on
}

// What the observer finds in one main list (the other two files clean), one
// row per kind of thing the load passes over. "M" stands for the main list.
TEST(Observer, FindingsOfOneMistakeEach) {
    struct Row {
        // Holds __LINE__, the line of this source on which the row is written.
        int sourceLine;
        const char* name;
        // The complete bytes of the file, because some rows need a byte-order mark or an encoding
        // of their own. Columns count characters: after the 13 of <MediaCodecs> and a comment with
        // two multi-byte characters, <Foo/> is at column 23, where counting bytes would give 26. A
        // tab is one column. The UTF-16 row passes its length of 24, since its zero bytes would
        // otherwise end the string early.
        std::string main;
        // The complete list in order, so a row also proves that nothing else was found. One
        // mistake can yield several entries: an inner Settings is passed over, its end tag closes
        // the outer section, and the Setting after it is then misplaced.
        std::vector<std::string> findings;
    };
    // Ends in a newline so that the element under test starts at 3:1: doc() takes the first line
    // and this text the second. The MediaCodec itself is at 2:11, after the ten characters of
    // <Decoders>.
    const std::string codec = "<Decoders><MediaCodec name=\"a.dec\" type=\"v/a\">\n";
    const std::string end = "\n</MediaCodec></Decoders>";
    // clang-format off
    const Row rows[] = {
        {__LINE__, "name meaningful nowhere", doc(codec + "<Limt name=\"size\"/>" + end),
         {"passed M:3:1 <Limt> unknown-name in Decoder, meaningful in none"}},
        {__LINE__, "name meaningful elsewhere", doc("<MediaCodec name=\"a.dec\"/>"),
         {"passed M:2:1 <MediaCodec> misplaced in TopLevel, meaningful in Decoders Encoders"}},
        {__LINE__, "content of an Include element", doc("<Include href=\"media_codecs_x.xml\"><Settings/></Include>"),
         {"passed M:2:36 <Settings> inside-include in Include, meaningful in TopLevel"}},
        {__LINE__, "inside an ignored element", doc("<Setting name=\"a\" value=\"b\"><Limit/></Setting>"),
         {"passed M:2:1 <Setting> misplaced in TopLevel, meaningful in Settings",
          "passed M:2:29 <Limit> inside-ignored in TopLevel, meaningful in Decoder DecoderType Encoder EncoderType, inside <Setting> at M:2:1"}},
        {__LINE__, "inner element of the same name", doc("<Settings><Settings/><Setting name=\"a\" value=\"b\"/></Settings>"),
         {"passed M:2:11 <Settings> misplaced in Settings, meaningful in TopLevel",
          "section-end M:2:11 </Settings> ends Settings opened at M:2:1, resumes TopLevel",
          "passed M:2:22 <Setting> misplaced in TopLevel, meaningful in Settings"}},
        {__LINE__, "inner codec ends the outer one", doc(codec + "<MediaCodec name=\"b.dec\"/><Quirk name=\"q\"/>" + end),
         {"passed M:3:1 <MediaCodec> misplaced in Decoder, meaningful in Decoders Encoders",
          "section-end M:3:1 </MediaCodec> ends Decoder opened at M:2:11, resumes Decoders",
          "passed M:3:27 <Quirk> misplaced in Decoders, meaningful in Decoder Encoder"}},
        {__LINE__, "text", doc("<Settings><Setting name=\"a\" value=\"b\">2</Setting></Settings>"),
         {"text M:2:39 in <Setting> \"2\""}},
        {__LINE__, "refusal without a message", doc(codec + "<Type/>" + end),
         {"refusal INVALID M:3:1 <Type>"}},
        {__LINE__, "range limit with ranges", doc(codec + "<Limit name=\"size\" range=\"1x1-2x2\" ranges=\"1\"/>" + end),
         {"attribute M:3:1 <Limit> ranges=\"1\" no-effect"}},
        {__LINE__, "logged warning", doc(codec + "<Limit name=\"sharpness\"/>" + end),
         {"message W OK M:3:1 Ignoring unrecognized limit 'sharpness'"}},
        {__LINE__, "logged error", doc(codec + "<Quirk/>" + end),
         {"message E INVALID M:3:1 addQuirk: name not found"}},
        {__LINE__, "syntax error", doc("<Settings>"),
         {"message E MALFORMED M:3:3 malformed (mismatched tag)"}},
        {__LINE__, "text cut short by a syntax error", doc("<Settings>\n  two\x01</Settings>"),
         {"message E MALFORMED M:3:6 malformed (not well-formed (invalid token))"}},
        {__LINE__, "byte-order mark not counted", "\xEF\xBB\xBF<MediaCodecs><Foo/></MediaCodecs>",
         {"passed M:1:14 <Foo> unknown-name in TopLevel, meaningful in none"}},
        {__LINE__, "multi-byte characters and tabs", "<MediaCodecs><!--\xC3\xA9\xE2\x82\xAC--><Foo/>\n\t<Bar/></MediaCodecs>",
         {"passed M:1:23 <Foo> unknown-name in TopLevel, meaningful in none",
          "passed M:2:2 <Bar> unknown-name in TopLevel, meaningful in none"}},
        {__LINE__, "UTF-16 with byte-order mark", std::string("\xFF\xFE<\0M\0>\0<\0F\0/\0>\0<\0/\0M\0>\0", 24),
         {"passed M:1:4 <F> unknown-name in TopLevel, meaningful in none"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(row.main);
        // The target for the row with an Include element. It is written for every row, and without
        // it that row would gain a message about a missing file.
        tree.write("vendor/etc/media_codecs_x.xml", "<X/>");
        // Without this file each row would also find the warning about absent profiling results.
        // The performance list can stay absent, because a failed search is logged as not-found and
        // is no finding.
        tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));
        LogCapture log;
        EventLog events(tree);
        auto parser = tree.load(&events);
        std::vector<std::string> findings;
        // Takes each line by value because the loop below edits it.
        for (std::string line : events.findings()) {
            const std::string path = "vendor/etc/media_codecs.xml";
            // Replaces every occurrence, since a line can hold two positions, as the
            // inside-ignored row does. The search resumes where the "M" was put, and the loop ends
            // because the replacement does not contain the path.
            for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at)) {
                line.replace(at, path.size(), "M");
            }
            findings.push_back(line);
        }
        EXPECT_EQ(findings, row.findings);
    }
}

// A tree that loads as intended, with every element kind, includes in several
// sections with root elements of their own, a declaration, comments and a
// DTD: the observer hears catalogue changes and nothing else.
TEST(Observer, CleanTreeGivesNoFinding) {
    TempTree tree;
    // Each Include points at a file written below, and the sections around them are Settings, a
    // Type, Decoders and the top level. The unusual but valid parts, such as the declaration, the
    // DOCTYPE without a subset and the comment, must also stay silent.
    tree.writeMain(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE MediaCodecs>
<!-- the main list -->
<MediaCodecs>
    <Settings>
        <Setting name="render-depth" value="4"/>
        <Include href="media_codecs_settings.xml"/>
    </Settings>
    <Decoders>
        <MediaCodec name="acme.video.decoder" type="video/x-acme">
            <Limit name="size" min="16x16" max="1920x1080"/>
            <Limit name="alignment" value="2x2"/>
            <Limit name="aspect-ratio" in="pixels" range="1:2-2:1"/>
            <Feature name="adaptive" required="true"/>
            <Feature name="layouts" value="grid"/>
            <Quirk name="warm-up"/>
            <Type name="video/x-acme-hd">
                <Include href="media_codecs_hd_limits.xml"/>
            </Type>
        </MediaCodec>
        <Include href="media_codecs_audio.xml"/>
    </Decoders>
    <Include href="media_codecs_encoders.xml"/>
</MediaCodecs>
)");
    // The root name Included opens and closes no section, so after this file the load is still in
    // Settings. A root named Settings would end that section early and produce a finding.
    tree.write("vendor/etc/media_codecs_settings.xml",
               "<Included><Setting name=\"tunnel-depth\" value=\"2\"/></Included>\n");
    tree.write("vendor/etc/media_codecs_hd_limits.xml",
               "<Limits>\n  <Limit name=\"frame-rate\" range=\"1-60\"/>\n"
               "  <Limit name=\"concurrent-instances\" max=\"2\"/>\n</Limits>\n");
    tree.write("vendor/etc/media_codecs_audio.xml", R"(<Included>
    <MediaCodec name="lumen.audio.decoder">
        <Type name="audio/x-lumen">
            <Limit name="channel-count" max="2"/>
            <Limit name="sample-rate" ranges="8000,48000"/>
            <Limit name="bitrate" range="8000-320000"/>
        </Type>
    </MediaCodec>
</Included>
)");
    // Here the include is at the top level, so the file brings its own Encoders element inside the
    // neutral root.
    tree.write("vendor/etc/media_codecs_encoders.xml", R"(<Included>
    <Encoders>
        <MediaCodec name="acme.video.encoder" type="video/x-acme">
            <Limit name="quality" range="0-100" default="80" scale="log"/>
            <Limit name="complexity" range="0-4" default="2"/>
            <Limit name="block-size" value="16x16"/>
            <Limit name="measured-frame-rate-320x240" range="200-300"/>
        </MediaCodec>
    </Encoders>
</Included>
)");
    // Adds one limit to the type video/x-acme-hd that the main list declared. With update="true"
    // on a codec that already exists, this counts as one codec update and one limit key.
    tree.write("vendor/etc/media_codecs_performance.xml", doc(R"(<Decoders>
    <MediaCodec name="acme.video.decoder" type="video/x-acme-hd" update="true">
        <Limit name="measured-frame-rate-1920x1080" range="60-90"/>
    </MediaCodec>
</Decoders>)"));
    // Replaces the value 4 of render-depth with 6, the replaced setting in the count below.
    tree.write(
        "data/misc/media/media_codecs_profiling_results.xml",
        doc("<Settings><Setting name=\"render-depth\" value=\"6\" update=\"true\"/></Settings>"));
    LogCapture log;
    EventLog events(tree);
    auto parser = tree.load(&events);
    EXPECT_EQ(parser->initCheck(), kStatusOk);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(events.findings(), std::vector<std::string>{});
    // Every change reached the observer: 3 settings (one replaced), 3
    // codecs, 2 types besides the codecs' first ones, 16 limit keys, 2
    // features, 1 quirk, 1 codec update.
    size_t changes = 0;
    // compare() looks at the seven characters of "change " with its space, and the comparison adds
    // 1 or 0 to the count.
    for (const std::string& line : events.lines()) changes += line.compare(0, 7, "change ") == 0;
    // The 16 limit keys are 3 on the video decoder, where min and max of size make a single key, 2
    // from the frame-rate include, 3 for audio, 3 for quality (range, default, scale), 2 for
    // complexity, 1 each for block-size and the encoder's measured rate, and 1 from the
    // performance list. The whole sum is 28.
    EXPECT_EQ(changes, 3u + 3 + 2 + 16 + 2 + 1 + 1);
}

TEST(Observer, StatusNamesAndElementTables) {
    // The last row is a number that is none of the constants above it and must still give a name,
    // "UNKNOWN".
    const std::pair<status_t, const char*> names[] = {
        {kStatusOk, "OK"},
        {kStatusNotLoaded, "NOT_LOADED"},
        {kStatusNotFound, "NOT_FOUND"},
        {kStatusInvalid, "INVALID"},
        {kStatusReadError, "READ_ERROR"},
        {kStatusMalformed, "MALFORMED"},
        {kStatusInternalError, "INTERNAL_ERROR"},
        {-12345, "UNKNOWN"},
    };
    for (const auto& row : names) EXPECT_STREQ(statusName(row.first), row.second);

    // The two tables agree: a name is listed for a section exactly when its
    // bits say it is meaningful there.
    const char* const all[] = {"Include", "Settings",   "Decoders",    "Encoders",
                               "Setting", "MediaCodec", "Quirk",       "Type",
                               "Limit",   "Feature",    "MediaCodecs", "limit"};
    // Relies on the sections being numbered from 0 without gaps, with kSectionInclude as the last.
    // A section added after it would not be visited.
    for (unsigned s = 0; s <= MediaCodecsXmlParser::kSectionInclude; ++s) {
        const auto section = static_cast<MediaCodecsXmlParser::Section>(s);
        for (const char* name : all) {
            bool listed = false;
            // The list for a section ends with a null pointer, so it is walked until that is met.
            // A section with no names still needs the terminator.
            for (const char* const* n = MediaCodecsXmlParser::elementsMeaningfulIn(section);
                 *n != nullptr; ++n) {
                listed = listed || std::string(*n) == name;
            }
            SCOPED_TRACE(std::string(name) + " in section " + std::to_string(s));
            // Compares two truth values, so it fails in both directions: a listed name without its
            // bit, and a bit without a listing. The mask is reduced with != 0 because its set bit
            // is 1 << s and not 1. Only the names in the array above are checked, so a new element
            // name has to be added there.
            EXPECT_EQ(listed,
                      (MediaCodecsXmlParser::sectionsWhereMeaningful(name) & (1u << s)) != 0);
        }
    }
}

// Checks the step from one section to the next on its own, without a file. The result depends on
// both the name and the current section: MediaCodec opens Decoder from Decoders and Encoder from
// Encoders, and changes nothing at the top level.
TEST(Observer, SectionAfterEachStartTag) {
    using P = MediaCodecsXmlParser;
    // clang-format off
    const struct {
        P::Section section;
        const char* element;
        // The section in force after the tag. It equals the first field when the tag opens
        // nothing, whether the element is meaningful there, like Limit in a type, or passed over,
        // like the lower-case mediacodec, which shows that names are matched by case.
        P::Section opened;
    } rows[] = {
        {P::kSectionTopLevel, "Settings", P::kSectionSettings},
        {P::kSectionTopLevel, "Decoders", P::kSectionDecoders},
        {P::kSectionTopLevel, "Encoders", P::kSectionEncoders},
        {P::kSectionDecoders, "MediaCodec", P::kSectionDecoder},
        {P::kSectionEncoders, "MediaCodec", P::kSectionEncoder},
        {P::kSectionDecoder, "Type", P::kSectionDecoderType},
        {P::kSectionEncoder, "Type", P::kSectionEncoderType},
        // Meaningful there but opening nothing.
        {P::kSectionSettings, "Setting", P::kSectionSettings},
        {P::kSectionEncoder, "Quirk", P::kSectionEncoder},
        {P::kSectionDecoderType, "Limit", P::kSectionDecoderType},
        {P::kSectionDecoders, "Include", P::kSectionDecoders},
        // Passed over: the section stays.
        {P::kSectionSettings, "Decoders", P::kSectionSettings},
        {P::kSectionTopLevel, "MediaCodec", P::kSectionTopLevel},
        {P::kSectionDecoderType, "Type", P::kSectionDecoderType},
        {P::kSectionDecoder, "MediaCodec", P::kSectionDecoder},
        {P::kSectionInclude, "Settings", P::kSectionInclude},
        {P::kSectionDecoders, "mediacodec", P::kSectionDecoders},
    };
    // clang-format on
    for (const auto& row : rows) {
        // Names the row in a failure message, since the comparison below would otherwise show only
        // section values.
        SCOPED_TRACE(std::string(row.element) + " in section " + std::to_string(row.section));
        EXPECT_EQ(P::sectionAfterStartTag(row.element, row.section), row.opened);
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
