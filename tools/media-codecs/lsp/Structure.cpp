// SPDX-License-Identifier: Apache-2.0
#include "lsp/Structure.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "check/Checker.h"
#include "lsp/Params.h"
#include "lsp/Server.h"
#include "lsp/TreeWalk.h"
#include "lsp/Uri.h"
#include "lsp/XmlScan.h"

namespace mediacodecs::lsp {

namespace {

// One document's text and tags, and its positions in the agreed encoding.
class Text {
  public:
    // Serves a single request: the text is copied and scanned once here. An open buffer wins over
    // the disk, and a URI that is neither open nor a local path leaves the text empty.
    Text(const Json& params, Server& server) : mServer(server) {
        const std::string uri =
            stringField(field(params, "textDocument", ""), "uri", "textDocument");
        mPath = pathOfUri(uri);
        const Document* document = server.document(uri);
        if (document != nullptr) {
            mText = document->text;
        } else if (!mPath.empty()) {
            mText = server.textOf(mPath);
        }
        mTags = scanTags(mText);
    }

    const std::string& path() const { return mPath; }
    const std::vector<ScannedTag>& tags() const { return mTags; }

    // The offset of a protocol position, the field named where.
    size_t offset(const Json& position, const std::string& where = "position") const {
        return offsetOf(mText, positionValue(position, where), mServer.positionEncoding());
    }
    Position at(size_t offset) const {
        return positionOf(mText, offset, mServer.positionEncoding());
    }
    // The end is exclusive, so an offset just past the last character, such as nameEnd, can be
    // passed as it is.
    Json range(size_t begin, size_t end) const {
        const Position b = at(begin);
        const Position e = at(end);
        return Json{{"start", {{"line", b.line}, {"character", b.character}}},
                    {"end", {{"line", e.line}, {"character", e.character}}}};
    }

    // The element whose start or end tag name holds offset: the start
    // tag's index and the end tag's (tags.size() for none), or false.
    bool elementNamed(size_t offset, size_t* start, size_t* end) const {
        const size_t i = tagAt(mTags, offset);
        // Both bounds are inclusive, so a caret right after the name still counts: in "<Foo>" at
        // offset 0 the name spans 1 to 4, and offsets 1 through 4 match.
        if (i == mTags.size() || offset < mTags[i].nameBegin || offset > mTags[i].nameEnd ||
            mTags[i].name.empty()) {
            return false;
        }
        // A self-closing tag has no partner, so its end index is tags.size(), the same value that
        // an unclosed start tag gets.
        if (mTags[i].kind != ScannedTag::Kind::kEnd) {
            *start = i;
            *end = mTags[i].kind == ScannedTag::Kind::kEmpty ? mTags.size() : matchingEnd(mTags, i);
            return true;
        }
        // From an end tag, walks back to the start tag whose match is this one. In
        // "<A><B></B></A>" with i = 3, tag 2 is an end tag, tag 1 matches 2, and tag 0 matches 3.
        // Counting with j - 1 keeps the unsigned index from wrapping below zero.
        for (size_t j = i; j > 0; --j) {
            if (mTags[j - 1].kind == ScannedTag::Kind::kStart && matchingEnd(mTags, j - 1) == i) {
                *start = j - 1;
                *end = i;
                return true;
            }
        }
        return false;
    }

