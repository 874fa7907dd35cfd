// SPDX-License-Identifier: Apache-2.0
// MediaCodecsXmlParser reads the device's media codec configuration (the
// main codec list, the performance list and the profiling results, with the
// files they include) and holds the resulting catalogue: global settings,
// codecs with their media types, limits and features, and per-codec quirks.
// Construction performs the whole load; afterwards the object only answers
// const queries, which may run concurrently from several threads. A
// LoadObserver handed to the constructor hears everything the load does and
// passes over, each with its file, line and column. No exception leaves the
// constructor or a query: a failed allocation is the status kStatusNoMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AString.h"
#include "Vector.h"
#include "VelmoraExport.h"

// expat's parser type, for the one callback that receives it.
struct XML_ParserStruct;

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
// An allocation failed (ours or the XML parser's, also the XML parser's
// creation); logged as "out of memory" where the failure arose.
constexpr status_t kStatusNoMemory = -12;
// The XML parser could not supply an input buffer for another reason than
// memory, or a log sink or an observer threw something other than
// std::bad_alloc.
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

// The constant's name without its "kStatus" prefix, in capitals ("OK",
// "NOT_FOUND", "INVALID", ...), or "UNKNOWN" for any other value. The text
// is a static string.
VELMORA_EXPORT const char* statusName(status_t status);

