// SPDX-License-Identifier: Apache-2.0
// A plain snapshot of what one load of a device tree produced: the load
// status, the global settings, every codec with its types and quirks, and
// everything the load's observer reported, in load order. The renderers and
// the checker work on this snapshot only, so each of them can be read without
// the parser's API in mind.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MediaCodecsXmlParser.h"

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

// The empty text the texts below read as when they hold none.
const std::string& noText();

// A text held once in a pool for every record that carries it: a file's
// path, an element's name and the words of an event repeated a million
// times are one string each. Reads as the const std::string it stands for;
// empty by default. Pointer is a plain pointer (SharedText, in the records
// of a catalogue, which owns the pool) or a shared pointer that keeps the
// pool alive (KeptText, in what may outlive the catalogue: the places of a
// report's findings).
template <typename Pointer>
class BasicText {
  public:
    BasicText() = default;
    explicit BasicText(Pointer text) : mText(std::move(text)) {}

    const std::string& str() const { return mText != nullptr ? *mText : noText(); }
    operator const std::string&() const { return str(); }  // NOLINT(google-explicit-constructor)
    bool empty() const { return str().empty(); }
    size_t size() const { return str().size(); }
    const char* c_str() const { return str().c_str(); }
    // The pooled string itself: two texts of one pool are equal exactly
    // when these are (nullptr for the empty text).
    const std::string* pooled() const { return mText == nullptr ? nullptr : &*mText; }

    friend bool operator==(const BasicText& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const BasicText& a, const char* b) { return a.str() == b; }
    friend bool operator==(const std::string& a, const BasicText& b) { return a == b.str(); }
    friend bool operator==(const BasicText& a, const BasicText& b) { return a.str() == b.str(); }
    friend bool operator!=(const BasicText& a, const std::string& b) { return a.str() != b; }
    friend bool operator!=(const BasicText& a, const char* b) { return a.str() != b; }
    friend bool operator!=(const std::string& a, const BasicText& b) { return a != b.str(); }
    friend bool operator!=(const BasicText& a, const BasicText& b) { return a.str() != b.str(); }
    friend std::string operator+(const BasicText& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const BasicText& b) { return a + b.str(); }
    friend std::string operator+(const BasicText& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const char* a, const BasicText& b) { return a + b.str(); }

  private:
    Pointer mText{};
};

using SharedText = BasicText<const std::string*>;
using KeptText = BasicText<std::shared_ptr<const std::string>>;

inline bool operator==(const SharedText& a, const KeptText& b) {
    return a.str() == b.str();
}
inline bool operator==(const KeptText& a, const SharedText& b) {
    return a.str() == b.str();
}
inline bool operator!=(const SharedText& a, const KeptText& b) {
    return a.str() != b.str();
}
inline bool operator!=(const KeptText& a, const SharedText& b) {
    return a.str() != b.str();
}

// A text that may be absent, held in a pool as SharedText is: a write's
// value and former value. Reads as std::optional<std::string> does; an
// empty text is there, unlike an absent one.
class OptionalText {
  public:
    OptionalText() = default;
    explicit OptionalText(const std::string* text) : mText(text) {}

    bool has_value() const { return mText != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return *mText; }
    const std::string* operator->() const { return mText; }
    std::string value_or(const std::string& fallback) const {
        return mText != nullptr ? *mText : fallback;
    }
    // A copy, for what takes the optional itself.
    operator std::optional<std::string>() const {  // NOLINT(google-explicit-constructor)
        return mText != nullptr ? std::optional<std::string>(*mText) : std::nullopt;
    }

    // Equal to a text when there and the same, as an optional compares.
    friend bool operator==(const OptionalText& a, const std::string& b) {
        return a.mText != nullptr && *a.mText == b;
    }
    friend bool operator==(const std::string& a, const OptionalText& b) { return b == a; }
    friend bool operator!=(const OptionalText& a, const std::string& b) { return !(a == b); }
    friend bool operator!=(const std::string& a, const OptionalText& b) { return !(b == a); }
    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.mText == nullptr || b.mText == nullptr ? a.mText == b.mText : *a.mText == *b.mText;
    }
    friend bool operator!=(const OptionalText& a, const OptionalText& b) { return !(a == b); }

  private:
    const std::string* mText = nullptr;
};

