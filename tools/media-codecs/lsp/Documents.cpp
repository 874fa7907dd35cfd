// SPDX-License-Identifier: Apache-2.0

#include "lsp/Documents.h"

#include <utility>

#include "lsp/Params.h"

namespace mediacodecs::lsp {

// Keeps open buffers in step with the client: a map by URI holds them, and applyChange edits one
// buffer's text in place. Each change's positions refer to the text left by the one before, so
// changes must be applied in the order received.
void applyChange(std::string* text, const nlohmann::json& change, PositionEncoding encoding,
                 const std::string& where) {
    const std::string& replacement = stringField(change, "text", where);
    const auto range = change.find("range");
    if (range == change.end() || range->is_null()) {
        *text = replacement;
        return;
    }
    // Both ends are read and converted before the text is touched, so a malformed position throws
    // with the text intact.
    const std::string rangePath = fieldPath(where, "range");
    const Position from = positionField(*range, "start", rangePath);
    const Position to = positionField(*range, "end", rangePath);
    size_t start = offsetOf(*text, from, encoding);
    size_t end = offsetOf(*text, to, encoding);
    // A reversed range is put in order, since end - start would wrap around.
    if (end < start) std::swap(start, end);
    text->replace(start, end - start, replacement);
}

Document& DocumentStore::open(Document document) {
    std::string uri = document.uri;
    Document& slot = mDocuments[uri];
    slot = std::move(document);
    return slot;
}

const Document* DocumentStore::find(const std::string& uri) const {
    const auto it = mDocuments.find(uri);
    return it == mDocuments.end() ? nullptr : &it->second;
}

Document* DocumentStore::find(const std::string& uri) {
    const auto it = mDocuments.find(uri);
    return it == mDocuments.end() ? nullptr : &it->second;
}

const Document* DocumentStore::findPath(const std::string& path) const {
    // Documents without a local path all hold "", so an empty path would match one of them.
    if (path.empty()) return nullptr;
    for (const auto& entry : mDocuments) {
        if (entry.second.path == path) return &entry.second;
    }
    return nullptr;
}

void DocumentStore::close(const std::string& uri) {
    mDocuments.erase(uri);
}

}  // namespace mediacodecs::lsp
