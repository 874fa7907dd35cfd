// SPDX-License-Identifier: Apache-2.0
// What the observer learns about each message and refusal without reading
// its text: the identifier and the names involved, for a whole tree and for
// one message of each kind; files that cannot be opened or searched, with
// their errno, type and the Include element that named them; the document
// type, included files and attributes without effect; and where text from
// an entity is placed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Names just the errno values that the expected lines below use. Any other value becomes "other",
// so an unforeseen error still gives a line that differs from the expected one. Zero is printed as
// "0" because a search candidate can exist and still be passed over, as in
// "odm/etc/media_codecs.xml=0/directory".
const char* errnoName(int error) {
    switch (error) {
        case 0:
            return "0";
        case ENOENT:
            return "ENOENT";
        case EACCES:
            return "EACCES";
        case ENOTDIR:
            return "ENOTDIR";
        default:
            return "other";
    }
}

// Compares with whole S_IF constants, so the type must come without its permission bits: a full
// st_mode such as S_IFREG | 0644 would end up as "other". Zero means that no type was learned.
const char* fileTypeName(uint32_t type) {
    switch (type) {
        case 0:
            return "none";
        case S_IFDIR:
            return "directory";
        case S_IFCHR:
            return "character-device";
        case S_IFIFO:
            return "fifo";
        case S_IFREG:
            return "regular";
        default:
            return "other";
    }
}

// " element=Limit attribute=max limit=bitrate": the arguments that are set.
std::string argumentsOf(const MessageArguments& a) {
    // The order of this table fixes the order of the arguments in every line, so a change here
    // changes the expected strings of the whole suite. A null pointer means the argument is not
    // set and leaves no trace; an empty string would still be written, as "value=".
    std::string out;
    const std::pair<const char*, const char*> fields[] = {
        {"element", a.element}, {"attribute", a.attribute}, {"value", a.value},
        {"setting", a.setting}, {"codec", a.codec},         {"type", a.type},
        {"limit", a.limit},     {"feature", a.feature},     {"file", a.file},
    };
    for (const auto& field : fields) {
        if (field.second != nullptr) out += std::string(" ") + field.first + "=" + field.second;
    }
    return out;
}

// Writes the events this suite is about, one line each, with the tree's
// root written "<root>" in every path and the device path standing for a
// location's file.
class MessageLog : public LoadObserver {
  public:
    // The root is copied. It must not be empty and must not end in a slash: device() adds the
    // slash itself, and add() would never finish with an empty search text.
    explicit MessageLog(const std::string& root) : mRoot(root) {}

    // Refers to the log's own vector, in the order the events arrived. The tests read it once the
    // load has finished.
    const std::vector<std::string>& lines() const { return mLines; }

    // Builds the line from fixed parts, then the optional ones in a fixed order: errno, fileType,
    // includedAt. Each of these appears just when it is set, so an expected line without it also
    // checks that it was not set. Any priority other than kLogWarn is written as "E".
    void onMessage(const LoadMessage& e) override {
        std::string line = std::string(e.priority == kLogWarn ? "W " : "E ") + messageIdName(e.id) +
                           " " + statusName(e.status) + " " + place(e.at) + argumentsOf(e.args);
        if (e.osError != 0) line += std::string(" errno=") + errnoName(e.osError);
        if (e.fileType != 0) line += std::string(" fileType=") + fileTypeName(e.fileType);
        // A null file means that no Include element led here. It has to be tested before place(),
        // which would write "(none):line:column" for it.
        if (e.includedAt.file != nullptr) line += " includedAt=" + place(e.includedAt);
        add(line);
    }
    // The word "refusal" keeps these lines apart from the "W " and "E " of messages, and the tests
    // filter on these prefixes. "Include without href" and "Type without name" are expected in
    // this form and not as errors.
    void onRefusal(const LoadRefusal& e) override {
        add(std::string("refusal ") + messageIdName(e.id) + " " + statusName(e.status) + " " +
            place(e.at) + argumentsOf(e.args));
    }
    // One attribute can give two lines: a default from the document type is noted once as
    // "dtd-default" and again as "no-effect" when it also changes nothing, as for Type
    // update=false in the included file.
    void onAttributeNote(const AttributeNote& e) override {
        add("attribute " + place(e.at) + " " + e.element + " " + e.attribute + "=" + e.value +
            (e.reason == AttributeReason::kNoEffect ? " no-effect" : " dtd-default") +
            (e.readByLoad ? " read" : "") + (e.agrees ? " agrees" : ""));
    }
    void onDocumentType(const DocumentType& e) override {
        add("doctype " + place(e.at) + " " + e.name + " system=" + text(e.systemId) +
            " public=" + text(e.publicId) + (e.hasInternalSubset ? " internal-subset" : "") +
            (e.hasExternalSubset ? " external-subset" : ""));
    }
    // Events from within the included file fall between this line and its "include-end", so the
    // order of the log shows the nesting.
    void onIncludedFileStart(const IncludedFile& e) override {
        add("include " + place(e.at) + " " + e.href + " " + device(e.path));
    }
    // Written for a failed include as well, and then carries the failure: a missing file gives
    // "include", the warning, and "include-end" with NOT_FOUND.
    void onIncludedFileEnd(const IncludedFile& e) override {
        add("include-end " + place(e.at) + " " + e.href + " " + statusName(e.status));
    }
    // The three candidate arrays run in parallel, one entry for each path tried, in search order.
    // Each candidate is written as path=errno/type, so "vendor/etc/media_codecs.xml=EACCES/none"
    // is a path that was denied before its type could be learned.
    void onTopLevelFileNotFound(const SearchFailure& e) override {
        std::string line = std::string("not-found ") + e.fileName + ":";
        for (size_t i = 0; i < e.candidateCount; ++i) {
            line += " " + device(e.candidates[i]) + "=" + errnoName(e.candidateErrors[i]) + "/" +
                    fileTypeName(e.candidateTypes[i]);
        }
        add(line);
    }
    // Takes the text by its length, so nothing depends on a terminating null. Line breaks and
    // blanks are kept as they are, which makes some logged "lines" span several.
    void onIgnoredText(const IgnoredText& e) override {
        add("text " + place(e.at) + " " + std::string(e.text, e.length));
    }

