#include "TestSupport.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace velmora {
namespace testing {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    // Make directories writable again so that their content can go.
    chmod(path, 0700);
    remove(path);
    return 0;
}

void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + strerror(errno));
}

}  // namespace

TempTree::TempTree() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quillstream-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) fail("mkdtemp");
    mRoot = pattern;
}

TempTree::~TempTree() {
    nftw(mRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::path(const std::string& devicePath) const {
    return mRoot + "/" + devicePath;
}

void TempTree::mkdir(const std::string& devicePath) const {
    std::string full = path(devicePath);
    for (size_t pos = mRoot.size() + 1; pos <= full.size(); ++pos) {
        if (pos == full.size() || full[pos] == '/') {
            std::string part = full.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) fail("mkdir " + part);
        }
    }
}

void TempTree::write(const std::string& devicePath, const std::string& content) const {
    const size_t slash = devicePath.rfind('/');
    if (slash != std::string::npos) mkdir(devicePath.substr(0, slash));
    const std::string full = path(devicePath);
    FILE* f = fopen(full.c_str(), "wb");
    if (f == nullptr) fail("fopen " + full);
    const size_t written = fwrite(content.data(), 1, content.size(), f);
    if (fclose(f) != 0 || written != content.size()) fail("write " + full);
}

void TempTree::symlink(const std::string& target, const std::string& devicePath) const {
    const size_t slash = devicePath.rfind('/');
    if (slash != std::string::npos) mkdir(devicePath.substr(0, slash));
    const std::string full = path(devicePath);
    if (::symlink(target.c_str(), full.c_str()) != 0) fail("symlink " + full);
}

std::unique_ptr<MediaCodecsXmlParser> TempTree::load() const {
    return std::make_unique<MediaCodecsXmlParser>(mRoot.c_str());
}

LogCapture::LogCapture() {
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

std::string doc(const std::string& content) {
    return "<MediaCodecs>\n" + content + "\n</MediaCodecs>\n";
}

Loaded loadWithLog(const TempTree& tree) {
    static const char kProfilingResults[] = "data/misc/media/media_codecs_profiling_results.xml";
    if (access(tree.path(kProfilingResults).c_str(), F_OK) != 0) {
        tree.write(kProfilingResults, doc(""));
    }
    LogCapture log;
    Loaded loaded;
    loaded.parser = tree.load();
    loaded.lines = log.lines();
    return loaded;
}

std::vector<std::string> codecNames(const MediaCodecsXmlParser& parser) {
    std::vector<AString> names;
    parser.getCodecNames(&names);
    std::vector<std::string> out;
    for (const AString& name : names) out.emplace_back(name.c_str(), name.size());
    return out;
}

std::map<std::string, std::string> settingsOf(const MediaCodecsXmlParser& parser) {
    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    std::map<std::string, std::string> out;
    for (const auto& entry : settings) out.emplace(entry.first.c_str(), entry.second.c_str());
    return out;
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
    tree.write("vendor/etc/media_codecs_performance.xml", doc(R"(
<Decoders>
  <MediaCodec name="acme.video.decoder" update="true">
    <Type name="video/x-acme-hd">
)" + content + R"(
    </Type>
  </MediaCodec>
</Decoders>)"));
}

std::string profilingMissing(const TempTree& tree) {
    return W("unable to open media codecs configuration xml file: " +
             tree.path("data/misc/media/media_codecs_profiling_results.xml"));
}

std::string dumpCodecs(const MediaCodecsXmlParser& parser) {
    std::string out;
    std::vector<AString> names;
    parser.getCodecNames(&names);
    for (const AString& name : names) {
        CodecInfo info;
        parser.getCodecInfo(name.c_str(), &info);
        out +=
            std::string("codec ") + name.c_str() + (info.isEncoder ? " encoder\n" : " decoder\n");
        for (const TypeInfo& type : info.types) {
            out += std::string("  type ") + type.name.c_str() + "\n";
            for (const auto& e : type.limitDetails) {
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
    for (const auto& s : settings) {
        out += std::string("setting ") + s.first.c_str() + "=" + s.second.c_str() + "\n";
    }
    return out + dumpCodecs(parser);
}

}  // namespace testing
}  // namespace velmora
