// Hostile configuration trees: entity bombs, external entities, huge and
// deeply nested documents, broken encodings, truncated files, include loops
// and fan-outs, and file system objects that are not regular files. Each
// case states the exact load outcome: status, log lines, and what the
// catalogue keeps; and every load must give back each descriptor it opened.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

// Descriptors this process holds, by number.
std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = atoi(entry->d_name);
        if (fd != own) fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

// A long text shortened for failure output.
std::string brief(const std::string& text) {
    if (text.size() <= 160) return text;
    return text.substr(0, 100) + "...(" + std::to_string(text.size()) + " bytes)..." +
           text.substr(text.size() - 40);
}

std::string replaceRoot(std::string text, const std::string& root) {
    static const std::string kRoot = "<root>";
    for (size_t pos = text.find(kRoot); pos != std::string::npos; pos = text.find(kRoot, pos)) {
        text.replace(pos, kRoot.size(), root);
        pos += root.size();
    }
    return text;
}

// Element-wise comparison that does not print megabytes when it fails.
void expectSameLines(const std::vector<std::string>& actual,
                     const std::vector<std::string>& expected) {
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        EXPECT_TRUE(actual[i] == expected[i])
            << "line " << i << "\n  actual:   " << brief(actual[i])
            << "\n  expected: " << brief(expected[i]);
    }
    for (size_t i = expected.size(); i < actual.size(); ++i) {
        ADD_FAILURE() << "unexpected line " << i << ": " << brief(actual[i]);
    }
    for (size_t i = actual.size(); i < expected.size(); ++i) {
        ADD_FAILURE() << "missing line " << i << ": " << brief(expected[i]);
    }
}

using Settings = std::vector<std::pair<std::string, std::string>>;

void expectSettings(const MediaCodecsXmlParser& parser, const Settings& expected) {
    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    std::vector<std::string> actualLines;
    for (const auto& entry : settings) {
        actualLines.push_back(std::string(entry.first.c_str()) + "=" + entry.second.c_str());
    }
    std::map<std::string, std::string> sorted(expected.begin(), expected.end());
    std::vector<std::string> expectedLines;
    for (const auto& entry : sorted) expectedLines.push_back(entry.first + "=" + entry.second);
    expectSameLines(actualLines, expectedLines);
}

const std::string kNoProfiling =
    W("unable to open media codecs configuration xml file: "
      "<root>/data/misc/media/media_codecs_profiling_results.xml");

const std::string kMib(1 << 20, 'n');

void makeFifo(const TempTree& tree, const std::string& devicePath) {
    tree.mkdir(devicePath.substr(0, devicePath.rfind('/')));
    ASSERT_EQ(mkfifo(tree.path(devicePath).c_str(), 0600), 0) << devicePath;
}

// Ten entity levels, each ten references to the one below: 2 * 10^9 bytes of
// expansion from a few hundred bytes of declarations.
std::string laughsDoctype() {
    std::string dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE MediaCodecs [\n<!ENTITY l0 \"ha\">\n";
    for (int level = 1; level <= 9; ++level) {
        dtd += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i) dtd += "&l" + std::to_string(level - 1) + ";";
        dtd += "\">\n";
    }
    return dtd + "]>\n";
}

const char kAcmeDecoder[] =
    "<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/></Decoders>";
const char kKeptSetting[] = "<Settings><Setting name=\"acme-before\" value=\"kept\"/></Settings>";

// An include file that sets "<prefix>-<n>" and, unless it is the last of the
// chain, includes the next one.
std::string chainLink(const std::string& prefix, int n, int last) {
    std::string text = "<Included><Settings><Setting name=\"" + prefix + "-" + std::to_string(n) +
                       "\" value=\"" + std::to_string(n) + "\"/></Settings>";
    if (n < last)
        text += "<Include href=\"media_codecs_" + prefix + std::to_string(n + 1) + ".xml\"/>";
    return text + "</Included>\n";
}

void writeChain(const TempTree& tree, int length) {
    tree.writeMain(doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_c1.xml\"/>"));
    for (int n = 1; n <= length; ++n) {
        tree.write("vendor/etc/media_codecs_c" + std::to_string(n) + ".xml",
                   chainLink("c", n, length));
    }
}

