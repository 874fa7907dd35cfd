// SPDX-License-Identifier: Apache-2.0
// Fuzz target: one input becomes a small device tree (a main codec list, a
// few files it may include, a performance list and the profiling results),
// which is loaded through the root-directory constructor and then queried
// with every query the catalogue offers. It is loaded a second time with an
// observer, which must change nothing in the catalogue and hear only events
// that name their place.
//
// Input layout: parts separated by a line that holds only "%%".
//   part 0      vendor/etc/media_codecs.xml
//   parts 1-4   media_codecs_f0.xml ... media_codecs_f3.xml, written both to
//               vendor/etc and to data/misc/media, so that the lists of
//               either directory can include them
//   part 5      vendor/etc/media_codecs_performance.xml
//   part 6      data/misc/media/media_codecs_profiling_results.xml
// A part that the input does not reach is absent from the tree; separators
// past the last part stay in its content. fuzz/make-seed turns a device tree
// into such an input.
//
// Built with QUILLSTREAM_FUZZ_ALLOCATION_FAILURE (media_codecs_alloc_fuzzer),
// the input starts with a header of three bytes that makes allocations fail:
//   bytes 0-1   little-endian v: allocation 1 + (v & 0x0fff) of the load
//               fails, and with bit 0x8000 set every later one as well
//   byte 2      the allocation number (1-255; 0 for none) that fails in each
//               query, the load's own allocations no longer failing
// The rest is the tree as above. An input shorter than the header fails
// nothing. Both loads, the plain one and the observed one, fail the same
// allocation; they are not compared, since the observer allocates too.
// fuzz/make-seed --fail V Q writes such a header first.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "MediaCodecsXmlParser.h"
#include "VelmoraLog.h"
#ifdef QUILLSTREAM_FUZZ_ALLOCATION_FAILURE
#include "FailingAllocator.h"
#endif

namespace {

using velmora::AString;
using velmora::CodecInfo;
using velmora::MediaCodecsXmlParser;

using velmora::fuzz::includeCopyPath;
using velmora::fuzz::isIncludePart;
using velmora::fuzz::kPartCount;
using velmora::fuzz::kPartPaths;

// A private device root for the life of the process, in memory when the
// system offers /dev/shm, removed again at exit.
class FuzzRoot {
  public:
    FuzzRoot() {
        struct stat st;
        const char* tmp = getenv("TMPDIR");
        std::string base =
            (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
                ? "/dev/shm"
                : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
        std::string pattern = base + "/quillstream-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            perror("mkdtemp");
            abort();
        }
        mRoot = pattern;
        for (const char* dir :
             {"/vendor", "/vendor/etc", "/data", "/data/misc", "/data/misc/media"}) {
            if (mkdir((mRoot + dir).c_str(), 0700) != 0) {
                perror("mkdir");
                abort();
            }
        }
    }

    ~FuzzRoot() {
        for (size_t part = 0; part < kPartCount; ++part) remove(part);
        for (const char* dir :
             {"/data/misc/media", "/data/misc", "/data", "/vendor/etc", "/vendor"}) {
            rmdir((mRoot + dir).c_str());
        }
        rmdir(mRoot.c_str());
    }

    FuzzRoot(const FuzzRoot&) = delete;
    FuzzRoot& operator=(const FuzzRoot&) = delete;

    const std::string& root() const { return mRoot; }
    std::string path(const char* devicePath) const { return mRoot + "/" + devicePath; }

    // Makes the part's files hold exactly the given bytes.
    void write(size_t part, const uint8_t* data, size_t size) const {
        writeFile(kPartPaths[part], data, size);
        if (isIncludePart(part)) writeFile(includeCopyPath(part).c_str(), data, size);
    }

    void remove(size_t part) const {
        unlink(path(kPartPaths[part]).c_str());
        if (isIncludePart(part)) unlink(path(includeCopyPath(part).c_str()).c_str());
    }

  private:
    void writeFile(const char* devicePath, const uint8_t* data, size_t size) const {
        const std::string full = path(devicePath);
        const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            perror("open");
            abort();
        }
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n <= 0) {
                perror("write");
                abort();
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
        close(fd);
    }

