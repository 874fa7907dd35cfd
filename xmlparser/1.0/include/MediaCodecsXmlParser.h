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

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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

// Texts that a load reads from memory instead of from the disk (an editor's
// unsaved buffers), by full path as the load forms it: the root directory
// without its trailing "/", then the device path
// ("/tree/vendor/etc/media_codecs.xml"). A file given here is read from its
// text in the same 512-byte blocks as from disk, through the same include
// rules and guards, with the same locations; it needs no file on disk, and a
// searched top-level file given here is found where its path says. Every
// other file is read from disk as always.
using FileOverlay = std::map<std::string, std::string, std::less<>>;

class LoadObserver;
struct LoadLocation;
enum class ChangeKind : uint32_t;
enum class AttributeReason : uint32_t;
enum class ConfigFile : uint32_t;
enum class MessageId : uint32_t;
struct MessageArguments;
struct LoadMessage;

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
    // The same load with the files of overlay read from their texts in
    // memory. Neither observer nor overlay is owned or used after
    // construction; null means none.
    MediaCodecsXmlParser(const char* rootDir, LoadObserver* observer, const FileOverlay* overlay);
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
    // Replaces *names with every codec name, in catalogue order: kStatusOk,
    // or kStatusNoMemory (*names untouched).
    status_t getCodecNames(std::vector<AString>* names) const;

    // Include levels a load allows below a top-level file, and included
    // files one top-level file may cause to be read in all; an Include
    // beyond either is refused (kIncludeTooDeep, kIncludeTooMany).
    static constexpr size_t kMaxIncludeDepth = 16;
    static constexpr size_t kMaxIncludeFiles = 1024;
    // The most bytes a load reads of one file, top-level or included (or of
    // its text in an overlay): 64 MiB, many times the largest configuration
    // file a device carries. The read of a larger file, or of one that grows
    // past it while read, stops there (kFileTooLarge).
    static constexpr size_t kMaxFileSize = size_t{64} << 20;

    // Bit (1u << section) for every section in which an element named name
    // means something: Include in all of them, Setting in kSectionSettings,
    // and so on; 0 for a name that is meaningful nowhere.
    static uint32_t sectionsWhereMeaningful(const char* name);
    // The element names meaningful in section, ended by a null pointer.
    static const char* const* elementsMeaningfulIn(Section section);
    // The section a start tag of an element named name moves to from
    // section: Decoders from kSectionTopLevel opens kSectionDecoders, a
    // MediaCodec in kSectionEncoders opens kSectionEncoder, and so on;
    // section itself for an element that opens none there or is not
    // meaningful there. Include, whose section depends on its file being
    // read, gives section too. The section ends at the first end tag of the
    // same name.
    static Section sectionAfterStartTag(const char* name, Section section);
    // The attribute names the element named name accepts, ended by a null
    // pointer: "href" for Include, "name", "value" and "update" for Setting,
    // and so on. Any other attribute of Include, Setting, MediaCodec, Type,
    // Quirk, Limit or Feature is refused (kAttributeUnrecognized); Settings,
    // Decoders, Encoders and names meaningful nowhere read no attribute and
    // get an empty list.
    static const char* const* attributesRecognizedBy(const char* name);

  private:
    // One file being read, and what a load needs beyond the catalogue and
    // the cursors below (the files being read, the observer and what it
    // keeps, the overlay); defined in the library, they exist only while the
    // constructor runs.
    struct OpenFile;
    struct LoadState;
    struct Watch;

    // Load sequence. root holds rootLength bytes of the root directory.
    void loadGuarded(const char* root, size_t rootLength) noexcept;
    void load(const char* root, size_t rootLength);
    void parseTopLevelXMLFile(const char* path, bool ignoreErrors);
    void parseXMLFile(const char* path);
    // The read loop of parseXMLFile over an open file (or, with file null,
    // the text of an overlay file) and its XML parser.
    void readBlocks(XML_ParserStruct* xmlParser, FILE* file, const std::string* text);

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
    // Registered only when there is an observer: the start and end tags
    // watched around their handling, text and entities.
    static void ObservedStartElementHandlerWrapper(void* me, const char* name, const char** attrs);
    static void ObservedEndElementHandlerWrapper(void* me, const char* name);
    static void CharacterDataHandlerWrapper(void* me, const char* text, int length);
    static void SkippedEntityHandlerWrapper(void* me, const char* name, int parameterEntity);
    // expat hands this one the handler argument as its XML_Parser.
    static int ExternalEntityRefHandlerWrapper(XML_ParserStruct* me, const char* context,
                                               const char* base, const char* systemId,
                                               const char* publicId);
    static void StartDoctypeDeclHandlerWrapper(void* me, const char* name, const char* systemId,
                                               const char* publicId, int hasInternalSubset);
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

    // Walks an attribute list of element against its recognised names and
    // stores each value in values[i] (a repeated attribute keeps its last
    // value). An unrecognised name or a null value logs "<method>: ..." and
    // returns false; nothing else changes.
    template <size_t N>
    bool readAttributes(const char* method, const char* element, const char** attrs,
                        const char* const (&names)[N], const char** values);
    // The record under activeCodecName, created when absent.
    CodecInfo& activeCodec();
    // Whether activeType designates a type of the active codec.
    bool hasActiveType(const CodecInfo& codec) const { return activeType < codec.types.size(); }
    // Logs one message that leads to status; an observer hears it, with id
    // and args, at the position of the XML parser's current event, or, for
    // a failure to read (kStatusReadError, kStatusInternalError), at none.
    void logMessage(MessageId id, const MessageArguments& args, int priority, status_t status,
                    const char* fmt, ...) __attribute__((format(printf, 6, 7)));
    // Logs that a Limit or Feature element stands in a codec without a type.
    void warnOutsideType(const char* element);
    // logMessage for a message about element (and, for a Limit or Feature,
    // the limit or feature name) or one of its attributes. Out of line and
    // cold, so that the handlers' error paths stay out of their way.
    [[gnu::cold]] void logElementMessage(MessageId id, const char* element, const char* name,
                                         const char* attribute, int priority, status_t status,
                                         const char* fmt, ...)
        __attribute__((format(printf, 8, 9)));
    // Formats a message and logs it, telling the observer first.
    void logFormatted(MessageId id, const MessageArguments& args, int priority, status_t status,
                      const char* fmt, va_list list);
    // Tells the observer of message (before it is logged), once its place,
    // priority, text and status are filled in.
    void notifyMessage(LoadMessage& message, int priority, status_t status,
                       const std::string& text);

    // Catalogue writes into the active type: each inserts or replaces the
    // entry and tells the observer, if any, what it wrote and replaced.
    void writeLimit(TypeInfo& type, AString&& key, const char* value, size_t length);
    void writeFeatureValue(TypeInfo& type, const char* name, const char* value);
    void writeFeatureFlag(TypeInfo& type, const char* name, bool required);

    // Observer notifications; each is called only when loadState->watch is set.
    LoadLocation here() const;
    LoadLocation locationIn(size_t depth) const;
    void notifyChange(ChangeKind kind, const char* key, const char* value, const char* oldValue);
    // Names the codec, and the media type, that a Quirk, Type, Limit or
    // Feature element writes into, where args does not name them yet.
    void fillCodecContext(MessageArguments* args) const;
    void notifyRefusal(const char* element, status_t status, MessageId id, const char* attribute);
    void notifyAttribute(const char* element, const char* attribute, const char* value,
                         AttributeReason reason, bool readByLoad = false, bool agrees = false);
    void notifyFeatureFlagsWithValue(const char** attrs);
    // A Type element's "update", which the enclosing MediaCodec overrides.
    void notifyTypeUpdate(const char* value);
    void notifyIncludedFile(bool start, const char* href, const char* path, status_t status);
    void notifyDocumentType(const char* name, const char* systemId, const char* publicId,
                            bool hasInternalSubset);
    // The location of the "<!DOCTYPE" of the declaration expat reports at.
    LoadLocation declarationStart(LoadLocation at) const;
    void notifyTopLevelFile(bool start, const char* path, status_t status);
    void notifyCodecMapEmptied(const char* path);
    void notifySearchFailure(ConfigFile which, const char* fileName, const char* root,
                             size_t rootLength) noexcept;
    void notifySearchFailureOf(ConfigFile which, const char* fileName, const std::string& rootDir);
    // A file that could not be opened (kFileNotOpened), is not a regular
    // file (kNotRegularFile), could not be read (kReadFailed) or is larger
    // than kMaxFileSize (kFileTooLarge): logged with
    // its full path's message, told with its errno or file type and, for an
    // included file, the Include element that named it.
    void reportFileFailure(MessageId id, const char* path, int error, uint32_t fileType);
    void noteBlock(const void* block, size_t size);
    void watchStartTag(const char* name, const char** attrs);
    void watchEndTag(const char* name, Section before);
    void flushText();
    // Whether the XML parser's current event is an entity or character
    // reference, whose replacement text is being reported.
    bool fromReference() const;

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

    // The load's own state while the constructor runs (on its stack);
    // null before and after.
    LoadState* loadState = nullptr;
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
    // For each candidate, in the same order: the errno of the test that
    // found no regular file there (ENOENT: not there; EACCES: a directory on
    // the way exists but cannot be searched; ENOTDIR: something on the way
    // is not a directory), or 0 when something else than a regular file is
    // there, which candidateTypes then names.
    const int* candidateErrors = nullptr;
    // For each candidate: the type bits (st_mode & S_IFMT, e.g. S_IFDIR) of
    // what stands there, or 0 when nothing could be found (candidateErrors).
    const uint32_t* candidateTypes = nullptr;
};

