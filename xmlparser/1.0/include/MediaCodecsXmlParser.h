// MediaCodecsXmlParser reads the device's media codec configuration (the
// main codec list, the performance list and the profiling results, with the
// files they include) and holds the resulting catalogue: global settings,
// codecs with their media types, limits and features, and per-codec quirks.
// Construction performs the whole load; afterwards the object only answers
// const queries, which may run concurrently from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "AString.h"
#include "Vector.h"
#include "VelmoraExport.h"

namespace velmora {

// Result of every fallible operation: 0 for success, negative for failure.
using status_t = int32_t;

// Success.
constexpr status_t kStatusOk = 0;
// No configuration file has been processed yet.
constexpr status_t kStatusNotLoaded = -19;
// A file could not be opened, the main list exists nowhere, or a queried codec is unknown.
constexpr status_t kStatusNotFound = -2;
// An element was refused (bad or missing attribute, create/update mismatch, bad include).
constexpr status_t kStatusInvalid = -22;
// Reading a configuration file failed.
constexpr status_t kStatusReadError = -1004;
// The XML parser rejected the document.
constexpr status_t kStatusMalformed = -1007;
// The XML parser could not supply an input buffer.
constexpr status_t kStatusInternalError = INT32_MIN;

// An opaque 8-byte profile/level pair, carried in CodecInfo but never filled
// by this library.
struct ProfileLevel {
    // Profile code.
    uint32_t profile = 0;
    // Level code.
    uint32_t level = 0;
};

// One media type of a codec.
struct TypeInfo {
    // The media type's name.
    AString name;
    // Features declared with a value: name to value text.
    std::map<AString, AString> featureValues;
    // Features declared without a value: name to true when required.
    std::map<AString, bool> featureFlags;
    // Entries derived from Limit elements, such as "bitrate-range" to "1-10".
    std::map<AString, AString> limitDetails;
};

// Everything known about one codec.
struct CodecInfo {
    // Media types in declaration order; names are distinct.
    std::vector<TypeInfo> types;
    // Never filled by this library.
    std::vector<ProfileLevel> profileLevels;
    // Never filled by this library.
    std::vector<uint32_t> extraValues;
    // Never set by this library: always 0.
    uint32_t extraWord = 0;
    // True for a codec declared among the encoders.
    bool isEncoder = false;
};

// One message that loading logged, with where in which file it arose.
struct Diagnostic {
    // Log priority: 5 for a warning, 6 for an error.
    int priority = 0;
    // The message text, exactly as logged.
    AString message;
    // Full path of the file being read (or that could not be opened).
    AString file;
    // 1-based line of the start tag being handled or of the syntax error; 0 for none.
    uint32_t line = 0;
    // 1-based column, as for line; 0 for none.
    uint32_t column = 0;
    // Full path of the top-level file (main list, performance list or
    // profiling results) whose load the message belongs to.
    AString topLevelFile;
};

class VELMORA_EXPORT MediaCodecsXmlParser {
  public:
    // Document sections of a configuration file.
    enum Section : uint32_t {
        kSectionTopLevel = 0,
        kSectionSettings = 1,
        kSectionDecoders = 2,
        kSectionDecoder = 3,
        kSectionDecoderType = 4,
        kSectionEncoders = 5,
        kSectionEncoder = 6,
        kSectionEncoderType = 7,
        kSectionInclude = 8,
    };

    // Loads the configuration from the device's fixed paths ("/odm/etc",
    // "/vendor/etc", "/etc" and "/data/misc/media"). Messages go to the
    // platform log; the outcome is in initCheck().
    MediaCodecsXmlParser();
    // The same load with rootDir put in front of every fixed absolute path,
    // for loading a device tree from elsewhere (tests, host tools). A trailing
    // "/" of rootDir is dropped; an empty rootDir means the real root.
    explicit MediaCodecsXmlParser(const char* rootDir);
    ~MediaCodecsXmlParser();

    MediaCodecsXmlParser(const MediaCodecsXmlParser&) = delete;
    MediaCodecsXmlParser& operator=(const MediaCodecsXmlParser&) = delete;