  private:
    Server& mServer;
    std::string mPath;
    std::string mText;
    // The tags hold offsets into mText, so the two must come from the same text.
    std::vector<ScannedTag> mTags;
};

// stat follows symbolic links, so a link to a regular file passes, while a directory or a missing
// path does not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Reply documentLinks(const Json& params, Server& server) {
    const Text text(params, server);
    Json out = Json::array();
    for (const ScannedTag& tag : text.tags()) {
        const ScannedAttribute* href = tag.name == "Include" && tag.kind != ScannedTag::Kind::kEnd
                                           ? tag.attribute("href")
                                           : nullptr;
        // A value still being typed has no closing quote and gets no link until it does.
        if (href == nullptr || !href->valueClosed || !followsIncludeNamingRule(href->value))
            continue;
        const std::string target = includeDirectory(text.path()) + "/" + href->value;
        // The open buffers are asked first, so a file that exists only in the editor still gets
        // its link.
        if (server.documents().findPath(target) == nullptr && !isRegularFile(target)) continue;
        out.push_back(Json{{"range", text.range(href->valueBegin, href->valueEnd)},
                           {"target", server.uriOf(target)}});
    }
    return out;
}

Reply foldingRanges(const Json& params, Server& server) {
    const Text text(params, server);
    Json out = Json::array();
    const std::vector<ScannedTag>& tags = text.tags();
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].kind != ScannedTag::Kind::kStart) continue;
        const size_t end = matchingEnd(tags, i);
        // An unclosed element has no end line to fold to.
        if (end == tags.size()) continue;
        const uint32_t first = text.at(tags[i].begin).line;
        const uint32_t last = text.at(tags[end].begin).line;
        if (last > first) out.push_back(Json{{"startLine", first}, {"endLine", last}});
    }
    return out;
}

// An element's start and end tag names; or, on the name of a MediaCodec,
// every MediaCodec of that codec in the file.
Reply documentHighlights(const Json& params, Server& server) {
    const Text text(params, server);
    const size_t offset = text.offset(field(params, "position", ""));
    const std::vector<ScannedTag>& tags = text.tags();
    Json out = Json::array();
    size_t start = 0;
    size_t end = 0;
    if (text.elementNamed(offset, &start, &end)) {
        out.push_back(Json{{"range", text.range(tags[start].nameBegin, tags[start].nameEnd)}});
        if (end != tags.size()) {
            out.push_back(Json{{"range", text.range(tags[end].nameBegin, tags[end].nameEnd)}});
        }
        return out;
    }
    // Reached only when the caret is on no element name, or on an end tag without a start. The
    // index must be checked before use, as the caret may be outside every tag.
    const size_t i = tagAt(tags, offset);
    const ScannedAttribute* name =
        i < tags.size() && tags[i].name == "MediaCodec" ? tags[i].attribute("name") : nullptr;
    if (name == nullptr || offset < name->valueBegin || offset > name->valueEnd) return out;
    for (const ScannedTag& tag : tags) {
        const ScannedAttribute* other =
            tag.name == "MediaCodec" && tag.kind != ScannedTag::Kind::kEnd ? tag.attribute("name")
                                                                           : nullptr;
        // The loop also meets the tag under the caret, so that name is highlighted along with its
        // duplicates.
        if (other != nullptr && other->valueClosed && other->value == name->value) {
            out.push_back(
                Json{{"range", text.range(other->valueBegin, other->valueEnd)}, {"kind", 1}});
        }
    }
    return out;
}

// Answers with a null result, not an error, unless both a start and an end tag exist, since a lone
// name has nothing to be kept in step with.
Reply linkedEditingRanges(const Json& params, Server& server) {
    const Text text(params, server);
    size_t start = 0;
    size_t end = 0;
    const std::vector<ScannedTag>& tags = text.tags();
    if (!text.elementNamed(text.offset(field(params, "position", "")), &start, &end) ||
        end == tags.size()) {
        return Json(nullptr);
    }
    return Json{{"ranges", Json::array({text.range(tags[start].nameBegin, tags[start].nameEnd),
                                        text.range(tags[end].nameBegin, tags[end].nameEnd)})}};
}

