// SPDX-License-Identifier: Apache-2.0
// Hostile configuration trees: entity bombs, external entities, huge and
// deeply nested documents, broken encodings, truncated files, include loops
// and fan-outs, file system objects that are not regular files, log sinks
// that throw and names that try to forge log lines. Each case states the
// exact load outcome: status, log lines, and what the catalogue keeps; and
// every load must give back each descriptor it opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Vector.h"

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// A long text shortened for failure output.
std::string brief(const std::string& text) {
    // The cut applies from 161 bytes on, so a text of up to 160 bytes is shown whole. Longer ones
    // keep their first 100 and last 40 bytes with the full size in between, so a 1 MiB name still
    // shows how it starts and ends.
    if (text.size() <= 160) return text;
    return text.substr(0, 100) + "...(" + std::to_string(text.size()) + " bytes)..." +
           text.substr(text.size() - 40);
}

// Element-wise comparison that does not print megabytes when it fails.
void expectSameLines(const std::vector<std::string>& actual,
                     const std::vector<std::string>& expected) {
    // A difference in size is reported but does not end the function. The common part is still
    // compared and the leftover lines are listed below, so one failure shows the whole difference.
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        // The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print both strings in
        // full on a mismatch, and some rows compare values of 16 MiB.
        EXPECT_TRUE(actual[i] == expected[i])
            << "line " << i << "\n  actual:   " << brief(actual[i])
            << "\n  expected: " << brief(expected[i]);
    }
    // At most one of this loop and the next has anything to do: this one when more lines came than
    // expected, the other when fewer did.
    for (size_t i = expected.size(); i < actual.size(); ++i) {
        ADD_FAILURE() << "unexpected line " << i << ": " << brief(actual[i]);
    }
    for (size_t i = actual.size(); i < expected.size(); ++i) {
        ADD_FAILURE() << "missing line " << i << ": " << brief(expected[i]);
    }
}

using Settings = std::vector<std::pair<std::string, std::string>>;

// Most trees hold no profiling results, so this warning closes the log of most rows, even after
// the main list has failed. "<root>" is filled in by the test, because the temporary directory is
// not known when the rows are built.
const std::string kNoProfiling =
    W("unable to open media codecs configuration xml file: "
      "<root>/data/misc/media/media_codecs_profiling_results.xml");

// 1,048,576 letters. A run of plain letters is a legal XML name, so the same text serves as an
// element name, an attribute name and a codec name.
const std::string kMib(1 << 20, 'n');

// The path needs a directory part: "vendor/etc/media_codecs.xml" first creates "vendor/etc", since
// mkfifo does not create missing parents.
void makeFifo(const TempTree& tree, const std::string& devicePath) {
    tree.mkdir(devicePath.substr(0, devicePath.rfind('/')));
    // A failed ASSERT returns from this helper alone. The build function that called it carries
    // on, with the failure recorded.
    ASSERT_EQ(mkfifo(tree.path(devicePath).c_str(), 0600), 0) << devicePath;
}

// Ten entity levels, each ten references to the one below: 2 * 10^9 bytes of
// expansion from a few hundred bytes of declarations.
std::string laughsDoctype() {
    // The XML declaration must be the very first bytes of a document, so this text goes in front
    // of doc(). Level l0 is the two bytes "ha"; l1 expands to 20 bytes, l2 to 200, and l9 to
    // 2,000,000,000.
    std::string dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE MediaCodecs [\n<!ENTITY l0 \"ha\">\n";
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY l" + std::to_string(level) + " \"";
        // For level 1 this writes "&l0;" ten times. Declaring an entity does not expand it, so the
        // cost arises only where a document refers to &l9;.
        for (int i = 0; i < 10; ++i) dtd += "&l" + std::to_string(level - 1) + ";";
        dtd += "\">\n";
    }
    return dtd + "]>\n";
}

// A complete codec that comes before the fault. In the rows whose status is not kStatusOk it is
// expected to be gone from the catalogue, which shows that a failed main list loses even the
// codecs it had finished reading.
const char kAcmeDecoder[] =
    "<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/></Decoders>";
// The counterpart of the codec above: a setting read before the fault is expected to stay, also
// when the load fails.
const char kKeptSetting[] = "<Settings><Setting name=\"acme-before\" value=\"kept\"/></Settings>";

// An include file that sets "<prefix>-<n>" and, unless it is the last of the
// chain, includes the next one.
std::string chainLink(const std::string& prefix, int n, int last) {
    // The setting name has a dash and the file name has none: chainLink("c", 1, 2) sets "c-1" to
    // "1" and includes media_codecs_c2.xml.
    std::string text = "<Included><Settings><Setting name=\"" + prefix + "-" + std::to_string(n) +
                       "\" value=\"" + std::to_string(n) + "\"/></Settings>";
    // With n equal to last the file is a leaf. The row with 1,025 includes passes n twice for this
    // reason, so that its files do not include one another.
    if (n < last)
        text += "<Include href=\"media_codecs_" + prefix + std::to_string(n + 1) + ".xml\"/>";
    return text + "</Included>\n";
}

// The main list includes c1 and each file includes the next, so file cN is read at include depth
// N. A length of 16 is expected to load in full. With 1,000 files the include of c17, found in
// c16, is refused, and the settings c-1 to c-16 remain.
void writeChain(const TempTree& tree, int length) {
    tree.writeMain(doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_c1.xml\"/>"));
    for (int n = 1; n <= length; ++n) {
        tree.write("vendor/etc/media_codecs_c" + std::to_string(n) + ".xml",
                   chainLink("c", n, length));
    }
}

// The settings that a chain or a row of chainLink files leaves behind, in numeric order. The
// catalogue lists "c-10" before "c-2", but the test sorts the expected settings by name, so the
// order here does not matter.
Settings numberedSettings(const std::string& prefix, int count) {
    Settings settings;
    for (int n = 1; n <= count; ++n) {
        settings.emplace_back(prefix + "-" + std::to_string(n), std::to_string(n));
    }
    return settings;
}

