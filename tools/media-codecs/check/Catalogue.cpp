// SPDX-License-Identifier: Apache-2.0
// Taking the snapshot: one load through the root-directory constructor with
// an observer that keeps what it reports, then every query copied into plain
// standard types.

#include "check/Catalogue.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "MediaCodecsXmlParser.h"
#include "check/Findings.h"

namespace mediacodecs {

// The server keeps every write of a load: half a million on a large tree.
static_assert(sizeof(CatalogueWrite) <= 48, "a write grew");

using velmora::AString;

namespace {

// Copies by length, so a zero byte inside the text does not cut it short.
std::string str(const AString& s) {
    return std::string(s.c_str(), s.size());
}

std::string str(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

// Interns each argument, so that the finding holds pooled text and no pointer into the event. The
// file argument goes to href, as f->file already holds the place of the finding.
void copyArguments(velmora::MessageId id, const velmora::MessageArguments& args, TextPool& texts,
                   Finding* f) {
    f->messageId = id;
    f->element = texts.intern(args.element);
    f->attribute = texts.intern(args.attribute);
    f->value = texts.intern(args.value);
    f->setting = texts.intern(args.setting);
    f->codec = texts.intern(args.codec);
    f->type = texts.intern(args.type);
    f->limit = texts.intern(args.limit);
    f->feature = texts.intern(args.feature);
    f->href = texts.intern(args.file);
}

// Turns the load's events into findings and top-level outcomes.
class FindingCollector : public velmora::LoadObserver {
  public:
    FindingCollector(Catalogue* catalogue, const LoadOptions& options)
        : mCatalogue(*catalogue),
          mTexts(*catalogue->texts),
          mWrites(options.writes),
          mPassedOver(options.passedOver),
          mWritePlaces(options.writePlaces),
          mKeepWrite(options.keepWrite) {}

    // mCurrent is not reset at the file's end, so events that arrive before the next start are
    // still put down to this file.
    void onTopLevelFileStart(const velmora::TopLevelFileEvent& e) override { mCurrent = e.which; }
    // The last member is true when onMessage has noted this very path as missing, so that message
    // has to arrive before the end event.
    void onTopLevelFileEnd(const velmora::TopLevelFileEvent& e) override {
        mCatalogue.topLevelFiles.push_back(
            TopLevelOutcome{e.which, e.path, e.status, false, mNotFound == str(e.path)});
        // Remembered for loadCatalogue, which looks at this as well as at the parser's own status
        // before it trusts the result.
        if (e.status == velmora::kStatusNoMemory) mOutOfMemory = true;
    }
    // Whether a top-level file's load ran out of memory.
    bool outOfMemory() const { return mOutOfMemory; }
    // Records an outcome with an empty path, as no file was opened. Only the main list goes on to
    // fill the mainList members; for the others, candidates that stand in the way become findings.
    void onTopLevelFileNotFound(const velmora::SearchFailure& e) override {
        mCatalogue.topLevelFiles.push_back(
            TopLevelOutcome{e.which, "", velmora::kStatusNotFound, false, true});
        if (e.which != velmora::ConfigFile::kMainList) {
            obstaclesInTheWay(e);
            return;
        }
        mCatalogue.mainListMissing = true;
        mCatalogue.mainListName = e.fileName;
        for (size_t i = 0; i < e.candidateCount; ++i) {
            mCatalogue.mainListSearched.emplace_back(e.candidates[i]);
            // Without an error array each candidate counts as simply absent, and without a type
            // array its type is unknown (0). Neither case yields an obstacle.
            const int error = e.candidateErrors != nullptr ? e.candidateErrors[i] : ENOENT;
            const uint32_t type = e.candidateTypes != nullptr ? e.candidateTypes[i] : 0;
            const std::string device = devicePath(mCatalogue, e.candidates[i]);
            // The file name is cut off at the last slash, so "/vendor/etc/a.xml" is reported as
            // "/vendor/etc cannot be searched (...)".
            if (error == EACCES) {
                // A directory on the way lets nobody in: name the directory
                // of the candidate, the place the integrator must open up.
                mCatalogue.mainListObstacles.push_back(device.substr(0, device.rfind('/')) +
                                                       " cannot be searched (" +
                                                       std::strerror(error) + ")");
            } else if (error != 0 && error != ENOENT) {
                mCatalogue.mainListObstacles.push_back(device + ": " + std::strerror(error));
            } else if (error == 0 && type != 0) {
                // The error is 0 here, so something does exist at the path, and its type tells why
                // it was not taken as a file.
                mCatalogue.mainListObstacles.push_back(
                    device + (type == S_IFDIR ? " is a directory" : " is not a regular file"));
            }
        }
    }
    void onMessage(const velmora::LoadMessage& e) override {
        Finding& f = add(Finding::Kind::kMessage, e.at, str(e.text));
        f.priority = e.priority;
        f.status = e.status;
        f.osError = e.osError;
        f.includedAtFile = mTexts.intern(e.includedAt.file);
        f.includedAtLine = e.includedAt.line;
        f.includedAtColumn = e.includedAt.column;
        f.fileType = e.fileType;
        copyArguments(e.id, e.args, mTexts, &f);
        // The profiling results are not searched: absent, they are not found.
        if (isMissingProfilingResults(f)) {
            mNotFound = f.file;
        }
    }
    // The element is set after copyArguments, which also writes that field; in the other order the
    // refused element would be lost to the message argument.
    void onRefusal(const velmora::LoadRefusal& e) override {
        Finding& f = add(Finding::Kind::kRefusal, e.at, describeRefusal(e));
        f.status = e.status;
        copyArguments(e.id, e.args, mTexts, &f);
        f.element = mTexts.intern(e.element);
    }
    // Like the four kinds of note below it, this is kept only when the caller asked for
    // passed-over input. Otherwise it returns before add, so no sequence number is used up.
    void onElementPassedOver(const velmora::PassedOverElement& e) override {
        if (!mPassedOver) return;
        Finding& f = add(Finding::Kind::kPassedOver, e.at, describePassedOver(e));
        f.element = mTexts.intern(e.element);
        f.passOverReason = e.reason;
        f.section = e.section;
        f.enclosingFile = mTexts.intern(e.enclosingAt.file);
        f.enclosingLine = e.enclosingAt.line;
        f.enclosingColumn = e.enclosingAt.column;
    }
    void onSectionEndedByOtherElement(const velmora::SectionEnd& e) override {
        if (!mPassedOver) return;
        add(Finding::Kind::kPassedOver, e.at, describeSectionEnd(e)).passedOver =
            Finding::PassedOver::kSectionEnd;
    }
    void onAttributeNote(const velmora::AttributeNote& e) override {
        if (!mPassedOver) return;
        Finding& f = add(Finding::Kind::kPassedOver, e.at, describeAttribute(e));
        f.passedOver = Finding::PassedOver::kAttribute;
        f.element = mTexts.intern(e.element);
        f.attribute = mTexts.intern(e.attribute);
        f.value = mTexts.intern(e.value);
        f.attributeReason = e.reason;
        f.readByLoad = e.readByLoad;
        f.agrees = e.agrees;
    }
    void onSkippedEntity(const velmora::SkippedEntity& e) override {
        if (!mPassedOver) return;
        add(Finding::Kind::kPassedOver, e.at, describeEntity(e)).passedOver =
            Finding::PassedOver::kEntity;
    }
    void onIgnoredText(const velmora::IgnoredText& e) override {
        if (!mPassedOver) return;
        Finding& f = add(Finding::Kind::kPassedOver, e.at, describeText(e));
        f.passedOver = Finding::PassedOver::kText;
        f.element = mTexts.intern(e.element);
    }
    void onIncludedFileStart(const velmora::IncludedFile& e) override {
        mCatalogue.inclusions.push_back(
            Catalogue::Inclusion{str(e.at.file), e.at.line, e.at.column, str(e.path)});
    }
    void onDocumentType(const velmora::DocumentType& e) override {
        if (e.hasExternalSubset) mCatalogue.externalSubsetFiles.push_back(str(e.at.file));
    }
    void onCatalogueChange(const velmora::CatalogueChange& e) override {
        // The change is marked on the outcome recorded last, not on mCurrent. It therefore counts
        // against a file only once that file's end has been reported.
        if (e.kind == velmora::ChangeKind::kCodecMapEmptied && !mCatalogue.topLevelFiles.empty()) {
            mCatalogue.topLevelFiles.back().codecMapEmptied = true;
        }
        // Places are noted before the test of mWrites, so a caller can have them without keeping
        // the writes themselves.
        if (mWritePlaces && e.at.file != nullptr && e.at.line != 0) notePlace(e.at);
        if (!mWrites) return;
        // The caller's filter decides for each write whether it is dropped, kept, or kept along
        // with the element's attributes. Without a filter the write is kept without attributes.
        const KeptWrite kept = mKeepWrite != nullptr ? mKeepWrite(e) : KeptWrite::kWrite;
        if (kept == KeptWrite::kNothing) return;
        const std::vector<Entry>* attributes = nullptr;
        if (kept == KeptWrite::kWriteAndAttributes && e.attributes != nullptr) {
            std::vector<Entry> read;
            // The array alternates names and values and ends with a null name, hence the step of
            // two. The strings are copied, and keep() gives the list an address the write can
            // point to.
            for (const char* const* a = e.attributes; a[0] != nullptr; a += 2) {
                read.emplace_back(a[0], a[1]);
            }
            attributes = mTexts.keep(std::move(read));
        }
        mCatalogue.writes.push_back(catalogueWrite(e, mCurrent, mTexts, attributes));
        // Taken from the same counter as the findings' numbers, so that writes and findings can be
        // put into one order of events.
        mCatalogue.writes.back().sequence = static_cast<uint32_t>(mSequence++);
    }

    // Sorts each file's write places once the load is over.
    void finishPlaces() {
        for (auto& file : mCatalogue.writePlaces) {
            std::vector<uint64_t>& places = file.second;
            // Places noted in document order are already sorted, and the check spares them the
            // sort. A file included more than once can leave them out of order.
            if (!std::is_sorted(places.begin(), places.end())) {
                std::sort(places.begin(), places.end());
            }
            // std::unique drops only neighbours that are equal, so it has to follow the sort.
            // notePlace has caught no more than immediate repeats.
            places.erase(std::unique(places.begin(), places.end()), places.end());
            // Grown by doubling and thinned by the repeats: the load keeps
            // them as long as the catalogue.
            places.shrink_to_fit();
        }
    }

  private:
    // A searched file other than the main list found nowhere, where a
    // candidate is there but cannot be read as a file (a directory, a FIFO,
    // a symbolic link loop): each such
    // candidate is a finding as the same file at the profiling results' fixed
    // path is, though the load passes it over without a message.
    void obstaclesInTheWay(const velmora::SearchFailure& e) {
        for (size_t i = 0; i < e.candidateCount; ++i) {
            const int error = e.candidateErrors != nullptr ? e.candidateErrors[i] : ENOENT;
            const uint32_t type = e.candidateTypes != nullptr ? e.candidateTypes[i] : 0;
            // Nothing there, or a directory on the way that is not one or
            // cannot be searched: no file of that name is known to stand
            // there (the main list's own finding names such a directory).
            if (error == ENOENT || error == ENOTDIR || error == EACCES ||
                (error == 0 && type == 0)) {
                continue;
            }
            velmora::LoadLocation at;
            at.file = e.candidates[i];
            at.topLevelFile = e.candidates[i];
            // Past the filter above, an error of 0 means that something with a known type stands
            // there and is not a regular file. Any other error means that it could not be opened.
            const bool notRegular = error == 0;
            Finding& f = add(Finding::Kind::kMessage, at,
                             std::string(notRegular ? "not a regular file: " : "unable to open: ") +
                                 e.candidates[i]);
            // No file of its own was started: it belongs to the searched one.
            f.which = e.which;
            f.priority = 5;
            f.status = velmora::kStatusNotFound;
            f.osError = error;
            f.fileType = type;
            f.messageId = notRegular ? velmora::MessageId::kNotRegularFile
                                     : velmora::MessageId::kFileNotOpened;
            f.href = mTexts.intern(e.candidates[i]);
        }
    }

    // Only called with a file that is not null. The last file's list is remembered between calls
    // to avoid a map lookup for each write.
    void notePlace(const velmora::LoadLocation& at) {
        // Writes come file after file: look the file up only when it changes.
        if (mPlaces == nullptr || mPlacesFile != at.file) {
            // operator[] creates the list on the first write of a file, and finds it again when
            // the load returns to that file after an inclusion.
            mPlaces = &mCatalogue.writePlaces[at.file];
            mPlacesFile = at.file;
        }
        const uint64_t key = (static_cast<uint64_t>(at.line) << 32) | at.column;
        if (mPlaces->empty() || mPlaces->back() != key) mPlaces->push_back(key);
    }

    // Fills in what all findings share and takes the next sequence number. The caller completes
    // the finding through the returned reference, and must do so before it adds another one.
    Finding& add(Finding::Kind kind, const velmora::LoadLocation& at, std::string message) {
        Finding f;
        f.kind = kind;
        f.which = mCurrent;
        f.topLevelFile = mTexts.intern(at.topLevelFile);
        f.file = mTexts.intern(at.file);
        f.line = at.line;
        f.column = at.column;
        f.message = mTexts.intern(std::move(message));
        f.sequence = mSequence++;
        mCatalogue.findings.push_back(f);
        return mCatalogue.findings.back();
    }

    Catalogue& mCatalogue;
    TextPool& mTexts;
    const bool mWrites;
    const bool mPassedOver;
    const bool mWritePlaces;
    // The places of the file written last, and its path.
    std::vector<uint64_t>* mPlaces = nullptr;
    std::string mPlacesFile;
    KeptWrite (*const mKeepWrite)(const velmora::CatalogueChange&);
    // Next position among findings and writes.
    size_t mSequence = 0;
    velmora::ConfigFile mCurrent = velmora::ConfigFile::kMainList;
    bool mOutOfMemory = false;
    // The full path of a top-level file found missing at its open.
    std::string mNotFound;
};

}  // namespace

// One empty string that lives as long as the program, so pointers to it do not depend on any pool.
const std::string& noText() {
    static const std::string kNone;
    return kNone;
}

// The text gets an owner of its own here, while the overload below borrows from a pool.
KeptText keptText(std::string text) {
    return KeptText(std::make_shared<const std::string>(std::move(text)));
}

KeptText keptText(const std::shared_ptr<TextPool>& pool, const SharedText& text) {
    if (text.pooled() == nullptr) return KeptText();
    // The aliasing constructor of shared_ptr: the result points at the string but shares ownership
    // of the whole pool, so the pool stays alive as long as any text kept from it.
    return KeptText(std::shared_ptr<const std::string>(pool, text.pooled()));
}

// Null and empty text both become an empty SharedText; value() is the one that keeps them apart.
// Other text is tried against a small cache by address before the hash lookup.
SharedText TextPool::intern(const char* text) {
    if (text == nullptr || *text == '\0') return SharedText();
    Recent& recent = mRecent[(reinterpret_cast<uintptr_t>(text) >> 4) % kRecent];
    // The same address may hold different text by now, as a buffer can be reused, so the contents
    // are compared as well.
    if (recent.address == text && *recent.pooled == text) return SharedText(recent.pooled);
    const std::string* pooled = mTexts.find(text, nullptr);
    recent = Recent{text, pooled};
    return SharedText(pooled);
}

SharedText TextPool::intern(std::string text) {
    if (text.empty()) return SharedText();
    // The string is passed both as the text to look for and as storage to move from. It is moved
    // only if the text is new.
    return SharedText(mTexts.find(text, &text));
}

// Open addressing with linear probing over a table of pointers. The strings sit in separately
// allocated blocks that never move, so a returned pointer stays valid while the pool grows;
// interned texts can then be compared by pointer.
const std::string* TextPool::Strings::find(std::string_view text, std::string* owned) {
    // Keeps the table at most three quarters full, which also guarantees the probe loop an empty
    // slot to stop at. An empty table grows at once to 1024 slots, and those take 768 strings
    // before the next doubling.
    if ((mCount + 1) * 4 > mIndex.size() * 3) grow();
    // The mask stands in for a modulo and works only because the size is a power of two, as grow()
    // keeps it.
    const size_t mask = mIndex.size() - 1;
    size_t slot = std::hash<std::string_view>()(text) & mask;
    while (mIndex[slot] != nullptr) {
        if (*mIndex[slot] == text) return mIndex[slot];
        slot = (slot + 1) & mask;
    }
    if (mCount % kBlock == 0) mBlocks.push_back(std::make_unique<std::string[]>(kBlock));
    std::string& added = mBlocks.back()[mCount % kBlock];
    if (owned != nullptr) {
        // text may be a view into *owned, so this move must come after the last use of text.
        added = std::move(*owned);
    } else {
        added.assign(text.data(), text.size());
    }
    ++mCount;
    mIndex[slot] = &added;
    return &added;
}

// Only the pointers are placed anew, since a slot depends on the table size; the strings stay
// where they are. Entries are already distinct, so no comparison is needed.
void TextPool::Strings::grow() {
    std::vector<const std::string*> index(mIndex.empty() ? 1024 : mIndex.size() * 2);
    const size_t mask = index.size() - 1;
    for (const std::string* text : mIndex) {
        if (text == nullptr) continue;
        size_t slot = std::hash<std::string_view>()(*text) & mask;
        while (index[slot] != nullptr) slot = (slot + 1) & mask;
        index[slot] = text;
    }
    mIndex = std::move(index);
}

// Tells an absent value (null) from an empty one, which points to noText(). The rest goes into
// mValues, apart from the other texts, so that forgetWrites can release it alone.
OptionalText TextPool::value(const char* text) {
    if (text == nullptr) return OptionalText();
    if (*text == '\0') return OptionalText(&noText());
    return OptionalText(mValues.find(text, nullptr));
}

// Values, places and attribute lists handed out before are invalid after this, and so are writes
// that point to them. Texts from intern() stay. Swapping with an empty deque gives the memory
// back, which clear() need not do.
void TextPool::forgetWrites() {
    mValues = Strings();
    std::deque<WritePlace>().swap(mPlaces);
    std::deque<std::vector<Entry>>().swap(mAttributes);
}

const std::vector<Entry>* TextPool::keep(std::vector<Entry> attributes) {
    // A deque does not move its elements when it grows at the end, so the returned address stays
    // good for later calls.
    mAttributes.push_back(std::move(attributes));
    return &mAttributes.back();
}

const WritePlace& noPlace() {
    static const WritePlace kNone;
    return kNone;
}

// Consecutive writes from the same place share one record, which keeps each write small. Only the
// last record is compared, and one with attributes is never shared.
const WritePlace* TextPool::place(const WritePlace& content) {
    if (content.attributes == nullptr && !mPlaces.empty()) {
        const WritePlace& last = mPlaces.back();
        if (last.attributes == nullptr && last.which == content.which &&
            last.file.pooled() == content.file.pooled() &&
            last.codec.pooled() == content.codec.pooled() &&
            last.type.pooled() == content.type.pooled()) {
            return &last;
        }
    }
    mPlaces.push_back(content);
    return &mPlaces.back();
}

CatalogueWrite catalogueWrite(const velmora::CatalogueChange& change, velmora::ConfigFile which,
                              TextPool& texts, const std::vector<Entry>* attributes) {
    CatalogueWrite write;
    write.kind = change.kind;
    write.place =
        texts.place(WritePlace{which, texts.intern(change.at.file), texts.intern(change.codec),
                               texts.intern(change.type), attributes});
    write.line = change.at.line;
    write.column = change.at.column;
    write.key = texts.intern(change.key);
    write.value = texts.value(change.value);
    write.oldValue = texts.value(change.oldValue);
    return write;
}

// Null means either that the attributes were not kept with this write or that none has this name.
const std::string* CatalogueWrite::attribute(const char* name) const {
    if (place->attributes == nullptr) return nullptr;
    for (const Entry& a : *place->attributes) {
        if (a.first == name) return &a.second;
    }
    return nullptr;
}

Catalogue loadCatalogue(const std::string& root, const LoadOptions& options) {
    Catalogue catalogue;
    catalogue.root = root;
    catalogue.prefix = root;
    // Trailing slashes go, so that devicePath can look for the slash right after the prefix:
    // "/tmp/tree//" becomes "/tmp/tree", and "/" becomes an empty prefix.
    while (!catalogue.prefix.empty() && catalogue.prefix.back() == '/') {
        catalogue.prefix.pop_back();
    }

    FindingCollector collector(&catalogue, options);
    catalogue.overlay = options.overlay;
    if (options.writes) catalogue.writes.reserve(options.expectedWrites);
    // The constructor runs the whole load and reports to the collector as it goes, so the overlay
    // and the room for writes have to be set before this.
    auto parser = std::make_unique<const velmora::MediaCodecsXmlParser>(root.c_str(), &collector,
                                                                        options.overlay);
    catalogue.status = parser->initCheck();
    // An incomplete catalogue is not returned: running out of memory in any top-level file ends in
    // an exception, whatever the parser's own status says.
    if (catalogue.status == velmora::kStatusNoMemory || collector.outOfMemory()) {
        throw std::bad_alloc();
    }
    collector.finishPlaces();

    for (const auto& setting : globalSettingsOf(*parser)) {
        catalogue.settings.emplace_back(str(setting.first), str(setting.second));
    }
    // Counted even when options.codecs is off and no snapshots are taken.
    catalogue.codecCount = codecNamesOf(*parser).size();
    if (options.codecs) snapshotCodecs(*parser, &catalogue);
    if (options.keepParser != nullptr) *options.keepParser = std::move(parser);
    return catalogue;
}

void snapshotCodecs(const velmora::MediaCodecsXmlParser& parser, Catalogue* catalogue) {
    catalogue->codecs.clear();
    for (const AString& name : codecNamesOf(parser)) {
        CodecSnapshot codec;
        // A codec whose record cannot be read is left out, so codecs can hold fewer entries than
        // codecCount says.
        if (snapshotCodec(parser, str(name), &codec)) catalogue->codecs.push_back(std::move(codec));
    }
}

// Returns false with *codec untouched when the parser gives no record for the name. If only the
// quirks cannot be read, the result is still true and the list stays empty. Lack of memory throws
// in both cases.
bool snapshotCodec(const velmora::MediaCodecsXmlParser& parser, const std::string& name,
                   CodecSnapshot* codec) {
    velmora::CodecInfo info;
    if (unlessOutOfMemory(parser.getCodecInfo(name.c_str(), &info)) != velmora::kStatusOk) {
        return false;
    }
    codec->name = name;
    codec->isEncoder = info.isEncoder;
    codec->types.clear();
    codec->quirks.clear();
    for (const velmora::TypeInfo& type : info.types) {
        TypeSnapshot snapshot;
        snapshot.name = str(type.name);
        for (const auto& limit : type.limitDetails) {
            snapshot.limits.emplace_back(str(limit.first), str(limit.second));
        }
        for (const auto& feature : type.featureValues) {
            snapshot.featureValues.emplace_back(str(feature.first), str(feature.second));
        }
        for (const auto& feature : type.featureFlags) {
            snapshot.featureFlags.emplace_back(str(feature.first), feature.second);
        }
        codec->types.push_back(std::move(snapshot));
    }
    std::vector<AString> quirks;
    if (unlessOutOfMemory(parser.getQuirks(name.c_str(), &quirks)) == velmora::kStatusOk) {
        for (const AString& quirk : quirks) codec->quirks.push_back(str(quirk));
    }
    return true;
}

// With copied codecs this is a plain search. Otherwise records are read from the parser on first
// request and kept in mRead; a name without a record is kept as null, so it is not asked for
// again.
const CodecSnapshot* CodecRecords::find(const std::string& name) const {
    if (mCopied != nullptr) {
        for (const CodecSnapshot& codec : *mCopied) {
            if (codec.name == name) return &codec;
        }
        return nullptr;
    }
    const auto known = mRead.find(name);
    if (known != mRead.end()) return known->second.get();
    std::unique_ptr<CodecSnapshot> codec;
    if (contains(name)) {
        codec = std::make_unique<CodecSnapshot>();
        if (!snapshotCodec(*mParser, name, codec.get())) codec.reset();
    }
    // The map owns the record through a unique_ptr, so the pointer given out stays the same when
    // more records are added.
    return mRead.emplace(name, std::move(codec)).first->second.get();
}

bool CodecRecords::contains(const std::string& name) const {
    // find() calls back into contains() only when there are no copied codecs, so the two do not go
    // round in circles.
    if (mCopied != nullptr) return find(name) != nullptr;
    const std::vector<std::string>& all = names();
    // Binary search needs names() in ascending order, which here is the order the parser lists
    // them in.
    return std::binary_search(all.begin(), all.end(), name);
}

// Built on the first call and kept, so the returned reference stays valid as long as this object.
const std::vector<std::string>& CodecRecords::names() const {
    if (mNames == nullptr) {
        auto names = std::make_unique<std::vector<std::string>>();
        if (mCopied != nullptr) {
            for (const CodecSnapshot& codec : *mCopied) names->push_back(codec.name);
        } else {
            for (const AString& name : codecNamesOf(*mParser)) names->push_back(str(name));
        }
        mNames = std::move(names);
    }
    return *mNames;
}

// Also built once. When it reads from the parser, a codec whose record cannot be had is left out,
// so the list can be shorter than names().
const std::vector<std::pair<std::string, bool>>& CodecRecords::kinds() const {
    if (mKinds != nullptr) return *mKinds;
    auto out = std::make_unique<std::vector<std::pair<std::string, bool>>>();
    if (mCopied != nullptr) {
        for (const CodecSnapshot& codec : *mCopied) out->emplace_back(codec.name, codec.isEncoder);
    } else {
        for (const std::string& name : names()) {
            // Only the kind: the codec's record is not kept.
            velmora::CodecInfo info;
            if (unlessOutOfMemory(mParser->getCodecInfo(name.c_str(), &info)) ==
                velmora::kStatusOk) {
                out->emplace_back(name, info.isEncoder);
            }
        }
    }
    mKinds = std::move(out);
    return *mKinds;
}

std::map<AString, AString> globalSettingsOf(const velmora::MediaCodecsXmlParser& parser) {
    // A copy that ran out of memory leaves the map as it was. The map starts
    // with a key no setting can have (U+FFFF is not a character of an XML
    // document), so a copy that did not happen shows.
    static const AString kUnset("\xEF\xBF\xBF");
    std::map<AString, AString> settings{{kUnset, kUnset}};
    parser.getGlobalSettings(&settings);
    if (settings.count(kUnset) != 0) throw std::bad_alloc();
    return settings;
}

std::vector<AString> codecNamesOf(const velmora::MediaCodecsXmlParser& parser) {
    std::vector<AString> names;
    unlessOutOfMemory(parser.getCodecNames(&names));
    return names;
}

// Wraps the parser's status results so that lack of memory becomes an exception and cannot pass
// for an unknown codec. Every other status goes back to the caller unchanged.
int32_t unlessOutOfMemory(int32_t status) {
    if (status == velmora::kStatusNoMemory) throw std::bad_alloc();
    return status;
}

std::string describeStatus(int32_t status) {
    return std::string(velmora::statusName(status)) + " (" + std::to_string(status) + ")";
}

std::string countOf(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string missingMainListText(const Catalogue& catalogue) {
    std::string text = "no " + catalogue.mainListName + " in ";
    const std::vector<std::string>& searched = catalogue.mainListSearched;
    for (size_t i = 0; i < searched.size(); ++i) {
        // The separator is chosen by position: three directories read "A, B or C" and two read "A
        // or B".
        if (i > 0) text += i + 1 == searched.size() ? " or " : ", ";
        const std::string device = devicePath(catalogue, searched[i]);
        text += device.substr(0, device.rfind('/'));
    }
    for (const std::string& obstacle : catalogue.mainListObstacles) text += "; " + obstacle;
    return text;
}

// The slash test keeps a sibling from matching: with prefix "/tmp/tree", "/tmp/tree2/a" comes back
// unchanged, while "/tmp/tree/etc/a" gives "/etc/a". With an empty prefix, an absolute path comes
// back whole.
std::string devicePath(const Catalogue& catalogue, const std::string& fullPath) {
    const std::string& prefix = catalogue.prefix;
    if (fullPath.compare(0, prefix.size(), prefix) == 0 && fullPath.size() > prefix.size() &&
        fullPath[prefix.size()] == '/') {
        return fullPath.substr(prefix.size());
    }
    return fullPath;
}

// Returns the first such message, or null. The pointer leads into catalogue.findings, so it must
// not outlive the catalogue or a change to that list.
const Finding* mainListFailure(const Catalogue& catalogue) {
    for (const Finding& f : catalogue.findings) {
        if (f.which == velmora::ConfigFile::kMainList && f.kind == Finding::Kind::kMessage &&
            f.status != velmora::kStatusOk) {
            return &f;
        }
    }
    return nullptr;
}

// Comparing file with topLevelFile limits this to the results file itself; a missing file that it
// includes does not count.
bool isMissingProfilingResults(const Finding& f) {
    return f.kind == Finding::Kind::kMessage && f.which == velmora::ConfigFile::kProfilingResults &&
           f.file == f.topLevelFile && f.osError == ENOENT;
}

}  // namespace mediacodecs
