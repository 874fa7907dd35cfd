// SPDX-License-Identifier: Apache-2.0
// Descriptors and other resources of a load: each file being read is open
// only while it is read and is closed on exec meanwhile, every way a load
// can fail gives back what it opened, and running out of descriptors is an
// open that fails like any other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TableRow.h"
#include "TestSupport.h"

namespace velmora {
namespace testing {
namespace {

const std::string kNoProfiling =
    W("unable to open media codecs configuration xml file: "
      "<root>/data/misc/media/media_codecs_profiling_results.xml");

const char kAcmeDecoder[] =
    "<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/></Decoders>";
const char kKeptSetting[] = "<Settings><Setting name=\"acme-before\" value=\"kept\"/></Settings>";

// A log sink runs while the files are open: at each message it looks up
// every descriptor of the tree's files in /proc/self/fd and notes whether it
// is closed on exec. The main list and an include two levels down are each
// seen open, both with FD_CLOEXEC, and nothing of the tree is open after.
TEST(Descriptors, FilesBeingReadAreClosedOnExec) {
    TempTree tree;
    const std::string outside = "<Limit name=\"bitrate\" range=\"1-2\"/>";
    tree.writeMain(doc("<Decoders><MediaCodec name=\"acme.video.decoder\">" + outside +
                       "<Include href=\"media_codecs_inc.xml\"/></MediaCodec></Decoders>"));
    tree.write("vendor/etc/media_codecs_inc.xml",
               "<Included><Include href=\"media_codecs_deeper.xml\"/></Included>");
    tree.write("vendor/etc/media_codecs_deeper.xml", "<Included>" + outside + "</Included>");
    tree.write("data/misc/media/media_codecs_profiling_results.xml", doc(""));

    // Path of each open file of the tree to whether it was closed on exec
    // every time it was seen.
    std::map<std::string, bool> seen;
    auto lookUp = [&] {
        for (const int fd : openDescriptors()) {
            char target[PATH_MAX];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string path(target, static_cast<size_t>(n));
            if (path.compare(0, tree.root().size(), tree.root()) != 0) continue;
            const int flags = fcntl(fd, F_GETFD);
            const bool closedOnExec = flags >= 0 && (flags & FD_CLOEXEC) != 0;
            auto [entry, added] = seen.emplace(path, closedOnExec);
            if (!added) entry->second = entry->second && closedOnExec;
        }
    };
    int messages = 0;
    const LogSink previous = setLogSink([&](int, const char*, const char*) {
        ++messages;
        lookUp();
    });
    const MediaCodecsXmlParser parser(tree.root().c_str());
    setLogSink(previous);

    EXPECT_EQ(messages, 2);
    EXPECT_EQ(seen, (std::map<std::string, bool>{
                        {tree.path("vendor/etc/media_codecs.xml"), true},
                        {tree.path("vendor/etc/media_codecs_inc.xml"), true},
                        {tree.path("vendor/etc/media_codecs_deeper.xml"), true},
                    }));
    seen.clear();
    lookUp();
    EXPECT_TRUE(seen.empty());
}

// With the descriptor limit lowered in a child process, the file that can no
// longer be opened is named in the warning, and the load fails cleanly. The
// child reports its outcome as lines through a pipe.
TEST(Descriptors, DescriptorLimitMakesAnOpenFail) {
    struct Row {
        int sourceLine;
        const char* name;
        // Descriptors left free above the lowest free one.
        int spare;
        std::vector<std::string> report;
    };
    const Row rows[] = {
        {__LINE__,
         "no descriptor for the main list",
         0,
         {"status -2", "codecs", "settings",
          W("unable to open media codecs configuration xml file: "
            "<root>/vendor/etc/media_codecs.xml"),
          kNoProfiling}},
        {__LINE__,
         "no descriptor for the include",
         1,
         {"status -2", "codecs", "settings acme-before=kept",
          W("unable to open media codecs configuration xml file: "
            "<root>/vendor/etc/media_codecs_more.xml"),
          kNoProfiling}},
    };
    for (const Row& row : rows) {
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        tree.writeMain(doc(std::string(kKeptSetting) + kAcmeDecoder +
                           "<Include href=\"media_codecs_more.xml\"/>"));
        tree.write("vendor/etc/media_codecs_more.xml", doc(kAcmeDecoder));

        const ChildResult child = runInChild([&](std::string* report) {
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
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 2;
            LogCapture log;
            MediaCodecsXmlParser parser(tree.root().c_str());
            *report = "status " + std::to_string(parser.initCheck()) + "\ncodecs";
            for (const std::string& name : codecNames(parser)) *report += " " + name;
            *report += "\nsettings";
            std::map<AString, AString> settings;
            parser.getGlobalSettings(&settings);
            for (const auto& entry : settings) {
                *report += std::string(" ") + entry.first.c_str() + "=" + entry.second.c_str();
            }
            for (const std::string& line : log.lines()) *report += "\n" + line;
            return 0;
        });
        ASSERT_EQ(child.signal, 0);
        ASSERT_EQ(child.exitCode, 0);
        const std::string& received = child.output;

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
        int sourceLine;
        const char* name;
        std::function<void(const TempTree&)> build;
        status_t status;
    };
    const std::string include = "<Include href=\"media_codecs_inc.xml\"/>";
    const Row rows[] = {
        {__LINE__, "missing main list", [](const TempTree&) {}, kStatusNotFound},
        {__LINE__, "missing include", [&](const TempTree& tree) { tree.writeMain(doc(include)); },
         kStatusNotFound},
        {__LINE__, "malformed main list",
         [](const TempTree& tree) { tree.writeMain("<MediaCodecs><Decoders></MediaCodecs>"); },
         kStatusMalformed},
        {__LINE__, "malformed include, two levels down",
         [&](const TempTree& tree) {
             tree.writeMain(doc(include));
             tree.write("vendor/etc/media_codecs_inc.xml",
                        "<Included><Include href=\"media_codecs_deeper.xml\"/></Included>");
             tree.write("vendor/etc/media_codecs_deeper.xml", "<Included>");
         },
         kStatusMalformed},
        {__LINE__, "handler failure in an include",
         [&](const TempTree& tree) {
             tree.writeMain(doc("<Decoders>" + include + "</Decoders>"));
             tree.write("vendor/etc/media_codecs_inc.xml",
                        "<Included><MediaCodec type=\"video/x-acme\"/></Included>");
         },
         kStatusInvalid},
        {__LINE__, "read error on a directory",
         [&](const TempTree& tree) {
             tree.writeMain(doc(include));
             tree.mkdir("vendor/etc/media_codecs_inc.xml");
         },
         kStatusReadError},
        {__LINE__, "refused include name",
         [](const TempTree& tree) {
             tree.writeMain(doc("<Include href=\"../media_codecs_inc.xml\"/>"));
         },
         kStatusInvalid},
        {__LINE__, "recursive include",
         [&](const TempTree& tree) {
             tree.writeMain(doc(include));
             tree.write("vendor/etc/media_codecs_inc.xml", "<Included>" + include + "</Included>");
         },
         kStatusInvalid},
        {__LINE__, "failing performance list and profiling results",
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
        SCOPED_ROW_TRACE(row, row.name);
        TempTree tree;
        row.build(tree);
        EXPECT_EQ(tree.load()->initCheck(), row.status);
        EXPECT_EQ(openDescriptors(), before);
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
