// SPDX-License-Identifier: Apache-2.0
// Loading of the media codec configuration into the codec catalogue: the
// directory search, the streaming read through expat, the section state
// machine and the element handlers, and the catalogue queries.

#include "MediaCodecsXmlParser.h"

#include <expat.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "VelmoraLog.h"

namespace velmora {

namespace {

constexpr char kTag[] = "MediaCodecsXmlParser";

// Configuration directories, in search order.
constexpr const char* kConfigDirs[] = {"/odm/etc", "/vendor/etc", "/etc"};
constexpr char kMainList[] = "media_codecs.xml";
constexpr char kPerformanceList[] = "media_codecs_performance.xml";
constexpr char kProfilingResults[] = "/data/misc/media/media_codecs_profiling_results.xml";

// Bytes handed to the XML parser per read.
constexpr size_t kBlockSize = 512;
// Include levels allowed below a top-level file.
constexpr size_t kMaxIncludeDepth = 16;
// Include files a top-level file may cause to be read in all.
constexpr size_t kMaxIncludeFiles = 1024;

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct XmlParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using XmlParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, XmlParserFree>;

// The longest device path the load forms below the root directory.
constexpr size_t kLongestDevicePath = [] {
    size_t longest = std::char_traits<char>::length(kProfilingResults);
    for (const char* dir : kConfigDirs) {
        const size_t candidate = std::char_traits<char>::length(dir) + 1 +
                                 std::char_traits<char>::length(kPerformanceList);
        if (candidate > longest) longest = candidate;
    }
    return longest;
}();
static_assert(sizeof kMainList <= sizeof kPerformanceList,
              "the performance list is the longer name");

// The message of every failed allocation.
constexpr char kOutOfMemory[] = "out of memory";

// expat's allocations go through the replaceable global allocation functions,
// like every other allocation of the load: whoever replaces operator new (a
// test, the fuzzer) controls them all, and a failure reaches expat as the
// null it expects from malloc. Each block starts with its size, for realloc.
// The header is 32 bytes, so that expat's blocks keep malloc's offset within
// 32 bytes: the vector string functions are sensitive to it, and a 16-byte
// header cost 0.3 M instructions of the large tree's 221 M.
struct XmlBlockHeader {
    size_t size;
    unsigned char padding[32 - sizeof(size_t)];
};
static_assert(sizeof(XmlBlockHeader) % alignof(std::max_align_t) == 0,
              "the block after the header keeps malloc's alignment");

void* xmlMalloc(size_t size) {
    if (size > SIZE_MAX - sizeof(XmlBlockHeader)) return nullptr;
    void* block = ::operator new(sizeof(XmlBlockHeader) + size, std::nothrow);
    if (block == nullptr) return nullptr;
    XmlBlockHeader* header = static_cast<XmlBlockHeader*>(block);
    header->size = size;
    return header + 1;
}

void xmlFree(void* p) {
    if (p != nullptr) ::operator delete(static_cast<XmlBlockHeader*>(p) - 1);
}

void* xmlRealloc(void* p, size_t size) {
    if (p == nullptr) return xmlMalloc(size);
    const XmlBlockHeader* header = static_cast<XmlBlockHeader*>(p) - 1;
    // A block that shrinks stays where it is, with its larger size.
    if (size <= header->size) return p;
    void* grown = xmlMalloc(size);
    if (grown == nullptr) return nullptr;
    memcpy(grown, p, header->size);
    xmlFree(p);
    return grown;
}

const XML_Memory_Handling_Suite kXmlMemory = {xmlMalloc, xmlRealloc, xmlFree};

enum class OpenOutcome {
    kOpened,
    // No such file, no permission, no descriptor left; errno says which.
    kCannotOpen,
    // A FIFO, device, socket or directory: never read.
    kNotRegularFile,
    kNoMemory,
};

// Opens a configuration file for reading. Only a regular file is read: the
// open does not wait for a FIFO's writer nor make a terminal the controlling
// one, and whatever the descriptor turns out to be other than a regular file
// is closed at once. The descriptor is not inherited by child processes.
OpenOutcome openConfigFile(const char* path, FilePtr* file) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return OpenOutcome::kCannotOpen;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return OpenOutcome::kNotRegularFile;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* stream = fdopen(fd, "r");
    if (stream == nullptr) {
        // The caller reports errno.
        const int error = errno;
        close(fd);
        errno = error;
        return error == ENOMEM ? OpenOutcome::kNoMemory : OpenOutcome::kCannotOpen;
    }
    file->reset(stream);
    return OpenOutcome::kOpened;
}

// Searches the configuration directories under rootDir for fileName. Returns
// true with the found path in *fullPath; otherwise false, with the last
// candidate tried in *fullPath. Only regular files (after following symbolic
// links) count; readability is not tested.
bool findMediaCodecListFileFullPath(const char* fileName, std::string* fullPath,
                                    const char* rootDir, size_t rootLength) {
    for (const char* dir : kConfigDirs) {
        fullPath->assign(rootDir, rootLength);
        fullPath->append(dir);
        fullPath->push_back('/');
        fullPath->append(fileName);
        struct stat st;
        if (stat(fullPath->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
}

// The configuration format's boolean texts: "true", "yes" and "y" in any
// letter case, or a whole decimal number that is not zero.
bool ParseBoolean(const char* text) {
    if (strcasecmp(text, "true") == 0 || strcasecmp(text, "yes") == 0 ||
        strcasecmp(text, "y") == 0) {
        return true;
    }
    char* end = nullptr;
    const unsigned long value = strtoul(text, &end, 10);
    return *text != '\0' && *end == '\0' && value != 0;
}

bool isIncludeNameByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

// How a Limit element's name decides its attribute rules.
enum class LimitKind {
    // Range limits: "<name>-range", and for two of them "<name>-default".
    kQuality,
    kComplexity,
    kAspectRatio,
    kRange,
    // "channel-count" and "concurrent-instances": a "max" bound.
    kMaxBound,
    // "sample-rate": a list of "ranges".
    kSampleRate,
    // "alignment" and "block-size": a single "value".
    kValueBound,
    // Any other name: no attribute besides "name".
    kOther,
};

bool isRangeLimit(LimitKind kind) {
    return kind == LimitKind::kQuality || kind == LimitKind::kComplexity ||
           kind == LimitKind::kAspectRatio || kind == LimitKind::kRange;
}

struct LimitName {
    std::string_view name;
    LimitKind kind;
};

// Every limit name with rules of its own, compared exactly; any name that
// begins with "measured-frame-rate-" is a range limit too. Scanning the table
// costs less than the switch on the first byte that it replaced (large tree:
// 197.45 M against 198.27 M instructions for the whole load).
// clang-format off
constexpr LimitName kLimitNames[] = {
    {"aspect-ratio",               LimitKind::kAspectRatio},
    {"bitrate",                    LimitKind::kRange},
    {"block-count",                LimitKind::kRange},
    {"blocks-per-second",          LimitKind::kRange},
    {"complexity",                 LimitKind::kComplexity},
    {"frame-rate",                 LimitKind::kRange},
    {"quality",                    LimitKind::kQuality},
    {"size",                       LimitKind::kRange},
    {"measured-blocks-per-second", LimitKind::kRange},
    {"channel-count",              LimitKind::kMaxBound},
    {"concurrent-instances",       LimitKind::kMaxBound},
    {"sample-rate",                LimitKind::kSampleRate},
    {"alignment",                  LimitKind::kValueBound},
    {"block-size",                 LimitKind::kValueBound},
};
// clang-format on
constexpr std::string_view kMeasuredFrameRatePrefix = "measured-frame-rate-";

LimitKind classifyLimit(std::string_view name) {
    // The prefix first: measured frame rates are the most frequent limits of
    // a device's lists, and no name of the table has that prefix.
    if (name.substr(0, kMeasuredFrameRatePrefix.size()) == kMeasuredFrameRatePrefix) {
        return LimitKind::kRange;
    }
    for (const LimitName& row : kLimitNames) {
        if (row.name == name) return row.kind;
    }
    return LimitKind::kOther;
}

// The nine attributes of a Limit element, as indexes of its attribute table.
enum LimitAttribute : size_t {
    kLimitName,
    kLimitMin,
    kLimitMax,
    kLimitRange,
    kLimitValue,
    kLimitDefault,
    kLimitScale,
    kLimitIn,
    kLimitRanges,
    kLimitAttributeCount,
};

// Whether the NUL-terminated text is exactly the literal. The loop stops at
// the first byte that differs, so it never reads past the text's NUL; on a
// literal it unrolls into a few compares, where strcmp would be a call.
template <size_t N>
bool is(const char* text, const char (&literal)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (text[i] != literal[i]) return false;
    }
    return true;
}

// The index of a Limit attribute name, or kLimitAttributeCount for any
// other name; the first byte picks the one or two names it can be.
size_t limitAttributeIndex(const char* name) {
    switch (name[0]) {
        case 'd':
            return is(name, "default") ? kLimitDefault : kLimitAttributeCount;
        case 'i':
            return is(name, "in") ? kLimitIn : kLimitAttributeCount;
        case 'm':
            if (is(name, "max")) return kLimitMax;
            return is(name, "min") ? kLimitMin : kLimitAttributeCount;
        case 'n':
            return is(name, "name") ? kLimitName : kLimitAttributeCount;
        case 'r':
            if (is(name, "range")) return kLimitRange;
            return is(name, "ranges") ? kLimitRanges : kLimitAttributeCount;
        case 's':
            return is(name, "scale") ? kLimitScale : kLimitAttributeCount;
        case 'v':
            return is(name, "value") ? kLimitValue : kLimitAttributeCount;
        default:
            return kLimitAttributeCount;
    }
}

// The element names the section state machine knows, and any other.
enum class ElementName {
    kInclude,
    kSettings,
    kSetting,
    kDecoders,
    kEncoders,
    kMediaCodec,
    kQuirk,
    kType,
    kLimit,
    kFeature,
    kOther,
};

// Classifies an element name with exact comparisons: the first byte picks
// the one name it can be (or the two that begin with "Setting").
inline ElementName classifyElement(const char* name) {
    switch (name[0]) {
        case 'D':
            return is(name, "Decoders") ? ElementName::kDecoders : ElementName::kOther;
        case 'E':
            return is(name, "Encoders") ? ElementName::kEncoders : ElementName::kOther;
        case 'F':
            return is(name, "Feature") ? ElementName::kFeature : ElementName::kOther;
        case 'I':
            return is(name, "Include") ? ElementName::kInclude : ElementName::kOther;
        case 'L':
            return is(name, "Limit") ? ElementName::kLimit : ElementName::kOther;
        case 'M':
            return is(name, "MediaCodec") ? ElementName::kMediaCodec : ElementName::kOther;
        case 'Q':
            return is(name, "Quirk") ? ElementName::kQuirk : ElementName::kOther;
        case 'S':
            if (is(name, "Setting")) return ElementName::kSetting;
            return is(name, "Settings") ? ElementName::kSettings : ElementName::kOther;
        case 'T':
            return is(name, "Type") ? ElementName::kType : ElementName::kOther;
        default:
            return ElementName::kOther;
    }
}

// Whether an attribute is present with some text.
bool hasText(const char* value) {
    return value != nullptr && value[0] != '\0';
}

// Joins pieces of text on the stack (on the heap only past 96 bytes), so that
// a built range is copied once more only into its catalogue entry.
class TextJoiner {
  public:
    // Kept inline: the Limit handler joins its ranges in a few instructions.
    [[gnu::always_inline]] TextJoiner& add(const char* s, size_t n) {
        if (mLarge.empty() && mSize + n <= sizeof mSmall) {
            memcpy(mSmall + mSize, s, n);
        } else {
            if (mLarge.empty()) mLarge.assign(mSmall, mSize);
            mLarge.append(s, n);
        }
        mSize += n;
        return *this;
    }
    [[gnu::always_inline]] TextJoiner& add(const char* s) { return add(s, strlen(s)); }
    // The text joined so far; valid until the next add.
    std::string_view view() const {
        return std::string_view(mLarge.empty() ? mSmall : mLarge.c_str(), mSize);
    }

  private:
    char mSmall[96];
    size_t mSize = 0;
    std::string mLarge;
};

// The sections in which each element name means something (bit 1 << section).
constexpr uint32_t bit(MediaCodecsXmlParser::Section section) {
    return 1u << section;
}
constexpr uint32_t kEverySection = (1u << (MediaCodecsXmlParser::kSectionInclude + 1)) - 1;
constexpr uint32_t kCodecSections =
    bit(MediaCodecsXmlParser::kSectionDecoder) | bit(MediaCodecsXmlParser::kSectionEncoder);
constexpr uint32_t kTypeSections =
    bit(MediaCodecsXmlParser::kSectionDecoderType) | bit(MediaCodecsXmlParser::kSectionEncoderType);

struct ElementHome {
    const char* name;
    uint32_t sections;
};
constexpr ElementHome kElementHomes[] = {
    {"Include", kEverySection},
    {"Settings", bit(MediaCodecsXmlParser::kSectionTopLevel)},
    {"Decoders", bit(MediaCodecsXmlParser::kSectionTopLevel)},
    {"Encoders", bit(MediaCodecsXmlParser::kSectionTopLevel)},
    {"Setting", bit(MediaCodecsXmlParser::kSectionSettings)},
    {"MediaCodec",
     bit(MediaCodecsXmlParser::kSectionDecoders) | bit(MediaCodecsXmlParser::kSectionEncoders)},
    {"Quirk", kCodecSections},
    {"Type", kCodecSections},
    {"Limit", kCodecSections | kTypeSections},
    {"Feature", kCodecSections | kTypeSections},
};

// The length of rootDir without its trailing "/" characters.
size_t rootLengthWithoutTrailingSlash(const char* rootDir) {
    size_t length = strlen(rootDir);
    while (length > 0 && rootDir[length - 1] == '/') --length;
    return length;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// What a load with an observer tracks besides the catalogue: the element
// that each open start tag stands for, and the text since the last tag.
struct MediaCodecsXmlParser::Watch {
    enum class Kind {
        // Handed to a handler, or meaningful without one.
        kHandled,
        // Opened the section `opened`, still in force or ended by its own end tag.
        kOpened,
        // Passed over (reported).
        kIgnored,
        // The root element of its file, expected.
        kRoot,
        // An Include element.
        kInclude,
    };
    struct Element {
        std::string name;
        // Index in openFiles of the file it stands in.
        size_t depth;
        uint32_t line;
        uint32_t column;
        Kind kind;
        Section opened;
    };

    explicit Watch(LoadObserver* o) : observer(o) {}

    LoadObserver* observer;
    ConfigFile current = ConfigFile::kMainList;
    std::vector<Element> elements;
    // Text content since the last tag, where its first non-blank character
    // stands, and whether it has one.
    std::string text;
    size_t textDepth = 0;
    uint32_t textLine = 0;
    uint32_t textColumn = 0;
    bool textFound = false;
};

LoadObserver::~LoadObserver() = default;

void DiagnosticCollector::onMessage(const LoadMessage& message) {
    Diagnostic d;
    d.priority = message.priority;
    d.message = AString(message.text);
    d.file = AString(message.at.file != nullptr ? message.at.file : "");
    d.line = message.at.line;
    d.column = message.at.column;
    d.topLevelFile = AString(message.at.topLevelFile != nullptr ? message.at.topLevelFile : "");
    d.status = message.status;
    d.osError = message.osError;
    mDiagnostics.push_back(std::move(d));
}

const char* statusName(status_t status) {
    switch (status) {
        case kStatusOk:
            return "OK";
        case kStatusNotLoaded:
            return "NOT_LOADED";
        case kStatusNotFound:
            return "NOT_FOUND";
        case kStatusInvalid:
            return "INVALID";
        case kStatusReadError:
            return "READ_ERROR";
        case kStatusMalformed:
            return "MALFORMED";
        case kStatusNoMemory:
            return "NO_MEMORY";
        case kStatusInternalError:
            return "INTERNAL_ERROR";
        default:
            return "UNKNOWN";
    }
}

uint32_t MediaCodecsXmlParser::sectionsWhereMeaningful(const char* name) {
    for (const ElementHome& home : kElementHomes) {
        if (strcmp(name, home.name) == 0) return home.sections;
    }
    return 0;
}

const char* const* MediaCodecsXmlParser::elementsMeaningfulIn(Section section) {
    // One list a section, drawn from the table of where each name belongs,
    // in the table's order; the unused slots stay null and end each list.
    using List = std::array<const char*, std::size(kElementHomes) + 1>;
    static const std::array<List, kSectionInclude + 1> kLists = [] {
        std::array<List, kSectionInclude + 1> lists{};
        for (size_t s = 0; s < lists.size(); ++s) {
            size_t n = 0;
            for (const ElementHome& home : kElementHomes) {
                if ((home.sections & (1u << s)) != 0) lists[s][n++] = home.name;
            }
        }
        return lists;
    }();
    return kLists[section <= kSectionInclude ? section : kSectionInclude].data();
}

// ---------------------------------------------------------------------------
// Construction and the load sequence

MediaCodecsXmlParser::MediaCodecsXmlParser() {
    loadGuarded("", 0);
}

MediaCodecsXmlParser::MediaCodecsXmlParser(const char* rootDir) {
    if (rootDir == nullptr) rootDir = "";
    loadGuarded(rootDir, rootLengthWithoutTrailingSlash(rootDir));
}

MediaCodecsXmlParser::MediaCodecsXmlParser(const char* rootDir, LoadObserver* observer) {
    if (rootDir == nullptr) rootDir = "";
    if (observer != nullptr) {
        try {
            watch = std::make_unique<Watch>(observer);
        } catch (...) {
            // Nothing is read without the watch the caller asked for.
            endWithException();
            return;
        }
    }
    loadGuarded(rootDir, rootLengthWithoutTrailingSlash(rootDir));
    watch.reset();
}

MediaCodecsXmlParser::~MediaCodecsXmlParser() = default;

void MediaCodecsXmlParser::loadGuarded(const char* root, size_t rootLength) noexcept {
    try {
        load(root, rootLength);
    } catch (...) {
        // Every file catches what its own reading throws; this is for what
        // comes between them. The load as a whole has failed.
        endWithException();
        codecs.clear();
        activeCodecEntry = nullptr;
    }
}

void MediaCodecsXmlParser::load(const char* root, size_t rootLength) {
    // One buffer serves every path the load forms: before the first file is
    // read, this is the only allocation that can fail.
    std::string path;
    path.reserve(rootLength + kLongestDevicePath);

    status_t mainListStatus = kStatusNotFound;
    if (watch) watch->current = ConfigFile::kMainList;
    if (findMediaCodecListFileFullPath(kMainList, &path, root, rootLength)) {
        parseTopLevelXMLFile(path.c_str(), false /* ignoreErrors */);
        mainListStatus = initStatus;
    } else {
        initStatus = kStatusNotFound;
        if (watch) {
            notifySearchFailure(ConfigFile::kMainList, kMainList, root, rootLength);
            mainListStatus = initStatus;
        }
    }

    if (watch) watch->current = ConfigFile::kPerformanceList;
    if (findMediaCodecListFileFullPath(kPerformanceList, &path, root, rootLength)) {
        parseTopLevelXMLFile(path.c_str(), true /* ignoreErrors */);
    } else if (watch) {
        notifySearchFailure(ConfigFile::kPerformanceList, kPerformanceList, root, rootLength);
    }

    if (watch) watch->current = ConfigFile::kProfilingResults;
    path.assign(root, rootLength).append(kProfilingResults);
    parseTopLevelXMLFile(path.c_str(), true /* ignoreErrors */);

    // The performance list and the profiling results are optional additions:
    // the load as a whole stands or falls with the main list.
    initStatus = mainListStatus;
}

status_t MediaCodecsXmlParser::initCheck() const {
    return initStatus;
}

void MediaCodecsXmlParser::parseTopLevelXMLFile(const char* path, bool ignoreErrors) {
    initStatus = kStatusOk;
    activeSection = kSectionTopLevel;
    includesRead = 0;
    // What can fail around the read (a copy, the observer's two
    // notifications) ends the file like a failure in it.
    try {
        const char* slash = strrchr(path, '/');
        if (slash != nullptr) {
            includeBaseDir = AString(path, static_cast<size_t>(slash - path) + 1);
        }
        if (watch) notifyTopLevelFile(true, path, kStatusOk);
    } catch (...) {
        endWithException(path);
    }

    if (initStatus == kStatusOk) parseXMLFile(path);

    try {
        if (watch) notifyTopLevelFile(false, path, initStatus);
    } catch (...) {
        if (initStatus == kStatusOk) endWithException(path);
    }
    if (initStatus != kStatusOk) {
        if (ignoreErrors) {
            initStatus = kStatusOk;
        } else {
            try {
                if (watch) notifyCodecMapEmptied(path);
            } catch (...) {
                // The codec map goes all the same.
            }
            codecs.clear();
            activeCodecEntry = nullptr;
        }
    }
}

void MediaCodecsXmlParser::parseXMLFile(const char* path) {
    // The file joins the chain of files being read for the time of this call;
    // messages are attributed to the innermost one.
    try {
        openFiles.push_back(OpenFile{AString(path), nullptr});
    } catch (...) {
        endWithException(path);
        return;
    }
    struct PopOnExit {
        std::vector<OpenFile>& files;
        ~PopOnExit() { files.pop_back(); }
    } popOnExit{openFiles};

    // Both outlive the try block, so that a failure caught there is still
    // located in this file; both are released on every way out.
    FilePtr file;
    XmlParserPtr parser;
    try {
        switch (openConfigFile(path, &file)) {
            case OpenOutcome::kOpened:
                break;
            case OpenOutcome::kCannotOpen:
                reportOpenFailure(path, errno);
                initStatus = kStatusNotFound;
                return;
            case OpenOutcome::kNotRegularFile:
                logMessage(kLogError, kStatusReadError, "failed in call to read");
                initStatus = kStatusReadError;
                return;
            case OpenOutcome::kNoMemory:
                failNoMemory();
                return;
        }

        parser.reset(XML_ParserCreate_MM(nullptr, &kXmlMemory, nullptr));
        if (!parser) {
            logMessage(kLogError, kStatusNoMemory, "failed in call to XML_ParserCreate()");
            initStatus = kStatusNoMemory;
            return;
        }
        openFiles.back().xmlParser = parser.get();

        XML_SetUserData(parser.get(), this);
        XML_SetElementHandler(parser.get(), StartElementHandlerWrapper, EndElementHandlerWrapper);
        if (watch) {
            // Only an observer hears of text and of entities left unexpanded.
            XML_SetCharacterDataHandler(parser.get(), CharacterDataHandlerWrapper);
            XML_SetSkippedEntityHandler(parser.get(), SkippedEntityHandlerWrapper);
            XML_SetExternalEntityRefHandler(parser.get(), ExternalEntityRefHandlerWrapper);
            XML_SetExternalEntityRefHandlerArg(parser.get(), this);
        }

        readBlocks(parser.get(), file.get());
    } catch (...) {
        endWithException();
    }
}

void MediaCodecsXmlParser::readBlocks(void* xmlParser, FILE* file) {
    const auto parser = static_cast<XML_Parser>(xmlParser);
    while (initStatus == kStatusOk) {
        void* buffer = XML_GetBuffer(parser, kBlockSize);
        if (buffer == nullptr) {
            if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
                failNoMemory();
                return;
            }
            logMessage(kLogError, kStatusInternalError, "failed in call to XML_GetBuffer()");
            initStatus = kStatusInternalError;
            return;
        }
        const size_t n = fread(buffer, 1, kBlockSize, file);
        if (ferror(file)) {
            logMessage(kLogError, kStatusReadError, "failed in call to read");
            initStatus = kStatusReadError;
            return;
        }
        if (watch) noteBlock(buffer, n);
        // End of file is a read of no bytes; only that block is final.
        if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            const XML_Error error = XML_GetErrorCode(parser);
            // A callback that stopped the parser has recorded why.
            if (error == XML_ERROR_ABORTED && initStatus != kStatusOk) return;
            if (error == XML_ERROR_NO_MEMORY) {
                failNoMemory();
                return;
            }
            logMessage(kLogError, kStatusMalformed, "malformed (%s)", XML_ErrorString(error));
            initStatus = kStatusMalformed;
            return;
        }
        if (n == 0) return;
    }
}

// ---------------------------------------------------------------------------
// Failures that are exceptions

template <typename Body>
bool MediaCodecsXmlParser::guardCallback(void* me, Body&& body) noexcept {
    auto* parser = static_cast<MediaCodecsXmlParser*>(me);
    try {
        body(*parser);
        return true;
    } catch (...) {
        parser->endWithException();
        // expat leaves the rest of the document unparsed: XML_ParseBuffer
        // returns XML_ERROR_ABORTED, and the read loop ends normally.
        XML_StopParser(static_cast<XML_Parser>(parser->openFiles.back().xmlParser), XML_FALSE);
        return false;
    }
}

void MediaCodecsXmlParser::endWithException(const char* fileNotOpen) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        failNoMemory(fileNotOpen);
        return;
    } catch (...) {
        // A log sink or an observer that threw.
    }
    initStatus = kStatusInternalError;
}

