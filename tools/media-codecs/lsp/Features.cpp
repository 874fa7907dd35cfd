// SPDX-License-Identifier: Apache-2.0
// Hover, definition, references and the document's symbols. An element is
// tied to what the load did with it by its place: the observer's writes and
// findings carry the line and column of the element's start tag.

#include "lsp/Features.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "check/Checker.h"
#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Vocabulary.h"
#include "lsp/Cursor.h"
#include "lsp/Positions.h"

namespace mediacodecs {
namespace lsp {

namespace {

using P = velmora::MediaCodecsXmlParser;
using velmora::ChangeKind;
using velmora::ConfigFile;

// A name or value from the files, as inline code: escaped, and with a
// backtick fence longer than any run of backticks inside.
std::string code(const std::string& text) {
    const std::string shown = escapeText(text);
    size_t longest = 0;
    size_t run = 0;
    for (const char c : shown) {
        // Any other character resets the run, so "a``b`c" has a longest run of 2 and gets a fence
        // of 3.
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    // Without a blank in between, a backtick at either edge would merge with the fence and change
    // its length.
    const bool pad = !shown.empty() && (shown.front() == '`' || shown.back() == '`');
    return fence + (pad ? " " : "") + (shown.empty() ? std::string(" ") : shown) +
           (pad ? " " : "") + fence;
}

std::string location(const CatalogueWrite& write) {
    std::string out = escapeText(write.file().str());
    if (write.line != 0)
        out += ':' + std::to_string(write.line) + ':' + std::to_string(write.column);
    if (write.which() == ConfigFile::kPerformanceList) out += " (performance list)";
    if (write.which() == ConfigFile::kProfilingResults) out += " (profiling results)";
    return out;
}

bool writesLimit(ChangeKind kind) {
    return kind == ChangeKind::kLimitWritten || kind == ChangeKind::kLimitReplaced;
}
bool writesFeatureFlag(ChangeKind kind) {
    return kind == ChangeKind::kFeatureFlagWritten || kind == ChangeKind::kFeatureFlagReplaced;
}
bool writesFeatureValue(ChangeKind kind) {
    return kind == ChangeKind::kFeatureValueWritten || kind == ChangeKind::kFeatureValueReplaced;
}
bool writesSetting(ChangeKind kind) {
    return kind == ChangeKind::kSettingCreated || kind == ChangeKind::kSettingReplaced;
}

// Whether two writes are of the same entry: one limit key, feature or
// setting of one codec's media type.
bool sameEntry(const CatalogueWrite& a, const CatalogueWrite& b) {
    // Creating and replacing fall into the same group, so a first write and a later overwrite of
    // one key compare as the same entry. Group 0 collects the other kinds, which never match, not
    // even each other.
    const auto group = [](ChangeKind kind) {
        return writesLimit(kind)          ? 1
               : writesFeatureFlag(kind)  ? 2
               : writesFeatureValue(kind) ? 3
               : writesSetting(kind)      ? 4
                                          : 0;
    };
    return group(a.kind) != 0 && group(a.kind) == group(b.kind) && a.codec() == b.codec() &&
           a.type() == b.type() && a.key == b.key;
}

// Accepts a null codec, so callers can pass on the result of a failed lookup without checking it.
const TypeSnapshot* findType(const CodecSnapshot* codec, const std::string& name) {
    if (codec == nullptr) return nullptr;
    for (const TypeSnapshot& type : codec->types) {
        if (type.name == name) return &type;
    }
    return nullptr;
}

// The entry's value in the catalogue after the load, or nothing.
std::optional<std::string> finalValue(const DocumentContext& document,
                                      const CatalogueWrite& write) {
    const Catalogue& catalogue = document.catalogue;
    // Settings belong to the catalogue as a whole, so they are looked up by key alone, before any
    // codec or type is needed.
    if (writesSetting(write.kind)) {
        for (const Entry& setting : catalogue.settings) {
            if (setting.first == write.key) return setting.second;
        }
        return std::nullopt;
    }
    // A write can name a codec or type that is not in the final catalogue; it then has no final
    // value.
    const TypeSnapshot* type = findType(codecOf(document, write.codec()), write.type());
    if (type == nullptr) return std::nullopt;
    if (writesLimit(write.kind) || writesFeatureValue(write.kind)) {
        for (const Entry& e : writesLimit(write.kind) ? type->limits : type->featureValues) {
            if (e.first == write.key) return e.second;
        }
    }
    if (writesFeatureFlag(write.kind)) {
        for (const auto& e : type->featureFlags) {
            // A flag has no text of its own, so its boolean is put into words here, matching the
            // wording of typeSummary.
            if (e.first == write.key) return std::string(e.second ? "required" : "optional");
        }
    }
    return std::nullopt;
}

// A media type's final limits and features, one a line.
std::string typeSummary(const TypeSnapshot& type) {
    std::string out = "\nmedia type " + code(type.name) + "\n";
    for (const Entry& limit : type.limits) {
        out += "- limit " + code(limit.first) + " = " + code(limit.second) + "\n";
    }
    for (const auto& flag : type.featureFlags) {
        out += "- feature " + code(flag.first) + (flag.second ? " required" : " optional") + "\n";
    }
    for (const Entry& feature : type.featureValues) {
        out += "- feature " + code(feature.first) + " = " + code(feature.second) + "\n";
    }
    return out;
}

// Gives the codec's state after the whole load, whichever file or tag contributed to it, as
// Markdown: kind and name first, then each type's summary, then the quirks on one line.
std::string codecSummary(const CodecSnapshot& codec) {
    std::string out = std::string("**") + (codec.isEncoder ? "encoder" : "decoder") + "** " +
                      code(codec.name) + "\n";
    for (const TypeSnapshot& type : codec.types) out += typeSummary(type);
    if (!codec.quirks.empty()) {
        out += "\nquirks:";
        for (size_t i = 0; i < codec.quirks.size(); ++i) {
            out += (i == 0 ? " " : ", ") + code(codec.quirks[i]);
        }
        out += "\n";
    }
    return out;
}

// Joins one document's scanned tags with what the load recorded about them. Tags are addressed by
// index, and writes and findings are matched to a tag by the location of its start. It keeps a
// reference to the context, which must outlive it.
class Document {
  public:
    // sectionsOf either returns shared sections or fills mOwnSections and returns that, so
    // mSections is bound the same way in both cases.
    explicit Document(const DocumentContext& document)
        : mDocument(document), mSections(sectionsOf(document, &mOwnSections)) {}
    // mSections may refer to this object's own mOwnSections; a copied reference would still point
    // into the source object.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::vector<ScannedTag>& tags() const { return mSections.tags; }

    // The start tag at offset, or tags().size().
    size_t startTagAt(size_t offset) const {
        // End tags and tags without a name give the "none" result, so callers need just one
        // comparison with tags().size(). Self-closing tags are accepted as start tags.
        const size_t i = tagAt(tags(), offset);
        if (i < tags().size() &&
            (tags()[i].kind == ScannedTag::Kind::kEnd || tags()[i].name.empty())) {
            return tags().size();
        }
        return i;
    }

    // The section in force before the tag, that is, the one the element itself stands in, not one
    // it may open. The index must be below tags().size().
    P::Section sectionOf(size_t tag) const { return mSections.before[tag]; }

    FileLocation locate(size_t tag) const {
        return libraryLocation(mDocument.path, mDocument.text, tags()[tag].begin);
    }

    // The writes the load made at the element's start tag.
    std::vector<const CatalogueWrite*> writesOf(size_t tag) const {
        // The tag's offset is converted into the load's own line and column, since those are what
        // the writes carry. File, line and column must all agree, because included files can have
        // elements at the same position.
        const FileLocation at = locate(tag);
        std::vector<const CatalogueWrite*> out;
        for (const CatalogueWrite& write : mDocument.catalogue.writes) {
            if (write.file() == at.file && write.line == at.line && write.column == at.column) {
                out.push_back(&write);
            }
        }
        return out;
    }

    // check's findings at the element's start tag.
    std::vector<const CheckFinding*> findingsOf(size_t tag) const {
        const FileLocation at = locate(tag);
        std::vector<const CheckFinding*> out;
        for (const CheckFinding& finding : mDocument.report.findings) {
            if (finding.at.fullPath == at.file && finding.at.line == at.line &&
                finding.at.column == at.column) {
                out.push_back(&finding);
            }
        }
        return out;
    }

    // The name of the codec a MediaCodec start tag names, or "".
    static std::string codecName(const ScannedTag& tag) {
        const ScannedAttribute* name = tag.attribute("name");
        // An empty result covers three cases: another element, a missing name and an empty name.
        // Callers treat it as no codec.
        return tag.name == "MediaCodec" && name != nullptr ? name->value : std::string();
    }

  private:
    const DocumentContext& mDocument;
    // Must stay declared before mSections: members are initialised in declaration order, and the
    // constructor passes this one to sectionsOf to be filled.
    FileSections mOwnSections;
    const FileSections& mSections;
};

std::string whatItDoes(const Document& doc, size_t index) {
    const ScannedTag& tag = doc.tags()[index];
    const P::Section section = doc.sectionOf(index);
    // A bit mask with one bit per section: section number 2, for example, is tested with 1u << 2,
    // which is 4. A mask of 0 means the element has no place in any section.
    const uint32_t homes = P::sectionsWhereMeaningful(tag.name.c_str());
    std::string out = "**" + escapeText(tag.name) + "** " + standingIn(section) + ": ";
    // The order of the cases matters: an element with a role here is described by it, and only
    // then is the first tag taken as the root.
    if ((homes & (1u << section)) != 0) {
        out += roleOf(tag.name, section);
    } else if (index == 0) {
        out += "the file's root element, whose name is not read.";
    } else {
        // In the words of check's classification of this element: passed
        // over with everything inside, or only itself.
        bool contentRead = false;
        // One finding that reports the content as read is enough; with no finding at all the
        // element counts as passed over with its content.
        for (const CheckFinding* finding : doc.findingsOf(index)) {
            contentRead = contentRead || finding->effect == Effect::kPassedOverContentRead;
        }
        out += homes == 0
                   ? "not an element of the configuration; the load passes "
                   : "passed over here (it belongs " + belongsIn(homes) + "); the load passes ";
        out += contentRead ? "over the element itself, but reads what is inside it."
                           : "it over with everything inside it.";
    }
    return out + "\n";
}

}  // namespace

// The caller supplies own as storage for the case without shared sections. The result may refer to
// it, so own has to live as long as the result is used.
const FileSections& sectionsOf(const DocumentContext& document, FileSections* own) {
    if (document.sections != nullptr) {
        // Shared sections spare walking the document again for each request; the local walk below
        // takes the same inputs.
        return document.sections->sectionsOf(document.catalogue, document.source, document.path,
                                             document.text);
    }
    *own = walkSections(document.catalogue, document.source, document.path, document.text);
    return *own;
}

// Uses the context's prepared records when there are any; otherwise records are built from the
// catalogue for this one lookup, which costs more when repeated.
const CodecSnapshot* codecOf(const DocumentContext& document, const std::string& name) {
    if (document.codecs != nullptr) return document.codecs->find(name);
    return CodecRecords(document.catalogue.codecs).find(name);
}

std::vector<std::pair<std::string, bool>> codecKindsOf(const DocumentContext& document) {
    if (document.codecs != nullptr) return document.codecs->kinds();
    return CodecRecords(document.catalogue.codecs).kinds();
}

// Gives positions as the load counts them, so that they can be compared directly with those of
// writes and findings. Protocol positions must not be mixed in here.
FileLocation libraryLocation(const std::string& path, const std::string& text, size_t offset) {
    FileLocation at{path, 0, 0};
    loadLocationOf(text, offset, &at.line, &at.column);
    return at;
}

// Builds the text from general to specific: the element's role, check's findings on it, the codec
// or type it names as finally loaded, and the entries written at this tag. Outside a named start
// tag there is no hover.
std::optional<Hover> hover(const DocumentContext& document, size_t offset) {
    const Document doc(document);
    const size_t index = doc.startTagAt(offset);
    if (index == doc.tags().size()) return std::nullopt;
    const ScannedTag& tag = doc.tags()[index];
    std::string text = whatItDoes(doc, index);
    for (const CheckFinding* finding : doc.findingsOf(index)) {
        text += "\n" + escapeText(finding->message) + " [" + finding->rule->id + "]\n";
    }

    const Catalogue& catalogue = document.catalogue;
    if (tag.name == "MediaCodec") {
        // A nameless tag looks up "", and a codec the load did not keep is not found; in both
        // cases the summary is left out.
        if (const CodecSnapshot* codec = codecOf(document, Document::codecName(tag))) {
            text += "\n" + codecSummary(*codec);
        }
    }
    if (tag.name == "Type") {
        // A type name is unique only within its codec, so the enclosing MediaCodec has to be found
        // first.
        const ScannedTag* codecTag = enclosingCodec(doc.tags(), index);
        const ScannedAttribute* name = tag.attribute("name");
        const CodecSnapshot* codec =
            codecTag != nullptr ? codecOf(document, Document::codecName(*codecTag)) : nullptr;
        if (const TypeSnapshot* type = findType(codec, name != nullptr ? name->value : "")) {
            text += typeSummary(*type);
        }
    }
    bool wrote = false;
    for (const CatalogueWrite* write : doc.writesOf(index)) {
        // Writes of other kinds, such as the creation of a codec, have no single entry whose value
        // could be shown.
        if (!writesLimit(write->kind) && !writesFeatureFlag(write->kind) &&
            !writesFeatureValue(write->kind) && !writesSetting(write->kind)) {
            continue;
        }
        if (!wrote) text += "\n";
        wrote = true;
        const std::optional<std::string> value = finalValue(document, *write);
        const CatalogueWrite* last = write;
        // Keeps the last match, so if a limit is written at three places, hovering over the first
        // shows the final value and points to the third. Both pointers refer to elements of
        // catalogue.writes, so comparing addresses below tells whether this write is the last.
        for (const CatalogueWrite& w : catalogue.writes) {
            if (sameEntry(w, *write)) last = &w;
        }
        std::string what = writesSetting(write->kind) ? "setting "
                           : writesLimit(write->kind) ? "limit "
                                                      : "feature ";
        text += "- " + what + code(write->key) + " = " +
                (value ? code(*value) : std::string("(not in the catalogue)")) +
                (last == write ? ", written here" : ", last written at " + location(*last)) + "\n";
    }
    return Hover{text, ByteRange{tag.begin, tag.end}};
}

// An Include leads to its file, a MediaCodec to the place where the load created the codec of that
// name. Any other element gives an empty list.
std::vector<FileLocation> definition(const DocumentContext& document, size_t offset) {
    const Document doc(document);
    const size_t index = doc.startTagAt(offset);
    if (index == doc.tags().size()) return {};
    const ScannedTag& tag = doc.tags()[index];
    if (tag.name == "Include") {
        const ScannedAttribute* href = tag.attribute("href");
        // A name that breaks the rule for includes is turned down before a path is built from it.
        if (href == nullptr || !followsIncludeNamingRule(href->value)) return {};
        // The file as the load would read it: an open buffer or on disk.
        const std::string path = includeDirectory(document.path) + "/" + href->value;
        std::error_code error;
        // The path must have text and be either a regular file or absent from disk, as with an
        // unsaved buffer; a directory is refused. The error_code overloads keep file system errors
        // from throwing.
        if (document.source(path) && (std::filesystem::is_regular_file(path, error) ||
                                      !std::filesystem::exists(path, error))) {
            // Line and column 0 stand for the file as a whole.
            return {FileLocation{path, 0, 0}};
        }
        return {};
    }
    const std::string codec = Document::codecName(tag);
    if (codec.empty()) return {};
    for (const CatalogueWrite& write : document.catalogue.writes) {
        // Only the creating write counts, so a tag that updates a codec leads to the tag that
        // first defined it, possibly in another file.
        if (write.kind == ChangeKind::kCodecCreated && write.codec() == codec) {
            return {FileLocation{write.file(), write.line, write.column}};
        }
    }
    return {};
}

// Lists the places where the load wrote to the codec, in the order of the writes. A tag that
// mentions the codec without causing a write is therefore not included.
std::vector<FileLocation> references(const DocumentContext& document, size_t offset,
                                     bool includeDeclaration) {
    const Document doc(document);
    const size_t index = doc.startTagAt(offset);
    if (index == doc.tags().size()) return {};
    const std::string codec = Document::codecName(doc.tags()[index]);
    if (codec.empty()) return {};
    std::vector<FileLocation> out;
    bool declarationSeen = false;
    for (const CatalogueWrite& write : document.catalogue.writes) {
        if (write.codec() != codec) continue;
        // Just the first creation is taken as the declaration; a later creation of the same name
        // is listed like any other write.
        if (write.kind == ChangeKind::kCodecCreated && !declarationSeen) {
            declarationSeen = true;
            if (!includeDeclaration) continue;
        }
        const FileLocation at{write.file(), write.line, write.column};
        // One element can cause several writes in a row at the same place, which are folded into
        // one entry. Only neighbours are compared, so a place that comes up again later is listed
        // again.
        if (!out.empty() && out.back().file == at.file && out.back().line == at.line &&
            out.back().column == at.column) {
            continue;
        }
        out.push_back(at);
    }
    return out;
}

namespace {

// The symbol of an element that has one, and its kind.
std::optional<Symbol> symbolOf(const ScannedTag& tag) {
    Symbol symbol;
    const ScannedAttribute* name = tag.attribute("name");
    // Section elements are labelled with their own element name, so they get a symbol without a
    // "name" attribute.
    if (tag.name == "Settings" || tag.name == "Decoders" || tag.name == "Encoders") {
        symbol.kind = Symbol::Kind::kNamespace;
        symbol.name = tag.name;
        symbol.selection = ByteRange{tag.nameBegin, tag.nameEnd};
        return symbol;
    }
    static constexpr struct {
        const char* element;
        Symbol::Kind kind;
    } kNamed[] = {
        {"Setting", Symbol::Kind::kProperty}, {"MediaCodec", Symbol::Kind::kClass},
        {"Type", Symbol::Kind::kStruct},      {"Limit", Symbol::Kind::kField},
        {"Feature", Symbol::Kind::kBoolean},  {"Quirk", Symbol::Kind::kConstant},
    };
    for (const auto& named : kNamed) {
        if (tag.name != named.element) continue;
        // Without the attribute there is neither a label nor a range to select, so the element
        // gets no symbol.
        if (name == nullptr) return std::nullopt;
        symbol.kind = named.kind;
        // An empty name is shown as two quotes so that the symbol's label is never empty.
        symbol.name = name->value.empty() ? std::string("\"\"") : escapeText(name->value);
        symbol.selection = ByteRange{name->valueBegin, name->valueEnd};
        // The detail: the element and the attributes besides "name".
        symbol.detail = tag.name;
        for (const ScannedAttribute& a : tag.attributes) {
            if (a.name != "name") symbol.detail += " " + a.name + "=" + escapeText(a.value);
        }
        return symbol;
    }
    return std::nullopt;
}

}  // namespace

// Builds the symbol tree in one pass over the tags, with a stack of open elements. It needs only
// the text, not a finished load, and copes with unclosed elements and stray end tags.
std::vector<Symbol> documentSymbols(const std::string& text) {
    const std::vector<ScannedTag> tags = scanTags(text);
    std::vector<Symbol> top;
    // The open elements: each one's symbol, when it has one, is built in
    // place and moved into its parent's children at its end.
    struct Open {
        size_t tag;
        std::optional<Symbol> symbol;
    };
    std::vector<Open> open;
    // end: the byte after the element.
    const auto close = [&](Open&& element, size_t end) {
        // An element without a symbol vanishes from the tree, but its children do not: they were
        // already attached to the nearest open ancestor that has one, or to the top level.
        if (!element.symbol) return;
        Symbol symbol = std::move(*element.symbol);
        symbol.range = ByteRange{tags[element.tag].begin, end};
        // The element must already be off the stack here, or it would be found as its own parent.
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            if (it->symbol) {
                it->symbol->children.push_back(std::move(symbol));
                return;
            }
        }
        top.push_back(std::move(symbol));
    };
    for (size_t i = 0; i < tags.size(); ++i) {
        const ScannedTag& tag = tags[i];
        if (tag.kind == ScannedTag::Kind::kEnd) {
            // Searches from the innermost element outwards; an end tag that matches nothing open
            // is ignored.
            for (size_t j = open.size(); j > 0; --j) {
                if (tags[open[j - 1].tag].name != tag.name) continue;
                // Pops down to and including the match. In <Decoders><MediaCodec
                // name="a"></Decoders> the codec ends where </Decoders> begins, and Decoders ends
                // behind it.
                while (open.size() >= j) {
                    // The matched element ends with this tag; the unclosed
                    // ones inside it end before it.
                    const size_t end = open.size() == j ? tag.end : tag.begin;
                    Open element = std::move(open.back());
                    open.pop_back();
                    close(std::move(element), end);
                }
                break;
            }
            continue;
        }
        Open element{i, symbolOf(tag)};
        if (tag.kind == ScannedTag::Kind::kEmpty) {
            close(std::move(element), tag.end);
        } else {
            open.push_back(std::move(element));
        }
    }
    // Elements never closed run to the end of the text.
    while (!open.empty()) {
        // Innermost elements go first, so each symbol has all its children before it is moved into
        // its own parent.
        Open element = std::move(open.back());
        open.pop_back();
        close(std::move(element), text.size());
    }
    return top;
}

}  // namespace lsp
}  // namespace mediacodecs
