// SPDX-License-Identifier: Apache-2.0
#include "lsp/InlayHints.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "check/Escape.h"
#include "lsp/Params.h"
#include "lsp/Server.h"
#include "lsp/Uri.h"
#include "lsp/XmlScan.h"

namespace mediacodecs::lsp {

namespace {

using velmora::ChangeKind;

// Which entries a write writes: 1 limits, 2 feature flags, 3 feature
// values, 4 settings, 0 none of them.
int entryGroup(ChangeKind kind) {
    // The written and replaced kinds of an entry share a number, so that its first write and every
    // later overwrite come to the same key in keyOf.
    switch (kind) {
        case ChangeKind::kLimitWritten:
        case ChangeKind::kLimitReplaced:
            return 1;
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureFlagReplaced:
            return 2;
        case ChangeKind::kFeatureValueWritten:
        case ChangeKind::kFeatureValueReplaced:
            return 3;
        case ChangeKind::kSettingCreated:
        case ChangeKind::kSettingReplaced:
            return 4;
        // hints skips writes of group 0, so a kind not listed above gets no hint and counts as no
        // entry's last write.
        default:
            return 0;
    }
}

using EntryKey = std::tuple<int, std::string, std::string, std::string>;

// The group is part of the key so that a limit and a feature with the same codec, type and key
// stay separate entries.
EntryKey keyOf(const CatalogueWrite& write) {
    return EntryKey{entryGroup(write.kind), write.codec(), write.type(), write.key};
}

// A feature flag reads as a word: "true" gives "required", any other value "optional". A write
// without a value gives an empty string.
std::string shownValue(const CatalogueWrite& write) {
    if (!write.value) return "";
    if (entryGroup(write.kind) == 2) return *write.value == "true" ? "required" : "optional";
    return escapeText(*write.value);
}

std::string fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works in two passes: the load's writes are indexed by entry and by place, then the text's tags
// are looked up by place and each write there is compared with its entry's last one.
Json hints(const Json& params, Server& server) {
    Json out = Json::array();
    const std::string uri = stringField(field(params, "textDocument", ""), "uri", "textDocument");
    const std::string path = pathOfUri(uri);
    const LoadResult* load = path.empty() ? nullptr : server.loadFor(uri);
    if (load == nullptr) return out;
    const Catalogue& catalogue = load->catalogue;
    const Document* document = server.document(uri);
    const std::string text = document != nullptr ? document->text : server.textOf(path);
    const PositionEncoding encoding = server.positionEncoding();
    const Json& range = field(params, "range", "");
    const size_t first = positionField(range, "start", "range").line + size_t{1};
    const size_t last = positionField(range, "end", "range").line + size_t{1};

    // The last write of every entry, and this file's writes by place.
    std::map<EntryKey, const CatalogueWrite*> lastOf;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<const CatalogueWrite*>> here;
    for (const CatalogueWrite& write : catalogue.writes) {
        if (entryGroup(write.kind) == 0) continue;
        // Each write replaces the one before it under its key, so the last in the order of
        // catalogue.writes remains. The maps hold pointers into that vector, which must not change
        // while they are used.
        lastOf[keyOf(write)] = &write;
        if (write.file() == path) here[{write.line, write.column}].push_back(&write);
    }

    for (const ScannedTag& tag : scanTags(text)) {
        if (tag.kind == ScannedTag::Kind::kEnd || !tag.complete ||
            (tag.name != "Limit" && tag.name != "Feature" && tag.name != "Setting")) {
            continue;
        }
        uint32_t line = 0;
        uint32_t column = 0;
        // Gives the tag's start in the load's own counting, since the lookup in here needs exactly
        // the line and column a write recorded.
        loadLocationOf(text, tag.begin, &line, &column);
        if (line < first || line > last) continue;
        const auto writes = here.find({line, column});
        if (writes == here.end()) continue;
        std::vector<std::string> labels;
        for (const CatalogueWrite* write : writes->second) {
            // The key is sure to be there: every write in here was also entered in lastOf.
            const CatalogueWrite* final = lastOf[keyOf(*write)];
            // Codecs lost with a failed main list hold nothing in the end.
            if (final == write ||
                (entryGroup(write->kind) != 4 && !load->codecs->contains(write->codec().str()))) {
                continue;
            }
            // The key is put in front only when the element made several writes, to tell their
            // values apart; a single one reads like "60-90 (media_codecs_performance.xml:18)".
            labels.push_back((writes->second.size() > 1 ? escapeText(write->key.str()) + " " : "") +
                             shownValue(*final) + " (" + escapeText(fileName(final->file())) + ":" +
                             std::to_string(final->line) + ")");
        }
        if (labels.empty()) continue;
        std::string label = "\u2192 ";
        for (size_t i = 0; i < labels.size(); ++i) label += (i == 0 ? "" : ", ") + labels[i];
        const Position at = positionOf(text, tag.end, encoding);
        out.push_back(Json{{"position", {{"line", at.line}, {"character", at.character}}},
                           {"label", label},
                           {"paddingLeft", true}});
    }
    return out;
}

}  // namespace

void registerInlayHints(Server& server) {
    server.onRequest("textDocument/inlayHint",
                     [](const Json& params, Server& s) -> Reply { return hints(params, s); });
    server.setCapability("inlayHintProvider", true);
}

}  // namespace mediacodecs::lsp