// What a message or a refusal is about. Every message the load logs, and
// every element it refuses without a message, has one identifier, which
// never changes: a caller tells messages apart by it and finds the names
// involved in MessageArguments, never in the text.
enum class MessageId : uint32_t {
    // "unable to open media codecs configuration xml file: <path>" (warning,
    // kStatusNotFound): file (the full path), LoadMessage::osError, and for an
    // included file LoadMessage::includedAt.
    kFileNotOpened,
    // "failed in call to read" for a file that opened as something else than
    // a regular file (a directory, a device, a FIFO, a socket), which is never
    // read: file, LoadMessage::fileType, and for an included file
    // LoadMessage::includedAt.
    kNotRegularFile,
    // "failed in call to read" while reading: file, LoadMessage::osError.
    kReadFailed,
    // "failed in call to XML_ParserCreate()": file.
    kParserNotCreated,
    // "failed in call to XML_GetBuffer()" for another reason than memory: file.
    kParserBufferFailed,
    // "malformed (<what>)": value holds the XML parser's own words for what.
    kMalformed,
    // "out of memory", wherever an allocation failed.
    kOutOfMemory,

    // "invalid include file name: <href>": file holds the href as written.
    kIncludeNameInvalid,
    // "includeXMLFile: recursive include: <href>": file holds the href.
    kIncludeRecursive,
    // "includeXMLFile: include nesting too deep: <href>" (more than 16 levels
    // below a top-level file): file holds the href.
    kIncludeTooDeep,
    // "includeXMLFile: too many included files: <href>" (more than 1024 below
    // one top-level file): file holds the href.
    kIncludeTooMany,