// From the word at offset out to the whole text: the name or value, the
// attribute, the tag, then each element around it, innermost first.
Json selectionAt(const Text& text, size_t offset) {
    // Collects the ranges innermost first, then nests them into the protocol's chain of parents.
    const std::vector<ScannedTag>& tags = text.tags();
    std::vector<std::pair<size_t, size_t>> ranges;
    const size_t i = tagAt(tags, offset);
    if (i < tags.size()) {
        const ScannedTag& tag = tags[i];
        if (offset >= tag.nameBegin && offset <= tag.nameEnd)
            ranges.emplace_back(tag.nameBegin, tag.nameEnd);
        for (const ScannedAttribute& a : tag.attributes) {
            // Takes in the closing quote when there is one. For name="x" starting at 5, the value
            // spans 11 to 12 and the attribute ends at 13.
            const size_t attributeEnd = a.valueClosed ? a.valueEnd + 1
                                        : a.hasValue  ? a.valueEnd
                                                      : a.nameEnd;
            if (offset < a.nameBegin || offset > attributeEnd) continue;
            // A caret between the name and the value, such as on the opening quote, adds neither
            // of them and selects the whole attribute first.
            if (a.hasValue && offset >= a.valueBegin && offset <= a.valueEnd) {
                ranges.emplace_back(a.valueBegin, a.valueEnd);
            } else if (offset <= a.nameEnd) {
                ranges.emplace_back(a.nameBegin, a.nameEnd);
            }
            ranges.emplace_back(a.nameBegin, attributeEnd);
        }
        ranges.emplace_back(tag.begin, tag.end);
    }
    // The elements that hold offset, innermost first.
    std::vector<std::pair<size_t, size_t>> elements;
    // Tags are in text order, so the scan can stop at the first one past the offset. Self-closing
    // tags are skipped because the tag range added above already covers the whole element.
    for (size_t s = 0; s < tags.size() && tags[s].begin <= offset; ++s) {
        if (tags[s].kind != ScannedTag::Kind::kStart) continue;
        const size_t e = matchingEnd(tags, s);
        // An unclosed element is taken to reach the end of the last tag.
        const size_t elementEnd = e == tags.size() ? tags.back().end : tags[e].end;
        if (offset < elementEnd) elements.emplace_back(tags[s].begin, elementEnd);
    }
    // The elements were gathered outermost first, so they are appended in reverse to keep the list
    // growing outwards.
    for (size_t k = elements.size(); k > 0; --k) ranges.push_back(elements[k - 1]);
    // Outside every tag and element, an empty range at the caret still gives the position an
    // answer.
    if (ranges.empty()) ranges.emplace_back(offset, offset);
    Json selection = nullptr;
    // Builds from the outermost range inwards, each item taking the previous one as its parent.
    // For name, tag and element, the element is made first without a parent, and the name is
    // returned.
    for (size_t k = ranges.size(); k > 0; --k) {
        const auto& r = ranges[k - 1];
        Json item{{"range", text.range(r.first, r.second)}};
        if (!selection.is_null()) item["parent"] = std::move(selection);
        selection = std::move(item);
    }
    return selection;
}

// The reply holds one selection for each position in the same order, because the client pairs them
// by index.
Reply selectionRanges(const Json& params, Server& server) {
    const Text text(params, server);
    Json out = Json::array();
    for (const Json& position : arrayField(params, "positions", "")) {
        out.push_back(selectionAt(text, text.offset(position, "positions[]")));
    }
    return out;
}

}  // namespace

// Must run before the server handles "initialize", whose answer carries the capabilities set here.
void registerStructure(Server& server) {
    server.onRequest("textDocument/documentLink", documentLinks);
    // Each link already carries its target, so the client needs no second request to resolve it.
    server.setCapability("documentLinkProvider", Json{{"resolveProvider", false}});
    server.onRequest("textDocument/foldingRange", foldingRanges);
    server.setCapability("foldingRangeProvider", true);
    server.onRequest("textDocument/documentHighlight", documentHighlights);
    server.setCapability("documentHighlightProvider", true);
    server.onRequest("textDocument/linkedEditingRange", linkedEditingRanges);
    server.setCapability("linkedEditingRangeProvider", true);
    server.onRequest("textDocument/selectionRange", selectionRanges);
    server.setCapability("selectionRangeProvider", true);
}

}  // namespace mediacodecs::lsp
