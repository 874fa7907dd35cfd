// SPDX-License-Identifier: Apache-2.0
#include "lsp/Rename.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "lsp/Params.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"
#include "lsp/XmlScan.h"

namespace mediacodecs::lsp {

namespace {

// The protocol's RequestFailed: the request was well formed but cannot be carried out, unlike
// InvalidParams, which the field readers throw.
constexpr int kRequestFailed = -32803;

// The name under the cursor: a MediaCodec's or a Setting's name attribute.
struct Target {
    std::string element;
    std::string name;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
};

// The cursor counts from the first character of the attribute's name up to and including the place
// just after the value's last character, where an editor leaves it after a word. An end tag,
// another element or a value whose quote is not closed gives no target.
std::optional<Target> targetAt(const std::string& text, size_t offset) {
    const std::vector<ScannedTag> tags = scanTags(text);
    const size_t index = tagAt(tags, offset);
    // tagAt answers with the size of the list when no tag is at offset, so this must come before
    // the indexing below.
    if (index == tags.size()) return std::nullopt;
    const ScannedTag& tag = tags[index];
    if (tag.kind == ScannedTag::Kind::kEnd || (tag.name != "MediaCodec" && tag.name != "Setting")) {
        return std::nullopt;
    }
    const ScannedAttribute* name = tag.attribute("name");
    if (name == nullptr || !name->hasValue || !name->valueClosed || offset < name->nameBegin ||
        offset > name->valueEnd) {
        return std::nullopt;
    }
    return Target{tag.name, name->value, name->valueBegin, name->valueEnd};
}

std::string what(const Target& target) {
    return target.element == "MediaCodec" ? "codec" : "setting";
}

// Why newName cannot replace the target's name, or "".
std::string refusal(const Target& target, const std::string& newName, const LoadResult& load) {
    const Catalogue& catalogue = load.catalogue;
    const std::string subject = "cannot rename " + what(target) + " '" + escapeText(target.name) +
                                "' to '" + escapeText(newName) + "': ";
    // Must come first, since front() and back() below are undefined on an empty string.
    if (newName.empty()) return subject + "a name cannot be empty";
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    if (blank(newName.front()) || blank(newName.back())) {
        return subject + "a name cannot start or end with a blank";
    }
    for (const char c : newName) {
        // Without the cast, the bytes of a non-ASCII name could be negative where char is signed
        // and be refused as control characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return subject + "a name cannot hold a control character";
    }
    bool taken = false;
    // Codecs and settings are separate sets of names: a setting may take a name that a codec has,
    // and the reverse.
    if (target.element == "MediaCodec") {
        taken = load.codecs->contains(newName);
    } else {
        for (const Entry& setting : catalogue.settings) taken = taken || setting.first == newName;
    }
    return taken ? subject + "a " + what(target) + " of that name is already defined" : "";
}

// The new name as the value between quote characters holds it.
std::string asValue(const std::string& name, char quote) {
    // The new name is literal text, so each "&" is escaped, even one that looks like a reference.
    // Of the two quotes only the enclosing one needs it: a"b becomes a&quot;b between double
    // quotes and stays as it is between single ones.
    std::string out;
    for (const char c : name) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == quote) {
            out += quote == '"' ? "&quot;" : "&apos;";
        } else {
            out += c;
        }
    }
    return out;
}

Json position(const Position& p) {
    return Json{{"line", p.line}, {"character", p.character}};
}

Json range(const std::string& text, size_t begin, size_t end, PositionEncoding encoding) {
    return Json{{"start", position(positionOf(text, begin, encoding))},
                {"end", position(positionOf(text, end, encoding))}};
}

// Every file the load reads, and the document itself.
std::vector<std::string> filesOf(const Catalogue& catalogue, const std::string& document) {
    // Files keep the order in which they are first met, and seen drops repeats, so a file included
    // from several places is scanned once.
    std::vector<std::string> files;
    std::set<std::string> seen;
    const auto add = [&](const std::string& path) {
        if (!path.empty() && seen.insert(path).second) files.push_back(path);
    };
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (!file.notFound) add(file.path);
    }
    for (const Catalogue::Inclusion& inclusion : catalogue.inclusions) add(inclusion.path);
    // Added last and whatever the load read, so that the name under the cursor is among those
    // searched.
    add(document);
    return files;
}

