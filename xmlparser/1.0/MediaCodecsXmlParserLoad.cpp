// SPDX-License-Identifier: Apache-2.0
// The load sequence: the search of the configuration directories, the open
// of each file, the streaming read through expat with its memory suite, and
// the failures that arrive as exceptions and end a file's read.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "MediaCodecsXmlParser.h"
#include "MediaCodecsXmlParserInternal.h"
#include "VelmoraLog.h"

namespace velmora {

namespace {

constexpr char kMainList[] = "media_codecs.xml";
constexpr char kPerformanceList[] = "media_codecs_performance.xml";
constexpr char kProfilingResults[] = "/data/misc/media/media_codecs_profiling_results.xml";

// Bytes handed to the XML parser per read.
constexpr size_t kBlockSize = 512;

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
// is closed at once, its type bits (st_mode & S_IFMT) in *fileType (0 when
// even fstat failed, errno saying why). The descriptor is not inherited by
// child processes.
OpenOutcome openConfigFile(const char* path, FilePtr* file, uint32_t* fileType) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return OpenOutcome::kCannotOpen;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        *fileType = fstat(fd, &st) == 0 ? static_cast<uint32_t>(st.st_mode & S_IFMT) : 0;
        close(fd);
        errno = error;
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
// links) count, and files of the overlay; readability is not tested.
bool findMediaCodecListFileFullPath(const char* fileName, std::string* fullPath,
                                    const char* rootDir, size_t rootLength,
                                    const FileOverlay* overlay) {
    for (const char* dir : kConfigDirs) {
        fullPath->assign(rootDir, rootLength);
        fullPath->append(dir);
        fullPath->push_back('/');
        fullPath->append(fileName);
        if (overlay != nullptr && overlay->count(*fullPath) != 0) return true;
        struct stat st;
        if (stat(fullPath->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
}

// The length of rootDir without its trailing "/" characters.
size_t rootLengthWithoutTrailingSlash(const char* rootDir) {
    size_t length = strlen(rootDir);
    while (length > 0 && rootDir[length - 1] == '/') --length;
    return length;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and the load sequence

MediaCodecsXmlParser::MediaCodecsXmlParser() : MediaCodecsXmlParser("", nullptr, nullptr) {}

MediaCodecsXmlParser::MediaCodecsXmlParser(const char* rootDir)
    : MediaCodecsXmlParser(rootDir, nullptr, nullptr) {}

MediaCodecsXmlParser::MediaCodecsXmlParser(const char* rootDir, LoadObserver* observer)
    : MediaCodecsXmlParser(rootDir, observer, nullptr) {}

MediaCodecsXmlParser::MediaCodecsXmlParser(const char* rootDir, LoadObserver* observer,
                                           const FileOverlay* files) {
    if (rootDir == nullptr) rootDir = "";
    // The load's state lives here, for the time of the load only: neither
    // the observer nor the caller's texts are used after construction.
    LoadState state;
    state.overlay = files;
    loadState = &state;
    struct DetachOnExit {
        LoadState*& attached;
        ~DetachOnExit() { attached = nullptr; }
    } detachOnExit{loadState};
    if (observer != nullptr) {
        try {
            state.watch = std::make_unique<Watch>(observer);
        } catch (...) {
            // Nothing is read without the watch the caller asked for.
            endWithException();
            return;
        }
    }
    loadGuarded(rootDir, rootLengthWithoutTrailingSlash(rootDir));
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
    if (loadState->watch) loadState->watch->current = ConfigFile::kMainList;
    if (findMediaCodecListFileFullPath(kMainList, &path, root, rootLength, loadState->overlay)) {
        parseTopLevelXMLFile(path.c_str(), false /* ignoreErrors */);
        mainListStatus = initStatus;
    } else {
        initStatus = kStatusNotFound;
        if (loadState->watch) {
            notifySearchFailure(ConfigFile::kMainList, kMainList, root, rootLength);
            mainListStatus = initStatus;
        }
    }

    if (loadState->watch) loadState->watch->current = ConfigFile::kPerformanceList;
    if (findMediaCodecListFileFullPath(kPerformanceList, &path, root, rootLength,
                                       loadState->overlay)) {
        parseTopLevelXMLFile(path.c_str(), true /* ignoreErrors */);
    } else if (loadState->watch) {
        notifySearchFailure(ConfigFile::kPerformanceList, kPerformanceList, root, rootLength);
    }

    if (loadState->watch) loadState->watch->current = ConfigFile::kProfilingResults;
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
    loadState->includesRead = 0;
    // What can fail around the read (a copy, the observer's two
    // notifications) ends the file like a failure in it.
    try {
        const char* slash = strrchr(path, '/');
        if (slash != nullptr) {
            includeBaseDir = AString(path, static_cast<size_t>(slash - path) + 1);
        }
        if (loadState->watch) notifyTopLevelFile(true, path, kStatusOk);
    } catch (...) {
        endWithException(path);
    }

    if (initStatus == kStatusOk) parseXMLFile(path);

    try {
        if (loadState->watch) notifyTopLevelFile(false, path, initStatus);
    } catch (...) {
        if (initStatus == kStatusOk) endWithException(path);
    }
    if (initStatus != kStatusOk) {
        if (ignoreErrors) {
            initStatus = kStatusOk;
        } else {
            try {
                if (loadState->watch) notifyCodecMapEmptied(path);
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
        loadState->openFiles.push_back(OpenFile{AString(path), nullptr});
    } catch (...) {
        endWithException(path);
        return;
    }
    struct PopOnExit {
        std::vector<OpenFile>& files;
        ~PopOnExit() { files.pop_back(); }
    } popOnExit{loadState->openFiles};

    // Both outlive the try block, so that a failure caught there is still
    // located in this file; both are released on every way out.
    FilePtr file;
    XmlParserPtr parser;
    try {
        uint32_t fileType = 0;
        // A file of the overlay is read from its text, without an open.
        const std::string* text = nullptr;
        if (loadState->overlay != nullptr) {
            const auto given = loadState->overlay->find(path);
            if (given != loadState->overlay->end()) text = &given->second;
        }
        switch (text != nullptr ? OpenOutcome::kOpened : openConfigFile(path, &file, &fileType)) {
            case OpenOutcome::kOpened:
                break;
            case OpenOutcome::kCannotOpen:
                reportFileFailure(MessageId::kFileNotOpened, path, errno, 0);
                initStatus = kStatusNotFound;
                return;
            case OpenOutcome::kNotRegularFile:
                reportFileFailure(MessageId::kNotRegularFile, path, fileType != 0 ? 0 : errno,
                                  fileType);
                initStatus = kStatusReadError;
                return;
            case OpenOutcome::kNoMemory:
                failNoMemory();
                return;
        }

        parser.reset(XML_ParserCreate_MM(nullptr, &kXmlMemory, nullptr));
        if (!parser) {
            MessageArguments args;
            args.file = path;
            logMessage(MessageId::kParserNotCreated, args, kLogError, kStatusNoMemory,
                       "failed in call to XML_ParserCreate()");
            initStatus = kStatusNoMemory;
            return;
        }
        loadState->openFiles.back().xmlParser = parser.get();

        XML_SetUserData(parser.get(), this);
        if (!loadState->watch) {
            XML_SetElementHandler(parser.get(), StartElementHandlerWrapper,
                                  EndElementHandlerWrapper);
        } else {
            // Each tag watched around its handling.
            XML_SetElementHandler(parser.get(), ObservedStartElementHandlerWrapper,
                                  ObservedEndElementHandlerWrapper);
            // Only an observer hears of text, of entities left unexpanded and
            // of the document type.
            XML_SetStartDoctypeDeclHandler(parser.get(), StartDoctypeDeclHandlerWrapper);
            XML_SetCharacterDataHandler(parser.get(), CharacterDataHandlerWrapper);
            XML_SetSkippedEntityHandler(parser.get(), SkippedEntityHandlerWrapper);
            XML_SetExternalEntityRefHandler(parser.get(), ExternalEntityRefHandlerWrapper);
            XML_SetExternalEntityRefHandlerArg(parser.get(), this);
        }

        readBlocks(parser.get(), file.get(), text);
    } catch (...) {
        endWithException();
    }
}

void MediaCodecsXmlParser::readBlocks(XML_Parser parser, FILE* file, const std::string* text) {
    size_t textRead = 0;
    // Bytes read of the file so far, bounded so that a file that never ends
    // (one its writer keeps growing) cannot keep the load reading.
    size_t fileRead = 0;
    while (initStatus == kStatusOk) {
        void* buffer = XML_GetBuffer(parser, kBlockSize);
        if (buffer == nullptr) {
            if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
                failNoMemory();
                return;
            }
            MessageArguments args;
            args.file = loadState->openFiles.back().path.c_str();
            logMessage(MessageId::kParserBufferFailed, args, kLogError, kStatusInternalError,
                       "failed in call to XML_GetBuffer()");
            initStatus = kStatusInternalError;
            return;
        }
        size_t n;
        if (file == nullptr) {
            n = std::min(kBlockSize, text->size() - textRead);
            memcpy(buffer, text->data() + textRead, n);
            textRead += n;
        } else {
            n = fread(buffer, 1, kBlockSize, file);
        }
        if (file != nullptr && ferror(file)) {
            reportFileFailure(MessageId::kReadFailed, loadState->openFiles.back().path.c_str(),
                              errno, 0);
            initStatus = kStatusReadError;
            return;
        }
        fileRead += n;
        if (fileRead > kMaxFileSize) {
            reportFileFailure(MessageId::kFileTooLarge, loadState->openFiles.back().path.c_str(), 0,
                              0);
            initStatus = kStatusReadError;
            return;
        }
        if (loadState->watch) noteBlock(buffer, n);
        // End of file is a read of no bytes; only that block is final.
        if (XML_ParseBuffer(parser, static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            const XML_Error error = XML_GetErrorCode(parser);
            // A callback that stopped the parser has recorded why.
            if (error == XML_ERROR_ABORTED && initStatus != kStatusOk) return;
            if (error == XML_ERROR_NO_MEMORY) {
                failNoMemory();
                return;
            }
            MessageArguments args;
            args.value = XML_ErrorString(error);
            logMessage(MessageId::kMalformed, args, kLogError, kStatusMalformed, "malformed (%s)",
                       args.value);
            initStatus = kStatusMalformed;
            return;
        }
        if (n == 0) return;
    }
}

// ---------------------------------------------------------------------------
// Failures that are exceptions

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
        if (loadState->watch) {
            LoadMessage message;
            if (fileNotOpen != nullptr) {
                message.at.file = fileNotOpen;
                message.at.topLevelFile = loadState->openFiles.empty()
                                              ? fileNotOpen
                                              : loadState->openFiles.front().path.c_str();
            } else {
                message.at = here();
            }
            message.priority = kLogError;
            message.text = kOutOfMemory;
            message.status = kStatusNoMemory;
            message.id = MessageId::kOutOfMemory;
            loadState->watch->observer->onMessage(message);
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

void MediaCodecsXmlParser::logMessage(MessageId id, const MessageArguments& args, int priority,
                                      status_t status, const char* fmt, ...) {
    va_list list;
    va_start(list, fmt);
    logFormatted(id, args, priority, status, fmt, list);
    va_end(list);
}

void MediaCodecsXmlParser::logElementMessage(MessageId id, const char* element, const char* name,
                                             const char* attribute, int priority, status_t status,
                                             const char* fmt, ...) {
    MessageArguments args;
    args.element = element;
    args.attribute = attribute;
    // The name a Limit or a Feature element gives itself.
    if (name != nullptr)
        (classifyElement(element) == ElementName::kLimit ? args.limit : args.feature) = name;
    va_list list;
    va_start(list, fmt);
    logFormatted(id, args, priority, status, fmt, list);
    va_end(list);
}

void MediaCodecsXmlParser::logFormatted(MessageId id, const MessageArguments& args, int priority,
                                        status_t status, const char* fmt, va_list list) {
    std::string text;
    // A format the C library cannot apply is kept as it stands, so that the
    // message is not lost.
    if (!formatLogMessage(&text, fmt, list)) text.assign(fmt);
    // The observer first: what it keeps can fail for lack of memory, and a
    // message then goes neither to it nor to the log, which is left with
    // "out of memory" alone.
    if (loadState->watch) {
        LoadMessage message;
        message.id = id;
        message.args = args;
        notifyMessage(message, priority, status, text);
    }
    __velmora_log_print(priority, kTag, "%s", text.c_str());
}

void MediaCodecsXmlParser::reportFileFailure(MessageId id, const char* path, int error,
                                             uint32_t fileType) {
    const bool notOpened = id == MessageId::kFileNotOpened;
    const std::string text =
        notOpened ? std::string("unable to open media codecs configuration xml file: ") + path
        : id == MessageId::kFileTooLarge
            ? "file larger than " + std::to_string(kMaxFileSize) + " bytes: " + path
            : std::string("failed in call to read");
    const int priority = notOpened ? kLogWarn : kLogError;
    const status_t status = notOpened ? kStatusNotFound : kStatusReadError;
    if (loadState->watch) {
        LoadMessage message;
        message.id = id;
        message.args.file = path;
        message.osError = error;
        message.fileType = fileType;
        // The file itself is the innermost open file; the Include element
        // that named it is the current event of the file before it.
        if (loadState->openFiles.size() >= 2)
            message.includedAt = locationIn(loadState->openFiles.size() - 2);
        notifyMessage(message, priority, status, text);
    }
    __velmora_log_print(priority, kTag, "%s", text.c_str());
}

}  // namespace velmora