class LoadObserver;
struct LoadLocation;
enum class ChangeKind : uint32_t;
enum class AttributeReason : uint32_t;
enum class ConfigFile : uint32_t;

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
    // The same load, telling observer everything it does and passes over
    // (see LoadObserver) while the constructor runs. The observer is not
    // owned and is not used after construction; null means no observer.
    MediaCodecsXmlParser(const char* rootDir, LoadObserver* observer);
    ~MediaCodecsXmlParser();

    MediaCodecsXmlParser(const MediaCodecsXmlParser&) = delete;
    MediaCodecsXmlParser& operator=(const MediaCodecsXmlParser&) = delete;

    // The main codec list's outcome: kStatusOk, kStatusNotFound when no
    // "media_codecs.xml" exists, or the status that made it fail (the codec
    // map is then empty). Failures of the other two files never show here.
    status_t initCheck() const;

    // Replaces *settings with a copy of the global settings; without memory
    // for the copy, *settings stays as it was.
    void getGlobalSettings(std::map<AString, AString>* settings) const;
    // Copies the record of codec name into *info: kStatusOk, kStatusNotFound
    // (logged, *info untouched), or kStatusNoMemory (*info untouched).
    status_t getCodecInfo(const char* name, CodecInfo* info) const;
    // Replaces *quirks with codec name's quirks in order: kStatusOk,
    // kStatusNotFound (logged, *quirks untouched), or kStatusNoMemory
    // (*quirks untouched).
    status_t getQuirks(const char* name, std::vector<AString>* quirks) const;
    // Replaces *names with every codec name, in catalogue order; without
    // memory for the copy, *names stays as it was.
    void getCodecNames(std::vector<AString>* names) const;

    // Bit (1u << section) for every section in which an element named name
    // means something: Include in all of them, Setting in kSectionSettings,
    // and so on; 0 for a name that is meaningful nowhere.
    static uint32_t sectionsWhereMeaningful(const char* name);
    // The element names meaningful in section, ended by a null pointer.
    static const char* const* elementsMeaningfulIn(Section section);

  private:
    // One file being read: its full path and its XML parser (for positions).
    struct OpenFile {
        AString path;
        void* xmlParser;
        // Whether the file starts with a byte-order mark, which expat counts
        // as a column of line 1 (only looked at with an observer).
        bool byteOrderMark = false;
        // Whether the file's root element has started, and whether its first
        // block has been read (only with an observer).
        bool rootSeen = false;
        bool blockSeen = false;
    };
    // What a load with an observer keeps besides the catalogue; defined in
    // the library's internal header, allocated only when there is an observer.
    struct Watch;

    // Load sequence. root holds rootLength bytes of the root directory.
    void loadGuarded(const char* root, size_t rootLength) noexcept;
    void load(const char* root, size_t rootLength);
    void parseTopLevelXMLFile(const char* path, bool ignoreErrors);
    void parseXMLFile(const char* path);
    // The read loop of parseXMLFile over an open file and its XML parser.
    void readBlocks(void* xmlParser, FILE* file);

    // Runs body(parser) for a callback of the XML parser, me being the
    // parser object, and returns whether it ran to its end. No exception
    // leaves it, since none may unwind through expat: one from body (a failed
    // allocation, a log sink or an observer that threw) ends the file being
    // read through endWithException and stops the XML parser, whose read loop
    // then ends normally, freeing the parser and closing the file. Every
    // callback registered with expat goes through it.
    template <typename Body>
    static bool guardCallback(void* me, Body&& body) noexcept;
    // Called in a catch block: records the exception being handled as the
    // outcome of the file being read, kStatusNoMemory (through failNoMemory)
    // for std::bad_alloc and kStatusInternalError for anything else.
    // fileNotOpen names the file when it has not yet joined openFiles.
    void endWithException(const char* fileNotOpen = nullptr) noexcept;
    // Sets kStatusNoMemory and logs "out of memory" at the error priority,
    // located like any other message. Never throws: when the observer cannot
    // take the message, the log line still goes out.
    void failNoMemory(const char* fileNotOpen = nullptr) noexcept;

    // XML parser callbacks, each through guardCallback.
    static void StartElementHandlerWrapper(void* me, const char* name, const char** attrs);
    static void EndElementHandlerWrapper(void* me, const char* name);
    // Registered only when there is an observer.
    static void CharacterDataHandlerWrapper(void* me, const char* text, int length);
    static void SkippedEntityHandlerWrapper(void* me, const char* name, int parameterEntity);
    // expat hands this one the handler argument as its XML_Parser.
    static int ExternalEntityRefHandlerWrapper(XML_ParserStruct* me, const char* context,
                                               const char* base, const char* systemId,
                                               const char* publicId);
    void startElementHandler(const char* name, const char** attrs);
    void endElementHandler(const char* name);
    void characterDataHandler(const char* text, int length);
    void skippedEntityHandler(const char* name, bool parameterEntity, const char* systemId);

    // Element handlers; each returns the status stored in initStatus.
    status_t includeXMLFile(const char** attrs);
    status_t addSettingFromAttributes(const char** attrs);
    status_t addMediaCodecFromAttributes(bool encoder, const char** attrs);
    status_t addTypeFromAttributes(const char** attrs, bool encoder);
    status_t addQuirk(const char** attrs);
    status_t addLimit(const char** attrs);
    // A Limit element's attributes, gathered once (defined in the source
    // unit); the two families of limits test them in their own orders.
    struct LimitAttributes;
    status_t addRangeLimit(const LimitAttributes& limit, TypeInfo& type);
    status_t addPlainLimit(const LimitAttributes& limit, TypeInfo& type);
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
    // Logs one message that leads to status; an observer hears it at the
    // position of the XML parser's current event, or, for a failure to read
    // (kStatusReadError, kStatusInternalError), at none.
    void logMessage(int priority, status_t status, const char* fmt, ...)
        __attribute__((format(printf, 4, 5)));
    // Tells the observer of a message (before it is logged).
    void notifyMessage(int priority, status_t status, const std::string& text);

    // Catalogue writes into the active type: each inserts or replaces the
    // entry and tells the observer, if any, what it wrote and replaced.
    void writeLimit(TypeInfo& type, AString&& key, const char* value, size_t length);
    void writeFeatureValue(TypeInfo& type, const char* name, const char* value);
    void writeFeatureFlag(TypeInfo& type, const char* name, bool required);

    // Observer notifications; each is called only when watch is set.
    LoadLocation here() const;
    LoadLocation locationIn(size_t depth) const;
    void notifyChange(ChangeKind kind, const char* key, const char* value, const char* oldValue);
    void notifyRefusal(const char* element, status_t status);
    void notifyAttribute(const char* element, const char* attribute, const char* value,
                         AttributeReason reason);
    void notifyTopLevelFile(bool start, const char* path, status_t status);
    void notifyCodecMapEmptied(const char* path);
    void notifySearchFailure(ConfigFile which, const char* fileName, const char* root,
                             size_t rootLength) noexcept;
    void notifySearchFailureOf(ConfigFile which, const char* fileName, const std::string& rootDir);
    void reportOpenFailure(const char* path, int error);
    void noteBlock(const void* block, size_t size);
    void watchStartTag(const char* name, const char** attrs);
    void watchEndTag(const char* name, Section before);
    void flushText();

    // Index of the first of codec's types named name, or kNoType.
    static size_t findType(const CodecInfo& codec, const char* name);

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
    // The quirk list under activeCodecName once looked up, or null; set and
    // dropped with activeCodecEntry. Quirk lists are never removed, so it
    // never outlives its node.
    std::vector<AString>* activeQuirkList = nullptr;
    // Index into the active codec's types; kNoType (or any index past the
    // end) when no type is active.
    size_t activeType = kNoType;

    // The chain of files being read, top-level file first.
    std::vector<OpenFile> openFiles;
    // Include files read so far below the current top-level file.
    size_t includesRead = 0;
    // Set only while a load with an observer runs.
    std::unique_ptr<Watch> watch;
};

