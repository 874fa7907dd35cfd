// A plain snapshot of what one load of a device tree produced: the load
// status, the global settings, every codec with its types and quirks, and
// every located message. The renderers and the checker work on this snapshot
// only, so each of them can be read without the parser's API in mind.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mediacodecs {

// Name and value, in catalogue order.
using Entry = std::pair<std::string, std::string>;

// One media type of a codec.
struct TypeSnapshot {
    // The media type's name.
    std::string name;
    // limitDetails, key to value.
    std::vector<Entry> limits;
    // Features declared with a value: name to value.
    std::vector<Entry> featureValues;
    // Features declared without a value: name to true when required.
    std::vector<std::pair<std::string, bool>> featureFlags;
};

// One codec of the catalogue.
struct CodecSnapshot {
    std::string name;
    bool isEncoder = false;
    // Media types in declaration order.
    std::vector<TypeSnapshot> types;
    // Quirk names in declaration order.
    std::vector<std::string> quirks;
};

// One message the load logged, with its place.
struct DiagnosticSnapshot {
    // 5 for a warning, 6 for an error.
    int priority = 0;
    std::string message;
    // Full path as the library opened it (root prefix included).
    std::string file;
    // 1-based; 0 where no document position applies.
    uint32_t line = 0;
    uint32_t column = 0;
    // Full path of the top-level file whose load the message belongs to.
    std::string topLevelFile;
};

// Everything one load produced.
struct Catalogue {
    // The root directory exactly as given on the command line.
    std::string root;
    // The root as the library puts it in front of every device path: the
    // given root without trailing "/" ("" for the device itself).
    std::string prefix;
    // initCheck() after construction.
    int32_t status = 0;
    std::vector<Entry> settings;
    // In catalogue order (by name).
    std::vector<CodecSnapshot> codecs;
    std::vector<DiagnosticSnapshot> diagnostics;
};

// Loads the device tree under root through the library.
Catalogue loadCatalogue(const std::string& root);

// The status constant's name without its "kStatus" prefix, in capitals
// ("OK", "NOT_FOUND", ...), or "UNKNOWN".
std::string statusName(int32_t status);

// "NAME (code)", e.g. "INVALID (-22)".
std::string describeStatus(int32_t status);

// The device path of a full path the library used: the path without the
// root prefix ("/vendor/etc/media_codecs.xml"). A path outside the prefix is
// returned unchanged.
std::string devicePath(const Catalogue& catalogue, const std::string& fullPath);

// Which of the three top-level files a full path names, by its file name.
enum class TopLevelFile { kMainList, kPerformanceList, kProfilingResults, kOther };
TopLevelFile classifyTopLevelFile(const std::string& fullPath);

// The device path of the profiling results file, which is never searched.
extern const char kProfilingResultsPath[];

// Whether the message came with a failure status, so that it ended the load
// of its top-level file: every error, and the warning for a file that could
// not be opened. The other warnings leave the load going.
bool endedLoad(const DiagnosticSnapshot& diagnostic);

// The message that ended the main list's load, or nullptr when the main list
// did not fail or failed without a message.
const DiagnosticSnapshot* mainListFailure(const Catalogue& catalogue);

}  // namespace mediacodecs
