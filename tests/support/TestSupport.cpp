// SPDX-License-Identifier: Apache-2.0
#include "TestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace velmora {

// Puts a device tree on disk, loads it through the parser and turns the results into standard
// strings and text that tests can compare. A table row goes through runRow, which writes one of
// two trees, loads it with loadWithLog and hands the types to the caller's checks. LogCapture
// swaps in its own log sink for as long as it lives, and runInChild forks so that a body can
// crash, block or replace its process without ending the test. TempTree reports a failed file
// operation by throwing std::runtime_error.
void PrintTo(const AString& text, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(text.c_str(), text.size()));
}

namespace testing {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    // Make directories writable again so that their content can go.
    chmod(path, 0700);
    remove(path);
    // A nonzero result would stop nftw, so one entry that cannot be removed does not keep the walk
    // from the rest.
    return 0;
}

// Has to throw, not return: the callers go on as if the step had worked, and TempTree::write would
// pass a null FILE to fwrite.
void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

TempTree::TempTree() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillstream-test-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real path afterwards.
    if (mkdtemp(&pattern[0]) == nullptr) fail("mkdtemp");
    mRoot = pattern;
}

TempTree::~TempTree() {
    // FTW_DEPTH visits the content before its directory, as remove() fails on a directory that is
    // not empty. FTW_PHYS reports a symbolic link as itself, so the walk does not go on into a
    // target outside the tree.
    nftw(mRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::path(const std::string& devicePath) const {
    return mRoot + "/" + devicePath;
}

void TempTree::mkdir(const std::string& devicePath) const {
    std::string full = path(devicePath);
    // Starts just past the root's slash and creates a directory at each further slash and at the
    // end: "vendor/etc" gives vendor, then vendor/etc. EEXIST is accepted, so files that share
    // parents can be written in any order.
    for (size_t pos = mRoot.size() + 1; pos <= full.size(); ++pos) {
        if (pos == full.size() || full[pos] == '/') {
            std::string part = full.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + part);
        }
    }
}

void TempTree::write(const std::string& devicePath, const std::string& content) const {
    const size_t slash = devicePath.rfind('/');
    // A name without a slash lies directly in the root, which exists already.
    if (slash != std::string::npos) mkdir(devicePath.substr(0, slash));
    const std::string full = path(devicePath);
    FILE* f = fopen(full.c_str(), "wb");
    if (f == nullptr) fail("fopen " + full);
    const size_t written = fwrite(content.data(), 1, content.size(), f);
    // Buffered data may reach the disk only in fclose, so its result counts as much as that of
    // fwrite. It is called first in the condition so that the file is closed even after a short
    // write.
    if (fclose(f) != 0 || written != content.size()) fail("write " + full);
}

void TempTree::symlink(const std::string& target, const std::string& devicePath) const {
    const size_t slash = devicePath.rfind('/');
    if (slash != std::string::npos) mkdir(devicePath.substr(0, slash));
    const std::string full = path(devicePath);
    // The target is stored as given: a relative one is resolved from the link's own directory, an
    // absolute one from the real root directory and not from the tree's.
    if (::symlink(target.c_str(), full.c_str()) != 0) fail("symlink " + full);
}

std::unique_ptr<MediaCodecsXmlParser> TempTree::load() const {
    return std::make_unique<MediaCodecsXmlParser>(mRoot.c_str());
}

std::unique_ptr<MediaCodecsXmlParser> TempTree::load(LoadObserver* observer) const {
    return std::make_unique<MediaCodecsXmlParser>(mRoot.c_str(), observer);
}

LogCapture::LogCapture() {
    // The sink keeps a pointer to this object, so the destructor must take it out before the
    // members go. Captures may nest, but have to end in reverse order, as each puts back the sink
    // it found.
    mPrevious = setLogSink([this](int priority, const char* tag, const char* message) {
        std::string line;
        formatLogLine(priority, tag, message, &line);
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(std::move(line));
    });
}

LogCapture::~LogCapture() {
    setLogSink(std::move(mPrevious));
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mLines.clear();
}

std::string W(const std::string& text) {
    return "W/MediaCodecsXmlParser: " + text;
}

std::string E(const std::string& text) {
    return "E/MediaCodecsXmlParser: " + text;
}

std::string unableToOpen(const std::string& path) {
    return W("unable to open media codecs configuration xml file: " + path);
}

std::string doc(const std::string& content) {
    return "<MediaCodecs>\n" + content + "\n</MediaCodecs>\n";
}

std::string crowdedDecodersDoc(int count) {
    std::string codecs;
    for (int i = 0; i < count; ++i) {
        // Decoder 0 gets the range 1-1 and decoder 2 gets 1-3, so no two limits have the same
        // text.
        codecs += "<MediaCodec name=\"crowd.video.decoder." + std::to_string(i) +
                  "\" type=\"video/x-crowd\"><Limit name=\"bitrate\" range=\"1-" +
                  std::to_string(i + 1) + "\"/></MediaCodec>\n";
    }
    return doc("<Decoders>\n" + codecs + "</Decoders>");
}

std::string settingsDoc(const std::string& settings) {
    return doc("<Settings>\n" + settings + "\n</Settings>");
}

Loaded loadWithLog(const TempTree& tree) {
    if (access(tree.path(kProfilingResults).c_str(), F_OK) != 0) {
        tree.write(kProfilingResults, doc(""));
    }
    // Lives only for this load: lines logged by later calls on the returned parser are not in
    // loaded.lines.
    LogCapture log;
    Loaded loaded;
    loaded.parser = tree.load();
    loaded.lines = log.lines();
    return loaded;
}

std::vector<std::string> strings(const std::vector<AString>& in) {
    std::vector<std::string> out;
    // The length is passed along so that a null byte inside the text would not cut it short.
    for (const AString& s : in) out.emplace_back(s.c_str(), s.size());
    return out;
}

std::vector<std::string> codecNames(const MediaCodecsXmlParser& parser) {
    std::vector<AString> names;
    parser.getCodecNames(&names);
    return strings(names);
}

std::map<std::string, std::string> settingsOf(const MediaCodecsXmlParser& parser) {
    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    std::map<std::string, std::string> out;
    for (const auto& entry : settings) out.emplace(entry.first.c_str(), entry.second.c_str());
    return out;
}

std::vector<std::string> quirksOf(const MediaCodecsXmlParser& parser, const char* codec) {
    std::vector<AString> quirks;
    EXPECT_EQ(parser.getQuirks(codec, &quirks), kStatusOk) << codec;
    return strings(quirks);
}

void writeInTypeOfMainList(const TempTree& tree, const std::string& content) {
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Type name="video/x-acme-hd">
)" + content + R"(
    </Type>
  </MediaCodec>
</Decoders>)"));
}

