// SPDX-License-Identifier: Apache-2.0
// The editor's open buffers: their text as the client last sent it, and the
// changes it sends, applied in order.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "lsp/Positions.h"

namespace mediacodecs::lsp {

// One open document.
struct Document {
    // The URI exactly as the client sent it; diagnostics go back under it.
    std::string uri;
    // Its local path, or "" for a URI that names no local file.
    std::string path;
    std::string languageId;
    // The client's version of the text.
    int64_t version = 0;
    // The whole text, UTF-8.
    std::string text;
};

// Applies one TextDocumentContentChangeEvent to text: with a "range", its
// bytes are replaced by "text"; without one, "text" is the whole new text.
// Throws InvalidParams (lsp/Params.h), naming the field as within where,
// when change is not of that shape; text is then unchanged.
void applyChange(std::string* text, const nlohmann::json& change, PositionEncoding encoding,
                 const std::string& where = "contentChanges[]");

// The open documents, by URI.
class DocumentStore {
  public:
    // Opens (or opens again) a document.
    Document& open(Document document);
    // The document, or null when it is not open.
    const Document* find(const std::string& uri) const;
    Document* find(const std::string& uri);
    // The document open under a local path, or null.
    const Document* findPath(const std::string& path) const;
    void close(const std::string& uri);
    const std::map<std::string, Document>& all() const { return mDocuments; }

  private:
    std::map<std::string, Document> mDocuments;
};

}  // namespace mediacodecs::lsp