    // An attribute the element does not know ("addLimit: unrecognized limit:
    // <attribute>", "<method>: unrecognized attribute: <attribute>"): element,
    // attribute.
    kAttributeUnrecognized,
    // An attribute without a value ("<method>: <attribute> is null", "addLimit:
    // limit is not given", "addFeature: feature is not given", and an Include's
    // "href" refused without a message): element, attribute.
    kAttributeWithoutValue,
    // A required attribute is missing ("addQuirk: name not found", "limit with
    // no 'name' attribute", "limit '<limit>' with no '<attribute>' attribute",
    // "addSettingFromAttributes: name or value unspecified", and an Include
    // without "href" or a Type without "name", refused without a message):
    // element, attribute (the first one missing), and the names already known
    // (setting, limit).
    kAttributeMissing,

    // "addSettingFromAttributes: updating non-existing setting" for a setting
    // that exists, defined again without update="true": setting.
    kSettingDefinedTwice,
    // The same text for update="true" on a setting that does not exist:
    // setting.
    kSettingUpdateOfMissing,
    // "addMediaCodecFromAttributes: updating non-existing codec or vice
    // versa" for a codec that exists, defined again without update="true":
    // codec.
    kCodecDefinedTwice,
    // The same text for update="true" on a codec that does not exist: codec.
    kCodecUpdateOfMissing,
    // "addTypeFromAttributes: re-defining existing type without update":
    // codec, type.
    kTypeDefinedTwice,
    // "<method>: updating non-existing type", from a MediaCodec element's
    // "type" or a Type element in an update: element, codec, type.
    kTypeUpdateOfMissing,

