// SPDX-License-Identifier: Apache-2.0
// The parts of one check, shared by the units of check/ only: the list of
// findings being built (CheckContext), what the load has defined so far
// (Definitions), and one class or function for each family of the load's
// events: the values as written, the logged messages and refusals, and the
// elements, attributes, entities and text passed over. Checker.cpp drives
// them in load order. A rule is defined once, in the rule table (Rules.cpp);
// these parts name it by its id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/Findings.h"
#include "check/Source.h"

namespace mediacodecs {

// A place in a file, as the replay keeps it.
struct Place {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
};

// Where the replay saw a name defined: the file as the load's pool holds
// it, so that a hundred thousand definitions hold no copy of a path.
struct DefinedAt {
    SharedText file;
    uint32_t line = 0;
    uint32_t column = 0;
};

// Orders pooled names by their text, and finds them by a text.
struct ByText {
    using is_transparent = void;
    bool operator()(const SharedText& a, const SharedText& b) const { return a.str() < b.str(); }
    bool operator()(const SharedText& a, const std::string& b) const { return a.str() < b; }
    bool operator()(const std::string& a, const SharedText& b) const { return a < b.str(); }
};

// Names defined so far, by name, each where it was defined; the names are
// held in the load's pool.
using DefinedNames = std::map<SharedText, DefinedAt, ByText>;

// 'name', as our words quote a name.
std::string quoted(const std::string& s);
// "file:line:column", a key for a place.
std::string positionKey(const std::string& file, uint32_t line, uint32_t column);
// The directory of path with its trailing "/" ("" for a bare name), and the
// name after the last "/".
std::string directoryOf(const std::string& path);
std::string baseName(const std::string& path);
// The files in directory that an Include could name, sorted.
std::vector<std::string> includableFiles(const std::string& directory);
// The naming rule of included files, as our words state it.
extern const char kNamingRule[];

// Items in blocks of kBlock that never move: a reference stays valid while
// others are added, nothing is copied to a bigger block, and an item has no
// heap block of its own (a deque gives each item of more than 256 bytes
// one). Items are taken from the front; a block is freed once all of its
// items are taken.
template <typename T>
class BlockList {
  public:
    size_t size() const { return mEnd - mBegin; }
    bool empty() const { return mEnd == mBegin; }
    T& operator[](size_t i) { return at(mBegin + i); }
    const T& operator[](size_t i) const { return at(mBegin + i); }
    T& front() { return at(mBegin); }
    T& back() { return at(mEnd - 1); }

    T& push_back(T item) {
        if (mEnd % kBlock == 0) {
            mBlocks.emplace_back();
            mBlocks.back().reserve(kBlock);
        }
        std::vector<T>& block = mBlocks[mEnd / kBlock];
        block.push_back(std::move(item));
        ++mEnd;
        return block.back();
    }

    // Takes the first item: what it still holds is released, and so is its
    // block once it was the block's last.
    void pop_front() {
        at(mBegin) = T();
        ++mBegin;
        if (mBegin % kBlock == 0) std::vector<T>().swap(mBlocks[mBegin / kBlock - 1]);
    }

  private:
    static constexpr size_t kBlock = 256;

    T& at(size_t i) { return mBlocks[i / kBlock][i % kBlock]; }
    const T& at(size_t i) const { return mBlocks[i / kBlock][i % kBlock]; }

    std::vector<std::vector<T>> mBlocks;
    size_t mBegin = 0;
    size_t mEnd = 0;
};

// The findings of one check as they are found, in load order, and what
// every part needs to place them: the catalogue, and the files as written.
class CheckContext {
  public:
    // A start tag: its file's pooled path (SharedText::pooled()), line and
    // column.
    struct TagPlace {
        const std::string* file = nullptr;
        uint32_t line = 0;
        uint32_t column = 0;
        bool operator<(const TagPlace& o) const {
            return file != o.file   ? std::less<const std::string*>()(file, o.file)
                   : line != o.line ? line < o.line
                                    : column < o.column;
        }
        bool operator==(const TagPlace& o) const {
            return file == o.file && line == o.line && column == o.column;
        }
    };
    struct Pending {
        CheckFinding finding;
        // The part at fault: the attribute of this name (its value when
        // culpritValue), or the element's name when empty. Pooled: a name
        // repeats over thousands of findings.
        SharedText culprit;
        bool culpritValue = false;
    };

    // sources: the caller's index, kept between its checks, or nullptr for
    // an index of this check's own.
    CheckContext(const Catalogue& catalogue, SourceIndex* sources);
    CheckContext(const CheckContext&) = delete;
    CheckContext& operator=(const CheckContext&) = delete;