    std::string mRoot;
};

const FuzzRoot& fuzzRoot() {
    static const FuzzRoot root;
    return root;
}

// Runs every query. The promises the header makes are checked on the way,
// and a broken one aborts, so that the fuzzer reports it: a status that is
// one of the named ones, a record for every listed codec name, distinct type
// names within a codec, and diagnostics of priority 5 or 6 that name their
// file and one of the three top-level files.
void queryEverything(const MediaCodecsXmlParser& parser, const std::string& root,
                     const std::vector<velmora::Diagnostic>& diagnostics) {
    switch (parser.initCheck()) {
        case velmora::kStatusOk:
        case velmora::kStatusNoMemory:
        case velmora::kStatusNotFound:
        case velmora::kStatusInvalid:
        case velmora::kStatusReadError:
        case velmora::kStatusMalformed:
        case velmora::kStatusInternalError:
            break;
        default:
            abort();
    }

    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);

    std::vector<AString> names;
    parser.getCodecNames(&names);
    for (const AString& name : names) {
        CodecInfo info;
        if (parser.getCodecInfo(name.c_str(), &info) != velmora::kStatusOk) abort();
        for (size_t i = 0; i < info.types.size(); ++i) {
            for (size_t j = i + 1; j < info.types.size(); ++j) {
                if (info.types[i].name == info.types[j].name) abort();
            }
        }
        std::vector<AString> quirks;
        (void)parser.getQuirks(name.c_str(), &quirks);
    }

    CodecInfo unknownInfo;
    std::vector<AString> unknownQuirks;
    (void)parser.getCodecInfo("fuzz.unknown.codec", &unknownInfo);
    (void)parser.getQuirks("fuzz.unknown.codec", &unknownQuirks);

    const AString topLevelFiles[] = {
        AString((root + "/" + kPartPaths[0]).c_str()),
        AString((root + "/" + kPartPaths[5]).c_str()),
        AString((root + "/" + kPartPaths[6]).c_str()),
    };
    for (const velmora::Diagnostic& d : diagnostics) {
        if (d.priority != velmora::kLogWarn && d.priority != velmora::kLogError) abort();
        // Only a failed allocation outside every file belongs to no file.
        if (d.file.empty() && d.status == velmora::kStatusNoMemory && d.topLevelFile.empty()) {
            continue;
        }
        if (d.file.empty()) abort();
        if (!(d.topLevelFile == topLevelFiles[0]) && !(d.topLevelFile == topLevelFiles[1]) &&
            !(d.topLevelFile == topLevelFiles[2])) {
            abort();
        }
    }
}

// Collects the messages and checks that every located event names a file
// being read, a top-level file, and a line and column from 1 on.
class CheckingObserver : public velmora::DiagnosticCollector {
  public:
    void onElementPassedOver(const velmora::PassedOverElement& e) override { located(e.at); }
    void onSectionEndedByOtherElement(const velmora::SectionEnd& e) override {
        located(e.at);
        located(e.openedAt);
    }
    void onAttributeNote(const velmora::AttributeNote& e) override { located(e.at); }
    void onSkippedEntity(const velmora::SkippedEntity& e) override { located(e.at); }
    void onIgnoredText(const velmora::IgnoredText& e) override {
        located(e.at);
        if (e.length == 0 || e.text == nullptr || e.element == nullptr) abort();
    }
    void onRefusal(const velmora::LoadRefusal& e) override {
        located(e.at);
        if (e.status == velmora::kStatusOk) abort();
    }
    void onCatalogueChange(const velmora::CatalogueChange& e) override {
        if (e.kind != velmora::ChangeKind::kCodecMapEmptied) located(e.at);
    }

  private:
    static void located(const velmora::LoadLocation& at) {
        if (at.file == nullptr || at.topLevelFile == nullptr || at.line == 0 || at.column == 0) {
            abort();
        }
    }
};