void MediaCodecsXmlParser::failNoMemory(const char* fileNotOpen) noexcept {
    initStatus = kStatusNoMemory;
    try {
        if (watch) {
            LoadMessage message;
            if (fileNotOpen != nullptr) {
                message.at.file = fileNotOpen;
                message.at.topLevelFile =
                    openFiles.empty() ? fileNotOpen : openFiles.front().path.c_str();
            } else {
                message.at = here();
            }
            message.priority = kLogError;
            message.text = kOutOfMemory;
            message.status = kStatusNoMemory;
            watch->observer->onMessage(message);
        }
    } catch (...) {
        // An observer without memory to keep the message; the log line
        // still goes out.
    }
    try {
        __velmora_log_print(kLogError, kTag, "%s", kOutOfMemory);
    } catch (...) {
        // A sink that throws again has nothing more to be told.
    }
}

// ---------------------------------------------------------------------------
// Messages

void MediaCodecsXmlParser::logMessage(int priority, status_t status, const char* fmt, ...) {
    std::string text;
    va_list args;
    va_start(args, fmt);
    // A format the C library cannot apply is kept as it stands, so that the
    // message is not lost.
    if (!formatLogMessage(&text, fmt, args)) text.assign(fmt);
    va_end(args);
    // The observer first: what it keeps can fail for lack of memory, and a
    // message then goes neither to it nor to the log, which is left with
    // "out of memory" alone.
    if (watch) notifyMessage(priority, status, text);
    __velmora_log_print(priority, kTag, "%s", text.c_str());
}