void writeInTypeReopenedByPerformanceList(const TempTree& tree, const std::string& content) {
    tree.writeMain(doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" type="video/x-acme">
    <Type name="video/x-acme-hd"/>
  </MediaCodec>
</Decoders>)"));
    // The codec and type names must match those of the main list above, and runRow looks the codec
    // up under the same name.
    tree.write("vendor/etc/media_codecs_performance.xml", doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" update="true">
    <Type name="video/x-acme-hd">
)" + content + R"(
    </Type>
  </MediaCodec>
</Decoders>)"));
}

std::vector<std::string> linesOf(const std::string& line) {
    return line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line};
}

void runRow(RowPlace place, const std::string& content, status_t status, const std::string& line,
            const std::function<void(const TypeInfo& first, const TypeInfo& second)>& checkTypes) {
    TempTree tree;
    const bool inMainList = place == RowPlace::kTypeOfMainList;
    if (inMainList) {
        writeInTypeOfMainList(tree, content);
    } else {
        writeInTypeReopenedByPerformanceList(tree, content);
    }
    Loaded loaded = loadWithLog(tree);
    // In the performance list the row's status is not compared, while its log line is checked in
    // both places.
    EXPECT_EQ(loaded.parser->initCheck(), inMainList ? status : kStatusOk);
    EXPECT_EQ(loaded.lines, linesOf(line));
    // A refused element empties the main list's codecs.
    if (inMainList && status != kStatusOk) return;
    CodecInfo info;
    // A failed ASSERT leaves only this function, so the calling test goes on with its next row.
    ASSERT_EQ(loaded.parser->getCodecInfo("acme.video.decoder", &info), kStatusOk);
    // Must come before the two types are indexed below.
    ASSERT_EQ(info.types.size(), 2u);
    checkTypes(info.types[0], info.types[1]);
}