struct Place {
    std::string path;
    std::string text;
    size_t offset = 0;
};

// Malformed parameters throw from the field readers; a URI that is no file path gives nullopt,
// which each caller answers in its own way.
std::optional<Place> placeOf(const Json& params, Server& server) {
    const std::string uri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
    const Position position = positionField(params, "position", "");
    Place place;
    place.path = pathOfUri(uri);
    if (place.path.empty()) return std::nullopt;
    const Document* document = server.document(uri);
    // The position refers to the text the client sees, so an open document's text is preferred to
    // what the server reads for the path.
    place.text = document != nullptr ? document->text : server.textOf(place.path);
    place.offset = offsetOf(place.text, position, server.positionEncoding());
    return place;
}

Reply prepareRename(const Json& params, Server& server) {
    const std::optional<Place> place = placeOf(params, server);
    // A null result is the protocol's way of saying that nothing can be renamed here, so the
    // client does not ask for a new name.
    if (!place) return Json(nullptr);
    const std::optional<Target> target = targetAt(place->text, place->offset);
    if (!target) return Json(nullptr);
    return Json{{"range", range(place->text, target->valueBegin, target->valueEnd,
                                server.positionEncoding())},
                {"placeholder", target->name}};
}

Reply rename(const Json& params, Server& server) {
    // Copied, as stringField returns a reference into params.
    const std::string newName = stringField(params, "newName", "");
    const std::optional<Place> place = placeOf(params, server);
    const std::optional<Target> target =
        place ? targetAt(place->text, place->offset) : std::nullopt;
    // Covers both a URI without a path and a cursor away from a name, because a missing place
    // leaves target empty as well.
    if (!target) {
        return Reply::error(kRequestFailed, "only the name of a codec or a setting is renamed");
    }
    const LoadResult* load =
        server.loadFor(stringField(field(params, "textDocument", ""), "uri", "textDocument"));
    if (load == nullptr) return Reply::error(kRequestFailed, "the file belongs to no device tree");
    // Checked before any edit is built, so a refused name yields an error and never a partial set
    // of changes.
    const std::string problem = refusal(*target, newName, *load);
    if (!problem.empty()) return Reply::error(kRequestFailed, problem);
    Json changes = Json::object();
    if (newName == target->name) return Json{{"changes", changes}};
    for (const std::string& path : filesOf(load->catalogue, place->path)) {
        const std::string text = server.textOf(path);
        Json edits = Json::array();
        for (const ScannedTag& tag : scanTags(text)) {
            // The element must match as well as the value, so renaming a codec leaves a setting of
            // the same name alone. Every matching tag is edited, in each file, which keeps
            // repeated definitions of one codec together.
            if (tag.kind == ScannedTag::Kind::kEnd || tag.name != target->element) continue;
            const ScannedAttribute* name = tag.attribute("name");
            if (name == nullptr || !name->valueClosed || name->value != target->name) continue;
            // All ranges are measured in the text as it was before any edit, as the protocol
            // expects, so a longer or shorter new name does not shift the later ones.
            edits.push_back(Json{
                {"range", range(text, name->valueBegin, name->valueEnd, server.positionEncoding())},
                {"newText", asValue(newName, text[name->valueBegin - 1])}});
        }
        if (!edits.empty()) changes[server.uriOf(path)] = std::move(edits);
    }
    return Json{{"changes", std::move(changes)}};
}

}  // namespace

void registerRename(Server& server) {
    server.onRequest("textDocument/prepareRename", prepareRename);
    server.onRequest("textDocument/rename", rename);
    // prepareProvider announces prepareRename, so a client can ask for the range and the current
    // name before it prompts for the new one.
    server.setCapability("renameProvider", Json{{"prepareProvider", true}});
}

}  // namespace mediacodecs::lsp