void MediaCodecsXmlParser::notifyMessage(int priority, status_t status, const std::string& text) {
    LoadMessage message;
    // A failure to read the file has no place in the document; any other
    // message belongs to the XML parser's current event.
    if (status != kStatusReadError && status != kStatusInternalError) {
        message.at = here();
    } else if (!openFiles.empty()) {
        message.at = locationIn(openFiles.size() - 1);
        message.at.line = 0;
        message.at.column = 0;
    }
    message.priority = priority;
    message.text = text.c_str();
    message.status = status;
    watch->observer->onMessage(message);
}

void MediaCodecsXmlParser::reportOpenFailure(const char* path, int error) {
    const std::string text =
        std::string("unable to open media codecs configuration xml file: ") + path;
    if (watch) {
        LoadMessage message;
        message.at = here();
        message.priority = kLogWarn;
        message.text = text.c_str();
        message.status = kStatusNotFound;
        message.osError = error;
        // The file itself is the innermost open file; the Include element
        // that named it is the current event of the file before it.
        if (openFiles.size() >= 2) message.includedAt = locationIn(openFiles.size() - 2);
        watch->observer->onMessage(message);
    }
    __velmora_log_print(kLogWarn, kTag, "%s", text.c_str());
}

// ---------------------------------------------------------------------------
// Observer notifications