// Where a write was made: the top-level file whose load made it, the file,
// codec and media type, and the attributes of the element where kept. The
// writes of one codec's media type in one file share one place, held in
// the pool (TextPool::place); a write with attributes has a place of its
// own.
struct WritePlace {
    velmora::ConfigFile which = velmora::ConfigFile::kMainList;
    SharedText file;
    SharedText codec;
    SharedText type;
    const std::vector<Entry>* attributes = nullptr;
};

// The place of a write that names none.
const WritePlace& noPlace();

// The texts SharedText points into: strings in blocks that never move, so a
// text stays where it is while others are added, found again through an
// index of open addressing (a pointer a slot) rather than a node each.
class TextPool {
  public:
    SharedText intern(const char* text);
    SharedText intern(std::string text);
    // text as a write's value that may be absent (null) or empty, kept
    // apart from the texts above until forgetWrites.
    OptionalText value(const char* text);
    // A list of attributes kept as long as the pool (or until
    // forgetWrites), where the writes that need one (a few in a load of
    // thousands) point to it.
    const std::vector<Entry>* keep(std::vector<Entry> attributes);
    // The place of that content: the last one made when it is the same (a
    // load writes a codec's media type many times in a row), a new one
    // otherwise, and always one of its own for a write with attributes.
    const WritePlace* place(const WritePlace& content);
    // Frees what only the writes point to (their values, places and
    // attributes), once no write of the pool is left: a reload frees them
    // with the last load's writes, while its findings keep their texts.
    void forgetWrites();

  private:
    // Strings in blocks that never move, and their index.
    class Strings {
      public:
        // The string equal to text, added when there is none (moved from
        // owned when not null).
        const std::string* find(std::string_view text, std::string* owned);

      private:
        void grow();

        static constexpr size_t kBlock = 2048;
        std::vector<std::unique_ptr<std::string[]>> mBlocks;
        size_t mCount = 0;
        // A power of two of slots, null where free, at most three quarters
        // full.
        std::vector<const std::string*> mIndex;
    };
    Strings mTexts;
    // The writes' values and former values, which no other record holds.
    Strings mValues;
    std::deque<std::vector<Entry>> mAttributes;
    std::deque<WritePlace> mPlaces;
    // The last texts interned by address: the load hands the same file
    // path, codec and key strings again and again, and a hit costs a
    // comparison rather than a copy and a hash.
    struct Recent {
        const char* address = nullptr;
        const std::string* pooled = nullptr;
    };
    static constexpr size_t kRecent = 16;
    Recent mRecent[kRecent];
};

// text of pool kept: it keeps the pool alive as long as it lives.
KeptText keptText(const std::shared_ptr<TextPool>& pool, const SharedText& text);
// A text of its own, in no pool: for words said once.
KeptText keptText(std::string text);