  private:
    // Stands in for null pointers, from which a std::string must not be built.
    static std::string text(const char* s) { return s != nullptr ? s : "(none)"; }
    // The slash is part of the comparison, so a sibling whose name merely begins with the root is
    // left whole. With root "/tmp/t", "/tmp/t/etc/a.xml" becomes "etc/a.xml" while "/tmp/t2/a.xml"
    // stays as it is.
    std::string device(const std::string& path) const {
        return path.compare(0, mRoot.size() + 1, mRoot + "/") == 0 ? path.substr(mRoot.size() + 1)
                                                                   : path;
    }
    // Gives file:line:column. A file that could not be opened has no position and shows as 0:0.
    std::string place(const LoadLocation& at) const {
        return device(text(at.file)) + ":" + std::to_string(at.line) + ":" +
               std::to_string(at.column);
    }
    void add(std::string line) {
        // Paths in arguments (a file that cannot be opened) show the root.
        for (size_t pos = line.find(mRoot); pos != std::string::npos; pos = line.find(mRoot, pos)) {
            // The search goes on from the start of the text just written, so the loop ends only
            // because "<root>" does not itself contain the root's path.
            line.replace(pos, mRoot.size(), "<root>");
        }
        mLines.push_back(std::move(line));
    }

    std::string mRoot;
    std::vector<std::string> mLines;
};