    const Catalogue& catalogue() const { return mCatalogue; }
    SourceIndex& source() { return mSource; }
    // A reference to a finding stays valid while others are added, and a
    // million findings are never moved to a bigger block.
    BlockList<Pending>& pending() { return mFindings; }
    // Start tags of the elements inside the passed-over element of finding
    // index, kept apart: few findings have any.
    std::vector<TagPlace>& inside(size_t index) { return mInside[index]; }
    // Those of finding index, taken out (none when it has none).
    std::vector<TagPlace> takeInside(size_t index);
    // name in the pool of the catalogue checked.
    SharedText pooled(const std::string& name) const;
    SharedText pooled(const char* name) const;
    // text in the catalogue's pool, kept as long as a report holds it.
    KeptText kept(const std::string& text) const;

    FindingPlace placeOf(const std::string& fullPath, uint32_t line, uint32_t column) const;
    // Appends a finding of rule id.
    Pending& add(const char* id, const std::string& fullPath, uint32_t line, uint32_t column,
                 std::string message, int32_t status, const std::string& topLevelFile);
    // A finding at f's place, with its status and top-level file.
    Pending& add(const char* id, const Finding& f, std::string message) {
        return add(id, f.file, f.line, f.column, std::move(message), f.status, f.topLevelFile);
    }
    // The replacement of bytes of fullPath, placed by line and column.
    FindingFix fixOf(const std::string& fullPath, const ByteRange& bytes,
                     const std::string& replacement);
    // The element whose start tag is at line and column of file, as written.
    const SourceElement* element(const std::string& file, uint32_t line, uint32_t column) {
        return elementAt(mSource, file, line, column);
    }
    // Whether the element at line:column of file stands in Decoders ('D') or
    // Encoders ('E'), through the Include elements that brought its file
    // in; 0 when in neither.
    char sectionOf(const std::string& file, uint32_t line, uint32_t column);
    // The full path of the top-level file whose load made the write.
    std::string topLevelOf(const CatalogueWrite& change) const;
    // Line and column (characters, from 1) of the byte at offset of bytes,
    // counted on from a byte whose line and column are known.
    static void positionAfter(const SourceFile& file, size_t from, uint32_t fromLine,
                              uint32_t fromColumn, size_t offset, uint32_t* line, uint32_t* column);

  private:
    // Line and column (characters, from 1; a byte-order mark not counted;
    // lines end at "\n") of byte offsets of one file, its lines found once.
    class LineColumns {
      public:
        explicit LineColumns(const SourceFile& file);
        void at(const SourceFile& file, size_t offset, uint32_t* line, uint32_t* column);

      private:
        std::vector<size_t> mStarts;
        size_t mLastLine = SIZE_MAX;
        size_t mLastOffset = 0;
        uint32_t mLastColumn = 1;
    };

    const Catalogue& mCatalogue;
    // The place of the file placed last.
    mutable FindingPlace mLastPlace;
    SourceIndex mOwnSource;
    SourceIndex& mSource;
    BlockList<Pending> mFindings;
    std::unordered_map<size_t, std::vector<TagPlace>> mInside;
    // By full path, for the fixes placed.
    std::map<std::string, LineColumns> mLines;
};

// What a top-level file that stopped would have defined: the codecs it
// had defined when the codec map was emptied, and the codecs and settings
// written after the place where it stopped (in it, in the files that
// included the file that stopped, and in the files their later Include
// elements name). An update of one of them later is a consequence of the
// stop, not a mistake of its own.
class LostNames {
  public:
    explicit LostNames(CheckContext& context) : mContext(context) {}

    // The finding at index of the context's findings stopped its top-level
    // file.
    void onStop(size_t index);
    // The codec map was emptied while it held these codecs.
    void onCodecsEmptied(const DefinedNames& codecs);

    struct Cause {
        // The finding that stopped the file.
        FindingPlace at;
        const Rule* rule = nullptr;
        // The device path of its top-level file.
        std::string topLevelFile;
        // Whether the name was lost with the codec map, rather than never
        // read.
        bool emptied = false;
    };
    // The cause that lost the codec or setting, or nullptr.
    const Cause* codec(const std::string& name) const;
    const Cause* setting(const std::string& name) const;

  private:
    // Notes the codecs and settings of the elements of file from index on.
    void scan(const std::string& file, size_t from, size_t cause, int depth);