LoadLocation MediaCodecsXmlParser::locationIn(size_t depth) const {
    LoadLocation at;
    const OpenFile& open = openFiles[depth];
    at.file = open.path.c_str();
    at.topLevelFile = openFiles.front().path.c_str();
    if (open.xmlParser != nullptr) {
        const auto parser = static_cast<XML_Parser>(open.xmlParser);
        at.line = static_cast<uint32_t>(XML_GetCurrentLineNumber(parser));
        // expat counts columns from 0, and counts a byte-order mark as one.
        uint32_t column = static_cast<uint32_t>(XML_GetCurrentColumnNumber(parser)) + 1;
        if (at.line == 1 && open.byteOrderMark && column > 1) --column;
        at.column = column;
    }
    return at;
}

LoadLocation MediaCodecsXmlParser::here() const {
    return openFiles.empty() ? LoadLocation() : locationIn(openFiles.size() - 1);
}

void MediaCodecsXmlParser::noteBlock(const void* block, size_t size) {
    OpenFile& open = openFiles.back();
    if (open.blockSeen) return;
    open.blockSeen = true;
    // UTF-8, UTF-16 little-endian and big-endian marks.
    const auto* bytes = static_cast<const unsigned char*>(block);
    open.byteOrderMark = (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ||
                         (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                        (bytes[0] == 0xFE && bytes[1] == 0xFF)));
}

void MediaCodecsXmlParser::notifyChange(ChangeKind kind, const char* key, const char* value,
                                        const char* oldValue) {
    CatalogueChange change;
    change.kind = kind;
    change.at = here();
    if (kind != ChangeKind::kSettingCreated && kind != ChangeKind::kSettingReplaced) {
        change.codec = activeCodecName.c_str();
        // Quirks belong to the codec, and a kind change names its Type in key.
        const bool typed = kind != ChangeKind::kQuirkAdded && kind != ChangeKind::kQuirksCleared &&
                           kind != ChangeKind::kCodecKindChanged;
        // The open codec's record is at hand once a handler has asked for it.
        const CodecInfo* codec = activeCodecEntry;
        if (typed && codec == nullptr) {
            const auto it = codecs.find(activeCodecName);
            if (it != codecs.end()) codec = &it->second;
        }
        if (typed && codec != nullptr && hasActiveType(*codec)) {
            change.type = codec->types[activeType].name.c_str();
        }
    }
    change.key = key;
    change.value = value;
    change.oldValue = oldValue;
    watch->observer->onCatalogueChange(change);
}

void MediaCodecsXmlParser::notifyCodecMapEmptied(const char* path) {
    const std::string dropped = std::to_string(codecs.size());
    CatalogueChange change;
    change.kind = ChangeKind::kCodecMapEmptied;
    change.at.file = path;
    change.at.topLevelFile = path;
    change.value = dropped.c_str();
    watch->observer->onCatalogueChange(change);
}

void MediaCodecsXmlParser::notifyRefusal(const char* element, status_t status) {
    LoadRefusal refusal;
    refusal.at = here();
    refusal.element = element;
    refusal.status = status;
    watch->observer->onRefusal(refusal);
}

void MediaCodecsXmlParser::notifyAttribute(const char* element, const char* attribute,
                                           const char* value, AttributeReason reason) {
    AttributeNote note;
    note.at = here();
    note.element = element;
    note.attribute = attribute;
    note.value = value;
    note.reason = reason;
    watch->observer->onAttributeNote(note);
}

void MediaCodecsXmlParser::notifyTopLevelFile(bool start, const char* path, status_t status) {
    TopLevelFileEvent event;
    event.which = watch->current;
    event.path = path;
    event.status = status;
    if (start) {
        // What a failed file left open is never reported.
        watch->elements.clear();
        watch->text.clear();
        watch->textFound = false;
        watch->observer->onTopLevelFileStart(event);
    } else {
        watch->observer->onTopLevelFileEnd(event);
    }
}

void MediaCodecsXmlParser::notifySearchFailure(ConfigFile which, const char* fileName,
                                               const char* root, size_t rootLength) noexcept {
    // Outside every file: an observer that throws, or memory that runs out,
    // ends the load of the top-level file searched for.
    try {
        notifySearchFailureOf(which, fileName, std::string(root, rootLength));
    } catch (...) {
        endWithException();
    }
}

void MediaCodecsXmlParser::notifySearchFailureOf(ConfigFile which, const char* fileName,
                                                 const std::string& rootDir) {
    constexpr size_t kDirs = sizeof kConfigDirs / sizeof kConfigDirs[0];
    std::string tried[kDirs];
    const char* candidates[kDirs];
    for (size_t i = 0; i < kDirs; ++i) {
        tried[i] = rootDir + kConfigDirs[i] + "/" + fileName;
        candidates[i] = tried[i].c_str();
    }
    SearchFailure failure;
    failure.which = which;
    failure.fileName = fileName;
    failure.candidates = candidates;
    failure.candidateCount = kDirs;
    watch->observer->onTopLevelFileNotFound(failure);
}

namespace {

// Whether an element meaningful in section opens a section of its own, and
// which one it opens in *opened.
bool opensSection(const char* name, MediaCodecsXmlParser::Section section,
                  MediaCodecsXmlParser::Section* opened) {
    using P = MediaCodecsXmlParser;
    switch (classifyElement(name)) {
        case ElementName::kSettings:
            *opened = P::kSectionSettings;
            return true;
        case ElementName::kDecoders:
            *opened = P::kSectionDecoders;
            return true;
        case ElementName::kEncoders:
            *opened = P::kSectionEncoders;
            return true;
        case ElementName::kMediaCodec:
            *opened = section == P::kSectionEncoders ? P::kSectionEncoder : P::kSectionDecoder;
            return true;
        case ElementName::kType:
            *opened =
                section == P::kSectionEncoder ? P::kSectionEncoderType : P::kSectionDecoderType;
            return true;
        default:
            return false;
    }
}

}  // namespace

void MediaCodecsXmlParser::watchStartTag(const char* name, const char** attrs) {
    flushText();
    Watch& w = *watch;
    const size_t depth = openFiles.size() - 1;
    OpenFile& file = openFiles[depth];
    const bool isRoot = !file.rootSeen;
    file.rootSeen = true;

    const LoadLocation at = here();
    Watch::Element element{name, depth, at.line, at.column, Watch::Kind::kHandled, activeSection};
    const uint32_t homes = sectionsWhereMeaningful(name);
    if (strcmp(name, "Include") == 0) {
        element.kind = Watch::Kind::kInclude;
    } else if ((homes & bit(activeSection)) != 0) {
        if (opensSection(name, activeSection, &element.opened)) {
            element.kind = Watch::Kind::kOpened;
        }
    } else if (isRoot) {
        element.kind = Watch::Kind::kRoot;
    } else {
        element.kind = Watch::Kind::kIgnored;
        PassedOverElement passed;
        passed.at = at;
        passed.element = name;
        passed.section = activeSection;
        passed.meaningfulIn = homes;
        // The nearest enclosing element that is neither a file's root nor an
        // Include element decides whether this one stands in ignored content.
        const Watch::Element* enclosing = nullptr;
        for (auto it = w.elements.rbegin(); it != w.elements.rend(); ++it) {
            if (it->kind != Watch::Kind::kRoot && it->kind != Watch::Kind::kInclude) {
                enclosing = &*it;
                break;
            }
        }
        if (activeSection == kSectionInclude) {
            passed.reason = PassOverReason::kInsideInclude;
        } else if (enclosing != nullptr && enclosing->kind == Watch::Kind::kIgnored) {
            passed.reason = PassOverReason::kInsideIgnored;
            passed.enclosing = enclosing->name.c_str();
            passed.enclosingAt.file = openFiles[enclosing->depth].path.c_str();
            passed.enclosingAt.line = enclosing->line;
            passed.enclosingAt.column = enclosing->column;
            passed.enclosingAt.topLevelFile = at.topLevelFile;
        } else {
            passed.reason = homes == 0 ? PassOverReason::kUnknownName : PassOverReason::kMisplaced;
        }
        w.observer->onElementPassedOver(passed);
    }

    if (element.kind != Watch::Kind::kIgnored) {
        // Attributes after the specified ones are the DTD's defaults.
        const auto parser = static_cast<XML_Parser>(file.xmlParser);
        const int specified = XML_GetSpecifiedAttributeCount(parser);
        for (int i = specified < 0 ? 0 : specified; attrs[i] != nullptr; i += 2) {
            notifyAttribute(name, attrs[i], attrs[i + 1], AttributeReason::kDtdDefault);
        }
    }
    w.elements.push_back(std::move(element));
}