// One thing the load reported: a message it logged, an element it refused
// without a message, or something it passed over.
struct Finding {
    enum class Kind {
        // A logged message: priority, status and osError are set.
        kMessage,
        // An element refused without a message: status is set.
        kRefusal,
        // An element, end tag, attribute, entity or text the load passed
        // over or took from elsewhere than the file; message says what.
        kPassedOver,
    };
    Kind kind = Kind::kMessage;
    // The top-level file whose load it belongs to.
    velmora::ConfigFile which = velmora::ConfigFile::kMainList;
    SharedText topLevelFile;
    // Full path as the library opened it (root prefix included).
    SharedText file;
    // 1-based; 0 where no document position applies.
    uint32_t line = 0;
    uint32_t column = 0;
    // For kPassedOver: what was passed over.
    enum class PassedOver { kElement, kSectionEnd, kAttribute, kEntity, kText };
    PassedOver passedOver = PassedOver::kElement;
    // The logged text, or for the other kinds the finding in words.
    SharedText message;
    // 5 for a warning, 6 for an error (kMessage only).
    int priority = 0;
    // The status it led to: kStatusOk for a warning after which the load
    // went on.
    int32_t status = velmora::kStatusOk;
    // errno of a file that could not be opened; 0 otherwise.
    int osError = 0;
    // For an included file that could not be opened: the Include element
    // that named it (file empty otherwise).
    SharedText includedAtFile;
    uint32_t includedAtLine = 0;
    uint32_t includedAtColumn = 0;
    // Position among the load's findings and writes (see Catalogue::writes).
    size_t sequence = 0;
    // For kMessage and kRefusal: what it is about, and the names involved
    // (copied from MessageArguments; empty where they do not apply). href is
    // the file an Include names, as written, or a file's full path.
    velmora::MessageId messageId = velmora::MessageId::kFileNotOpened;
    SharedText setting;
    SharedText codec;
    SharedText type;
    SharedText limit;
    SharedText feature;
    SharedText href;
    // For kNotRegularFile: the type bits of what was opened.
    uint32_t fileType = 0;
    // For kMessage, kRefusal and kPassedOver: the element concerned (for
    // text, the element whose content it is); for an attribute, its name
    // and value.
    SharedText element;
    SharedText attribute;
    SharedText value;
    // For a passed-over element: why, and the section in force there.
    velmora::PassOverReason passOverReason = velmora::PassOverReason::kUnknownName;
    velmora::MediaCodecsXmlParser::Section section =
        velmora::MediaCodecsXmlParser::kSectionTopLevel;
    // kInsideIgnored: the start tag of the enclosing element passed over.
    SharedText enclosingFile;
    uint32_t enclosingLine = 0;
    uint32_t enclosingColumn = 0;
    // For an attribute: why it was noted, whether the load reads its value,
    // and (for the update of a Type) whether it agrees with its MediaCodec.
    velmora::AttributeReason attributeReason = velmora::AttributeReason::kNoEffect;
    bool readByLoad = false;
    bool agrees = false;
};

// How one top-level file's load ended.
struct TopLevelOutcome {
    velmora::ConfigFile which = velmora::ConfigFile::kMainList;
    std::string path;
    // The status its read ended with, before the load forgave it.
    int32_t status = velmora::kStatusOk;
    // Whether the failure emptied the codec map.
    bool codecMapEmptied = false;
    // Whether it was not there: searched in vain (path empty), or the
    // profiling results absent at their fixed path.
    bool notFound = false;
};

// One write to the catalogue, as the load's observer told it. A load keeps
// hundreds of thousands of them, so a write holds its texts as pointers into
// the pool, and what it shares with the writes around it (its file, codec,
// media type) as one pointer to a place: 48 bytes.
struct CatalogueWrite {
    velmora::ChangeKind kind = velmora::ChangeKind::kSettingCreated;
    // Line and column 0 where no position applies.
    uint32_t line = 0;
    uint32_t column = 0;
    // Position among the load's findings and writes.
    uint32_t sequence = 0;
    // The texts are held in the pool of the catalogue (or of whatever
    // recorded the write), which must outlive the write.
    const WritePlace* place = &noPlace();
    // The setting name, limit key or feature name; empty where the kind has
    // none.
    SharedText key;
    OptionalText value;
    OptionalText oldValue;

    // The top-level file whose load made the write.
    velmora::ConfigFile which() const { return place->which; }
    // Full path as opened.
    const SharedText& file() const { return place->file; }
    // The codec and the media type; empty where the kind has none.
    const SharedText& codec() const { return place->codec; }
    const SharedText& type() const { return place->type; }
    // The attributes of the element that made the write, name and value in
    // the order the XML parser delivered them, where LoadOptions::keepWrite
    // asked for them; null otherwise.
    const std::vector<Entry>* attributes() const { return place->attributes; }
    // The value of the element's attribute of that name, or nullptr.
    const std::string* attribute(const char* name) const;
};

// What a load keeps of one of its writes (LoadOptions::keepWrite).
enum class KeptWrite {
    kNothing,
    kWrite,
    // The write and the attributes of its element.
    kWriteAndAttributes,
};

// The write that change describes, made during the load of which; with
// attributes (kept in the pool, TextPool::keep) when not null.
CatalogueWrite catalogueWrite(const velmora::CatalogueChange& change, velmora::ConfigFile which,
                              TextPool& texts, const std::vector<Entry>* attributes = nullptr);