    CheckContext& mContext;
    std::vector<Cause> mCauses;
    // Names to the index of their cause.
    std::map<std::string, size_t> mCodecs;
    std::map<std::string, size_t> mSettings;
    std::vector<std::string> mScanned;
};

// What the load has defined so far, replayed from its writes, and the
// findings of a name defined twice or updated undefined, with a note at the
// first definition or the closest name defined.
class Definitions {
  public:
    Definitions(CheckContext& context, const LostNames& lost) : mContext(context), mLost(lost) {}

    void replay(const CatalogueWrite& change);
    // Whether the MediaCodec element last handled updates its codec.
    bool updating() const { return mUpdating; }

    void settingClash(const Finding& f);
    void codecClash(const Finding& f);
    // A Type defined twice in its codec, or updated without a definition.
    void typeClash(const Finding& f, bool definedTwice);

  private:
    // The words of a name defined twice or updated undefined.
    struct Clash {
        const char* what;
        const char* definedTwice;
        const char* notDefined;
        // What update="true" would do to the definition.
        const char* toChange;
    };
    void clash(const Finding& f, const Clash& words, const std::string& name,
               const DefinedNames& defined);
    // The update of a name a stopped file would have defined: a consequence.
    void consequence(const Finding& f, const std::string& subject, const LostNames::Cause& cause);

  public:
    // The codecs defined at this point of the load.
    const DefinedNames& codecs() const { return mCodecs; }

  private:
    CheckContext& mContext;
    const LostNames& mLost;
    DefinedNames mSettings;
    DefinedNames mCodecs;
    std::map<SharedText, std::vector<std::pair<SharedText, DefinedAt>>, ByText> mTypes;
    bool mUpdating = false;
};

// The values of a write as the file spells them: booleans, and limit values
// of a shape the codec framework cannot read.
void checkWrittenValues(CheckContext& context, const CatalogueWrite& change);
// The values of an element the load refused (cause stopped its file) as
// the file spells them: booleans, limit values, names with blanks.
void checkRefusedValues(CheckContext& context, const CheckFinding& cause);
// Entity references dropped from attribute values of a file whose DOCTYPE
// names an external subset.
void checkVanishedEntities(CheckContext& context, const std::string& path);

// Sets each finding's effect, from the places of the load's writes and
// the findings that stopped a file, and its range at fault; words a
// passed-over element whose content was read.
void classifyFindings(CheckContext& context);

// A file that is not well-formed XML (f is the load's message), in our
// words, with a note at the start tag a mismatched end tag should close.
void malformedXml(CheckContext& context, const Finding& f);

// The findings of what the load logged or refused.
class MessageFindings {
  public:
    MessageFindings(CheckContext& context, Definitions& definitions)
        : mContext(context), mDefinitions(definitions) {}

    // A logged message (f.kind is Finding::Kind::kMessage).
    void onMessage(const Finding& f);
    // An element refused without a message: an attribute it needs is missing.
    void onRefusal(const Finding& f) { missingAttribute(f); }

  private:
    void openFailure(const Finding& f);
    void unknownAttribute(const Finding& f, const SourceElement* e);
    void missingAttribute(const Finding& f);
    void limitAttributes(const Finding& f, const SourceElement* e);
    void unrecognizedLimit(const Finding& f);
    void noActiveType(const Finding& f, const SourceElement* e);
    void featureBoth(const Finding& f);
    // An Include refused: its name, a cycle or the include limit.
    void includeRefused(const Finding& f);
    void includeRefusedWords(const Finding& f);
    // The certain fix of an Include's href, if there is one.
    void hrefFix(CheckContext::Pending& p, const std::string& file, uint32_t line, uint32_t column,
                 const Suggestion& suggestion);
    void notRegularFile(const Finding& f);
    void fileTooLarge(const Finding& f);
    void otherFailure(const Finding& f);

    CheckContext& mContext;
    Definitions& mDefinitions;
};

// The findings of what the load passed over without a message. An element
// passed over with everything inside it is one finding, which counts the
// elements inside.
class PassedOverWalk {
  public:
    PassedOverWalk(CheckContext& context, const Definitions& definitions)
        : mContext(context), mDefinitions(definitions) {}

    void onPassedOver(const Finding& f);

  private:
    void element(const Finding& f);
    void attribute(const Finding& f);

    CheckContext& mContext;
    const Definitions& mDefinitions;
    // Passed-over elements by their start tag, to the index of the finding
    // that reports the outermost one.
    std::map<CheckContext::TagPlace, size_t> mPassedOver;
};

}  // namespace mediacodecs
