// SPDX-License-Identifier: Apache-2.0
// The language features over one document of a device tree: completion,
// hover, definition, references and the document's symbols. Each answers
// from the last load of the document's root (a Catalogue taken with
// LoadOptions::writes, so that it holds every write) and from the section
// classification the load itself uses, read through the tree's text as the
// editor holds it. The features speak in byte offsets of the document's
// text and in the library's file locations; the server turns both into the
// protocol's positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"
#include "lsp/TreeWalk.h"

namespace mediacodecs {
namespace lsp {

// The document a request is about, with what is known of its tree.
struct DocumentContext {
    // The last load of the document's root, with its writes, and check's
    // findings of it.
    const Catalogue& catalogue;
    const CheckReport& report;
    // The text of any file of the tree: the editor's buffer when it has the
    // file open, else the file on disk.
    const TextSource& source;
    // Full path as the load opens it (the root prefix included).
    std::string path;
    // The document's text as the editor holds it.
    std::string text;
    // Whether the client takes completions in snippet form (the cursor left
    // inside the quotes of what is inserted).
    bool snippets = false;
    // The walks of the load, shared by the requests on it; null to walk for
    // this request alone.
    SectionCache* sections = nullptr;
    // The load's codec records, read on demand from its parser; null to read
    // them from catalogue.codecs.
    const CodecRecords* codecs = nullptr;
};

// The record of the codec of that name in the document's load, or null.
const CodecSnapshot* codecOf(const DocumentContext& document, const std::string& name);
// Every codec of the document's load: name and whether it is an encoder.
std::vector<std::pair<std::string, bool>> codecKindsOf(const DocumentContext& document);

// The sections of the document: from its load's walks, or walked into *own.
const FileSections& sectionsOf(const DocumentContext& document, FileSections* own);

// Bytes [begin, end) of the document.
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;
};

// A place in some file of the tree, as the library counts: 1-based line and
// column in characters, without a byte-order mark; line 0 for the file as
// a whole (its beginning).
struct FileLocation {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
};

// Where a document byte stands as the library counts (FileLocation's line
// and column; see loadLocationOf).
FileLocation libraryLocation(const std::string& path, const std::string& text, size_t offset);

struct CompletionItem {
    enum class Kind { kElement, kAttribute, kValue, kFile, kCodec, kSetting };
    Kind kind = Kind::kElement;
    // What the list shows, and what replaces the bytes of replace.
    std::string label;
    std::string insertText;
    // A short line beside the label.
    std::string detail;
    ByteRange replace;
    // What the client matches against the bytes of replace it has typed
    // (they start with "<" for an element's name).
    std::string filterText;
    // insertText as a snippet, with the cursor's stops inside the quotes;
    // empty when the item has none or the client takes no snippets.
    std::string snippet;
    // Other bytes the item replaces: the end tag's name of an element whose
    // start tag's name it replaces, so that the two still match.
    std::vector<std::pair<ByteRange, std::string>> alsoReplaces;
};

// What may be written at offset: element names meaningful in the section
// there; the attributes the element takes that it does not have yet and
// that those it has leave allowed; an attribute's values (boolean
// spellings, limit names and units, includable files of the directory, the
// catalogue's codecs, settings and the codec's media types where an update
// names them). What an item inserts leaves every tag well-formed: an
// element's name comes with its "<", a new element with its required
// attributes and its end, an attribute with its blank and quotes, a value
// with its closing quote.
std::vector<CompletionItem> completion(const DocumentContext& document, size_t offset);

struct Hover {
    // Markdown.
    std::string text;
    ByteRange range;
};

// What the element at offset does where it stands; for a codec its kind,
// media types, final limits, features and quirks; for a Limit, Feature or
// Setting the values it wrote as the catalogue holds them in the end, and
// each one's last write.
std::optional<Hover> hover(const DocumentContext& document, size_t offset);

// An Include's file; a MediaCodec's first definition in the load.
std::vector<FileLocation> definition(const DocumentContext& document, size_t offset);

// Every write of the load to the codec of the MediaCodec element at offset,
// one location per element; without its creation unless
// includeDeclaration.
std::vector<FileLocation> references(const DocumentContext& document, size_t offset,
                                     bool includeDeclaration);

struct Symbol {
    // The protocol's SymbolKind.
    enum class Kind : int {
        kFile = 1,
        kNamespace = 3,
        kClass = 5,
        kProperty = 7,
        kField = 8,
        kConstant = 14,
        kBoolean = 17,
        kStruct = 23,
    };
    Kind kind = Kind::kNamespace;
    std::string name;
    std::string detail;
    // The element, start tag to end tag, and its name (or its tag's name).
    ByteRange range;
    ByteRange selection;
    std::vector<Symbol> children;
};

// Settings, Decoders and Encoders with their settings and codecs, each
// codec's media types with their limits and features, and its quirks, as
// they nest in the text.
std::vector<Symbol> documentSymbols(const std::string& text);

}  // namespace lsp
}  // namespace mediacodecs