// Everything one load produced.
struct Catalogue {
    // The root directory exactly as given on the command line.
    std::string root;
    // The root as the library puts it in front of every device path: the
    // given root without trailing "/" ("" for the device itself).
    std::string prefix;
    // initCheck() after construction.
    int32_t status = velmora::kStatusOk;
    std::vector<Entry> settings;
    // In catalogue order (by name).
    std::vector<CodecSnapshot> codecs;
    // How many codecs the catalogue holds (also when codecs is not filled).
    size_t codecCount = 0;
    // Every finding, in load order (a deque: a million of them are never
    // moved to a bigger block).
    std::deque<Finding> findings;
    // The texts of the findings; shared by the copies of a catalogue.
    std::shared_ptr<TextPool> texts = std::make_shared<TextPool>();
    // Every write to the catalogue, in load order (LoadOptions::writes and
    // LoadOptions::keepWrite).
    std::vector<CatalogueWrite> writes;
    // The three top-level files, in load order: each one read, and each
    // searched one that exists nowhere.
    std::vector<TopLevelOutcome> topLevelFiles;
    // Set when no main list exists: its file name and the paths searched,
    // in order.
    bool mainListMissing = false;
    std::string mainListName;
    std::vector<std::string> mainListSearched;
    // For each searched path where something stood in the way rather than
    // nothing being there, in search order: the device path and why ("cannot
    // be searched (Permission denied)", "is a directory, not a regular file").
    std::vector<std::string> mainListObstacles;
    // Every file an Include element read, in load order: the Include's
    // full path, line and column, and the full path of the file it read.
    struct Inclusion {
        std::string file;
        uint32_t line = 0;
        uint32_t column = 0;
        std::string path;
    };
    std::vector<Inclusion> inclusions;
    // Full paths of the files whose DOCTYPE names an external subset, which
    // the load never reads: an entity declared nowhere else vanishes there.
    std::vector<std::string> externalSubsetFiles;
    // The texts read instead of files (LoadOptions::overlay), so that what
    // reads the files again reads what the load read; not owned.
    const velmora::FileOverlay* overlay = nullptr;
    // Where the load wrote to the catalogue (LoadOptions::writePlaces): by
    // full path, the start tags of the elements that made a write, each
    // (line << 32 | column), sorted; what a check tells read elements from
    // passed-over ones by.
    std::map<std::string, std::vector<uint64_t>> writePlaces;
};

// What a command needs of the load. The codec records are the bulk of a
// snapshot; a command that reads only the messages leaves them out.
struct LoadOptions {
    // Copy every codec record into Catalogue::codecs.
    bool codecs = true;
    // Keep every write of the load in Catalogue::writes.
    bool writes = false;
    // With writes: what to keep of each write; every write, without its
    // element's attributes, when null.
    KeptWrite (*keepWrite)(const velmora::CatalogueChange&) = nullptr;
    // Files read from these texts instead of the disk (an editor's unsaved
    // buffers), by full path; not owned, null for none.
    const velmora::FileOverlay* overlay = nullptr;
    // Keep what the load passed over (Finding::Kind::kPassedOver) in
    // Catalogue::findings; a command that prints none of it leaves it out,
    // so that a file of a million unknown elements costs it nothing.
    bool passedOver = true;
    // Keep the place of every write in Catalogue::writePlaces.
    bool writePlaces = false;
    // Room made ahead in Catalogue::writes: a caller that loads the same
    // tree again knows about how many writes to expect, and spares the
    // list's regrowth its copies and its peak.
    size_t expectedWrites = 0;
    // Where to keep the loaded parser, so that the codec records can be
    // copied later (snapshotCodecs) without a second load; null to free it
    // at the end of the load.
    std::unique_ptr<const velmora::MediaCodecsXmlParser>* keepParser = nullptr;
};

// Loads the device tree under root through the library. Throws
// std::bad_alloc when memory ran out, also where the library forgave it (a
// top-level file whose load ended with kStatusNoMemory): a catalogue with
// entries missing for lack of memory is not one to show or check.
Catalogue loadCatalogue(const std::string& root, const LoadOptions& options = LoadOptions());