void MediaCodecsXmlParser::watchEndTag(const char* name, Section before) {
    flushText();
    Watch& w = *watch;
    if (w.elements.empty()) return;
    const Watch::Element closed = std::move(w.elements.back());
    w.elements.pop_back();
    // Include sections end only at their own end tag.
    if (activeSection == before || before == kSectionInclude) return;
    if (closed.kind == Watch::Kind::kOpened && closed.opened == before) return;

    SectionEnd end;
    end.at = here();
    // The end of an empty element has no bytes of its own; expat places it
    // after the tag, so it is placed at the tag.
    if (XML_GetCurrentByteCount(static_cast<XML_Parser>(openFiles.back().xmlParser)) == 0) {
        end.at.line = closed.line;
        end.at.column = closed.column;
    }
    end.element = name;
    end.rootOfIncludedFile = closed.kind == Watch::Kind::kRoot && closed.depth > 0;
    end.ended = before;
    end.resumed = activeSection;
    for (auto it = w.elements.rbegin(); it != w.elements.rend(); ++it) {
        if (it->kind == Watch::Kind::kOpened && it->opened == before) {
            // Its own end tag will find the section gone and do nothing.
            it->kind = Watch::Kind::kHandled;
            end.openedAt.file = openFiles[it->depth].path.c_str();
            end.openedAt.line = it->line;
            end.openedAt.column = it->column;
            end.openedAt.topLevelFile = end.at.topLevelFile;
            break;
        }
    }
    w.observer->onSectionEndedByOtherElement(end);
}

void MediaCodecsXmlParser::flushText() {
    Watch& w = *watch;
    if (w.textFound) {
        IgnoredText text;
        text.at.file = openFiles[w.textDepth].path.c_str();
        text.at.line = w.textLine;
        text.at.column = w.textColumn;
        text.at.topLevelFile = openFiles.front().path.c_str();
        text.element = w.elements.empty() ? "" : w.elements.back().name.c_str();
        text.text = w.text.c_str();
        text.length = w.text.size();
        w.observer->onIgnoredText(text);
        w.textFound = false;
    }
    w.text.clear();
}

void MediaCodecsXmlParser::characterDataHandler(const char* text, int length) {
    if (initStatus != kStatusOk || length <= 0) return;
    Watch& w = *watch;
    const size_t size = static_cast<size_t>(length);
    if (!w.textFound) {
        size_t blanks = 0;
        while (blanks < size && isBlank(text[blanks])) ++blanks;
        if (blanks < size) {
            // The run starts where expat reports this piece; step over its
            // leading blanks (expat hands line ends over as "\n").
            const LoadLocation at = here();
            uint32_t line = at.line;
            uint32_t column = at.column;
            for (size_t i = 0; i < blanks; ++i) {
                if (text[i] == '\n') {
                    ++line;
                    column = 1;
                } else {
                    ++column;
                }
            }
            w.textFound = true;
            w.textDepth = openFiles.size() - 1;
            w.textLine = line;
            w.textColumn = column;
        }
    }
    w.text.append(text, size);
}

void MediaCodecsXmlParser::skippedEntityHandler(const char* name, bool parameterEntity,
                                                const char* systemId) {
    if (initStatus != kStatusOk) return;
    // The text before the reference comes first.
    flushText();
    SkippedEntity skipped;
    skipped.at = here();
    skipped.name = name;
    skipped.parameterEntity = parameterEntity;
    skipped.systemId = systemId;
    watch->observer->onSkippedEntity(skipped);
}

// ---------------------------------------------------------------------------
// Section state machine

void MediaCodecsXmlParser::StartElementHandlerWrapper(void* me, const char* name,
                                                      const char** attrs) {
    guardCallback(me,
                  [=](MediaCodecsXmlParser& parser) { parser.startElementHandler(name, attrs); });
}

void MediaCodecsXmlParser::EndElementHandlerWrapper(void* me, const char* name) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) { parser.endElementHandler(name); });
}

void MediaCodecsXmlParser::CharacterDataHandlerWrapper(void* me, const char* text, int length) {
    guardCallback(me,
                  [=](MediaCodecsXmlParser& parser) { parser.characterDataHandler(text, length); });
}

void MediaCodecsXmlParser::SkippedEntityHandlerWrapper(void* me, const char* name,
                                                       int parameterEntity) {
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        parser.skippedEntityHandler(name, parameterEntity != 0, nullptr);
    });
}

int MediaCodecsXmlParser::ExternalEntityRefHandlerWrapper(XML_ParserStruct* me, const char* context,
                                                          const char* base, const char* systemId,
                                                          const char* publicId) {
    (void)base;
    (void)publicId;
    // The handler argument is the parser object (XML_SetExternalEntityRefHandlerArg).
    // expat's context ends with the entity's name, after any "\f".
    const char* name = context != nullptr ? context : "";
    if (const char* last = strrchr(name, '\f')) name = last + 1;
    // The entity is not read; the document goes on without its text (or,
    // after an exception, stops at once: the parser is stopped).
    guardCallback(me, [=](MediaCodecsXmlParser& parser) {
        parser.skippedEntityHandler(name, false, systemId != nullptr ? systemId : "");
    });
    return XML_STATUS_OK;
}

CodecInfo& MediaCodecsXmlParser::activeCodec() {
    if (activeCodecEntry == nullptr) activeCodecEntry = &codecs[activeCodecName];
    return *activeCodecEntry;
}

void MediaCodecsXmlParser::startElementHandler(const char* name, const char** attrs) {
    if (initStatus != kStatusOk) return;
    if (watch) watchStartTag(name, attrs);
    const ElementName element = classifyElement(name);

    if (element == ElementName::kInclude) {
        initStatus = includeXMLFile(attrs);
        if (initStatus == kStatusOk) {
            sectionStack.push(activeSection);
            activeSection = kSectionInclude;
        }
        return;
    }

    switch (activeSection) {
        case kSectionTopLevel:
            if (element == ElementName::kDecoders) {
                activeSection = kSectionDecoders;
            } else if (element == ElementName::kEncoders) {
                activeSection = kSectionEncoders;
            } else if (element == ElementName::kSettings) {
                activeSection = kSectionSettings;
            }
            break;

        case kSectionSettings:
            if (element == ElementName::kSetting) initStatus = addSettingFromAttributes(attrs);
            break;

        case kSectionDecoders:
        case kSectionEncoders:
            if (element == ElementName::kMediaCodec) {
                const bool encoder = activeSection == kSectionEncoders;
                initStatus = addMediaCodecFromAttributes(encoder, attrs);
                activeSection = encoder ? kSectionEncoder : kSectionDecoder;
            }
            break;

        case kSectionDecoder:
        case kSectionEncoder: {
            const bool encoder = activeSection == kSectionEncoder;
            if (element == ElementName::kQuirk) {
                initStatus = addQuirk(attrs);
            } else if (element == ElementName::kType) {
                initStatus = addTypeFromAttributes(attrs, encoder);
                activeSection = encoder ? kSectionEncoderType : kSectionDecoderType;
            } else {
                // Limit and Feature directly in a codec apply to the type the
                // MediaCodec element made active, if there still is one.
                const bool isLimit = element == ElementName::kLimit;
                if (isLimit || element == ElementName::kFeature) {
                    if (!hasActiveType(activeCodec())) {
                        logMessage(kLogWarn, kStatusOk, "ignoring %s specified outside of a Type",
                                   name);
                    } else {
                        initStatus = isLimit ? addLimit(attrs) : addFeature(attrs);
                    }
                }
            }
            break;
        }

        case kSectionDecoderType:
        case kSectionEncoderType:
            if (element == ElementName::kLimit) {
                initStatus = addLimit(attrs);
            } else if (element == ElementName::kFeature) {
                initStatus = addFeature(attrs);
            }
            break;

        case kSectionInclude:
            break;
    }
}