Settings numberedSettings(const std::string& prefix, int count) {
    Settings settings;
    for (int n = 1; n <= count; ++n) {
        settings.emplace_back(prefix + "-" + std::to_string(n), std::to_string(n));
    }
    return settings;
}

std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xff);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

const std::u16string kUtf16Document =
    u"<MediaCodecs><Settings><Setting name=\"acme-note\" value=\"caf\u00e9 \U0001F3B5\"/>"
    u"</Settings><Decoders><MediaCodec name=\"acme.vid\u00e9o.decoder\" type=\"video/x-acme\"/>"
    u"</Decoders></MediaCodecs>";

struct HostileCase {
    const char* name;
    std::function<void(const TempTree&)> build;
    status_t status;
    // Expected log lines; "<root>" stands for the tree's root directory.
    std::vector<std::string> log;
    // Codec names and global settings the catalogue keeps.
    std::vector<std::string> codecs;
    Settings settings;
    // Device path of the file the first error is attributed to; null when
    // no error is expected.
    const char* errorFile;
    // Further checks of the catalogue, where a case has more to say.
    std::function<void(const MediaCodecsXmlParser&)> check;
};

std::vector<HostileCase> hostileCases() {
    const std::string malformedToken = E("malformed (not well-formed (invalid token))");
    std::vector<HostileCase> cases = {
        {"billion laughs in an attribute value",
         [](const TempTree& tree) {
             tree.writeMain(laughsDoctype() + doc(std::string(kAcmeDecoder) + kKeptSetting +
                                                  "<Settings><Setting name=\"acme-bomb\" "
                                                  "value=\"&l9;\"/></Settings>"));
         },
         kStatusMalformed,
         {E("malformed (limit on input amplification factor (from DTD and entities) breached)"),
          kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr},
        {"billion laughs in element content",
         [](const TempTree& tree) {
             tree.writeMain(laughsDoctype() + doc(std::string(kAcmeDecoder) + kKeptSetting +
                                                  "<Decoders>&l9;</Decoders>"));
         },
         kStatusMalformed,
         {E("malformed (limit on input amplification factor (from DTD and entities) breached)"),
          kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr},
        {"external entity naming a local file, in content",
         [](const TempTree& tree) {
             tree.write("secret.xml",
                        "<MediaCodec name=\"leaked.secret.decoder\" type=\"video/x-secret\"/>");
             tree.writeMain("<!DOCTYPE MediaCodecs [<!ENTITY secret SYSTEM \"file://" +
                            tree.path("secret.xml") + "\">]>\n" +
                            doc("<Decoders>&secret;<MediaCodec name=\"acme.video.decoder\" "
                                "type=\"video/x-acme\"/></Decoders>"));
         },
         kStatusOk,
         {kNoProfiling},
         {"acme.video.decoder"},
         {},
         nullptr,
         nullptr},
        {"external entity naming a local file, in an attribute",
         [](const TempTree& tree) {
             tree.write("secret.txt", "leaked-secret-text");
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
         "vendor/etc/media_codecs.xml",
         nullptr},
        // Parameter entities are not read, so every entity they would declare
        // is unknown, and so is every entity declared after the first of
        // them: such references expand to nothing.
        {"DOCTYPE with parameter entities",
         [](const TempTree& tree) {
             tree.write("remote.dtd", "<!ENTITY remote 'leaked.remote'>");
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
          {"declared-after", "[]"}},
         nullptr,
         nullptr},
        // Unknown elements do not change the section, so the quirk at the
        // bottom still belongs to the codec.
        {"100,000 nested elements",
         [](const TempTree& tree) {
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
             std::vector<AString> quirks;
             ASSERT_EQ(parser.getQuirks("acme.deep.decoder", &quirks), kStatusOk);
             ASSERT_EQ(quirks.size(), 1u);
             EXPECT_STREQ(quirks[0].c_str(), "acme-deep-quirk");
         }},
        {"attribute value of 16 MiB",
         [](const TempTree& tree) {
             tree.writeMain(doc("<Settings><Setting name=\"acme-huge\" value=\"" +
                                std::string(16 << 20, 'v') + "\"/></Settings>"));
         },
         kStatusOk,
         {kNoProfiling},
         {},
         {{"acme-huge", std::string(16 << 20, 'v')}},
         nullptr,
         nullptr},
        {"element name and codec name of 1 MiB",
         [](const TempTree& tree) {
             tree.writeMain(doc("<Decoders><" + kMib + "/><MediaCodec name=\"" + kMib +
                                "\" type=\"video/x-acme\"/></Decoders>"));
         },
         kStatusOk,
         {kNoProfiling},
         {kMib},
         {},
         nullptr,
         nullptr},
        {"attribute name of 1 MiB",
         [](const TempTree& tree) {
             tree.writeMain(doc(std::string(kAcmeDecoder) + "<Settings><Setting name=\"acme\" " +
                                kMib + "=\"1\" value=\"1\"/></Settings>"));
         },
         kStatusInvalid,
         {E("addSettingFromAttributes: unrecognized attribute: " + kMib), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs.xml",
         nullptr},
        // On the ignored root element the attributes cost nothing; on a
        // MediaCodec the first unknown one refuses it (forgiven in the
        // performance list).
        {"100,000 attributes on one element",
         [](const TempTree& tree) {
             std::string attributes;
             for (int i = 0; i < 100000; ++i) {
                 attributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
             }
             tree.writeMain("<MediaCodecs" + attributes + ">" + kAcmeDecoder + "</MediaCodecs>");
             tree.write("vendor/etc/media_codecs_performance.xml",
                        doc("<Decoders><MediaCodec name=\"lumen.video.decoder\"" + attributes +
                            "/></Decoders>"));
         },
         kStatusOk,
         {E("addMediaCodecFromAttributes: unrecognized attribute: a0"), kNoProfiling},
         {"acme.video.decoder"},
         {},
         "vendor/etc/media_codecs_performance.xml",
         nullptr},
        {"UTF-16LE with a byte-order mark",
         [](const TempTree& tree) { tree.writeMain(utf16(kUtf16Document, false)); },
         kStatusOk,
         {kNoProfiling},
         {"acme.vid\xc3\xa9o.decoder"},
         {{"acme-note", "caf\xc3\xa9 \xf0\x9f\x8e\xb5"}},
         nullptr,
         nullptr},
        {"UTF-16BE with a byte-order mark",
         [](const TempTree& tree) { tree.writeMain(utf16(kUtf16Document, true)); },
         kStatusOk,
         {kNoProfiling},
         {"acme.vid\xc3\xa9o.decoder"},
         {{"acme-note", "caf\xc3\xa9 \xf0\x9f\x8e\xb5"}},
         nullptr,
         nullptr},
        {"NUL byte in an attribute value",
         [](const TempTree& tree) {
             tree.writeMain(doc(std::string(kAcmeDecoder) + kKeptSetting +
                                "<Settings><Setting name=\"acme-nul\" value=\"a" +
                                std::string(1, '\0') + "b\"/></Settings>"));
         },
         kStatusMalformed,
         {malformedToken, kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr},
        // The document is complete, yet the main list fails as a whole.
        {"NUL byte after the root element",
         [](const TempTree& tree) {
             tree.writeMain(doc(std::string(kAcmeDecoder) + kKeptSetting) + std::string(1, '\0'));
         },
         kStatusMalformed,
         {malformedToken, kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr},
        {"main list ending in the middle of a tag",
         [](const TempTree& tree) {
             tree.writeMain(std::string("<MediaCodecs>") + kAcmeDecoder + kKeptSetting +
                            "<Decoders><MediaCodec name=\"acme.cut");
         },
         kStatusMalformed,
         {E("malformed (unclosed token)"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs.xml",
         nullptr},
        {"performance list ending in the middle of a comment",
         [](const TempTree& tree) {
             tree.writeMain(doc(kAcmeDecoder));
             tree.write("vendor/etc/media_codecs_performance.xml",
                        std::string("<MediaCodecs>") + kKeptSetting + "<!-- the rest is lost");
         },
         kStatusOk,
         {E("malformed (unclosed token)"), kNoProfiling},
         {"acme.video.decoder"},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs_performance.xml",
         nullptr},
        {"include ending in the middle of a CDATA section",
         [](const TempTree& tree) {
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_cut.xml\"/>"));
             tree.write("vendor/etc/media_codecs_cut.xml",
                        std::string("<Included>") + kKeptSetting + "<![CDATA[ <Quirk");
         },
         kStatusMalformed,
         {E("malformed (unclosed CDATA section)"), kNoProfiling},
         {},
         {{"acme-before", "kept"}},
         "vendor/etc/media_codecs_cut.xml",
         nullptr},
        {"include loop",
         [](const TempTree& tree) {
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_a.xml\"/>"));
             tree.write("vendor/etc/media_codecs_a.xml", chainLink("a", 1, 2));
             tree.write("vendor/etc/media_codecs_a2.xml",
                        "<Included><Settings><Setting name=\"a-2\" value=\"2\"/></Settings>"
                        "<Include href=\"media_codecs_a.xml\"/></Included>");
         },
         kStatusInvalid,
         {E("includeXMLFile: recursive include: media_codecs_a.xml"), kNoProfiling},
         {},
         {{"a-1", "1"}, {"a-2", "2"}},
         "vendor/etc/media_codecs_a2.xml",
         nullptr},
        {"include chain of 16 levels",
         [](const TempTree& tree) { writeChain(tree, 16); },
         kStatusOk,
         {kNoProfiling},
         {"acme.video.decoder"},
         numberedSettings("c", 16),
         nullptr,
         nullptr},
        {"include chain of 1,000 distinct files",
         [](const TempTree& tree) { writeChain(tree, 1000); },
         kStatusInvalid,
         {E("includeXMLFile: include nesting too deep: media_codecs_c17.xml"), kNoProfiling},
         {},
         numberedSettings("c", 16),
         "vendor/etc/media_codecs_c16.xml",
         nullptr},
        {"1,025 includes in one file",
         [](const TempTree& tree) {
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
         "vendor/etc/media_codecs.xml",
         nullptr},
        // Ten levels, each file included twice by the one above: 2,046
        // reads unguarded. The first copy of g1 uses 1,023 of them, the
        // second copy of g1 the 1,024th, and its first include is refused.
        {"include fan-out of two per level, ten levels",
         [](const TempTree& tree) {
             tree.writeMain(doc(std::string(kAcmeDecoder) +
                                "<Include href=\"media_codecs_g1.xml\"/>"
                                "<Include href=\"media_codecs_g1.xml\"/>"));
             for (int n = 1; n <= 10; ++n) {
                 const std::string next =
                     "<Include href=\"media_codecs_g" + std::to_string(n + 1) + ".xml\"/>";
                 tree.write("vendor/etc/media_codecs_g" + std::to_string(n) + ".xml",
                            n < 10 ? "<Included>" + next + next + "</Included>" : "<Included/>");
             }
         },
         kStatusInvalid,
         {E("includeXMLFile: too many included files: media_codecs_g2.xml"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_g1.xml",
         nullptr},
        {"directory and FIFO where the search looks",
         [](const TempTree& tree) {
             tree.mkdir("odm/etc/media_codecs.xml");
             makeFifo(tree, "vendor/etc/media_codecs.xml");
             tree.write("etc/media_codecs.xml",
                        doc("<Decoders><MediaCodec name=\"acme.etc.decoder\" "
                            "type=\"video/x-acme\"/></Decoders>"));
             makeFifo(tree, "odm/etc/media_codecs_performance.xml");
             tree.mkdir("vendor/etc/media_codecs_performance.xml");
         },
         kStatusOk,
         {kNoProfiling},
         {"acme.etc.decoder"},
         {},
         nullptr,
         nullptr},
        {"symbolic links to /dev/zero",
         [](const TempTree& tree) {
             tree.symlink("/dev/zero", "odm/etc/media_codecs.xml");
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_zero.xml\"/>"));
             tree.symlink("/dev/zero", "vendor/etc/media_codecs_zero.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_zero.xml",
         nullptr},
        {"include naming a FIFO",
         [](const TempTree& tree) {
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_pipe.xml\"/>"));
             makeFifo(tree, "vendor/etc/media_codecs_pipe.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_pipe.xml",
         nullptr},
        {"include naming a directory",
         [](const TempTree& tree) {
             tree.writeMain(
                 doc(std::string(kAcmeDecoder) + "<Include href=\"media_codecs_dir.xml\"/>"));
             tree.mkdir("vendor/etc/media_codecs_dir.xml");
         },
         kStatusReadError,
         {E("failed in call to read"), kNoProfiling},
         {},
         {},
         "vendor/etc/media_codecs_dir.xml",
         nullptr},
        {"profiling results path is a FIFO",
         [](const TempTree& tree) {
             tree.writeMain(doc(kAcmeDecoder));
             makeFifo(tree, "data/misc/media/media_codecs_profiling_results.xml");
         },
         kStatusOk,
         {E("failed in call to read")},
         {"acme.video.decoder"},
         {},
         "data/misc/media/media_codecs_profiling_results.xml",
         nullptr},
    };

    // Byte sequences that are not UTF-8, in a codec name after a setting.
    const std::pair<const char*, const char*> kBadUtf8[] = {
        {"invalid UTF-8: lone continuation byte", "\x80"},
        {"invalid UTF-8: overlong slash", "\xc0\xaf"},
        {"invalid UTF-8: encoded surrogate", "\xed\xa0\x80"},
        {"invalid UTF-8: byte 0xff", "\xff"},
        {"invalid UTF-8: truncated sequence", "\xe2\x82"},
    };
    for (const auto& bad : kBadUtf8) {
        const std::string bytes = bad.second;
        cases.push_back({bad.first,
                         [bytes](const TempTree& tree) {
                             tree.writeMain(doc(std::string(kKeptSetting) +
                                                "<Decoders><MediaCodec name=\"acme." + bytes +
                                                ".decoder\" type=\"video/x-acme\"/></Decoders>"));
                         },
                         kStatusMalformed,
                         {malformedToken, kNoProfiling},
                         {},
                         {{"acme-before", "kept"}},
                         "vendor/etc/media_codecs.xml",
                         nullptr});
    }
    return cases;
}

TEST(Hostile, EachTreeHasItsExactOutcome) {
    for (const HostileCase& row : hostileCases()) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        row.build(tree);

        const std::set<int> before = openDescriptors();
        LogCapture log;
        DiagnosticCollector collector;
        std::unique_ptr<MediaCodecsXmlParser> parser = tree.load(&collector);
        EXPECT_EQ(openDescriptors(), before);

        EXPECT_EQ(parser->initCheck(), row.status);
        std::vector<std::string> expectedLog;
        for (const std::string& line : row.log)
            expectedLog.push_back(replaceRoot(line, tree.root()));
        expectSameLines(log.lines(), expectedLog);

        std::vector<std::string> expectedCodecs = row.codecs;
        expectSameLines(codecNames(*parser), expectedCodecs);
        expectSettings(*parser, row.settings);

        const Diagnostic* firstError = nullptr;
        for (const Diagnostic& d : collector.diagnostics()) {
            if (d.priority == kLogError) {
                firstError = &d;
                break;
            }
        }
        if (row.errorFile == nullptr) {
            EXPECT_EQ(firstError, nullptr);
        } else if (firstError == nullptr) {
            ADD_FAILURE() << "no error diagnostic";
        } else {
            EXPECT_STREQ(firstError->file.c_str(), tree.path(row.errorFile).c_str());
        }

        if (row.check) row.check(*parser);
    }
}

// With the descriptor limit lowered in a child process, the file that can no
// longer be opened is named in the warning, and the load fails cleanly. The
// child reports its outcome as lines through a pipe.
TEST(Hostile, DescriptorLimitMakesAnOpenFail) {
    struct Row {
        const char* name;
        // Descriptors left free above the lowest free one.
        int spare;
        std::vector<std::string> report;
    };
    const Row rows[] = {
        {"no descriptor for the main list",
         0,
         {"status -2", "codecs", "settings",
          W("unable to open media codecs configuration xml file: "
            "<root>/vendor/etc/media_codecs.xml"),
          kNoProfiling}},
        {"no descriptor for the include",
         1,
         {"status -2", "codecs", "settings acme-before=kept",
          W("unable to open media codecs configuration xml file: "
            "<root>/vendor/etc/media_codecs_more.xml"),
          kNoProfiling}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        tree.writeMain(doc(std::string(kKeptSetting) + kAcmeDecoder +
                           "<Include href=\"media_codecs_more.xml\"/>"));
        tree.write("vendor/etc/media_codecs_more.xml", doc(kAcmeDecoder));

        int channel[2];
        ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            std::string report;
            {
                // A sanitizer runtime needs descriptors of its own the first
                // time it checks a dynamic type; a load under the normal
                // limit fills its caches first.
                {
                    LogCapture warmUp;
                    MediaCodecsXmlParser parser(tree.root().c_str());
                }
                // open() hands out the lowest free number, and the limit
                // refuses every number at or above it.
                const int lowest = open("/dev/null", O_RDONLY | O_CLOEXEC);
                close(lowest);
                struct rlimit limit;
                getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = static_cast<rlim_t>(lowest + row.spare);
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
                LogCapture log;
                MediaCodecsXmlParser parser(tree.root().c_str());
                report = "status " + std::to_string(parser.initCheck()) + "\ncodecs";
                for (const std::string& name : codecNames(parser)) report += " " + name;
                report += "\nsettings";
                std::map<AString, AString> settings;
                parser.getGlobalSettings(&settings);
                for (const auto& entry : settings) {
                    report += std::string(" ") + entry.first.c_str() + "=" + entry.second.c_str();
                }
                for (const std::string& line : log.lines()) report += "\n" + line;
            }
            const bool written = write(channel[1], report.data(), report.size()) ==
                                 static_cast<ssize_t>(report.size());
            _exit(written ? 0 : 3);
        }
        close(channel[1]);
        std::string received;
        char buffer[4096];
        ssize_t n;
        while ((n = read(channel[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
        close(channel[0]);
        int waitStatus = 0;
        ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
        ASSERT_TRUE(WIFEXITED(waitStatus));
        ASSERT_EQ(WEXITSTATUS(waitStatus), 0);

        std::vector<std::string> lines;
        for (size_t start = 0; start <= received.size();) {
            const size_t end = std::min(received.find('\n', start), received.size());
            lines.push_back(received.substr(start, end - start));
            start = end + 1;
        }
        std::vector<std::string> expected;
        for (const std::string& line : row.report)
            expected.push_back(replaceRoot(line, tree.root()));
        EXPECT_EQ(lines, expected);
    }
}

// Every way a load can fail gives back what it opened: after each load the
// process holds exactly the descriptors it held before.
TEST(Resources, EveryFailureReleasesItsDescriptors) {
    struct Row {
        const char* name;
        std::function<void(const TempTree&)> build;
        status_t status;
    };
    const std::string include = "<Include href=\"media_codecs_inc.xml\"/>";
    const Row rows[] = {
        {"missing main list", [](const TempTree&) {}, kStatusNotFound},
        {"missing include", [&](const TempTree& tree) { tree.writeMain(doc(include)); },
         kStatusNotFound},
        {"malformed main list",
         [](const TempTree& tree) { tree.writeMain("<MediaCodecs><Decoders></MediaCodecs>"); },
         kStatusMalformed},
        {"malformed include, two levels down",
         [&](const TempTree& tree) {
             tree.writeMain(doc(include));
             tree.write("vendor/etc/media_codecs_inc.xml",
                        "<Included><Include href=\"media_codecs_deeper.xml\"/></Included>");
             tree.write("vendor/etc/media_codecs_deeper.xml", "<Included>");
         },
         kStatusMalformed},
        {"handler failure in an include",
         [&](const TempTree& tree) {
             tree.writeMain(doc("<Decoders>" + include + "</Decoders>"));
             tree.write("vendor/etc/media_codecs_inc.xml",
                        "<Included><MediaCodec type=\"video/x-acme\"/></Included>");
         },
         kStatusInvalid},
        {"read error on a directory",
         [&](const TempTree& tree) {
             tree.writeMain(doc(include));
             tree.mkdir("vendor/etc/media_codecs_inc.xml");
         },
         kStatusReadError},
        {"refused include name",
         [](const TempTree& tree) {
             tree.writeMain(doc("<Include href=\"../media_codecs_inc.xml\"/>"));
         },
         kStatusInvalid},
        {"recursive include",
         [&](const TempTree& tree) {
             tree.writeMain(doc(include));
             tree.write("vendor/etc/media_codecs_inc.xml", "<Included>" + include + "</Included>");
         },
         kStatusInvalid},
        {"failing performance list and profiling results",
         [&](const TempTree& tree) {
             tree.writeMain(doc(kAcmeDecoder));
             tree.write("vendor/etc/media_codecs_performance.xml", doc(include));
             tree.write("data/misc/media/media_codecs_profiling_results.xml", "<MediaCodecs");
         },
         kStatusOk},
    };
    LogCapture log;
    const std::set<int> before = openDescriptors();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        row.build(tree);
        EXPECT_EQ(tree.load()->initCheck(), row.status);
        EXPECT_EQ(openDescriptors(), before);
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