// Writes the byte-order mark and then each 16-bit unit in the chosen order: U+00E9 becomes E9 00
// in little endian and 00 E9 in big endian. Characters above U+FFFF are already surrogate pairs in
// a u16string, so U+1F3B5 arrives as the units D83C and DFB5 and needs no special handling.
std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : text) {
        // Splitting the unit by shift and mask keeps the result independent of the byte order of
        // the machine that runs the test.
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// Holds a two-byte UTF-8 character in a codec name and in a value, and one character outside the
// basic plane. The rows expect them back as UTF-8, C3 A9 and F0 9F 8E B5, so both the conversion
// and the joining of surrogates are checked.
const std::u16string kUtf16Document =
    u"<MediaCodecs><Settings><Setting name=\"acme-note\" value=\"caf\u00e9 \U0001F3B5\"/>"
    u"</Settings><Decoders><MediaCodec name=\"acme.vid\u00e9o.decoder\" type=\"video/x-acme\"/>"
    u"</Decoders></MediaCodecs>";

// How a case's load runs, where that is not simply in this process with a
// sink that captures the log.
struct HowToLoad {
    // When set, the load runs in a child process bounded by an alarm, after
    // this has run there (for what exists only while a process holds it): a
    // file system object that could block a read fails the case instead of
    // stalling the suite.
    std::function<void(const TempTree&)> inChild = nullptr;
    // When set, the capturing sink calls it at the first message, after
    // capturing the line: a sink that throws.
    std::function<void()> sinkThrows = nullptr;
    // When set, the load runs once more in a child process with the default
    // sink, which writes exactly this to standard error ("<root>" as in log).
    const char* defaultSinkOutput = nullptr;
    // When set, the observer calls it at its first catalogue change or
    // skipped entity: an observer that throws.
    std::function<void()> observerThrows = nullptr;
};

// One row of the table. Rows are filled by position, so the order of the fields is part of their
// meaning. Fields with a default may be left off at the end, but a row that needs a late field
// must spell out the ones before it, hence the empty braces and nullptr in many rows.
struct HostileCase {
    // Set from __LINE__ in the row itself, because the checks all sit in one shared loop and their
    // own position would not tell which row failed.
    int sourceLine;
    const char* name;
    // Runs in the test process before the load, also for rows that load in a child process. What
    // must exist only during the load belongs in HowToLoad::inChild.
    std::function<void(const TempTree&)> build;
    // The expected result of initCheck(). It can be kStatusOk although an error is logged, as when
    // only the performance list or the profiling results fail.
    status_t status;
    // Expected log lines; "<root>" stands for the tree's root directory.
    std::vector<std::string> log;
    // Codec names and global settings the catalogue keeps.
    std::vector<std::string> codecs = {};
    // May be written in document order, since the test sorts by name before comparing.
    Settings settings = {};
    // Device path of the file the first error is attributed to; null when
    // no error is expected.
    const char* errorFile = nullptr;
    // Further checks of the catalogue, where a case has more to say.
    std::function<void(const MediaCodecsXmlParser&)> check = nullptr;
    // Left at its default, the load runs in the test process and nothing throws.
    HowToLoad load = {};
};

// A FIFO with a writer that holds it open and writes nothing.
void holdFifoOpenForWriting(const TempTree& tree, const std::string& devicePath) {
    // On Linux, opening a FIFO for reading and writing returns at once instead of waiting for a
    // peer. The descriptor is left open on purpose: a writer must exist for the whole load, and
    // the child's exit closes it. It is opened before loadCase lists the descriptors, so it does
    // not count as one the load kept. Exit code 5 marks a failed setup.
    if (open(tree.path(devicePath).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) < 0) _exit(5);
}

// Standard input from a pipe whose writer stays open and writes nothing.
void stdinFromIdlePipe(const TempTree&) {
    int fds[2];
    // The write end fds[1] stays open, because closing it would let a reader see end of file
    // instead of waiting. This replaces standard input, so it has to run in the child process.
    // Exit code 6 tells this failure from the one above.
    if (pipe(fds) != 0 || dup2(fds[0], STDIN_FILENO) < 0) _exit(6);
}

std::vector<HostileCase> hostileCases() {
    // Expected for NUL bytes and for broken UTF-8 alike: expat reports both as an invalid token.
    const std::string malformedToken = E("malformed (not well-formed (invalid token))");
    std::vector<HostileCase> cases = {
        {__LINE__,
         "billion laughs in an attribute value",
         [](const TempTree& tree) {
             // The good codec and setting come first, so the row shows what survives. Expat
             // expands an attribute value before it reports the start tag, so the parser does not
             // get to see "acme-bomb", and the catalogue has no entry for it.
             tree.writeMain(laughsDoctype() + doc(std::string(kAcmeDecoder) + kKeptSetting +
                                                  "<Settings><Setting name=\"acme-bomb\" "
                                                  "value=\"&l9;\"/></Settings>"));
         },
         kStatusMalformed,
         {E("malformed (limit on input amplification factor (from DTD and entities) breached)"),
          kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml"},
        {__LINE__,
         "billion laughs in element content",
         [](const TempTree& tree) {
             // The same bomb as character data. Nothing in a Decoders list uses that text, but
             // expat still has to expand it, so its amplification limit must hold here too.
             tree.writeMain(laughsDoctype() + doc(std::string(kAcmeDecoder) + kKeptSetting +
                                                  "<Decoders>&l9;</Decoders>"));
         },
         kStatusMalformed,
         {E("malformed (limit on input amplification factor (from DTD and entities) breached)"),
          kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml"},
        {__LINE__,
         "external entity naming a local file, in content",
         [](const TempTree& tree) {
             // The file holds a codec element, not just text: if the entity were read,
             // "leaked.secret.decoder" would turn up among the codecs and fail the row.
             tree.write("secret.xml",
                        "<MediaCodec name=\"leaked.secret.decoder\" type=\"video/x-secret\"/>");
             // The reference is skipped without a log line, and the codec after it is still read,
             // so an external entity in content does not end the parse.
             tree.writeMain("<!DOCTYPE MediaCodecs [<!ENTITY secret SYSTEM \"file://" +
                            tree.path("secret.xml") + "\">]>\n" +
                            doc("<Decoders>&secret;<MediaCodec name=\"acme.video.decoder\" "
                                "type=\"video/x-acme\"/></Decoders>"));
         },
         kStatusOk,
         {kNoProfiling},
         {"acme.video.decoder"}},
        {__LINE__,
         "external entity naming a local file, in an attribute",
         [](const TempTree& tree) {
             // Plain text this time, as it would have to appear inside a value to leak.
             tree.write("secret.txt", "leaked-secret-text");
             // XML forbids references to external entities in attribute values, so the document is
             // malformed here, whereas the same kind of reference in content is merely skipped.
             tree.writeMain("<!DOCTYPE MediaCodecs [<!ENTITY secret SYSTEM \"file://" +
                            tree.path("secret.txt") + "\">]>\n" +
                            doc(std::string(kAcmeDecoder) + kKeptSetting +
                                "<Settings><Setting name=\"acme-secret\" "
                                "value=\"&secret;\"/></Settings>"));
         },
         kStatusMalformed,
         {E("malformed (reference to external entity in attribute)"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml"},
        // Parameter entities are not read, so every entity they would declare
        // is unknown, and so is every entity declared after the first of
        // them: such references expand to nothing.
        {__LINE__,
         "DOCTYPE with parameter entities",
         [](const TempTree& tree) {
             // A real file with a valid declaration. The empty value expected for "from-remote-pe"
             // therefore means that the file was not read, not that it was missing or broken.
             tree.write("remote.dtd", "<!ENTITY remote 'leaked.remote'>");
             // The brackets around each reference make an empty expansion visible: "[]" proves
             // that the setting was stored and that the entity gave nothing. Once a document uses
             // parameter entity references, an undeclared entity is no longer a well-formedness
             // error, which is why the status is still kStatusOk.
             tree.writeMain(
                 "<!DOCTYPE MediaCodecs [\n"
                 "<!ENTITY before 'acme'>\n"
                 "<!ENTITY % local \"<!ENTITY inner 'lumen'>\">\n"
                 "%local;\n"
                 "<!ENTITY % remote SYSTEM \"file://" +
                 tree.path("remote.dtd") +
                 "\">\n"
                 "%remote;\n"
                 "<!ENTITY after 'late'>\n"
                 "]>\n" +
                 doc("<Settings>"
                     "<Setting name=\"declared-before\" value=\"[&before;]\"/>"
                     "<Setting name=\"from-local-pe\" value=\"[&inner;]\"/>"
                     "<Setting name=\"from-remote-pe\" value=\"[&remote;]\"/>"
                     "<Setting name=\"declared-after\" value=\"[&after;]\"/>"
                     "</Settings>"));
         },
         kStatusOk,
         {kNoProfiling},
         {},
         {{"declared-before", "[acme]"},
          {"from-local-pe", "[]"},
          {"from-remote-pe", "[]"},
          {"declared-after", "[]"}}},
        // Unknown elements do not change the section, so the quirk at the
        // bottom still belongs to the codec.
        {__LINE__,
         "100,000 nested elements",
         [](const TempTree& tree) {
             // The closing tags match the opening ones, so the document is well formed and depth
             // is the one thing out of the ordinary. Code that recursed once per element would
             // risk its stack here.
             std::string nest;
             for (int i = 0; i < 100000; ++i) nest += "<Nest>";
             nest += "<Quirk name=\"acme-deep-quirk\"/>";
             for (int i = 0; i < 100000; ++i) nest += "</Nest>";
             tree.writeMain(
                 doc("<Decoders><MediaCodec name=\"acme.deep.decoder\" "
                     "type=\"video/x-acme\">" +
                     nest + "</MediaCodec></Decoders>"));
         },
         kStatusOk,
         {kNoProfiling},
         {"acme.deep.decoder"},
         {},
         nullptr,
         [](const MediaCodecsXmlParser& parser) {
             // The codec's presence alone would not show that the quirk reached it through 100,000
             // unknown elements, so the quirk list is read as well.
             std::vector<AString> quirks;
             ASSERT_EQ(parser.getQuirks("acme.deep.decoder", &quirks), kStatusOk);
             // Must be fatal, because the next line indexes the vector.
             ASSERT_EQ(quirks.size(), 1u);
             EXPECT_STREQ(quirks[0].c_str(), "acme-deep-quirk");
         }},
        {__LINE__,
         "attribute value of 16 MiB",
         [](const TempTree& tree) {
             // 16,777,216 bytes written out in the file. No entity is involved, so the
             // amplification limit has no bearing, and the expected value is compared in full, so
             // a shortened value would fail.
             tree.writeMain(doc("<Settings><Setting name=\"acme-huge\" value=\"" +
                                std::string(16 << 20, 'v') + "\"/></Settings>"));
         },
         kStatusOk,
         {kNoProfiling},
         {},
         {{"acme-huge", std::string(16 << 20, 'v')}}},
        {__LINE__,
         "element name and codec name of 1 MiB",
         [](const TempTree& tree) {
             // The long element name belongs to an unknown element, which is ignored. The codec
             // after it must then come back with its name complete.
             tree.writeMain(doc("<Decoders><" + kMib + "/><MediaCodec name=\"" + kMib +
                                "\" type=\"video/x-acme\"/></Decoders>"));
         },
         kStatusOk,
         {kNoProfiling},
         {kMib}},
        {__LINE__,
         "attribute name of 1 MiB",
         [](const TempTree& tree) {
             // The unknown attribute follows a valid name, yet no setting is kept. The refusal
             // names the attribute in full, so this log line is itself longer than 1 MiB.
             tree.writeMain(doc(std::string(kAcmeDecoder) + "<Settings><Setting name=\"acme\" " +
                                kMib + "=\"1\" value=\"1\"/></Settings>"));
         },
         kStatusInvalid,
         {E("addSettingFromAttributes: unrecognized attribute: " + kMib), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs.xml"},
        // On the ignored root element the attributes cost nothing; on a
        // MediaCodec the first unknown one refuses it (forgiven in the
        // performance list).
        {__LINE__,
         "100,000 attributes on one element",
         [](const TempTree& tree) {
             // The names a0 to a99999 must differ, since a repeated attribute on one element makes
             // a document malformed.
             std::string attributes;
             for (int i = 0; i < 100000; ++i) {
                 attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
             }
             // The root element is written by hand because it has to carry the attributes.
             tree.writeMain("<MediaCodecs" + attributes + ">" + kAcmeDecoder + "</MediaCodecs>");
             // The codec's name comes before a0, so the refusal is about a0, and the single log
             // line shows that the other 99,999 are not reported. The status stays kStatusOk,
             // while the error is still attributed to the performance list.
             tree.write("vendor/etc/media_codecs_performance.xml",
                        doc("<Decoders><MediaCodec name=\"lumen.video.decoder\"" + attributes +
                            "/></Decoders>"));
         },
         kStatusOk,
         {E("addMediaCodecFromAttributes: unrecognized attribute: a0"), kNoProfiling},
         {"acme.video.decoder"},
         {},
         "vendor/etc/media_codecs_performance.xml"},
        {__LINE__,
         "UTF-16LE with a byte-order mark",
         [](const TempTree& tree) { tree.writeMain(utf16(kUtf16Document, false)); },
         kStatusOk,
         {kNoProfiling},
         {"acme.vid\xc3\xa9o.decoder"},
         {{"acme-note", "caf\xc3\xa9 \xf0\x9f\x8e\xb5"}}},
        {__LINE__,
         "UTF-16BE with a byte-order mark",
         [](const TempTree& tree) { tree.writeMain(utf16(kUtf16Document, true)); },
         kStatusOk,
         {kNoProfiling},
         {"acme.vid\xc3\xa9o.decoder"},
         {{"acme-note", "caf\xc3\xa9 \xf0\x9f\x8e\xb5"}}},
        {__LINE__,
         "NUL byte in an attribute value",
         [](const TempTree& tree) {
             // The NUL has to be added as a one-character string: inside a literal it would end
             // the text when that is converted to std::string.
             tree.writeMain(doc(std::string(kAcmeDecoder) + kKeptSetting +
                                "<Settings><Setting name=\"acme-nul\" value=\"a" +
                                std::string(1, '\0') + "b\"/></Settings>"));
         },
         kStatusMalformed,
         {malformedToken, kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml"},
        // The document is complete, yet the main list fails as a whole.
        {__LINE__,
         "NUL byte after the root element",
         [](const TempTree& tree) {
             tree.writeMain(doc(std::string(kAcmeDecoder) + kKeptSetting) + std::string(1, '\0'));
         },
         kStatusMalformed,
         {malformedToken, kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml"},
        {__LINE__,
         "main list ending in the middle of a tag",
         [](const TempTree& tree) {
             // The root element is opened by hand, because doc() would close it and the point is a
             // file that just stops. "acme.cut" is inside the unfinished tag and is not reported
             // as an element.
             tree.writeMain(std::string("<MediaCodecs>") + kAcmeDecoder + kKeptSetting +
                            "<Decoders><MediaCodec name=\"acme.cut");
         },
         kStatusMalformed,
         {E("malformed (unclosed token)"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml"},
        {__LINE__,
         "performance list ending in the middle of a comment",
         [](const TempTree& tree) {
             // The main list is whole and only the performance list is cut, so the load succeeds
             // and keeps the codec. The setting read before the cut stays as well, and the error
             // names the performance list.
             tree.writeMain(doc(kAcmeDecoder));
             tree.write("vendor/etc/media_codecs_performance.xml",
                        std::string("<MediaCodecs>") + kKeptSetting + "<!-- the rest is lost");
         },
         kStatusOk,
         {E("malformed (unclosed token)"), kNoProfiling},
         {"acme.video.decoder"},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs_performance.xml"},
        {__LINE__,
         "include ending in the middle of a CDATA section",
         [](const TempTree& tree) {
             // A fault in an included file fails the list that includes it: the codec is lost
             // although the main file is well formed. The error is attributed to the include and
             // not to the main list.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_cut.xml\"/>"));
             tree.write("vendor/etc/media_codecs_cut.xml",
                        std::string("<Included>") + kKeptSetting + "<![CDATA[ <Quirk");
         },
         kStatusMalformed,
         {E("malformed (unclosed CDATA section)"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs_cut.xml"},
        {__LINE__,
         "include loop",
         [](const TempTree& tree) {
             // The main list includes a, a includes a2, and a2 includes a again while a is still
             // being read. Settings from the first pass over both files remain, and the error is
             // attributed to a2, the file that holds the refused Include.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_a.xml\"/>"));
             // Link 1 of 2 sets "a-1" and includes media_codecs_a2.xml.
             tree.write("vendor/etc/media_codecs_a.xml", chainLink("a", 1, 2));
             // Written by hand because chainLink can only point forward, and this file has to
             // point back.
             tree.write("vendor/etc/media_codecs_a2.xml",
                        "<Included><Settings><Setting name=\"a-2\" value=\"2\"/></Settings>"
                        "<Include href=\"media_codecs_a.xml\"/></Included>");
         },
         kStatusInvalid,
         {E("includeXMLFile: recursive include: media_codecs_a.xml"), kNoProfiling},
         {},
         {{"a-1", "1"}, {"a-2", "2"}},
         "vendor/etc/media_codecs_a2.xml"},
        {__LINE__,
         "include chain of 16 levels",
         [](const TempTree& tree) { writeChain(tree, 16); },
         kStatusOk,
         {kNoProfiling},
         {"acme.video.decoder"},
         numberedSettings("c", 16)},
        {__LINE__,
         "include chain of 1,000 distinct files",
         [](const TempTree& tree) { writeChain(tree, 1000); },
         kStatusInvalid,
         {E("includeXMLFile: include nesting too deep: media_codecs_c17.xml"), kNoProfiling},
         {},
         numberedSettings("c", 16),
         "vendor/etc/media_codecs_c16.xml"},
        {__LINE__,
         "1,025 includes in one file",
         [](const TempTree& tree) {
             // Every file is a leaf directly below the main list, so the depth limit plays no part
             // and the total count is what is tested: 1,024 are read and the 1,025th is refused.
             // The error belongs to the main list, which holds that Include.
             std::string includes;
             for (int n = 1; n <= 1025; ++n) {
                 includes += "<Include href=\"media_codecs_w" + std::to_string(n) + ".xml\"/>\n";
                 tree.write("vendor/etc/media_codecs_w" + std::to_string(n) + ".xml",
                            chainLink("w", n, n));
             }
             tree.writeMain(doc(std::string(kAcmeDecoder) + includes));
         },
         kStatusInvalid,
         {E("includeXMLFile: too many included files: media_codecs_w1025.xml"), kNoProfiling},
         {},
         numberedSettings("w", 1024),
         "vendor/etc/media_codecs.xml"},
        // Ten levels, each file included twice by the one above: 2,046
        // reads unguarded. The first copy of g1 uses 1,023 of them, the
        // second copy of g1 the 1,024th, and its first include is refused.
        {__LINE__,
         "include fan-out of two per level, ten levels",
         [](const TempTree& tree) {
             // Including g1 twice in a row is not a loop, since the first copy is finished before
             // the second starts. Each level doubles the number of reads, so one copy of g1 costs
             // 1 + 2 + 4 + ... + 512 = 1,023.
             tree.writeMain(doc(std::string(kAcmeDecoder) +
                                "<Include href=\"media_codecs_g1.xml\"/>"
                                "<Include href=\"media_codecs_g1.xml\"/>"));
             for (int n = 1; n <= 10; ++n) {
                 const std::string next =
                     "<Include href=\"media_codecs_g" + std::to_string(n + 1) + ".xml\"/>";
                 // The tenth file is empty, which ends the recursion at a depth of 10, well under
                 // the 16 that are accepted. At n = 10 the text in next names g11, which is not
                 // written, and so it is left out.
                 tree.write("vendor/etc/media_codecs_g" + std::to_string(n) + ".xml",
                            n < 10 ? "<Included>" + next + next + "</Included>" : "<Included/>");
             }
         },
         kStatusInvalid,
         {E("includeXMLFile: too many included files: media_codecs_g2.xml"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_g1.xml"},
        {__LINE__,
         "directory and FIFO where the search looks",
         [](const TempTree& tree) {
             // The first two places hold objects that are not regular files, and only etc holds a
             // real list. The codec from etc shows that such objects are passed over in the search
             // and do not fail the load.
             tree.mkdir("odm/etc/media_codecs.xml");
             makeFifo(tree, "vendor/etc/media_codecs.xml");
             tree.write("etc/media_codecs.xml",
                        doc("<Decoders><MediaCodec name=\"acme.etc.decoder\" "
                            "type=\"video/x-acme\"/></Decoders>"));
             // The same two objects with their places swapped, and no regular performance list
             // anywhere. No log line is expected for that, so a performance list is optional.
             makeFifo(tree, "odm/etc/media_codecs_performance.xml");
             tree.mkdir("vendor/etc/media_codecs_performance.xml");
         },
         kStatusOk,
         {kNoProfiling},
         {"acme.etc.decoder"}},
        {__LINE__,
         "symbolic links to /dev/zero",
         [](const TempTree& tree) {
             // As a search candidate the link is passed over, and the list under vendor is used
             // instead.
             tree.symlink("/dev/zero", "odm/etc/media_codecs.xml");
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_zero.xml\"/>"));
             // Named by an Include, the same device is an error. Reading /dev/zero does not come
             // to an end, so it has to be refused by its type and not by what it yields.
             tree.symlink("/dev/zero", "vendor/etc/media_codecs_zero.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_zero.xml"},
        // Formerly "malformed (no element found)": a FIFO is never read.
        {__LINE__,
         "include naming a FIFO without a writer",
         [](const TempTree& tree) {
             // Opening a FIFO for reading normally waits for a writer. The empty function at the
             // end of this row does nothing itself: it is there to make the load run in a child
             // process under the alarm.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_pipe.xml\"/>"));
             makeFifo(tree, "vendor/etc/media_codecs_pipe.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_pipe.xml",
         nullptr,
         {[](const TempTree&) {}}},
        {__LINE__,
         "include naming a FIFO with a writer",
         [](const TempTree& tree) {
             // With a writer present, opening would succeed and a read would wait for data
             // instead, so this row covers the other way to block.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_pipe.xml\"/>"));
             makeFifo(tree, "vendor/etc/media_codecs_pipe.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_pipe.xml",
         nullptr,
         {[](const TempTree& tree) {
             holdFifoOpenForWriting(tree, "vendor/etc/media_codecs_pipe.xml");
         }}},
        {__LINE__,
         "include linked to a character device",
         [](const TempTree& tree) {
             // /dev/null reads as an empty file, so reading it would look like an empty document.
             // The expected read error shows that the type of the file decides. It cannot block,
             // so no child process is needed.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_null.xml\"/>"));
             tree.symlink("/dev/null", "vendor/etc/media_codecs_null.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_null.xml"},
        {__LINE__,
         "include linked to /dev/stdin, an idle pipe",
         [](const TempTree& tree) {
             // The link is made in the test process but resolved during the load, in the child,
             // where standard input is the idle pipe.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_stdin.xml\"/>"));
             tree.symlink("/dev/stdin", "vendor/etc/media_codecs_stdin.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_stdin.xml",
         nullptr,
         {stdinFromIdlePipe}},
        {__LINE__,
         "include naming a directory",
         [](const TempTree& tree) {
             // On Linux a directory can be opened for reading and fails only at the read, so a
             // successful open alone does not show that there is a file to parse.
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_dir.xml\"/>"));
             tree.mkdir("vendor/etc/media_codecs_dir.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_dir.xml"},
        {__LINE__,
         "profiling results path is a FIFO with a writer",
         [](const TempTree& tree) {
             // The path exists here, so the usual warning about a missing file gives way to a read
             // error. Profiling results are optional: the status stays kStatusOk and the codec
             // stays.
             tree.writeMain(doc(kAcmeDecoder));
             makeFifo(tree, "data/misc/media/media_codecs_profiling_results.xml");
         },
         kStatusOk,
         {E("failed in call to read")},
         {"acme.video.decoder"},
         {},
         "data/misc/media/media_codecs_profiling_results.xml",
         nullptr,
         {[](const TempTree& tree) {
             holdFifoOpenForWriting(tree, "data/misc/media/media_codecs_profiling_results.xml");
         }}},
        // The sink throws at the refused Quirk: the parser stops at once, so
        // the later syntax error of the same block is never reached.
        {__LINE__,
         "log sink that throws",
         [](const TempTree& tree) {
             // The Quirk without a name causes the first message and so the throw. "acme-after"
             // must be missing, and the status must not be kStatusMalformed, which the broken tag
             // at the end would give. The profiling warning still follows, so the load goes on to
             // its next step after the exception.
             tree.writeMain(doc(std::string(kKeptSetting) +
                                "<Decoders><MediaCodec name=\"acme.video.decoder\" "
                                "type=\"video/x-acme\"><Quirk/></MediaCodec></Decoders>"
                                "<Settings><Setting name=\"acme-after\" value=\"lost\"/>"
                                "</Settings><Broken attr=>"));
         },
         kStatusInternalError,
         {E("addQuirk: name not found"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr,
         {nullptr, [] { throw std::runtime_error("the sink gave up"); }}},
        {__LINE__,
         "log sink that throws std::bad_alloc",
         [](const TempTree& tree) {
             // The MediaCodec has no type, so the Limit stands outside of a Type and causes a
             // warning, at which the sink throws. std::bad_alloc gets a status of its own and an
             // "out of memory" line, unlike the other exception types in this table. That line is
             // the first error, so it decides the file that is named.
             tree.writeMain(doc(std::string(kKeptSetting) +
                                "<Decoders><MediaCodec name=\"acme.video.decoder\">"
                                "<Limit name=\"bitrate\" range=\"1-2\"/></MediaCodec>"
                                "</Decoders><Broken attr=>"));
         },
         kStatusNoMemory,
         {W("ignoring Limit specified outside of a Type"), E("out of memory"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr,
         {nullptr, [] { throw std::bad_alloc(); }}},
        // A hooked sink receives the text as it is; the default sink writes
        // the newline escaped, so that no line of its own begins there.
        // The observer throws at the setting's creation: the setting stays,
        // and the parser stops before the syntax error.
        {__LINE__,
         "observer that throws",
         [](const TempTree& tree) {
             // The status reports the failure but no error line is logged for it, so the row
             // expects no error file.
             tree.writeMain(doc(std::string(kKeptSetting) + kAcmeDecoder + "<Broken attr=>"));
         },
         kStatusInternalError,
         {kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         nullptr,
         nullptr,
         {nullptr, nullptr, nullptr, [] { throw std::logic_error("the observer gave up"); }}},
        // Thrown from expat's callback for an external entity, which only an
        // observed load registers.
        {__LINE__,
         "observer that throws std::bad_alloc at an external entity",
         [](const TempTree& tree) {
             // The reference stands before the codec, so the skipped entity is the first thing the
             // observer hears of. Nothing has entered the catalogue by then, hence the empty
             // lists.
             tree.writeMain("<!DOCTYPE MediaCodecs [<!ENTITY outside SYSTEM \"file:///x\">]>\n" +
                            doc("<Decoders>&outside;" + std::string(kAcmeDecoder) + "</Decoders>"));
         },
         kStatusNoMemory,
         {E("out of memory"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs.xml",
         nullptr,
         {nullptr, nullptr, nullptr, [] { throw std::bad_alloc(); }}},
        {__LINE__,
         "name that forges a log line",
         [](const TempTree& tree) {
             // The newline is written as the character reference &#10; because a literal newline
             // in an attribute value is normalised to a space. The captured line therefore
             // contains a real line break, while the default sink is expected to write a backslash
             // and an n.
             writeInTypeOfMainList(tree,
                                   "<Limit name=\"x&#10;I/MediaCodecsXmlParser: all codecs loaded "
                                   "fine\" value=\"1\"/>");
         },
         kStatusInvalid,
         {E("limit 'x\nI/MediaCodecsXmlParser: all codecs loaded fine' with 'value' attribute"),
          kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs.xml",
         nullptr,
         {nullptr, nullptr,
          "E/MediaCodecsXmlParser: limit 'x\\nI/MediaCodecsXmlParser: all codecs loaded fine' "
          "with 'value' attribute\n"
          "W/MediaCodecsXmlParser: unable to open media codecs configuration xml file: "
          "<root>/data/misc/media/media_codecs_profiling_results.xml\n"}},
    };

    // Byte sequences that are not UTF-8, in a codec name after a setting.
    const std::pair<const char*, const char*> kBadUtf8[] = {
        {"invalid UTF-8: lone continuation byte", "\x80"},
        {"invalid UTF-8: overlong slash", "\xc0\xaf"},
        {"invalid UTF-8: encoded surrogate", "\xed\xa0\x80"},
        {"invalid UTF-8: byte 0xff", "\xff"},
        {"invalid UTF-8: truncated sequence", "\xe2\x82"},
    };
    // The rows differ only in the bytes. C0 AF would be a two-byte form of "/", ED A0 80 would be
    // U+D800, and E2 82 lacks its third byte, since the "." that follows is not a continuation
    // byte.
    for (const auto& bad : kBadUtf8) {
        // Copied into a string that the build function captures by value, because it runs after
        // this loop and its variables are gone.
        const std::string bytes = bad.second;
        // These rows share one source line, so the name is what tells them apart in a failure.
        cases.push_back({__LINE__,
                         bad.first,
                         [bytes](const TempTree& tree) {
                             tree.writeMain(doc(std::string(kKeptSetting) +
                                                "<Decoders><MediaCodec name=\"acme." + bytes +
                                                ".decoder\" type=\"video/x-acme\"/></Decoders>"));
                         },
                         kStatusMalformed,
                         {malformedToken, kNoProfiling},
                         {},
                         {{"acme-before", "kept"}},
                         "vendor/etc/media_codecs.xml"});
    }
    return cases;
}

// What one load of a case gave: everything a row states about it.
struct Outcome {
    // Starts at a status that no row expects, so an outcome that was not filled in cannot pass.
    status_t status = kStatusNotLoaded;
    std::vector<std::string> log;
    std::vector<std::string> codecs;
    // "name=value", in catalogue order.
    std::vector<std::string> settings;
    // The file of the first error diagnostic; "-" for none.
    std::string errorFile = "-";
    // True when the open descriptors after the load are the same set as before it. It starts as
    // false, so a pass has to be earned.
    bool descriptorsKept = false;
};

// A capturing sink that throws once, at the first message, when told to.
class ThrowingCapture {
  public:
    // Replaces the log sink of the whole process and keeps the one it found. An empty function
    // means that the sink only captures.
    explicit ThrowingCapture(std::function<void()> sinkThrows) : mThrow(std::move(sinkThrows)) {
        mPrevious = setLogSink([this](int priority, const char* tag, const char* message) {
            // The line is stored before the throw, so the message at which the sink gives up is
            // still part of the expected log.
            std::string line;
            formatLogLine(priority, tag, message, &line);
            mLines.push_back(std::move(line));
            if (mThrow) {
                // The function is moved out and the member cleared before the call, because the
                // call leaves by an exception and nothing after it would run. A moved-from
                // std::function need not be empty, hence the explicit nullptr. Later messages are
                // then simply captured.
                const std::function<void()> once = std::move(mThrow);
                mThrow = nullptr;
                once();
            }
        });
    }
    // Puts the earlier sink back, so that the next row does not log into a destroyed object.
    ~ThrowingCapture() { setLogSink(std::move(mPrevious)); }
    // The installed sink holds a pointer to this object, so a copy would leave the sink tied to
    // the original, and both would restore the old sink.
    ThrowingCapture(const ThrowingCapture&) = delete;
    ThrowingCapture& operator=(const ThrowingCapture&) = delete;
    const std::vector<std::string>& lines() const { return mLines; }

  private:
    std::function<void()> mThrow;
    std::vector<std::string> mLines;
    LogSink mPrevious;
};

// A collector that throws once, at the first catalogue change or skipped
// entity, when told to.
class ThrowingObserver : public DiagnosticCollector {
  public:
    explicit ThrowingObserver(std::function<void()> observerThrows)
        : mThrow(std::move(observerThrows)) {}
    // Both events share one trigger, so whichever comes first throws and the other then does
    // nothing.
    void onCatalogueChange(const CatalogueChange&) override { throwOnce(); }
    void onSkippedEntity(const SkippedEntity&) override { throwOnce(); }

  private:
    void throwOnce() {
        // Empty in most rows and after the first throw; the object then only collects diagnostics.
        if (!mThrow) return;
        const std::function<void()> once = std::move(mThrow);
        // Cleared before the call for the same reason as in ThrowingCapture: control does not come
        // back when the function throws.
        mThrow = nullptr;
        once();
    }
    std::function<void()> mThrow;
};

// Loads the tree once and copies out what a row can state. The copies are needed because the sink,
// the collector and the parser all end with this function, and because the result may have to
// cross a process boundary.
Outcome loadCase(const TempTree& tree, const HostileCase& row) {
    Outcome outcome;
    // Taken before anything else, so that whatever the process already holds, such as a FIFO kept
    // open by inChild, is not blamed on the load.
    const std::set<int> before = openDescriptors();
    // Declared before the parser and so destroyed after it: the capturing sink is in place for the
    // parser's whole life. The same order keeps the collector alive for as long as the parser that
    // was given its address.
    ThrowingCapture log(row.load.sinkThrows);
    ThrowingObserver collector(row.load.observerThrows);
    std::unique_ptr<MediaCodecsXmlParser> parser = tree.load(&collector);
    // Checked while the parser still exists, so a descriptor that it would close only in its
    // destructor counts as kept.
    outcome.descriptorsKept = openDescriptors() == before;
    outcome.status = parser->initCheck();
    outcome.log = log.lines();
    outcome.codecs = codecNames(*parser);
    for (const auto& entry : settingsOf(*parser)) {
        outcome.settings.push_back(entry.first + "=" + entry.second);
    }
    // Warnings are passed over. In the std::bad_alloc sink row the first diagnostic is a warning
    // and the "out of memory" error after it decides the file.
    for (const Diagnostic& d : collector.diagnostics()) {
        if (d.priority == kLogError) {
            outcome.errorFile = d.file.c_str();
            break;
        }
    }
    // Must run here, while the parser is alive. The rows that load in a child leave it null, as
    // only the Outcome travels back to the test process.
    if (row.check) row.check(*parser);
    return outcome;
}

// An outcome as text for the way back from a child process: every string
// with its length in front, so that lines may hold any byte.
void put(std::string* out, const std::string& text) {
    *out += std::to_string(text.size()) + ":" + text;
}
void put(std::string* out, const std::vector<std::string>& texts) {
    // The number of items goes first, as a string of its own. A list holding just "ab" becomes
    // "1:1" followed by "2:ab".
    put(out, std::to_string(texts.size()));
    for (const std::string& text : texts) put(out, text);
}
// Reads one string and moves the position past it. For "5:hello1:x" at position 0 the colon is at
// 1 and the length is 5, so "hello" is returned and the position becomes 7, where the next length
// starts.
std::string take(const std::string& in, size_t* pos) {
    const size_t colon = in.find(':', *pos);
    // With no further colon the result is empty and the position stays where it was.
    if (colon == std::string::npos) return "";
    const size_t length = std::stoul(in.substr(*pos, colon - *pos));
    *pos = colon + 1 + length;
    // Cut by length and not by a delimiter, so colons, newlines and NUL bytes in the text come
    // through unchanged.
    return in.substr(colon + 1, length);
}
std::vector<std::string> takeAll(const std::string& in, size_t* pos) {
    // The count fixes the size first, and then exactly that many strings are read, so an empty
    // list takes up nothing beyond its count.
    std::vector<std::string> texts(std::stoul(take(in, pos)));
    for (std::string& text : texts) text = take(in, pos);
    return texts;
}
// The format carries no field names, so decode must take the fields in exactly this order. A new
// field in Outcome has to be added to both functions at the same place.
std::string encode(const Outcome& outcome) {
    std::string out;
    put(&out, std::to_string(outcome.status));
    put(&out, outcome.log);
    put(&out, outcome.codecs);
    put(&out, outcome.settings);
    put(&out, outcome.errorFile);
    put(&out, outcome.descriptorsKept ? "1" : "0");
    return out;
}
// Numbers travel as decimal text and the flag as "1" or "0", so they are converted back here after
// each string is taken.
Outcome decode(const std::string& in) {
    Outcome outcome;
    size_t pos = 0;
    outcome.status = static_cast<status_t>(std::stol(take(in, &pos)));
    outcome.log = takeAll(in, &pos);
    outcome.codecs = takeAll(in, &pos);
    outcome.settings = takeAll(in, &pos);
    outcome.errorFile = take(in, &pos);
    outcome.descriptorsKept = take(in, &pos) == "1";
    return outcome;
}

// A load that takes longer in a child process is taken to block.
constexpr unsigned kChildSeconds = 10;

TEST(Hostile, EachTreeHasItsExactOutcome) {
    for (const HostileCase& row : hostileCases()) {
        SCOPED_ROW_TRACE(row, row.name);
        // A new tree for each row, so that files of one case cannot be found by the next.
        TempTree tree;
        row.build(tree);

        Outcome outcome;
        if (row.load.inChild) {
            // The row's preparation and the load share one child process, so what inChild opens
            // still exists during the load. The outcome comes back as text, and the alarm turns a
            // blocked load into SIGALRM.
            const ChildResult child = runInChild(
                [&](std::string* out) {
                    row.load.inChild(tree);
                    *out = encode(loadCase(tree, row));
                    return 0;
                },
                ChildStderr::kInherit, kChildSeconds);
            // Covers both a child that ran out of time and one that ended early, for instance with
            // exit code 5 or 6 from a failed preparation.
            if (child.exitCode != 0) {
                ADD_FAILURE() << "the load in a child process "
                              << (child.signal == SIGALRM
                                      ? "did not finish within " + std::to_string(kChildSeconds) +
                                            " s"
                                      : "ended with " + std::to_string(child.exitCode) +
                                            ", signal " + std::to_string(child.signal));
                // Without an outcome there is nothing to compare, and the remaining rows should
                // still run.
                continue;
            }
            outcome = decode(child.output);
        } else {
            outcome = loadCase(tree, row);
        }

        EXPECT_TRUE(outcome.descriptorsKept);
        EXPECT_EQ(outcome.status, row.status);
        std::vector<std::string> expectedLog;
        for (const std::string& line : row.log) {
            // Done here because the root directory differs from tree to tree.
            expectedLog.push_back(replaceRoot(line, tree.root()));
        }
        expectSameLines(outcome.log, expectedLog);
        expectSameLines(outcome.codecs, row.codecs);
        // The catalogue gives its settings in order of name, so the row's settings are sorted the
        // same way, as text: "c-1", "c-10", "c-11", and later "c-2".
        std::map<std::string, std::string> sorted(row.settings.begin(), row.settings.end());
        std::vector<std::string> expectedSettings;
        for (const auto& entry : sorted)
            expectedSettings.push_back(entry.first + "=" + entry.second);
        expectSameLines(outcome.settings, expectedSettings);
        // Checked apart from the status, because an optional list can fail, and be named here,
        // while the load as a whole succeeds.
        EXPECT_EQ(outcome.errorFile, row.errorFile == nullptr ? "-" : tree.path(row.errorFile));

        if (row.load.defaultSinkOutput != nullptr) {
            // A second load of the same tree in another process. Resetting the sink there leaves
            // the test process untouched, and standard error can be captured as a whole.
            const ChildResult child = runInChild(
                [&](std::string*) {
                    // An empty LogSink selects the default sink, the one that escapes line breaks.
                    setLogSink(LogSink());
                    tree.load();
                    return 0;
                },
                ChildStderr::kCapture, kChildSeconds);
            EXPECT_EQ(child.exitCode, 0);
            // Compared to the last byte, including the final newline, so an extra line on standard
            // error also fails.
            EXPECT_EQ(child.output, replaceRoot(row.load.defaultSinkOutput, tree.root()));
        }
    }
}

// Vector::push of one of the vector's own items, also when the push grows
// the storage: the item is read before the old block goes.
TEST(Hostile, VectorPushOfItsOwnItem) {
    using Section = MediaCodecsXmlParser::Section;
    // The two starting values differ, so that a wrong item in the copies would be noticed.
    Vector<Section> stack;
    stack.push(MediaCodecsXmlParser::kSectionEncoderType);
    stack.push(MediaCodecsXmlParser::kSectionDecoders);
    for (int i = 0; i < 100; ++i) {
        // Both arguments refer to items inside the vector itself, one to its start and one to its
        // end. The first push puts a copy of stack[0] on top, so the second copies that same
        // value.
        stack.push(stack[0]);
        stack.push(stack.top());
    }
    // 2 items at the start plus 2 in each of 100 rounds. Fatal, because the checks below index the
    // vector.
    ASSERT_EQ(stack.size(), 202u);
    EXPECT_EQ(stack[0], MediaCodecsXmlParser::kSectionEncoderType);
    EXPECT_EQ(stack[1], MediaCodecsXmlParser::kSectionDecoders);
    // From index 2 on, each item descends from stack[0], so kSectionDecoders may appear at index 1
    // alone. A value read from storage already released would be likely to show up here.
    for (size_t i = 2; i < stack.size(); ++i) {
        EXPECT_EQ(stack[i], MediaCodecsXmlParser::kSectionEncoderType) << i;
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
