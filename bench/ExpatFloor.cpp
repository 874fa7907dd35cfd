// SPDX-License-Identifier: Apache-2.0
#include "ExpatFloor.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>

namespace velmora {
namespace bench {

namespace {

// Parses a device tree's codec lists with expat and keeps nothing but counts. runExpatFloor looks
// up the two lists, adds the profiling results at their fixed path, and passes each to the same
// Floor. Floor gives each file its own parser, and its start tag handler calls parseFile again for
// an Include, so an included file is read to its end before the including one goes on. All of them
// add to the one FloorResult that is returned.
constexpr size_t kBlockSize = 512;
constexpr const char* kConfigDirs[] = {"/odm/etc", "/vendor/etc", "/etc"};

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct XmlParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using XmlParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, XmlParserFree>;

// The same open as the load's: no wait on a FIFO, no controlling terminal,
// no inheritance, and only a regular file read.
FILE* openConfigFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very file that will be read,
    // whatever happens to the path meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    // O_NONBLOCK was wanted for the open alone; the reads that follow use a blocking descriptor.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "r");
    // fdopen takes over the descriptor only when it succeeds, so on failure it must be closed
    // here.
    if (file == nullptr) close(fd);
    return file;
}

// The first directory with a regular file of that name wins. On false, path holds the last
// candidate tried and must not be used.
bool findListFile(const char* fileName, const std::string& rootDir, std::string* path) {
    for (const char* dir : kConfigDirs) {
        *path = rootDir + dir + "/" + fileName;
        struct stat st;
        if (stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
    }
    return false;
}

class Floor {
  public:
    explicit Floor(FloorResult* result) : mResult(result) {}

    void parseTopLevel(const std::string& path) {
        // The slash is kept so that an href can be appended directly:
        // /r/vendor/etc/media_codecs.xml gives /r/vendor/etc/.
        mBaseDir = path.substr(0, path.rfind('/') + 1);
        parseFile(path.c_str());
    }

  private:
    // Static because expat takes a plain function pointer; the Floor comes back through the user
    // data set in parseFile.
    static void StartElement(void* me, const char* name, const char** attrs) {
        auto* floor = static_cast<Floor*>(me);
        ++floor->mResult->elements;
        if (strcmp(name, "Include") != 0) return;
        // expat passes names and values in turn, ended by a null, so the step is two and the value
        // sits at i + 1.
        for (size_t i = 0; attrs[i] != nullptr; i += 2) {
            if (strcmp(attrs[i], "href") == 0) {
                floor->parseFile((floor->mBaseDir + attrs[i + 1]).c_str());
                return;
            }
        }
    }
    static void EndElement(void* /*me*/, const char* /*name*/) {}

    void parseFile(const char* path) {
        FilePtr file(openConfigFile(path));
        if (!file) {
            ++mResult->failures;
            return;
        }
        XmlParserPtr parser(XML_ParserCreate(nullptr));
        if (!parser) {
            ++mResult->failures;
            return;
        }
        XML_SetUserData(parser.get(), this);
        XML_SetElementHandler(parser.get(), StartElement, EndElement);
        for (;;) {
            void* buffer = XML_GetBuffer(parser.get(), kBlockSize);
            // Leaving the loop, here or on a read error, leads to the failure count after it.
            if (buffer == nullptr) break;
            const size_t n = fread(buffer, 1, kBlockSize, file.get());
            if (ferror(file.get())) break;
            // A file of 1000 bytes arrives as 512, 488 and 0. The empty block tells expat that the
            // document is over, so a truncated one fails at that point.
            if (XML_ParseBuffer(parser.get(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
                ++mResult->failures;
                return;
            }
            mResult->bytes += n;
            if (n == 0) {
                ++mResult->files;
                return;
            }
        }
        ++mResult->failures;
    }

    FloorResult* mResult;
    std::string mBaseDir;
};

}  // namespace

FloorResult runExpatFloor(const std::string& rootDir) {
    FloorResult result;
    Floor floor(&result);
    std::string path;
    if (findListFile("media_codecs.xml", rootDir, &path)) floor.parseTopLevel(path);
    if (findListFile("media_codecs_performance.xml", rootDir, &path)) floor.parseTopLevel(path);
    // No search is made for this file, so its absence counts as a failure, while a list that is
    // not found above is passed over silently.
    floor.parseTopLevel(rootDir + "/data/misc/media/media_codecs_profiling_results.xml");
    return result;
}

}  // namespace bench
}  // namespace velmora