// Copies every codec record of a loaded parser into catalogue->codecs, in
// catalogue order. Throws std::bad_alloc when memory ran out.
void snapshotCodecs(const velmora::MediaCodecsXmlParser& parser, Catalogue* catalogue);
// The record of the codec of that name in a loaded parser into *codec; false
// when the parser holds none. Throws std::bad_alloc when memory ran out.
bool snapshotCodec(const velmora::MediaCodecsXmlParser& parser, const std::string& name,
                   CodecSnapshot* codec);

// The codec records of a load, for what reads a few of them: the records the
// load copied (Catalogue::codecs), or a loaded parser read on demand, a
// codec's record copied the first time it is asked for, so that a copy of
// every record is never held beside the parser. Not copyable; the parser
// must outlive it. The lookups throw std::bad_alloc when memory ran out.
class CodecRecords {
  public:
    explicit CodecRecords(const std::vector<CodecSnapshot>& copied) : mCopied(&copied) {}
    explicit CodecRecords(const velmora::MediaCodecsXmlParser& parser) : mParser(&parser) {}
    CodecRecords(const CodecRecords&) = delete;
    CodecRecords& operator=(const CodecRecords&) = delete;

    // The record of the codec of that name, or null; valid as long as this
    // (over copied records: as long as the records, a pointer into them).
    const CodecSnapshot* find(const std::string& name) const;
    // Whether the catalogue holds a codec of that name.
    bool contains(const std::string& name) const;
    // Every codec's name, in catalogue order (by name).
    const std::vector<std::string>& names() const;
    // Every codec's name and whether it is an encoder, in catalogue order;
    // read once.
    const std::vector<std::pair<std::string, bool>>& kinds() const;

  private:
    const std::vector<CodecSnapshot>* mCopied = nullptr;
    const velmora::MediaCodecsXmlParser* mParser = nullptr;
    // Read from the parser: the names and the kinds, once each, and each
    // record asked for (null for a name the catalogue does not hold).
    mutable std::unique_ptr<std::vector<std::string>> mNames;
    mutable std::unique_ptr<std::vector<std::pair<std::string, bool>>> mKinds;
    mutable std::map<std::string, std::unique_ptr<const CodecSnapshot>, std::less<>> mRead;
};

// The global settings of a loaded parser. Throws std::bad_alloc when memory
// for the copy ran out (the library then leaves the map as it was).
std::map<velmora::AString, velmora::AString> globalSettingsOf(
    const velmora::MediaCodecsXmlParser& parser);
// Every codec name of a loaded parser, in catalogue order; throws
// std::bad_alloc when memory for the copy ran out.
std::vector<velmora::AString> codecNamesOf(const velmora::MediaCodecsXmlParser& parser);
// status, unless it is kStatusNoMemory: then throws std::bad_alloc, so that
// a query's failure is never taken for an empty answer.
int32_t unlessOutOfMemory(int32_t status);

// "NAME (code)", e.g. "INVALID (-22)", with the library's status name.
std::string describeStatus(int32_t status);

// "1 error", "2 errors": n and the word, with an "s" unless n is 1.
std::string countOf(size_t n, const char* word);

// "no media_codecs.xml in /odm/etc, /vendor/etc or /etc": the main list's
// name and the directories the library searched for it, as device paths,
// followed by what stood in the way where a path was not simply absent
// ("; /vendor/etc cannot be searched (Permission denied)").
std::string missingMainListText(const Catalogue& catalogue);

// The device path of a full path the library used: the path without the
// root prefix ("/vendor/etc/media_codecs.xml"). A path outside the prefix is
// returned unchanged.
std::string devicePath(const Catalogue& catalogue, const std::string& fullPath);

// The message that ended the main list's load, or nullptr when the main list
// did not fail or failed without a message.
const Finding* mainListFailure(const Catalogue& catalogue);

// Whether the finding is the profiling results file simply not being there,
// which is normal before a device's codecs have been measured.
bool isMissingProfilingResults(const Finding& finding);

}  // namespace mediacodecs