void MediaCodecsXmlParser::endElementHandler(const char* name) {
    if (initStatus != kStatusOk) return;
    const Section before = activeSection;

    // Each section ends at one name only, which is tested directly.
    switch (activeSection) {
        case kSectionSettings:
            if (is(name, "Settings")) activeSection = kSectionTopLevel;
            break;
        case kSectionDecoders:
            if (is(name, "Decoders")) activeSection = kSectionTopLevel;
            break;
        case kSectionEncoders:
            if (is(name, "Encoders")) activeSection = kSectionTopLevel;
            break;
        case kSectionDecoder:
        case kSectionEncoder:
            if (is(name, "MediaCodec")) {
                activeCodecName.clear();
                activeCodecEntry = nullptr;
                activeQuirkList = nullptr;
                activeSection =
                    activeSection == kSectionEncoder ? kSectionEncoders : kSectionDecoders;
            }
            break;
        case kSectionDecoderType:
        case kSectionEncoderType:
            if (is(name, "Type")) {
                activeType = kNoType;
                activeSection =
                    activeSection == kSectionEncoderType ? kSectionEncoder : kSectionDecoder;
            }
            break;
        case kSectionInclude:
            if (is(name, "Include") && !sectionStack.isEmpty()) {
                activeSection = sectionStack.top();
                sectionStack.pop();
            }
            break;
        case kSectionTopLevel:
            break;
    }
    if (watch) watchEndTag(name, before);
}

// ---------------------------------------------------------------------------
// Element handlers

size_t MediaCodecsXmlParser::findType(const CodecInfo& codec, const char* name) {
    for (size_t i = 0; i < codec.types.size(); ++i) {
        if (strcmp(codec.types[i].name.c_str(), name) == 0) return i;
    }
    return kNoType;
}

bool MediaCodecsXmlParser::readAttributes(const char* method, const char** attrs,
                                          std::initializer_list<const char*> names,
                                          const char** values) {
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        size_t index = 0;
        for (const char* known : names) {
            if (strcmp(attrs[i], known) == 0) break;
            ++index;
        }
        if (index == names.size()) {
            logMessage(kLogError, kStatusInvalid, "%s: unrecognized attribute: %s", method,
                       attrs[i]);
            return false;
        }
        if (attrs[i + 1] == nullptr) {
            logMessage(kLogError, kStatusInvalid, "%s: %s is null", method, attrs[i]);
            return false;
        }
        values[index] = attrs[i + 1];
    }
    return true;
}

status_t MediaCodecsXmlParser::includeXMLFile(const char** attrs) {
    const char* href = nullptr;
    // Not readAttributes: an "href" without a value is refused without a message.
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        if (strcmp(attrs[i], "href") != 0) {
            logMessage(kLogError, kStatusInvalid, "includeXMLFile: unrecognized attribute: %s",
                       attrs[i]);
            return kStatusInvalid;
        }
        if (attrs[i + 1] == nullptr) {
            if (watch) notifyRefusal("Include", kStatusInvalid);
            return kStatusInvalid;
        }
        href = attrs[i + 1];
    }
    if (href == nullptr) {
        if (watch) notifyRefusal("Include", kStatusInvalid);
        return kStatusInvalid;
    }

    // The name is a bare file name of a fixed shape, so that an include can
    // only ever name a file in the configuration directory itself.
    for (const char* p = href; *p != '\0'; ++p) {
        if (!isIncludeNameByte(static_cast<unsigned char>(*p))) {
            logMessage(kLogError, kStatusInvalid, "invalid include file name: %s", href);
            return kStatusInvalid;
        }
    }
    AString path(href);
    if (!path.startsWith("media_codecs_") || !path.endsWith(".xml")) {
        logMessage(kLogError, kStatusInvalid, "invalid include file name: %s", href);
        return kStatusInvalid;
    }
    path.insert(includeBaseDir, 0);

    // A file that includes itself, directly or through others, would be read
    // at ever deeper nesting; a wide fan-out would read files without end.
    for (const OpenFile& open : openFiles) {
        if (open.path == path) {
            logMessage(kLogError, kStatusInvalid, "includeXMLFile: recursive include: %s", href);
            return kStatusInvalid;
        }
    }
    if (openFiles.size() > kMaxIncludeDepth) {
        logMessage(kLogError, kStatusInvalid, "includeXMLFile: include nesting too deep: %s", href);
        return kStatusInvalid;
    }
    if (includesRead >= kMaxIncludeFiles) {
        logMessage(kLogError, kStatusInvalid, "includeXMLFile: too many included files: %s", href);
        return kStatusInvalid;
    }
    ++includesRead;

    parseXMLFile(path.c_str());
    return initStatus;
}