// ---------------------------------------------------------------------------
// Observing a load
//
// A LoadObserver handed to the constructor hears, as it happens, everything
// the load does and everything it passes over without a message. The
// callbacks run on the constructing thread, from inside the XML parser's
// callbacks; they must not throw and must not touch the parser object under
// construction. One that throws anyway ends the file being read as a failed
// allocation does (kStatusNoMemory and "out of memory" for std::bad_alloc,
// kStatusInternalError for anything else). Every pointer in an event is
// valid only during the call: copy what you keep. Events never reach the
// log, and the log output is the same with and without an observer.

// Which of the three top-level files.
enum class ConfigFile : uint32_t {
    // "media_codecs.xml", searched in the configuration directories.
    kMainList,
    // "media_codecs_performance.xml", searched likewise.
    kPerformanceList,
    // "/data/misc/media/media_codecs_profiling_results.xml", never searched.
    kProfilingResults,
};

// Where an event arose.
struct LoadLocation {
    // Full path of the file being read, as opened (root prefix included).
    const char* file = nullptr;
    // 1-based line of the element concerned (its start tag, or the end tag
    // for an end-tag event); 0 where no position in the document applies.
    uint32_t line = 0;
    // 1-based column on that line, in characters as expat counts them (a
    // tab is one column, a multi-byte UTF-8 sequence one). A byte-order mark
    // at the start of the file is not counted, although expat counts it.
    // 0 where line is 0.
    uint32_t column = 0;
    // Full path of the top-level file whose load this belongs to.
    const char* topLevelFile = nullptr;
};

// A top-level file's load begins or ends.
struct TopLevelFileEvent {
    ConfigFile which = ConfigFile::kMainList;
    // Full path, as opened.
    const char* path = nullptr;
    // At the end: the status the file's read ended with, before the load
    // forgives the failure of the performance list or the profiling
    // results. kStatusOk at the start.
    status_t status = kStatusOk;
};

// A searched top-level file exists in none of the configuration directories.
struct SearchFailure {
    ConfigFile which = ConfigFile::kMainList;
    // The file name searched for ("media_codecs.xml").
    const char* fileName = nullptr;
    // The full paths tried, in search order.
    const char* const* candidates = nullptr;
    size_t candidateCount = 0;
};