    // "ignoring <element> specified outside of a Type" (warning): a Limit or
    // Feature directly in a MediaCodec without a type: element, codec.
    kOutsideType,
    // "ignoring null type" (warning): a Limit or Feature with no type to go
    // into: element, codec, and limit or feature.
    kNoActiveType,
    // "limit '<limit>' with '<attribute>' attribute": an attribute this limit
    // does not take: limit, attribute.
    kLimitAttributeNotTaken,
    // "limit '<limit>' has 'min' and 'max' as well as 'range' or 'value'
    // attributes" and "limit '<limit>' has both 'range' and 'value'
    // attributes": the range given twice over: limit, attribute (the second
    // form given: "range" or "value").
    kLimitRangeGivenTwice,
    // "limit '<limit>' has only 'min' or 'max' attribute": limit, attribute
    // (the one given).
    kLimitHalfRange,
    // "limit '<limit>' with no 'range', 'value' or 'min'/'max' attributes":
    // limit.
    kLimitWithoutRange,
    // "limit '<limit>' with invalid 'in' attribute (<value>)": limit,
    // attribute ("in"), value.
    kLimitAttributeInvalid,
    // "Ignoring unrecognized limit '<limit>'" (warning): limit; attribute is
    // null for a name with no rules of its own, or names the bound that a
    // known limit gave empty ("max", "value", "ranges").
    kLimitIgnored,
    // "feature '<feature>' is both/neither optional and required": feature;
    // value is "true" when both are true, "false" when both are false.
    kFeatureOptionalAndRequired,

    // "file larger than 67108864 bytes: <path>" (error, kStatusReadError):
    // the file holds more than MediaCodecsXmlParser::kMaxFileSize bytes, of
    // which the load read the first; file, LoadMessage::includedAt.
    kFileTooLarge,
};

// The identifier's name without its "k" prefix, in capitals with words
// joined by "_" ("FILE_NOT_OPENED", "SETTING_DEFINED_TWICE", ...), or
// "UNKNOWN" for any other value. The text is a static string.
VELMORA_EXPORT const char* messageIdName(MessageId id);

// The names a message or a refusal is about; each is null where it does not
// apply (MessageId says which apply), and valid only during the call.
struct MessageArguments {
    // The element being handled ("Setting", "Limit", ...).
    const char* element = nullptr;
    // The attribute concerned.
    const char* attribute = nullptr;
    // The offending value: of the attribute, or the XML parser's words.
    const char* value = nullptr;
    // The global setting's name.
    const char* setting = nullptr;
    // The codec the element defines or writes into.
    const char* codec = nullptr;
    // The media type concerned, or the one the element writes into.
    const char* type = nullptr;
    // The Limit element's name.
    const char* limit = nullptr;
    // The Feature element's name.
    const char* feature = nullptr;
    // The file: an Include element's href as written, or the full path of a
    // file that could not be opened or read.
    const char* file = nullptr;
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
    // For an included file that could not be opened or is not a regular
    // file: the Include element that named it. file is null otherwise.
    LoadLocation includedAt;
    // What the message is about, and the names involved.
    MessageId id = MessageId::kFileNotOpened;
    MessageArguments args;
    // For kNotRegularFile: the type bits of what was opened (st_mode &
    // S_IFMT: S_IFDIR, S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK). 0 otherwise.
    uint32_t fileType = 0;
};