// The observed load built the same catalogue as the plain one.
void expectSameCatalogue(const MediaCodecsXmlParser& a, const MediaCodecsXmlParser& b) {
    if (a.initCheck() != b.initCheck()) abort();
    std::map<AString, AString> settingsA, settingsB;
    a.getGlobalSettings(&settingsA);
    b.getGlobalSettings(&settingsB);
    if (settingsA != settingsB) abort();
    std::vector<AString> namesA, namesB;
    a.getCodecNames(&namesA);
    b.getCodecNames(&namesB);
    if (namesA != namesB) abort();
    for (const AString& name : namesA) {
        CodecInfo infoA, infoB;
        (void)a.getCodecInfo(name.c_str(), &infoA);
        (void)b.getCodecInfo(name.c_str(), &infoB);
        if (infoA.isEncoder != infoB.isEncoder || infoA.types.size() != infoB.types.size()) abort();
        for (size_t i = 0; i < infoA.types.size(); ++i) {
            const velmora::TypeInfo& x = infoA.types[i];
            const velmora::TypeInfo& y = infoB.types[i];
            if (!(x.name == y.name) || x.limitDetails != y.limitDetails ||
                x.featureValues != y.featureValues || x.featureFlags != y.featureFlags) {
                abort();
            }
        }
        std::vector<AString> quirksA, quirksB;
        (void)a.getQuirks(name.c_str(), &quirksA);
        (void)b.getQuirks(name.c_str(), &quirksB);
        if (quirksA != quirksB) abort();
    }
}

#ifdef QUILLSTREAM_FUZZ_ALLOCATION_FAILURE

using velmora::testing::FailingAllocator;

bool isAllocationFailure(const velmora::Diagnostic& d) {
    return strcmp(d.message.c_str(), "out of memory") == 0 ||
           strcmp(d.message.c_str(), "failed in call to XML_ParserCreate()") == 0;
}

// After a load in which exactly one allocation failed: the failure was
// reported once, with kStatusNoMemory, and the main list failed when the
// failure belonged to it, otherwise not for lack of memory. (A syntax error
// later in the same block of an including file still makes the status
// kStatusMalformed, as after any failure.) A failure outside every file (the
// path buffer, a search failure's notification) names no top-level file;
// one in the allocation of the observer's own record leaves the observer
// without any event.
void checkOneFailure(const MediaCodecsXmlParser& parser, const std::string& root,
                     const std::vector<velmora::Diagnostic>& diagnostics) {
    const velmora::status_t status = parser.initCheck();
    if (diagnostics.empty() && status == velmora::kStatusNoMemory) return;
    const velmora::Diagnostic* failure = nullptr;
    for (const velmora::Diagnostic& d : diagnostics) {
        if (!isAllocationFailure(d)) continue;
        if (failure != nullptr || d.status != velmora::kStatusNoMemory) abort();
        failure = &d;
    }
    if (failure == nullptr) abort();
    if (failure->topLevelFile.empty()) return;
    const AString mainList((root + "/" + kPartPaths[0]).c_str());
    const bool inMainList = failure->topLevelFile == mainList;
    if (!inMainList && status == velmora::kStatusNoMemory) abort();
    if (inMainList && status != velmora::kStatusNoMemory && status != velmora::kStatusMalformed) {
        abort();
    }
}

// Each query once with its failAt-th allocation failing: it answers
// kStatusNoMemory and leaves its output as it was, or succeeds as without
// the failure.
void queryWithFailures(const MediaCodecsXmlParser& parser, uint64_t failAt) {
    std::vector<AString> names;
    parser.getCodecNames(&names);
    const AString marker("fuzz-marker");

    std::vector<AString> namesOut{marker};
    FailingAllocator::arm(failAt);
    parser.getCodecNames(&namesOut);
    FailingAllocator::disarm();
    if (FailingAllocator::fired() ? !(namesOut.size() == 1 && namesOut[0] == marker)
                                  : namesOut.size() != names.size()) {
        abort();
    }

    std::map<AString, AString> settingsOut{{marker, marker}};
    FailingAllocator::arm(failAt);
    parser.getGlobalSettings(&settingsOut);
    FailingAllocator::disarm();
    if (FailingAllocator::fired() && !(settingsOut.size() == 1 && settingsOut.count(marker) == 1)) {
        abort();
    }

    for (const AString& name : names) {
        CodecInfo info;
        info.extraWord = 7;
        FailingAllocator::arm(failAt);
        const velmora::status_t status = parser.getCodecInfo(name.c_str(), &info);
        FailingAllocator::disarm();
        if (status == velmora::kStatusNoMemory ? info.extraWord != 7 || !FailingAllocator::fired()
                                               : status != velmora::kStatusOk) {
            abort();
        }
        std::vector<AString> quirks{marker};
        FailingAllocator::arm(failAt);
        const velmora::status_t quirkStatus = parser.getQuirks(name.c_str(), &quirks);
        FailingAllocator::disarm();
        if (quirkStatus == velmora::kStatusNoMemory &&
            !(quirks.size() == 1 && quirks[0] == marker)) {
            abort();
        }
        if (quirkStatus != velmora::kStatusOk && quirkStatus != velmora::kStatusNoMemory &&
            quirkStatus != velmora::kStatusNotFound) {
            abort();
        }
    }
}

