// Test helpers: a temporary device tree that loads in one call, and a log
// sink that captures every line the library writes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "VelmoraLog.h"

namespace velmora {
namespace testing {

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

// Wraps content in <MediaCodecs>...</MediaCodecs>.
std::string doc(const std::string& content);

// A loaded tree and every line its load logged.
struct Loaded {
    std::unique_ptr<MediaCodecsXmlParser> parser;
    std::vector<std::string> lines;
};
// Loads the tree and captures its log. An absent profiling results file is
// written empty first, so that the log holds only what the test's files cause.
Loaded loadWithLog(const TempTree& tree);

// The catalogue's codec names and global settings as standard strings.
std::vector<std::string> codecNames(const MediaCodecsXmlParser& parser);
std::map<std::string, std::string> settingsOf(const MediaCodecsXmlParser& parser);

// Trees for one element's table rows. Both declare the decoder
// "acme.video.decoder" with the types "video/x-acme" and "video/x-acme-hd"
// and put content inside the second Type: in the main list itself, or in a
// Type reopened by an update in the performance list, whose failures are
// forgiven so that the type shows what a refused element left behind.
void writeInTypeOfMainList(const TempTree& tree, const std::string& content);
void writeInTypeReopenedByPerformanceList(const TempTree& tree, const std::string& content);

// The warning a tree without a profiling results file logs.
std::string profilingMissing(const TempTree& tree);

// The codecs of the catalogue as text, one entry a line: each codec with its
// types, their limits, value features and flags, then its quirks.
std::string dumpCodecs(const MediaCodecsXmlParser& parser);
// The global settings ("setting name=value" lines), then dumpCodecs.
std::string dumpCatalogue(const MediaCodecsXmlParser& parser);

}  // namespace testing
}  // namespace velmora