// A message the load logged.
struct LoadMessage {
    // The file being read and the position of the element being handled or
    // of the syntax error; line 0 for messages without a document position,
    // such as a file that could not be opened (then file is that file).
    LoadLocation at;
    // kLogWarn (5) or kLogError (6).
    int priority = 0;
    // The text exactly as logged.
    const char* text = nullptr;
    // The status the message leads to: kStatusOk for a warning after which
    // the load goes on; otherwise the failure status that ends the file.
    status_t status = kStatusOk;
    // For a file that could not be opened: the errno of the failed open
    // (ENOENT for a file that is not there). 0 for every other message.
    int osError = 0;
    // For an included file that could not be opened: the Include element
    // that named it. file is null otherwise.
    LoadLocation includedAt;
};

// An element refused without a message (an Include without "href", a Type
// without "name").
struct LoadRefusal {
    LoadLocation at;
    const char* element = nullptr;
    // The failure status that ends the file.
    status_t status = kStatusOk;
};

// Why an element was passed over without a message.
enum class PassOverReason : uint32_t {
    // Its name is meaningful in no section.
    kUnknownName,
    // Its name is meaningful elsewhere (meaningfulIn says where).
    kMisplaced,
    // It stands in the content of an Include element, where only Include
    // means something.
    kInsideInclude,
    // It stands inside an element that was itself passed over, and means
    // nothing in the section in force there.
    kInsideIgnored,
};

// An element the load passed over, with its end tag and its attributes. The
// root element of a file (top-level or included) is expected and never
// reported, nor is anything after the failure that ended a file.
struct PassedOverElement {
    LoadLocation at;
    const char* element = nullptr;
    PassOverReason reason = PassOverReason::kUnknownName;
    // The section in force where the element stands.
    MediaCodecsXmlParser::Section section = MediaCodecsXmlParser::kSectionTopLevel;
    // MediaCodecsXmlParser::sectionsWhereMeaningful(element).
    uint32_t meaningfulIn = 0;
    // kInsideIgnored: the enclosing element that was passed over.
    const char* enclosing = nullptr;
    LoadLocation enclosingAt;
};

// An end tag that ended a section opened by another element: end tags are
// matched by name, so the end tag of an inner element of the same name, or
// of an included file's own root element, ends the section of the element
// that opened it. Elements after it are read in the section resumed, and
// the opening element's own end tag then has no effect.
struct SectionEnd {
    // The end tag (for an empty element, its one tag).
    LoadLocation at;
    const char* element = nullptr;
    // True when the end tag closes the root element of an included file.
    bool rootOfIncludedFile = false;
    // The start tag of the element that opened the section.
    LoadLocation openedAt;
    MediaCodecsXmlParser::Section ended = MediaCodecsXmlParser::kSectionTopLevel;
    MediaCodecsXmlParser::Section resumed = MediaCodecsXmlParser::kSectionTopLevel;
};

// Why an attribute of a handled element did nothing of its own.
enum class AttributeReason : uint32_t {
    // Accepted without effect: "ranges" on a range limit, "update" on a
    // Type element (the enclosing MediaCodec element decides).
    kNoEffect,
    // Not in the file: the document's DTD supplied it as a default value.
    // It is read as if written.
    kDtdDefault,
};

struct AttributeNote {
    // The element's start tag.
    LoadLocation at;
    const char* element = nullptr;
    const char* attribute = nullptr;
    const char* value = nullptr;
    AttributeReason reason = AttributeReason::kNoEffect;
};

// An entity reference the XML parser did not expand: one not declared in a
// document with a DTD it does not read, or an external entity (never read).
struct SkippedEntity {
    LoadLocation at;
    // The entity's name.
    const char* name = nullptr;
    bool parameterEntity = false;
    // For an external entity: its system identifier; null otherwise.
    const char* systemId = nullptr;
};

// Text content that is not blank; text means nothing anywhere. One event
// per run of text between two tags, located at its first non-blank
// character.
struct IgnoredText {
    LoadLocation at;
    // The element whose content it is.
    const char* element = nullptr;
    // The whole run, blanks included.
    const char* text = nullptr;
    size_t length = 0;
};