    // The main codec list's outcome: kStatusOk, kStatusNotFound when no
    // "media_codecs.xml" exists, or the status that made it fail (the codec
    // map is then empty). Failures of the other two files never show here.
    status_t initCheck() const;

    // Replaces *settings with a copy of the global settings.
    void getGlobalSettings(std::map<AString, AString>* settings) const;
    // Copies the record of codec name into *info: kStatusOk, or
    // kStatusNotFound (logged, *info untouched).
    status_t getCodecInfo(const char* name, CodecInfo* info) const;
    // Replaces *quirks with codec name's quirks in order: kStatusOk, or
    // kStatusNotFound (logged, *quirks untouched).
    status_t getQuirks(const char* name, std::vector<AString>* quirks) const;
    // Replaces *names with every codec name, in catalogue order.
    void getCodecNames(std::vector<AString>* names) const;
    // Replaces *out with every message construction logged, in order, with
    // its location. Queries record nothing.
    void getDiagnostics(std::vector<Diagnostic>* out) const;

  private:
    // One file being read: its full path and its XML parser (for positions).
    struct OpenFile {
        AString path;
        void* xmlParser;
    };

    // Load sequence.
    void load(const AString& root);
    void parseTopLevelXMLFile(const char* path, bool ignoreErrors);
    void parseXMLFile(const char* path);

    // XML parser callbacks.
    static void StartElementHandlerWrapper(void* me, const char* name, const char** attrs);
    static void EndElementHandlerWrapper(void* me, const char* name);
    void startElementHandler(const char* name, const char** attrs);
    void endElementHandler(const char* name);

    // Element handlers; each returns the status stored in initStatus.
    status_t includeXMLFile(const char** attrs);
    status_t addSettingFromAttributes(const char** attrs);
    status_t addMediaCodecFromAttributes(bool encoder, const char** attrs);
    status_t addTypeFromAttributes(const char** attrs, bool encoder);
    status_t addQuirk(const char** attrs);
    status_t addLimit(const char** attrs);
    status_t addFeature(const char** attrs);

    // Walks an attribute list against the element's recognised names and
    // stores each value in values[i] (a repeated attribute keeps its last
    // value). An unrecognised name or a null value logs "<method>: ..." and
    // returns false; nothing else changes.
    bool readAttributes(const char* method, const char** attrs,
                        std::initializer_list<const char*> names, const char** values);
    // The record under activeCodecName, created when absent.
    CodecInfo& activeCodec();
    // Whether activeType designates a type of the active codec.
    bool hasActiveType(const CodecInfo& codec) const { return activeType < codec.types.size(); }
    // Logs one message and records it as a diagnostic of the file being
    // read, at the position of the XML parser's current event.
    void logMessage(int priority, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    // The same for messages that belong to no position in the document.
    void logWithoutPosition(int priority, const char* fmt, ...)
        __attribute__((format(printf, 3, 4)));
    void emitMessage(int priority, const std::string& text, bool located);

    // activeType value that designates no type.
    static constexpr size_t kNoType = static_cast<size_t>(-1);

    status_t initStatus = kStatusNotLoaded;
    Section activeSection = kSectionTopLevel;
    bool updateMode = false;
    Vector<Section> sectionStack;
    AString includeBaseDir;
    std::map<AString, AString> globalSettings;
    std::map<AString, CodecInfo> codecs;
    std::map<AString, std::vector<AString>> quirks;
    AString activeCodecName;
    // The record under activeCodecName once looked up, or null. It is set
    // by a MediaCodec element and dropped at its end tag and whenever the
    // codec map is emptied; while a MediaCodec element is open nothing else
    // inserts into or removes from the map, so it never outlives its node.
    CodecInfo* activeCodecEntry = nullptr;
    // Index into the active codec's types; kNoType (or any index past the
    // end) when no type is active.
    size_t activeType = kNoType;

    // The chain of files being read, top-level file first.
    std::vector<OpenFile> openFiles;
    // Include files read so far below the current top-level file.
    size_t includesRead = 0;
    // Every message logged during construction, in order.
    std::vector<Diagnostic> diagnostics;
};

}  // namespace velmora