status_t MediaCodecsXmlParser::addSettingFromAttributes(const char** attrs) {
    static constexpr char kMethod[] = "addSettingFromAttributes";
    const char* values[3] = {};  // name, value, update
    if (attrs[0] != nullptr &&
        !readAttributes(kMethod, attrs, {"name", "value", "update"}, values)) {
        return kStatusInvalid;
    }
    if (values[0] == nullptr || values[1] == nullptr) {
        logMessage(kLogError, kStatusInvalid,
                   "addSettingFromAttributes: name or value unspecified");
        return kStatusInvalid;
    }

    updateMode = values[2] != nullptr && ParseBoolean(values[2]);

    const AString name(values[0]);
    const auto it = globalSettings.find(name);
    const bool exists = it != globalSettings.end();
    if (updateMode != exists) {
        logMessage(kLogError, kStatusInvalid,
                   "addSettingFromAttributes: updating non-existing setting");
        return kStatusInvalid;
    }
    if (exists) {
        if (watch) {
            const AString old = it->second;
            it->second = AString(values[1]);
            notifyChange(ChangeKind::kSettingReplaced, name.c_str(), values[1], old.c_str());
            return kStatusOk;
        }
        it->second = AString(values[1]);
    } else {
        globalSettings.emplace(name, AString(values[1]));
        if (watch) notifyChange(ChangeKind::kSettingCreated, name.c_str(), values[1], nullptr);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addMediaCodecFromAttributes(bool encoder, const char** attrs) {
    static constexpr char kMethod[] = "addMediaCodecFromAttributes";
    const char* values[3] = {};  // name, type, update
    if (attrs[0] != nullptr &&
        !readAttributes(kMethod, attrs, {"name", "type", "update"}, values)) {
        return kStatusInvalid;
    }
    if (values[0] == nullptr) {
        logMessage(kLogError, kStatusInvalid, "addMediaCodecFromAttributes: name not found");
        return kStatusInvalid;
    }
    const char* typeName = values[1];

    updateMode = values[2] != nullptr && ParseBoolean(values[2]);

    // The name goes into activeCodecName, whose buffer serves one codec after
    // the other, and the maps are searched with it there. On a failure the
    // load of the file ends, and the next file starts no codec section
    // before a MediaCodec element sets the name again.
    activeCodecName = values[0];
    activeCodecEntry = nullptr;
    activeQuirkList = nullptr;
    const AString& name = activeCodecName;
    // One descent of the map serves both the existence test and the insertion.
    const auto it = codecs.lower_bound(name);
    const bool exists = it != codecs.end() && !(name < it->first);
    if (updateMode != exists) {
        logMessage(kLogError, kStatusInvalid,
                   "addMediaCodecFromAttributes: updating non-existing codec or vice versa");
        return kStatusInvalid;
    }

    if (updateMode) {
        CodecInfo& codec = it->second;
        activeCodecEntry = &codec;
        activeType = codec.types.empty() ? kNoType : 0;
        if (typeName != nullptr) {
            activeType = findType(codec, typeName);
            if (activeType == kNoType) {
                logMessage(kLogError, kStatusInvalid,
                           "addMediaCodecFromAttributes: updating non-existing type");
                return kStatusInvalid;
            }
        }
        if (watch) notifyChange(ChangeKind::kCodecUpdated, nullptr, nullptr, nullptr);
        return kStatusOk;
    }

    AString firstType(typeName);
    // The record's node is built in place.
    const auto created = codecs.emplace_hint(it, std::piecewise_construct,
                                             std::forward_as_tuple(name), std::forward_as_tuple());
    CodecInfo& codec = created->second;
    std::map<AString, std::vector<AString>>::iterator quirkList;
    try {
        // A codec declared without a type starts with none.
        if (typeName != nullptr) {
            codec.types.emplace_back();
            codec.types.back().name = std::move(firstType);
        }
        // A list left by an earlier top-level file whose codecs were
        // discarded starts over with the codec.
        quirkList = quirks.lower_bound(name);
        if (quirkList == quirks.end() || name < quirkList->first) {
            quirkList = quirks.emplace_hint(quirkList, std::piecewise_construct,
                                            std::forward_as_tuple(name), std::forward_as_tuple());
        }
    } catch (...) {
        // A failed allocation leaves no half-made codec behind.
        codecs.erase(created);
        throw;
    }
    activeCodecEntry = &codec;
    activeQuirkList = &quirkList->second;
    activeType = typeName != nullptr ? 0 : kNoType;
    codec.isEncoder = encoder;
    if (watch && !quirkList->second.empty()) {
        const std::string dropped = std::to_string(quirkList->second.size());
        notifyChange(ChangeKind::kQuirksCleared, nullptr, nullptr, dropped.c_str());
    }
    quirkList->second.clear();
    if (watch) {
        notifyChange(ChangeKind::kCodecCreated, nullptr, encoder ? "encoder" : "decoder", nullptr);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addTypeFromAttributes(const char** attrs, bool encoder) {
    static constexpr char kMethod[] = "addTypeFromAttributes";
    if (attrs[0] == nullptr) {
        if (watch) notifyRefusal("Type", kStatusInvalid);
        return kStatusInvalid;
    }
    // The Type element's own "update" is accepted but not read: the enclosing
    // MediaCodec element decides between creating and reopening.
    const char* values[2] = {};  // name, update
    if (!readAttributes(kMethod, attrs, {"name", "update"}, values)) {
        return kStatusInvalid;
    }
    if (values[0] == nullptr) {
        if (watch) notifyRefusal("Type", kStatusInvalid);
        return kStatusInvalid;
    }

    CodecInfo& codec = activeCodec();
    if (watch && codec.isEncoder != encoder) {
        notifyChange(ChangeKind::kCodecKindChanged, values[0], encoder ? "encoder" : "decoder",
                     encoder ? "decoder" : "encoder");
    }
    codec.isEncoder = encoder;

    activeType = findType(codec, values[0]);
    if (updateMode) {
        if (activeType != kNoType) {
            if (watch && values[1] != nullptr) {
                notifyAttribute("Type", "update", values[1], AttributeReason::kNoEffect);
            }
            return kStatusOk;
        }
        logMessage(kLogError, kStatusInvalid, "addTypeFromAttributes: updating non-existing type");
        return kStatusInvalid;
    }
    if (activeType != kNoType) {
        logMessage(kLogError, kStatusInvalid,
                   "addTypeFromAttributes: re-defining existing type without update");
        return kStatusInvalid;
    }
    // The name is copied first, so that a failed allocation adds no nameless type.
    AString typeName(values[0]);
    codec.types.emplace_back();
    codec.types.back().name = std::move(typeName);
    activeType = codec.types.size() - 1;
    if (watch) {
        if (values[1] != nullptr) {
            notifyAttribute("Type", "update", values[1], AttributeReason::kNoEffect);
        }
        notifyChange(ChangeKind::kTypeAdded, nullptr, nullptr, nullptr);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addQuirk(const char** attrs) {
    static constexpr char kMethod[] = "addQuirk";
    const char* values[1] = {};  // name
    if (attrs[0] != nullptr && !readAttributes(kMethod, attrs, {"name"}, values)) {
        return kStatusInvalid;
    }
    if (values[0] == nullptr) {
        logMessage(kLogError, kStatusInvalid, "addQuirk: name not found");
        return kStatusInvalid;
    }
    if (activeQuirkList == nullptr) activeQuirkList = &quirks[activeCodecName];
    activeQuirkList->emplace_back(values[0]);
    if (watch) notifyChange(ChangeKind::kQuirkAdded, nullptr, values[0], nullptr);
    return kStatusOk;
}

// The catalogue writes. The plain write stays inline in its handler, as the
// load without an observer needs nothing more; the observed one is out of line.

[[gnu::always_inline]] inline void MediaCodecsXmlParser::writeLimit(TypeInfo& type, AString&& key,
                                                                    const char* value,
                                                                    size_t length) {
    if (watch) {
        writeLimitWatched(type, std::move(key), value, length);
        return;
    }
    // The node is built once, key moved in and value made in place, before
    // the one descent that places it: a key is new far more often than it
    // replaces an entry, when the node is dropped again.
    const auto result =
        type.limitDetails.emplace(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                                  std::forward_as_tuple(value, length));
    if (!result.second) result.first->second = AString(value, length);
}

[[gnu::always_inline]] inline void MediaCodecsXmlParser::writeFeatureValue(TypeInfo& type,
                                                                           const char* name,
                                                                           const char* value) {
    if (watch) {
        writeFeatureValueWatched(type, name, value);
        return;
    }
    // As for limits: the node built once, placed by one descent.
    const auto result = type.featureValues.emplace(
        std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(value));
    if (!result.second) result.first->second = AString(value);
}

[[gnu::always_inline]] inline void MediaCodecsXmlParser::writeFeatureFlag(TypeInfo& type,
                                                                          const char* name,
                                                                          bool required) {
    if (watch) {
        writeFeatureFlagWatched(type, name, required);
        return;
    }
    const auto result = type.featureFlags.emplace(AString(name), required);
    if (!result.second) result.first->second = required;
}

void MediaCodecsXmlParser::writeLimitWatched(TypeInfo& type, AString&& key, const char* value,
                                             size_t length) {
    // The value first: when it cannot be made, the entry stays as it was
    // and no empty one is added, as on the plain path.
    AString written(value, length);
    const auto result = type.limitDetails.try_emplace(std::move(key));
    const AString old = std::move(result.first->second);
    result.first->second = std::move(written);
    notifyChange(result.second ? ChangeKind::kLimitWritten : ChangeKind::kLimitReplaced,
                 result.first->first.c_str(), result.first->second.c_str(),
                 result.second ? nullptr : old.c_str());
}

void MediaCodecsXmlParser::writeFeatureValueWatched(TypeInfo& type, const char* name,
                                                    const char* value) {
    // The value first, as for limits.
    AString written(value);
    const auto result = type.featureValues.try_emplace(AString(name));
    const AString old = std::move(result.first->second);
    result.first->second = std::move(written);
    notifyChange(
        result.second ? ChangeKind::kFeatureValueWritten : ChangeKind::kFeatureValueReplaced, name,
        value, result.second ? nullptr : old.c_str());
}

void MediaCodecsXmlParser::writeFeatureFlagWatched(TypeInfo& type, const char* name,
                                                   bool required) {
    const auto result = type.featureFlags.try_emplace(AString(name), required);
    const bool old = result.first->second;
    result.first->second = required;
    notifyChange(result.second ? ChangeKind::kFeatureFlagWritten : ChangeKind::kFeatureFlagReplaced,
                 name, required ? "true" : "false",
                 result.second ? nullptr : (old ? "true" : "false"));
}

// A Limit element's attributes: each one's last value (a pointer into the
// XML parser's attribute list, valid for the call), or null when absent;
// and what its name makes of it.
struct MediaCodecsXmlParser::LimitAttributes {
    const char* values[kLimitAttributeCount] = {};
    std::string_view name;
    LimitKind kind = LimitKind::kOther;

    const char* operator[](LimitAttribute attribute) const { return values[attribute]; }
};

status_t MediaCodecsXmlParser::addLimit(const char** attrs) {
    LimitAttributes limit;
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        if (attrs[i + 1] == nullptr) {
            logMessage(kLogError, kStatusInvalid, "addLimit: limit is not given");
            return kStatusInvalid;
        }
        const size_t index = limitAttributeIndex(attrs[i]);
        if (index == kLimitAttributeCount) {
            logMessage(kLogError, kStatusInvalid, "addLimit: unrecognized limit: %s", attrs[i]);
            return kStatusInvalid;
        }
        limit.values[index] = attrs[i + 1];
    }
    if (limit[kLimitName] == nullptr) {
        logMessage(kLogError, kStatusInvalid, "limit with no 'name' attribute");
        return kStatusInvalid;
    }

    CodecInfo& codec = activeCodec();
    if (!hasActiveType(codec)) {
        logMessage(kLogWarn, kStatusOk, "ignoring null type");
        return kStatusOk;
    }
    TypeInfo& type = codec.types[activeType];

    limit.name = limit[kLimitName];
    limit.kind = classifyLimit(limit.name);
    return isRangeLimit(limit.kind) ? addRangeLimit(limit, type) : addPlainLimit(limit, type);
}

// Inline in addLimit, its only caller, as is addPlainLimit.
[[gnu::always_inline]] inline status_t MediaCodecsXmlParser::addRangeLimit(
    const LimitAttributes& limit, TypeInfo& type) {
    const char* name = limit[kLimitName];
    auto formError = [&](const char* what) {
        logMessage(kLogError, kStatusInvalid, "limit '%s' %s", name, what);
        return kStatusInvalid;
    };
    // "limit '<name>' with [no ]'<attr>' attribute"
    auto attributeError = [&](const char* prefix, const char* attr) {
        logMessage(kLogError, kStatusInvalid, "limit '%s' with %s'%s' attribute", name, prefix,
                   attr);
        return kStatusInvalid;
    };

    // The range: "range" as written, or "<min>-<max>", or "<value>-<value>"
    // joined on the stack.
    const char* min = limit[kLimitMin];
    const char* max = limit[kLimitMax];
    const char* value = limit[kLimitValue];
    const char* rangeText = limit[kLimitRange];
    TextJoiner joined;
    std::string_view range;
    if (min != nullptr && max != nullptr) {
        if (rangeText != nullptr || value != nullptr) {
            return formError("has 'min' and 'max' as well as 'range' or 'value' attributes");
        }
        range = joined.add(min).add("-", 1).add(max).view();
    } else if (min != nullptr || max != nullptr) {
        return formError("has only 'min' or 'max' attribute");
    } else if (value != nullptr) {
        if (rangeText != nullptr) return formError("has both 'range' and 'value' attributes");
        range = joined.add(value).add("-", 1).add(value).view();
    } else if (rangeText == nullptr) {
        return formError("with no 'range', 'value' or 'min'/'max' attributes");
    } else {
        range = rangeText;
    }

    const bool isQuality = limit.kind == LimitKind::kQuality;
    const bool needsDefault = isQuality || limit.kind == LimitKind::kComplexity;
    const char* defaultValue = limit[kLimitDefault];
    if (needsDefault) {
        if (defaultValue == nullptr) return attributeError("no ", "default");
    } else if (defaultValue != nullptr) {
        return attributeError("", "default");
    }

    // A "quality" limit's scale is "linear" unless its "scale" says otherwise.
    const char* scale = limit[kLimitScale];
    if (isQuality) {
        if (scale == nullptr) scale = "linear";
    } else if (scale != nullptr) {
        return attributeError("", "scale");
    }

    // The keys start with the name, except for "aspect-ratio", whose "in"
    // picks "pixel-aspect-ratio" or "block-aspect-ratio".
    std::string_view keyName = limit.name;
    const char* in = limit[kLimitIn];
    if (limit.kind == LimitKind::kAspectRatio) {
        if (in == nullptr) return attributeError("no ", "in");
        if (is(in, "pixels")) {
            keyName = "pixel-aspect-ratio";
        } else if (is(in, "blocks")) {
            keyName = "block-aspect-ratio";
        } else {
            logMessage(kLogError, kStatusInvalid, "limit '%s' with invalid '%s' attribute (%s)",
                       name, "in", in);
            return kStatusInvalid;
        }
    } else if (in != nullptr) {
        return attributeError("", "in");
    }

    if (limit[kLimitRanges] != nullptr && watch) {
        notifyAttribute("Limit", "ranges", limit[kLimitRanges], AttributeReason::kNoEffect);
    }
    if (isQuality) writeLimit(type, AString("quality-scale", 13), scale, strlen(scale));
    if (needsDefault) {
        writeLimit(type, AString(keyName.data(), keyName.size(), "-default", 8), defaultValue,
                   strlen(defaultValue));
    }
    writeLimit(type, AString(keyName.data(), keyName.size(), "-range", 6), range.data(),
               range.size());
    return kStatusOk;
}

[[gnu::always_inline]] inline status_t MediaCodecsXmlParser::addPlainLimit(
    const LimitAttributes& limit, TypeInfo& type) {
    const char* name = limit[kLimitName];
    // "limit '<name>' with [no ]'<attr>' attribute"
    auto attributeError = [&](const char* prefix, const char* attr) {
        logMessage(kLogError, kStatusInvalid, "limit '%s' with %s'%s' attribute", name, prefix,
                   attr);
        return kStatusInvalid;
    };
    // A bound the name requires is missing, or one it does not take is there.
    auto misfit = [&](LimitAttribute attribute, bool required) {
        return (limit[attribute] == nullptr) == required;
    };

    if (limit[kLimitDefault] != nullptr) return attributeError("", "default");
    if (limit[kLimitIn] != nullptr) return attributeError("", "in");
    const bool needsMax = limit.kind == LimitKind::kMaxBound;
    if (misfit(kLimitMax, needsMax)) return attributeError(needsMax ? "no " : "", "max");
    if (limit[kLimitMin] != nullptr) return attributeError("", "min");
    if (limit[kLimitRange] != nullptr) return attributeError("", "range");
    const bool needsRanges = limit.kind == LimitKind::kSampleRate;
    if (misfit(kLimitRanges, needsRanges))
        return attributeError(needsRanges ? "no " : "", "ranges");
    if (limit[kLimitScale] != nullptr) return attributeError("", "scale");
    const bool needsValue = limit.kind == LimitKind::kValueBound;
    if (misfit(kLimitValue, needsValue)) return attributeError(needsValue ? "no " : "", "value");

    // One entry, from the first of "max", "value" and "ranges" with text.
    const std::string_view n = limit.name;
    if (hasText(limit[kLimitMax])) {
        writeLimit(type, AString("max-", 4, n.data(), n.size()), limit[kLimitMax],
                   strlen(limit[kLimitMax]));
    } else if (hasText(limit[kLimitValue])) {
        writeLimit(type, AString(n.data(), n.size()), limit[kLimitValue],
                   strlen(limit[kLimitValue]));
    } else if (hasText(limit[kLimitRanges])) {
        writeLimit(type, AString(n.data(), n.size(), "-ranges", 7), limit[kLimitRanges],
                   strlen(limit[kLimitRanges]));
    } else {
        logMessage(kLogWarn, kStatusOk, "Ignoring unrecognized limit '%s'", name);
    }
    return kStatusOk;
}

status_t MediaCodecsXmlParser::addFeature(const char** attrs) {
    if (attrs[0] == nullptr) {
        logMessage(kLogError, kStatusInvalid, "feature with no 'name' attribute");
        return kStatusInvalid;
    }
    const char* name = nullptr;
    const char* value = nullptr;
    // -1: not given; otherwise the boolean of the last occurrence.
    int optional = -1;
    int required = -1;
    // Not readAttributes: a missing value is tested before the name, with a
    // message of its own.
    for (size_t i = 0; attrs[i] != nullptr; i += 2) {
        const char* attr = attrs[i];
        const char* text = attrs[i + 1];
        if (text == nullptr) {
            logMessage(kLogError, kStatusInvalid, "addFeature: feature is not given");
            return kStatusInvalid;
        }
        // The first byte picks the one name an attribute can be.
        if (attr[0] == 'n' && is(attr, "name")) {
            name = text;
        } else if (attr[0] == 'o' && is(attr, "optional")) {
            optional = ParseBoolean(text) ? 1 : 0;
        } else if (attr[0] == 'r' && is(attr, "required")) {
            required = ParseBoolean(text) ? 1 : 0;
        } else if (attr[0] == 'v' && is(attr, "value")) {
            value = text;
        } else {
            logMessage(kLogError, kStatusInvalid, "addFeature: unrecognized attribute: %s", attr);
            return kStatusInvalid;
        }
    }
    if (name == nullptr) {
        logMessage(kLogError, kStatusInvalid, "feature with no 'name' attribute");
        return kStatusInvalid;
    }
    if (optional >= 0 && required >= 0 && optional == required) {
        logMessage(kLogError, kStatusInvalid, "feature '%s' is both/neither optional and required",
                   name);
        return kStatusInvalid;
    }

    CodecInfo& codec = activeCodec();
    if (!hasActiveType(codec)) {
        logMessage(kLogWarn, kStatusOk, "ignoring null type");
        return kStatusOk;
    }
    TypeInfo& type = codec.types[activeType];
    if (value != nullptr) {
        writeFeatureValue(type, name, value);
    } else {
        writeFeatureFlag(type, name, optional == 0 || required == 1);
    }
    return kStatusOk;
}

// ---------------------------------------------------------------------------
// Queries

// Each query makes its copy aside and hands it over only when it is whole, so
// that without memory the caller's object stays as it was.

void MediaCodecsXmlParser::getGlobalSettings(std::map<AString, AString>* settings) const {
    try {
        std::map<AString, AString> copy(globalSettings);
        settings->swap(copy);
    } catch (...) {
        // Out of memory: *settings as it was.
    }
}

namespace {

void logCodecNotFound(const char* name) noexcept {
    try {
        __velmora_log_print(kLogError, kTag, "Codec not found with name '%s'", name);
    } catch (...) {
        // The answer is the same whether the sink took the message or not.
    }
}

}  // namespace

status_t MediaCodecsXmlParser::getCodecInfo(const char* name, CodecInfo* info) const {
    try {
        const auto it = codecs.find(AString(name));
        if (it == codecs.end()) {
            logCodecNotFound(name);
            return kStatusNotFound;
        }
        CodecInfo copy(it->second);
        *info = std::move(copy);
        return kStatusOk;
    } catch (...) {
        return kStatusNoMemory;
    }
}

status_t MediaCodecsXmlParser::getQuirks(const char* name, std::vector<AString>* out) const {
    try {
        const auto it = quirks.find(AString(name));
        if (it == quirks.end()) {
            logCodecNotFound(name);
            return kStatusNotFound;
        }
        std::vector<AString> copy(it->second);
        out->swap(copy);
        return kStatusOk;
    } catch (...) {
        return kStatusNoMemory;
    }
}

void MediaCodecsXmlParser::getCodecNames(std::vector<AString>* names) const {
    try {
        std::vector<AString> copy;
        copy.reserve(codecs.size());
        for (const auto& entry : codecs) copy.push_back(entry.first);
        names->swap(copy);
    } catch (...) {
        // Out of memory: *names as it was.
    }
}

}  // namespace velmora