std::string profilingMissing(const TempTree& tree) {
    return unableToOpen(tree.path(kProfilingResults));
}

std::set<int> openDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    // Listing the directory takes a descriptor of its own, which appears in the listing but is
    // gone after closedir. It is left out so that sets taken before and after an operation can be
    // compared.
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = atoi(entry->d_name);
        if (fd != own) fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

std::string replaceRoot(std::string text, const std::string& root) {
    static const std::string kRoot = "<root>";
    for (size_t pos = text.find(kRoot); pos != std::string::npos; pos = text.find(kRoot, pos)) {
        text.replace(pos, kRoot.size(), root);
        // Resumes after the inserted text, so a root that itself held the marker could not loop
        // forever. With root "/tmp/t", a marker at 0 moves pos to 6.
        pos += root.size();
    }
    return text;
}

ChildResult runInChild(const std::function<int(std::string* out)>& body, ChildStderr stderrMode,
                       unsigned alarmSeconds) {
    ChildResult result;
    int fds[2];
    // Close-on-exec, so that a program the body starts does not hold the pipe open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << strerror(errno);
        return result;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        // The copy made by dup2 is not close-on-exec, so a program the body starts still writes
        // its standard error into the pipe. Exit statuses 121 and, below, 120 mark a failure of
        // this helper.
        if (stderrMode == ChildStderr::kCapture && dup2(fds[1], STDERR_FILENO) < 0) _exit(121);
        // A pending alarm survives execv, so the time limit also covers a program the body starts.
        if (alarmSeconds != 0) alarm(alarmSeconds);
        std::string out;
        const int code = body(&out);
        fflush(stderr);
        size_t done = 0;
        // write may take fewer bytes than asked. If 4096 of 5000 go out first, the next call sends
        // the remaining 904.
        while (done < out.size()) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) _exit(120);
            done += static_cast<size_t>(n);
        }
        // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers, both of which the
        // child inherited from the test process.
        _exit(code);
    }
    // read reports the end only when no process holds the write end, so with this copy open the
    // loop below would never finish.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    // Reads to the end before waiting: a child with more output than the pipe holds would block in
    // write and never exit.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // If waitpid fails, exitCode stays -1 and signal stays 0.
    if (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    }
    return result;
}

std::string dumpCodecs(const MediaCodecsXmlParser& parser) {
    std::string out;
    std::vector<AString> names;
    parser.getCodecNames(&names);
    for (const AString& name : names) {
        // Fresh for each codec, so that nothing carries over from the one before.
        CodecInfo info;
        parser.getCodecInfo(name.c_str(), &info);
        out +=
            std::string("codec ") + name.c_str() + (info.isEncoder ? " encoder\n" : " decoder\n");
        for (const TypeInfo& type : info.types) {
            out += std::string("  type ") + type.name.c_str() + "\n";
            for (const auto& e : type.limitDetails) {
                // Indentation shows the nesting: a limit appears as "limit
                // size-range=16x16-1920x1080", two spaces deeper than its type.
                out += std::string("    limit ") + e.first.c_str() + "=" + e.second.c_str() + "\n";
            }
            for (const auto& e : type.featureValues) {
                out += std::string("    value ") + e.first.c_str() + "=" + e.second.c_str() + "\n";
            }
            for (const auto& e : type.featureFlags) {
                out += std::string("    flag ") + e.first.c_str() + "=" + (e.second ? "1" : "0") +
                       "\n";
            }
        }
        std::vector<AString> quirks;
        parser.getQuirks(name.c_str(), &quirks);
        for (const AString& q : quirks) out += std::string("  quirk ") + q.c_str() + "\n";
    }
    return out;
}

std::string dumpCatalogue(const MediaCodecsXmlParser& parser) {
    std::string out;
    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    // Settings come in the map's key order, whatever their order in the document.
    for (const auto& s : settings) {
        out += std::string("setting ") + s.first.c_str() + "=" + s.second.c_str() + "\n";
    }
    return out + dumpCodecs(parser);
}

}  // namespace testing
}  // namespace velmora