// An element refused without a message (an Include without "href", a Type
// without "name").
struct LoadRefusal {
    LoadLocation at;
    const char* element = nullptr;
    // The failure status that ends the file.
    status_t status = kStatusOk;
    // kAttributeMissing or kAttributeWithoutValue; args.element and
    // args.attribute ("href", "name") say which.
    MessageId id = MessageId::kAttributeMissing;
    MessageArguments args;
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
    // Type element (the enclosing MediaCodec element decides), "optional"
    // and "required" on a Feature with a value (only its value is stored),
    // and any attribute of Settings, Decoders and Encoders, which read none.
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
    // Whether the load reads the value. False for kNoEffect, for a DTD
    // default on an element that reads no attribute (a file's root element,
    // Settings, Decoders, Encoders) and for one of a Type's "update", which
    // its MediaCodec element overrides (a kNoEffect note follows it).
    bool readByLoad = false;
    // For the kNoEffect "update" of a Type element only: whether its value,
    // read as a boolean the way the load reads booleans, says what the
    // enclosing MediaCodec element decided (both update, or both create).
    // False for every other note.
    bool agrees = false;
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

// A file's document type declaration (<!DOCTYPE ...>).
struct DocumentType {
    // The declaration's "<!DOCTYPE".
    LoadLocation at;
    // The root element name it declares.
    const char* name = nullptr;
    // Its external subset's system and public identifiers, or null.
    const char* systemId = nullptr;
    const char* publicId = nullptr;
    // Whether it has an internal subset ([...]).
    bool hasInternalSubset = false;
    // Whether it names an external subset (systemId is set). The load never
    // reads one, so the XML parser cannot know the entities it might
    // declare: a reference to an entity declared nowhere in the file then
    // becomes nothing. In text it is reported (SkippedEntity); in an
    // attribute value it vanishes without any event ("a.&x;.b" reads
    // "a..b").
    bool hasExternalSubset = false;
};

// An Include element's file, read into the section of the Include element.
struct IncludedFile {
    // The Include element.
    LoadLocation at;
    // The href as written.
    const char* href = nullptr;
    // The full path read.
    const char* path = nullptr;
    // At the end: the status the file's read ended with (kStatusOk, or the
    // failure that ends the including files too). kStatusOk at the start.
    status_t status = kStatusOk;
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
    // The attributes of the start tag that made the change, as the XML
    // parser delivered them to the load: name, value, name, value, ...,
    // then null (defaults of the document's DTD included). Valid during the
    // callback only; null for kCodecMapEmptied, which no element makes.
    const char* const* attributes = nullptr;
};

// Receives the events of one load. Every callback does nothing by default.
// The library takes no lock around the callbacks: one observer handed to
// constructions that run on several threads at once is called from all of
// them at the same time, so it may serve them only if its callbacks are
// safe to run concurrently (the events of each construction still arrive in
// their order, on that construction's thread, but interleaved with the
// others'). Otherwise give each construction an observer of its own.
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
    virtual void onDocumentType(const DocumentType&) {}
    // An Include element's file is about to be read (before it is opened),
    // and its read has ended; every event between the two, outside further
    // pairs, belongs to it or to its failure to open.
    virtual void onIncludedFileStart(const IncludedFile&) {}
    virtual void onIncludedFileEnd(const IncludedFile&) {}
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
    // What the message is about (see MessageId).
    MessageId id = MessageId::kFileNotOpened;
};

// An observer that keeps every message of the load as a Diagnostic. It is
// not safe for concurrent use: it serves one construction at a time, and its
// diagnostics() may be read once that construction has returned.
class VELMORA_EXPORT DiagnosticCollector : public LoadObserver {
  public:
    // Every message logged during the observed construction, in order.
    const std::vector<Diagnostic>& diagnostics() const { return mDiagnostics; }

    void onMessage(const LoadMessage& message) override;

  private:
    std::vector<Diagnostic> mDiagnostics;
};

}  // namespace velmora