// Every event of a tree with warnings and one failure in each top-level
// file, compared whole.
TEST(ObserverMessages, EveryMessageOfATreeWithItsArguments) {
    // The main list brings warnings and a missing include, and the two later top-level files one
    // error each. The comparison is of the whole log, so an extra event, a lost one or a changed
    // order fails the test.
    TempTree tree;
    tree.writeMain(R"(<?xml version="1.0"?>
<!DOCTYPE MediaCodecs SYSTEM "media_codecs.dtd" [
<!ATTLIST MediaCodecs xmlns CDATA #FIXED "urn:x-acme:codecs">
<!ATTLIST Quirk name CDATA "dtd-quirk">
]>
<MediaCodecs>
  <Settings version="2">
    <Setting name="depth" value="4"/>
  </Settings>
  <Decoders vendor="acme">
    <MediaCodec name="acme.decoder" type="video/x-acme">
      <Limit name="sharpness"/>
      <Limit name="channel-count" max=""/>
      <Feature name="tunnel" value="on" required="true"/>
      <Quirk/>
      <Type name="video/x-acme-hd" update="true"/>
      <Type name="video/x-acme-uhd" update="no"/>
    </MediaCodec>
    <MediaCodec name="lumen.decoder">
      <Limit name="size" range="16x16-64x64"/>
    </MediaCodec>
    <Include href="media_codecs_more.xml"/>
    <Include href="media_codecs_gone.xml"/>
  </Decoders>
</MediaCodecs>
)");
    // The Type element has no update attribute of its own. The default "false" from the ATTLIST is
    // therefore noted twice at 5:5: first as a default, then as an attribute without effect that
    // agrees with what the load does anyway.
    tree.write("vendor/etc/media_codecs_more.xml",
               R"(<!DOCTYPE Included [<!ATTLIST Type update CDATA "false">]>
<Included>
  <MediaCodec name="nova.decoder" type="audio/x-nova">
    <Feature name="low-latency" optional="true"/>
    <Type name="audio/x-nova-hd"/>
  </MediaCodec>
</Included>
)");
    tree.write("etc/media_codecs_performance.xml", doc(R"(<Decoders>
  <MediaCodec name="acme.decodr" update="true"/>
</Decoders>)"));
    // "depth" is already set to 4 by the main list, and without an update attribute a second
    // definition is an error even though it comes from another file.
    tree.write(kProfilingResults, doc(R"(<Settings>
  <Setting name="depth" value="8"/>
</Settings>)"));

    MessageLog events(tree.root());
    auto parser = tree.load(&events);
    // The missing include is the first failure and its status is the one that stays; the two
    // INVALID errors from the later files do not replace it.
    EXPECT_EQ(parser->initCheck(), kStatusNotFound);
    // Locations are expected as device paths. The "file=" argument is not passed through device(),
    // so there the same path shows as "<root>/vendor/etc/...".
    const std::string main = "vendor/etc/media_codecs.xml";
    const std::string more = "vendor/etc/media_codecs_more.xml";
    const std::string perf = "etc/media_codecs_performance.xml";
    // clang-format off
    EXPECT_EQ(events.lines(), (std::vector<std::string>{
        "doctype " + main + ":2:1 MediaCodecs system=media_codecs.dtd public=(none) internal-subset external-subset",
        "attribute " + main + ":6:1 MediaCodecs xmlns=urn:x-acme:codecs dtd-default",
        "attribute " + main + ":7:3 Settings version=2 no-effect",
        "attribute " + main + ":10:3 Decoders vendor=acme no-effect",
        "W LIMIT_IGNORED OK " + main + ":12:7 element=Limit codec=acme.decoder type=video/x-acme limit=sharpness",
        "W LIMIT_IGNORED OK " + main + ":13:7 element=Limit attribute=max codec=acme.decoder type=video/x-acme limit=channel-count",
        "attribute " + main + ":14:7 Feature required=true no-effect",
        "attribute " + main + ":15:7 Quirk name=dtd-quirk dtd-default read",
        "attribute " + main + ":16:7 Type update=true no-effect",
        "attribute " + main + ":17:7 Type update=no no-effect agrees",
        "W OUTSIDE_TYPE OK " + main + ":20:7 element=Limit codec=lumen.decoder",
        "include " + main + ":22:5 media_codecs_more.xml " + more,
        "doctype " + more + ":1:1 Included system=(none) public=(none) internal-subset",
        "attribute " + more + ":5:5 Type update=false dtd-default",
        "attribute " + more + ":5:5 Type update=false no-effect agrees",
        "include-end " + main + ":22:5 media_codecs_more.xml OK",
        "include " + main + ":23:5 media_codecs_gone.xml vendor/etc/media_codecs_gone.xml",
        "W FILE_NOT_OPENED NOT_FOUND vendor/etc/media_codecs_gone.xml:0:0 file=<root>/vendor/etc/media_codecs_gone.xml errno=ENOENT includedAt=" + main + ":23:5",
        "include-end " + main + ":23:5 media_codecs_gone.xml NOT_FOUND",
        "E CODEC_UPDATE_OF_MISSING INVALID " + perf + ":3:3 element=MediaCodec codec=acme.decodr",
        "E SETTING_DEFINED_TWICE INVALID " + std::string(kProfilingResults) + ":3:3 element=Setting setting=depth",
    }));
    // clang-format on
}

// One message or refusal of each kind, with the names it is about. Each
// row is a main list (with an include file where it needs one); "M" stands
// for the main list's device path, "<root>" for the tree's root.
TEST(ObserverMessages, EachKindWithItsArguments) {
    struct Row {
        const char* name;
        // Written as the main list in a new tree for each row.
        std::string main;
        // The content of vendor/etc/media_codecs_x.xml. Empty means that the file is not created,
        // not that it is created empty.
        std::string included;
        // The warnings, errors and refusals expected, complete and in order. Columns count from 1:
        // in "setting defined twice" the Settings tag fills columns 1 to 10 and the first Setting
        // element, 29 characters long, columns 11 to 39, so the second is reported at 2:40.
        std::vector<std::string> lines;
    };
    const std::string codec = "<Decoders><MediaCodec name=\"a.dec\" type=\"v/a\">\n";
    const std::string end = "\n</MediaCodec></Decoders>";
    const std::string update =
        "<Decoders><MediaCodec name=\"a.dec\" type=\"v/a\"/>\n"
        "<MediaCodec name=\"a.dec\" update=\"true\">\n";
    // clang-format off
    const Row rows[] = {
        {"unknown Setting attribute", doc("<Settings><Setting nmae=\"a\" value=\"1\"/></Settings>"), "",
         {"E ATTRIBUTE_UNRECOGNIZED INVALID M:2:11 element=Setting attribute=nmae"}},
        {"unknown Limit attribute", doc(codec + "<Limit nmae=\"bitrate\" range=\"1-2\"/>" + end), "",
         {"E ATTRIBUTE_UNRECOGNIZED INVALID M:3:1 element=Limit attribute=nmae codec=a.dec type=v/a"}},
        {"unknown Include attribute", doc("<Include hfer=\"media_codecs_x.xml\"/>"), "",
         {"E ATTRIBUTE_UNRECOGNIZED INVALID M:2:1 element=Include attribute=hfer"}},
        {"unknown Feature attribute", doc(codec + "<Feature name=\"f\" requird=\"true\"/>" + end), "",
         {"E ATTRIBUTE_UNRECOGNIZED INVALID M:3:1 element=Feature attribute=requird codec=a.dec type=v/a feature=f"}},
        {"Setting without value", doc("<Settings><Setting name=\"a\"/></Settings>"), "",
         {"E ATTRIBUTE_MISSING INVALID M:2:11 element=Setting attribute=value setting=a"}},
        {"MediaCodec without name", doc("<Decoders><MediaCodec type=\"v/a\"/></Decoders>"), "",
         {"E ATTRIBUTE_MISSING INVALID M:2:11 element=MediaCodec attribute=name"}},
        {"Quirk without name", doc(codec + "<Quirk/>" + end), "",
         {"E ATTRIBUTE_MISSING INVALID M:3:1 element=Quirk attribute=name codec=a.dec"}},
        {"Limit without name", doc(codec + "<Limit range=\"1-2\"/>" + end), "",
         {"E ATTRIBUTE_MISSING INVALID M:3:1 element=Limit attribute=name codec=a.dec type=v/a"}},
        {"limit without its required attribute", doc(codec + "<Limit name=\"quality\" range=\"0-100\"/>" + end), "",
         {"E ATTRIBUTE_MISSING INVALID M:3:1 element=Limit attribute=default codec=a.dec type=v/a limit=quality"}},
        {"Feature without name", doc(codec + "<Feature required=\"true\"/>" + end), "",
         {"E ATTRIBUTE_MISSING INVALID M:3:1 element=Feature attribute=name codec=a.dec type=v/a"}},
        {"Include without href", doc("<Include/>"), "",
         {"refusal ATTRIBUTE_MISSING INVALID M:2:1 element=Include attribute=href"}},
        {"Type without name", doc(codec + "<Type update=\"false\"/>" + end), "",
         {"refusal ATTRIBUTE_MISSING INVALID M:3:1 element=Type attribute=name codec=a.dec"}},
        {"setting defined twice", doc("<Settings><Setting name=\"a\" value=\"1\"/><Setting name=\"a\" value=\"2\"/></Settings>"), "",
         {"E SETTING_DEFINED_TWICE INVALID M:2:40 element=Setting setting=a"}},
        {"update of a missing setting", doc("<Settings><Setting name=\"a\" value=\"1\" update=\"yes\"/></Settings>"), "",
         {"E SETTING_UPDATE_OF_MISSING INVALID M:2:11 element=Setting setting=a"}},
        {"codec defined twice", doc("<Decoders><MediaCodec name=\"a.dec\"/><MediaCodec name=\"a.dec\"/></Decoders>"), "",
         {"E CODEC_DEFINED_TWICE INVALID M:2:37 element=MediaCodec codec=a.dec"}},
        {"update of a missing codec", doc("<Decoders><MediaCodec name=\"a.dex\" update=\"1\"/></Decoders>"), "",
         {"E CODEC_UPDATE_OF_MISSING INVALID M:2:11 element=MediaCodec codec=a.dex"}},
        {"type defined twice", doc(codec + "<Type name=\"v/a\"/>" + end), "",
         {"E TYPE_DEFINED_TWICE INVALID M:3:1 element=Type codec=a.dec type=v/a"}},
        {"update of a missing type by MediaCodec", doc("<Decoders><MediaCodec name=\"a.dec\" type=\"v/a\"/>\n<MediaCodec name=\"a.dec\" type=\"v/b\" update=\"true\"/></Decoders>"), "",
         {"E TYPE_UPDATE_OF_MISSING INVALID M:3:1 element=MediaCodec codec=a.dec type=v/b"}},
        {"update of a missing type by Type", doc(update + "<Type name=\"v/b\"/>" + end), "",
         {"E TYPE_UPDATE_OF_MISSING INVALID M:4:1 element=Type codec=a.dec type=v/b"}},
        {"Feature outside a type", doc("<Decoders><MediaCodec name=\"a.dec\">\n<Feature name=\"f\"/>" + end), "",
         {"W OUTSIDE_TYPE OK M:3:1 element=Feature codec=a.dec"}},
        {"attribute this limit does not take", doc(codec + "<Limit name=\"bitrate\" range=\"1-2\" default=\"1\"/>" + end), "",
         {"E LIMIT_ATTRIBUTE_NOT_TAKEN INVALID M:3:1 element=Limit attribute=default codec=a.dec type=v/a limit=bitrate"}},
        {"range and min/max", doc(codec + "<Limit name=\"bitrate\" min=\"1\" max=\"2\" value=\"3\"/>" + end), "",
         {"E LIMIT_RANGE_GIVEN_TWICE INVALID M:3:1 element=Limit attribute=value codec=a.dec type=v/a limit=bitrate"}},
        {"range and value", doc(codec + "<Limit name=\"bitrate\" range=\"1-2\" value=\"3\"/>" + end), "",
         {"E LIMIT_RANGE_GIVEN_TWICE INVALID M:3:1 element=Limit attribute=value codec=a.dec type=v/a limit=bitrate"}},
        {"half a range", doc(codec + "<Limit name=\"bitrate\" max=\"2\"/>" + end), "",
         {"E LIMIT_HALF_RANGE INVALID M:3:1 element=Limit attribute=max codec=a.dec type=v/a limit=bitrate"}},
        {"no range", doc(codec + "<Limit name=\"frame-rate\"/>" + end), "",
         {"E LIMIT_WITHOUT_RANGE INVALID M:3:1 element=Limit codec=a.dec type=v/a limit=frame-rate"}},
        {"invalid in", doc(codec + "<Limit name=\"aspect-ratio\" in=\"sideways\" range=\"1:1-2:1\"/>" + end), "",
         {"E LIMIT_ATTRIBUTE_INVALID INVALID M:3:1 element=Limit attribute=in value=sideways codec=a.dec type=v/a limit=aspect-ratio"}},
        {"sample rates given empty", doc(codec + "<Limit name=\"sample-rate\" ranges=\"\"/>" + end), "",
         {"W LIMIT_IGNORED OK M:3:1 element=Limit attribute=ranges codec=a.dec type=v/a limit=sample-rate"}},
        {"feature both optional and required", doc(codec + "<Feature name=\"f\" optional=\"y\" required=\"1\"/>" + end), "",
         {"E FEATURE_OPTIONAL_AND_REQUIRED INVALID M:3:1 element=Feature value=true codec=a.dec type=v/a feature=f"}},
        {"feature neither optional nor required", doc(codec + "<Feature name=\"f\" optional=\"no\" required=\"0\"/>" + end), "",
         {"E FEATURE_OPTIONAL_AND_REQUIRED INVALID M:3:1 element=Feature value=false codec=a.dec type=v/a feature=f"}},
        {"invalid include name", doc("<Include href=\"../media_codecs_x.xml\"/>"), "",
         {"E INCLUDE_NAME_INVALID INVALID M:2:1 element=Include attribute=href file=../media_codecs_x.xml"}},
        {"include name outside the rule", doc("<Include href=\"codecs_x.xml\"/>"), "",
         {"E INCLUDE_NAME_INVALID INVALID M:2:1 element=Include attribute=href file=codecs_x.xml"}},
        {"recursive include", doc("<Include href=\"media_codecs_x.xml\"/>"), "<X><Include href=\"media_codecs_x.xml\"/></X>",
         {"E INCLUDE_RECURSIVE INVALID vendor/etc/media_codecs_x.xml:1:4 element=Include attribute=href file=media_codecs_x.xml"}},
        {"syntax error", doc("<Settings>"), "",
         {"E MALFORMED MALFORMED M:3:3 value=mismatched tag"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new tree for each row, so no file of one row can be found by the load of another.
        TempTree tree;
        tree.writeMain(row.main);
        if (!row.included.empty()) tree.write("vendor/etc/media_codecs_x.xml", row.included);
        // Without this file the load would add a FILE_NOT_OPENED message to every row.
        tree.write(kProfilingResults, doc(""));
        MessageLog events(tree.root());
        auto parser = tree.load(&events);
        std::vector<std::string> lines;
        // Takes a copy, because the line is rewritten below.
        for (std::string line : events.lines()) {
            // Only the messages and refusals.
            if (line.compare(0, 2, "W ") != 0 && line.compare(0, 2, "E ") != 0 &&
                line.compare(0, 8, "refusal ") != 0) {
                // Include, attribute and document type events come with many rows but are not what
                // this test is about.
                continue;
            }
            // The path of the include file does not contain this text, since its name goes on with
            // "_x" before ".xml". The "recursive include" row therefore keeps its location in
            // full.
            const std::string path = "vendor/etc/media_codecs.xml";
            for (size_t at = line.find(path); at != std::string::npos; at = line.find(path, at)) {
                line.replace(at, path.size(), "M");
            }
            lines.push_back(line);
        }
        EXPECT_EQ(lines, row.lines);
    }
}

// The main list includes file 0, which is level 1, so file 15 is level 16 and its Include of file
// 16 would be level 17. The error is placed at that Include element, at column 4 after the three
// characters of "<X>".
TEST(ObserverMessages, IncludesNestedTooDeep) {
    TempTree tree;
    tree.writeMain(doc("<Include href=\"media_codecs_0.xml\"/>"));
    // Each file includes the next: the 17th level is one too many.
    for (int i = 0; i <= 16; ++i) {
        // File 16 is written too, so that the error can come only from the depth and not from a
        // missing file. It names a file 17 that does not exist, which goes unnoticed because file
        // 16 is not read.
        tree.write("vendor/etc/media_codecs_" + std::to_string(i) + ".xml",
                   "<X><Include href=\"media_codecs_" + std::to_string(i + 1) + ".xml\"/></X>");
    }
    tree.write(kProfilingResults, doc(""));
    MessageLog events(tree.root());
    auto parser = tree.load(&events);
    std::vector<std::string> messages;
    for (const std::string& line : events.lines()) {
        // Only the errors are kept. Exactly one is expected: the 16 includes that are open at that
        // point do not report the failure again on the way out.
        if (line.compare(0, 2, "E ") == 0) messages.push_back(line);
    }
    EXPECT_EQ(messages, std::vector<std::string>{
                            "E INCLUDE_TOO_DEEP INVALID vendor/etc/media_codecs_15.xml:1:4 "
                            "element=Include attribute=href file=media_codecs_16.xml"});
}

TEST(ObserverMessages, EveryIdentifierHasItsOwnName) {
    std::vector<std::string> names;
    // Relies on the identifiers being numbered without gaps from 0, with kFileTooLarge as the
    // last. An identifier added after it has to replace it here.
    for (uint32_t id = 0; id <= static_cast<uint32_t>(MessageId::kFileTooLarge); ++id) {
        const std::string name = messageIdName(static_cast<MessageId>(id));
        SCOPED_TRACE(std::to_string(id) + " " + name);
        EXPECT_NE(name, "UNKNOWN");
        // The search has to come before the push_back, or each name would find itself.
        EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end());
        names.push_back(name);
    }
    EXPECT_STREQ(messageIdName(MessageId::kSettingDefinedTwice), "SETTING_DEFINED_TWICE");
    // The size of the list is the first number past the last identifier. If a new one were added
    // with a name but the bound above not moved, this line would fail.
    EXPECT_STREQ(messageIdName(static_cast<MessageId>(names.size())), "UNKNOWN");
}

// The document type declaration is placed at its "<!DOCTYPE", wherever
// expat reports it and however its head is laid out.
TEST(ObserverMessages, DocumentTypeIsPlacedAtItsStart) {
    struct Row {
        const char* name;
        // Everything before the root element. Each prolog ends with a line break.
        std::string prolog;
        // The expected line:column of the "<!DOCTYPE". The XML declaration is 21 characters long,
        // so what follows it directly is at 1:22. Columns count characters and not bytes: the two
        // in the comment take five bytes but two columns, which gives 1:13 and not 1:16. A
        // byte-order mark takes no column.
        std::string place;
    };
    // clang-format off
    const Row rows[] = {
        {"alone", "<!DOCTYPE MediaCodecs>\n", "1:1"},
        {"after the declaration", "<?xml version=\"1.0\"?><!DOCTYPE MediaCodecs [\n]>\n", "1:22"},
        {"head over two lines", "<?xml version=\"1.0\"?>\n  <!DOCTYPE MediaCodecs SYSTEM\n    \"media_codecs.dtd\">\n", "2:3"},
        {"head over two lines on the first", "<!DOCTYPE MediaCodecs\n  SYSTEM \"media_codecs.dtd\">\n", "1:1"},
        {"after multi-byte characters", "<!-- \xC3\xA9\xE2\x82\xAC --> <!DOCTYPE MediaCodecs [ ]>\n", "1:13"},
        {"after a byte-order mark", "\xEF\xBB\xBF<!DOCTYPE MediaCodecs\n>\n", "1:1"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        tree.writeMain(row.prolog + "<MediaCodecs/>\n");
        tree.write("etc/media_codecs_performance.xml", doc(""));
        tree.write(kProfilingResults, doc(""));
        MessageLog events(tree.root());
        auto parser = tree.load(&events);
        // Must stop the test here, because the first line is read next without a check.
        ASSERT_FALSE(events.lines().empty());
        const std::string& line = events.lines()[0];
        // Cuts off the name, identifiers and subset flags, which differ from row to row. The path
        // has "media_codecs" in lower case, so the search cannot stop within it.
        EXPECT_EQ(line.substr(0, line.find(" MediaCodecs")),
                  "doctype vendor/etc/media_codecs.xml:" + row.place);
    }
}

// A DiagnosticCollector keeps each message's identifier with it.
TEST(ObserverMessages, DiagnosticsKeepTheirIdentifier) {
    // The profiling results are left out on purpose of the second expected diagnostic, which
    // reports that they could not be opened.
    TempTree tree;
    tree.writeMain(
        doc("<Settings><Setting name=\"a\" value=\"1\"/>\n"
            "<Setting name=\"a\" value=\"2\"/></Settings>"));
    DiagnosticCollector collector;
    auto parser = tree.load(&collector);
    std::vector<std::string> ids;
    for (const Diagnostic& d : collector.diagnostics()) {
        // Puts the identifier next to the text because the text alone can mislead: the second
        // definition of a setting is worded as the update of a non-existing one, and only the
        // identifier says what happened.
        ids.push_back(std::string(messageIdName(d.id)) + " " + d.message.c_str());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "SETTING_DEFINED_TWICE addSettingFromAttributes: updating non-existing "
                       "setting",
                       "FILE_NOT_OPENED unable to open media codecs configuration xml file: " +
                           tree.path(kProfilingResults)}));
}

// The attribute lists an element's handler accepts: each listed name is
// taken, any other refused as unrecognized.
TEST(ObserverMessages, AttributesRecognizedByEachElementAreTheOnesItTakes) {
    struct Row {
        const char* element;
        // The element's tag with "ATTR" where the attribute goes.
        std::string main;
        // Compared as a vector, so the order of the parser's list counts as well as its content.
        std::vector<std::string> names;
    };
    // Has no line break, unlike its counterpart in the test of each kind, because positions are
    // not looked at here.
    const std::string codec = "<Decoders><MediaCodec name=\"a.dec\" type=\"v/a\">";
    const std::string end = "</MediaCodec></Decoders>";
    // clang-format off
    const Row rows[] = {
        {"Include", doc("<Include ATTR/>"), {"href"}},
        {"Setting", doc("<Settings><Setting ATTR/></Settings>"), {"name", "value", "update"}},
        {"MediaCodec", doc("<Decoders><MediaCodec ATTR/></Decoders>"), {"name", "type", "update"}},
        {"Type", doc(codec + "<Type ATTR/>" + end), {"name", "update"}},
        {"Quirk", doc(codec + "<Quirk ATTR/>" + end), {"name"}},
        {"Limit", doc(codec + "<Limit ATTR/>" + end),
         {"name", "min", "max", "range", "value", "default", "scale", "in", "ranges"}},
        {"Feature", doc(codec + "<Feature ATTR/>" + end), {"name", "optional", "required", "value"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element);
        std::vector<std::string> listed;
        // The list is an array of C strings that ends with a null pointer; there is no count.
        for (const char* const* a = MediaCodecsXmlParser::attributesRecognizedBy(row.element);
             *a != nullptr; ++a) {
            listed.emplace_back(*a);
        }
        EXPECT_EQ(listed, row.names);
        // An attribute that no element lists. It is the counter-check: without it the loop would
        // also pass if the parser never refused anything.
        listed.push_back("zz");
        for (const std::string& name : listed) {
            SCOPED_TRACE(name);
            std::string main = row.main;
            // All attributes get the same value, chosen so that it is a valid file name when the
            // attribute is the href of Include. For other attributes it may well cause a different
            // error, which this test ignores. Every row has to contain "ATTR", since replace()
            // throws when the position is not found.
            main.replace(main.find("ATTR"), 4, name + "=\"media_codecs_x.xml\"");
            TempTree tree;
            tree.writeMain(main);
            // The target for the Include row, so that its href leads to a file that exists. The
            // other rows do not use it.
            tree.write("vendor/etc/media_codecs_x.xml", "<X/>");
            tree.write(kProfilingResults, doc(""));
            MessageLog events(tree.root());
            auto parser = tree.load(&events);
            bool refused = false;
            for (const std::string& line : events.lines()) {
                refused = refused || line.find("ATTRIBUTE_UNRECOGNIZED") != std::string::npos;
            }
            // Checks both directions: a listed name must not be refused, and "zz" must be.
            EXPECT_EQ(refused, name == "zz");
        }
    }
    for (const char* none : {"Settings", "Decoders", "Encoders", "MediaCodecs", "Limt"}) {
        // An element without recognized attributes, or an unknown one such as "Limt", gives an
        // empty list and not a null pointer. The loop above, which reads the first entry without a
        // check, depends on this.
        EXPECT_EQ(*MediaCodecsXmlParser::attributesRecognizedBy(none), nullptr) << none;
    }
}

// Files that cannot be read, and main lists that cannot be found, each with
// why. Every row loads in a child process without privileges (as "nobody"
// when the suite runs as root), so that a permission can be denied.
TEST(ObserverMessages, FilesThatCannotBeOpenedOrSearched) {
    struct Row {
        const char* name;
        // Prepares the tree (as the suite's own user).
        std::function<void(const TempTree&)> prepare;
        std::vector<std::string> lines;
        // Whether the row denies a permission, which root would not heed.
        bool unprivileged = true;
    };
    const std::string include =
        doc("<Decoders>\n<Include href=\"media_codecs_x.xml\"/>\n</Decoders>");
    // A failed assertion leaves only this lambda, not the test: the failure is recorded and the
    // row goes on.
    auto deny = [](const TempTree& tree, const std::string& devicePath, mode_t mode) {
        ASSERT_EQ(chmod(tree.path(devicePath).c_str(), mode), 0) << devicePath;
    };
    // clang-format off
    const Row rows[] = {
        {"include names a directory", [&](const TempTree& t) {
             t.writeMain(include);
             t.mkdir("vendor/etc/media_codecs_x.xml");
         },
         {"E NOT_REGULAR_FILE READ_ERROR vendor/etc/media_codecs_x.xml:0:0 file=<root>/vendor/etc/media_codecs_x.xml fileType=directory includedAt=vendor/etc/media_codecs.xml:3:1"}},
        {"include names a device", [&](const TempTree& t) {
             t.writeMain(include);
             // The type reported is that of the link's target, a character device, and not that of
             // the link. This is the one row that keeps the user of the suite.
             t.symlink("/dev/null", "vendor/etc/media_codecs_x.xml");
         },
         {"E NOT_REGULAR_FILE READ_ERROR vendor/etc/media_codecs_x.xml:0:0 file=<root>/vendor/etc/media_codecs_x.xml fileType=character-device includedAt=vendor/etc/media_codecs.xml:3:1"},
         false},
        {"include names a FIFO", [&](const TempTree& t) {
             t.writeMain(include);
             // Nothing ever writes to this FIFO, so an ordinary open for reading would wait
             // forever. The row also shows that the load comes back.
             ASSERT_EQ(mkfifo(t.path("vendor/etc/media_codecs_x.xml").c_str(), 0644), 0);
         },
         {"E NOT_REGULAR_FILE READ_ERROR vendor/etc/media_codecs_x.xml:0:0 file=<root>/vendor/etc/media_codecs_x.xml fileType=fifo includedAt=vendor/etc/media_codecs.xml:3:1"}},
        {"unreadable include", [&](const TempTree& t) {
             t.writeMain(include);
             t.write("vendor/etc/media_codecs_x.xml", "<X/>");
             // A file that exists but is denied is a warning with NOT_FOUND, just like a missing
             // one; only errno tells them apart. A path that is not a regular file is an error
             // with READ_ERROR instead.
             deny(t, "vendor/etc/media_codecs_x.xml", 0);
         },
         {"W FILE_NOT_OPENED NOT_FOUND vendor/etc/media_codecs_x.xml:0:0 file=<root>/vendor/etc/media_codecs_x.xml errno=EACCES includedAt=vendor/etc/media_codecs.xml:3:1"}},
        {"unreadable main list", [&](const TempTree& t) {
             t.writeMain(doc(""));
             deny(t, "vendor/etc/media_codecs.xml", 0);
         },
         {"W FILE_NOT_OPENED NOT_FOUND vendor/etc/media_codecs.xml:0:0 file=<root>/vendor/etc/media_codecs.xml errno=EACCES"}},
        {"profiling results are a directory", [&](const TempTree& t) {
             t.writeMain(doc(""));
             t.mkdir(kProfilingResults);
         },
         {"E NOT_REGULAR_FILE READ_ERROR " + std::string(kProfilingResults) + ":0:0 file=<root>/" + kProfilingResults + " fileType=directory"}},
        {"main list's directory cannot be searched", [&](const TempTree& t) {
             t.writeMain(doc(""));
             t.mkdir("odm/etc/media_codecs.xml");
             // Mode 0600 lacks the execute bit, so names in the directory cannot be looked up.
             // Together with the directory placed under odm, the search meets three different
             // obstacles: a wrong type, a denied path and a missing file.
             deny(t, "vendor/etc", 0600);
         },
         {"not-found media_codecs.xml: odm/etc/media_codecs.xml=0/directory vendor/etc/media_codecs.xml=EACCES/none etc/media_codecs.xml=ENOENT/none"}},
        {"a file where a directory should be", [&](const TempTree& t) { t.write("odm", ""); },
         {"not-found media_codecs.xml: odm/etc/media_codecs.xml=ENOTDIR/none vendor/etc/media_codecs.xml=ENOENT/none etc/media_codecs.xml=ENOENT/none"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        row.prepare(tree);
        tree.write("etc/media_codecs_performance.xml", doc(""));
        // The loop below asserts on each of these directories, so they have to exist in every row.
        tree.mkdir("data/misc/media");
        // The row that expects a message about the profiling results has already made a directory
        // of that name, and a file must not be written over it.
        if (row.lines[0].find(kProfilingResults) == std::string::npos) {
            tree.write(kProfilingResults, doc(""));
        }
        // Everyone may walk the tree, except where a row denies it.
        for (const char* dir : {"", "data", "data/misc", "data/misc/media"}) {
            // The empty name stands for the root of the tree itself.
            ASSERT_EQ(chmod((tree.root() + "/" + dir).c_str(), 0755), 0) << dir;
        }
        // The row that puts a file at "odm" writes no main list and so has no vendor directory.
        // Only vendor is opened up here and not vendor/etc, whose mode may be what the row denies.
        if (access(tree.path("vendor").c_str(), F_OK) == 0) {
            ASSERT_EQ(chmod(tree.path("vendor").c_str(), 0755), 0);
        }
        const bool unprivileged = row.unprivileged;
        // Only the child gives up its privileges, since a root process cannot take them back after
        // setuid. The parent keeps them for restoring modes and removing the tree. The events come
        // back as text in the child's output.
        const ChildResult child = runInChild([&tree, unprivileged](std::string* out) {
            // The group has to change first: once the user is no longer root, setgid would be
            // refused. A suite that does not run as root skips both calls, as permissions already
            // apply to it.
            if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                *out = std::string("cannot drop privileges: ") + strerror(errno);
                // A status of its own, so that the parent can tell "could not be set up" from a
                // failed load and skip instead of fail.
                return 77;
            }
            MessageLog events(tree.root());
            LogCapture log;
            // The load happens within the constructor, so the log is complete on the next line.
            MediaCodecsXmlParser parser(tree.root().c_str(), &events);
            for (const std::string& line : events.lines()) {
                // Both prefixes are needed, because "include " with its blank does not match
                // "include-end ".
                if (line.compare(0, 8, "include ") != 0 &&
                    line.compare(0, 12, "include-end ") != 0) {
                    *out += line + "\n";
                }
            }
            return 0;
        });
        // A denied directory is walked again, so that the tree can be removed.
        if (access(tree.path("vendor/etc").c_str(), F_OK) == 0) {
            // Comes before the skip and the assertion below, since either one leaves the test and
            // the tree is then removed with the mode it has.
            chmod(tree.path("vendor/etc").c_str(), 0755);
        }
        // Ends the whole test and not just this row, so the rows after it do not run either.
        if (child.exitCode == 77) GTEST_SKIP() << child.output;
        ASSERT_EQ(child.exitCode, 0) << child.output;
        std::string expected;
        // Joined the same way as in the child, with a line break after every line.
        for (const std::string& line : row.lines) expected += line + "\n";
        EXPECT_EQ(child.output, expected);
    }
}

// Text from an entity or character reference is placed at the reference:
// the blanks of its replacement text are not in the file.
TEST(ObserverMessages, TextFromAnEntityIsPlacedAtItsReference) {
    TempTree tree;
    // Both entities begin with blanks, "broken" with two line breaks as well. The expected places
    // are those of the references: 9:13 follows the twelve characters of "  <Settings>", whereas
    // counting the 40 blanks would give 9:53. In the Encoders element the two character references
    // and two blanks fill columns 13 to 24, so "&spaced;" is at 11:25.
    tree.writeMain(R"(<?xml version="1.0"?>
<!DOCTYPE MediaCodecs [
<!ENTITY spaced "                                        spaced">
<!ENTITY broken "

   broken">
]>
<MediaCodecs>
  <Settings>&spaced;</Settings>
  <Decoders>&broken;</Decoders>
  <Encoders>&#32;&#10;  &spaced;</Encoders>
  <Settings>
    plain</Settings>
</MediaCodecs>
)");
    // Both other top-level files are present but empty, so every line in the log comes from the
    // main list.
    tree.write("etc/media_codecs_performance.xml", doc(""));
    tree.write(kProfilingResults, doc(""));
    MessageLog events(tree.root());
    auto parser = tree.load(&events);
    const std::string main = "vendor/etc/media_codecs.xml";
    const std::string spaced = std::string(40, ' ') + "spaced";
    EXPECT_EQ(events.lines(), (std::vector<std::string>{
                                  "doctype " + main +
                                      ":2:1 MediaCodecs system=(none) public=(none) "
                                      "internal-subset",
                                  "text " + main + ":9:13 " + spaced,
                                  "text " + main + ":10:13 \n\n   broken",
                                  "text " + main + ":11:25  \n  " + spaced,
                                  "text " + main + ":13:5 \n    plain",
                              }));
}

}  // namespace
}  // namespace testing
}  // namespace velmora