// What a change to the catalogue did.
enum class ChangeKind : uint32_t {
    // Global setting key created / replaced (oldValue) with value.
    kSettingCreated,
    kSettingReplaced,
    // Codec created by a MediaCodec element (value "decoder" or "encoder";
    // type names its first type when it has one).
    kCodecCreated,
    // Codec reopened by a MediaCodec element with "update" (type: the type
    // reopened, or null).
    kCodecUpdated,
    // A Type element of an encoder (or decoder) made the codec one: key
    // names the Type, value is "encoder" or "decoder", oldValue what it was.
    kCodecKindChanged,
    // Media type type added to codec.
    kTypeAdded,
    // limitDetails key of codec's type written with value / replaced.
    kLimitWritten,
    kLimitReplaced,
    // featureValues key written with value / replaced.
    kFeatureValueWritten,
    kFeatureValueReplaced,
    // featureFlags key written / replaced: value "true" for required,
    // "false" for optional.
    kFeatureFlagWritten,
    kFeatureFlagReplaced,
    // Quirk value appended to codec's quirks.
    kQuirkAdded,
    // codec's quirk list, left by an earlier top-level file whose codecs
    // were discarded, emptied when the codec is created again (oldValue
    // holds the number of quirks dropped).
    kQuirksCleared,
    // The codec map emptied after the main list failed (at: the main list,
    // line 0; value holds the number of codecs dropped).
    kCodecMapEmptied,
};

struct CatalogueChange {
    ChangeKind kind = ChangeKind::kSettingCreated;
    // The element that made the change.
    LoadLocation at;
    // The codec concerned; null for settings and kCodecMapEmptied.
    const char* codec = nullptr;
    // The media type concerned (the active one), or null: always null for
    // settings, quirks, kCodecKindChanged and kCodecMapEmptied.
    const char* type = nullptr;
    // Setting name, limit key, feature name, or the Type of
    // kCodecKindChanged; null for other kinds.
    const char* key = nullptr;
    // The new value, or null.
    const char* value = nullptr;
    // The value replaced, or null.
    const char* oldValue = nullptr;
};

// Receives the events of one load. Every callback does nothing by default.
class VELMORA_EXPORT LoadObserver {
  public:
    virtual ~LoadObserver();

    virtual void onTopLevelFileStart(const TopLevelFileEvent&) {}
    virtual void onTopLevelFileEnd(const TopLevelFileEvent&) {}
    virtual void onTopLevelFileNotFound(const SearchFailure&) {}
    virtual void onMessage(const LoadMessage&) {}
    virtual void onRefusal(const LoadRefusal&) {}
    virtual void onElementPassedOver(const PassedOverElement&) {}
    virtual void onSectionEndedByOtherElement(const SectionEnd&) {}
    virtual void onAttributeNote(const AttributeNote&) {}
    virtual void onSkippedEntity(const SkippedEntity&) {}
    virtual void onIgnoredText(const IgnoredText&) {}
    virtual void onCatalogueChange(const CatalogueChange&) {}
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
    // 1-based column, as for line (see LoadLocation); 0 for none.
    uint32_t column = 0;
    // Full path of the top-level file (main list, performance list or
    // profiling results) whose load the message belongs to.
    AString topLevelFile;
    // The status the message led to (kStatusOk for a warning the load went
    // on after).
    status_t status = kStatusOk;
    // errno of a failed open; 0 otherwise.
    int osError = 0;
};

// An observer that keeps every message of the load as a Diagnostic.
class VELMORA_EXPORT DiagnosticCollector : public LoadObserver {
  public:
    // Every message logged during the observed construction, in order.
    const std::vector<Diagnostic>& diagnostics() const { return mDiagnostics; }

    void onMessage(const LoadMessage& message) override;

  private:
    std::vector<Diagnostic> mDiagnostics;
};

}  // namespace velmora
