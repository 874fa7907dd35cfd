// SPDX-License-Identifier: Apache-2.0
// Test helpers: a temporary device tree that loads in one call, a log sink
// that captures every line the library writes, the lines and trees the
// suites share, and a function run in a child process.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AString.h"
#include "MediaCodecsXmlParser.h"
#include "VelmoraLog.h"

namespace velmora {

// Failure messages show an AString as the quoted text it holds. (Found by
// argument-dependent lookup, so it lives in the namespace of AString.)
void PrintTo(const AString& text, std::ostream* os);

namespace testing {

// The profiling results file, by device path.
constexpr char kProfilingResults[] = "data/misc/media/media_codecs_profiling_results.xml";

// A temporary directory standing for a device's root. Files are written by
// device path ("vendor/etc/media_codecs.xml"); the tree is removed when the
// object is destroyed.
class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The root directory, without a trailing "/".
    const std::string& root() const { return mRoot; }
    // root() + "/" + devicePath.
    std::string path(const std::string& devicePath) const;
    // Writes content to devicePath, creating parent directories.
    void write(const std::string& devicePath, const std::string& content) const;
    // Writes the main list at vendor/etc/media_codecs.xml.
    void writeMain(const std::string& content) const {
        write("vendor/etc/media_codecs.xml", content);
    }
    // Creates a directory (and its parents).
    void mkdir(const std::string& devicePath) const;
    // Creates a symbolic link at devicePath pointing to target.
    void symlink(const std::string& target, const std::string& devicePath) const;
    // Loads the tree through the root-directory constructor.
    std::unique_ptr<MediaCodecsXmlParser> load() const;
    // The same load, told to observer.
    std::unique_ptr<MediaCodecsXmlParser> load(LoadObserver* observer) const;

  private:
    std::string mRoot;
};

// Captures log lines as "W/MediaCodecsXmlParser: text" while it exists and
// restores the previous sink afterwards. Thread-safe.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    void clear();

  private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    LogSink mPrevious;
};

// "W/MediaCodecsXmlParser: " + text and "E/MediaCodecsXmlParser: " + text.
std::string W(const std::string& text);
std::string E(const std::string& text);

// The warning for a configuration file that cannot be opened, by full path.
std::string unableToOpen(const std::string& path);

// Wraps content in <MediaCodecs>...</MediaCodecs>.
std::string doc(const std::string& content);
// Wraps settings in a Settings element of a document.
std::string settingsDoc(const std::string& settings);

// A document of count decoders ("crowd.video.decoder.N"), each with a limit
// of its own: a catalogue that needs far more memory than its file, for loads
// under a memory limit.
std::string crowdedDecodersDoc(int count);

// A loaded tree and every line its load logged.
struct Loaded {
    std::unique_ptr<MediaCodecsXmlParser> parser;
    std::vector<std::string> lines;
};
// Loads the tree and captures its log. An absent profiling results file is
// written empty first, so that the log holds only what the test's files cause.
Loaded loadWithLog(const TempTree& tree);

// Library strings as standard strings.
std::vector<std::string> strings(const std::vector<AString>& in);

// The catalogue's codec names and global settings as standard strings.
std::vector<std::string> codecNames(const MediaCodecsXmlParser& parser);
std::map<std::string, std::string> settingsOf(const MediaCodecsXmlParser& parser);
// The quirks of codec, which must have an entry (a failed test otherwise).
std::vector<std::string> quirksOf(const MediaCodecsXmlParser& parser, const char* codec);

// Trees for one element's table rows. Both declare the decoder
// "acme.video.decoder" with the types "video/x-acme" and "video/x-acme-hd"
// and put content inside the second Type: in the main list itself, or in a
// Type reopened by an update in the performance list, whose failures are
// forgiven so that the type shows what a refused element left behind.
void writeInTypeOfMainList(const TempTree& tree, const std::string& content);
void writeInTypeReopenedByPerformanceList(const TempTree& tree, const std::string& content);

// Where a table row of one element is loaded: the two trees above.
enum class RowPlace { kTypeOfMainList, kTypeReopenedByPerformanceList };

// The log of a row that logs at most one line: none when line is empty.
std::vector<std::string> linesOf(const std::string& line);

// Loads content in a tree of place and checks the row's status and log. In
// the main list the status shows in initCheck() and a refusal leaves no codec
// to look at; in the performance list every failure is forgiven. Then, unless
// the main list refused the row, checkTypes receives the decoder's two types.
void runRow(RowPlace place, const std::string& content, status_t status, const std::string& line,
            const std::function<void(const TypeInfo& first, const TypeInfo& second)>& checkTypes);

// The warning a tree without a profiling results file logs.
std::string profilingMissing(const TempTree& tree);

// Descriptors this process holds, by number.
std::set<int> openDescriptors();

// text with every "<root>" replaced by root.
std::string replaceRoot(std::string text, const std::string& root);

// What a function run in a child process gave back.
struct ChildResult {
    // The child's exit status, or -1 when it did not exit normally.
    int exitCode = -1;
    // The signal that ended the child, or 0 when it exited (SIGALRM: it ran
    // out of time).
    int signal = 0;
    // What the function wrote into its report (and, when the child's standard
    // error was captured, what the child wrote there).
    std::string output;
};

enum class ChildStderr { kInherit, kCapture };

// Runs body in a forked child and waits for it. body returns the child's exit
// status and writes its report into *out, which reaches the parent through a
// pipe; a body that replaces the process (execv) never returns. With
// kCapture the child's standard error goes into the same pipe. With
// alarmSeconds, the child is ended by SIGALRM after that time, so that a
// body that blocks fails instead of stalling the test.
ChildResult runInChild(const std::function<int(std::string* out)>& body,
                       ChildStderr stderrMode = ChildStderr::kInherit, unsigned alarmSeconds = 0);

// The codecs of the catalogue as text, one entry a line: each codec with its
// types, their limits, value features and flags, then its quirks.
std::string dumpCodecs(const MediaCodecsXmlParser& parser);
// The global settings ("setting name=value" lines), then dumpCodecs.
std::string dumpCatalogue(const MediaCodecsXmlParser& parser);

}  // namespace testing
}  // namespace velmora