// Constructs a parser with the allocator armed; null when the object's own
// allocation failed (the constructor lets no exception out, so nothing else
// can throw here).
template <typename... Args>
std::unique_ptr<MediaCodecsXmlParser> loadFailing(uint64_t failAt, bool failLater, Args... args) {
    if (failAt != 0) FailingAllocator::arm(failAt, failLater);
    std::unique_ptr<MediaCodecsXmlParser> parser;
    try {
        parser = std::make_unique<MediaCodecsXmlParser>(args...);
    } catch (const std::bad_alloc&) {
        FailingAllocator::disarm();
        if (FailingAllocator::count() != 1) abort();
        return nullptr;
    }
    FailingAllocator::disarm();
    return parser;
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = [] {
        velmora::setLogSink([](int, const char*, const char*) {});
        return true;
    }();
    (void)silenced;

    const FuzzRoot& root = fuzzRoot();
#ifdef QUILLSTREAM_FUZZ_ALLOCATION_FAILURE
    uint64_t loadFailAt = 0;
    bool failLater = false;
    uint64_t queryFailAt = 0;
    if (size >= 3) {
        const unsigned v = data[0] | (static_cast<unsigned>(data[1]) << 8);
        loadFailAt = 1 + (v & 0x0fff);
        failLater = (v & 0x8000) != 0;
        queryFailAt = data[2];
        data += 3;
        size -= 3;
    }
#endif
    const size_t reached = velmora::fuzz::splitInput(
        data, size,
        [&](size_t part, const uint8_t* bytes, size_t length) { root.write(part, bytes, length); });
    for (size_t part = reached; part < kPartCount; ++part) root.remove(part);

#ifdef QUILLSTREAM_FUZZ_ALLOCATION_FAILURE
    // The plain load, as on the device: a status and a catalogue that
    // answers every query.
    const std::unique_ptr<MediaCodecsXmlParser> parser =
        loadFailing(loadFailAt, failLater, root.root().c_str());
    if (parser) queryEverything(*parser, root.root(), {});
    const bool plainFailed = loadFailAt != 0 && FailingAllocator::fired();
    // The observed load, whose messages show where the failure was told.
    CheckingObserver observer;
    const std::unique_ptr<MediaCodecsXmlParser> observed = loadFailing(
        loadFailAt, failLater, root.root().c_str(), static_cast<velmora::LoadObserver*>(&observer));
    const bool observedFailed = loadFailAt != 0 && FailingAllocator::fired();
    if (observed) {
        queryEverything(*observed, root.root(), observer.diagnostics());
        if (observedFailed && !failLater) {
            checkOneFailure(*observed, root.root(), observer.diagnostics());
        }
        if (queryFailAt != 0) queryWithFailures(*observed, queryFailAt);
    }
    // With no allocation failed in either, both loads are the same.
    if (parser && observed && !plainFailed && !observedFailed) {
        expectSameCatalogue(*parser, *observed);
    }
#else
    MediaCodecsXmlParser parser(root.root().c_str());
    CheckingObserver observer;
    const MediaCodecsXmlParser observed(root.root().c_str(), &observer);
    expectSameCatalogue(parser, observed);
    queryEverything(parser, root.root(), observer.diagnostics());
#endif
    return 0;
}
