// SPDX-License-Identifier: Apache-2.0
// Completion: what the cursor's place in the document allows, drawn from
// the section the load would be in there, the element's attributes, and the
// last load's catalogue.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "check/Checker.h"
#include "check/Values.h"
#include "check/Vocabulary.h"
#include "lsp/Cursor.h"
#include "lsp/Features.h"

namespace mediacodecs {
namespace lsp {

namespace {

using P = velmora::MediaCodecsXmlParser;
using Kind = CompletionItem::Kind;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == ':' || c == '-' || c == '.';
}

// What a new element is written with: the attributes its handler requires,
// and whether it holds elements (written with an end tag) or stands alone.
struct ElementShape {
    std::vector<const char*> required;
    bool container = false;
};

ElementShape shapeOf(const std::string& name) {
    if (name == "Include") return {{"href"}, false};
    if (name == "Setting") return {{"name", "value"}, false};
    if (name == "MediaCodec") return {{"name", "type"}, true};
    if (name == "Type") return {{"name"}, true};
    if (name == "Quirk" || name == "Limit" || name == "Feature") return {{"name"}, false};
    return {{}, name == "Settings" || name == "Decoders" || name == "Encoders"};
}

// The element written whole, plain and as a snippet whose stops are the
// required attributes' values, then the element's content.
std::pair<std::string, std::string> wholeElement(const std::string& name) {
    const ElementShape shape = shapeOf(name);
    std::string plain = "<" + name;
    std::string snippet = plain;
    int stop = 1;
    for (const char* attribute : shape.required) {
        plain += std::string(" ") + attribute + "=\"\"";
        snippet += std::string(" ") + attribute + "=\"$" + std::to_string(stop++) + "\"";
    }
    if (shape.container) {
        plain += "></" + name + ">";
        snippet += ">$0</" + name + ">";
    } else {
        plain += "/>";
        snippet += "$0/>";
    }
    return {plain, snippet};
}

// The attributes a Limit may still take, by the rules its handler applies
// to its name: exactly one range form (range; value; min with max), the
// default of quality and complexity, the scale of quality, the unit of
// aspect-ratio, the bound of the plain limits. What a name does not allow
// is refused by the handler, and its refusal ends the whole load.
std::set<std::string> limitAttributesAllowed(const ScannedTag& tag,
                                             const ScannedAttribute* writing) {
    const auto has = [&](const char* name) {
        const ScannedAttribute* a = tag.attribute(name);
        return a != nullptr && a != writing;
    };
    const ScannedAttribute* nameAttribute = tag.attribute("name");
    if (nameAttribute == nullptr || nameAttribute == writing || !nameAttribute->valueClosed) {
        return {"name"};
    }
    const std::string& name = nameAttribute->value;
    if (name == "channel-count" || name == "concurrent-instances") return {"max"};
    if (name == "sample-rate") return {"ranges"};
    if (name == "alignment" || name == "block-size") return {"value"};
    const bool range = name == "aspect-ratio" || name == "bitrate" || name == "block-count" ||
                       name == "blocks-per-second" || name == "complexity" ||
                       name == "frame-rate" || name == "quality" || name == "size" ||
                       name == "measured-blocks-per-second" ||
                       name.compare(0, 20, "measured-frame-rate-") == 0;
    if (!range) return {};
    std::set<std::string> allowed;
    if (has("min")) {
        allowed.insert("max");
    } else if (has("max")) {
        allowed.insert("min");
    } else if (!has("range") && !has("value")) {
        allowed.insert({"range", "value", "min", "max"});
    }
    if (name == "quality") allowed.insert({"default", "scale"});
    if (name == "complexity") allowed.insert("default");
    if (name == "aspect-ratio") allowed.insert("in");
    return allowed;
}

// Whether an attribute may be added to the element, beside those it has
// (writing, the one whose name the cursor is in, left out).
bool attributeAllowed(const ScannedTag& tag, const ScannedAttribute* writing,
                      const std::string& attribute) {
    const ScannedAttribute* present = tag.attribute(attribute);
    if (present != nullptr && present != writing) return false;
    if (tag.name == "Limit") return limitAttributesAllowed(tag, writing).count(attribute) != 0;
    if (tag.name == "Feature") {
        // A value makes the flags meaningless; one flag makes the other
        // redundant, and the same answer in both is refused.
        const auto has = [&](const char* name) {
            const ScannedAttribute* a = tag.attribute(name);
            return a != nullptr && a != writing;
        };
        if (attribute == "required" || attribute == "optional") {
            return !has("value") && !has("required") && !has("optional");
        }
        if (attribute == "value") return !has("required") && !has("optional");
    }
    return true;
}

class Completer {
  public:
    Completer(const DocumentContext& document, size_t offset)
        : mDocument(document), mOffset(offset) {}

    std::vector<CompletionItem> run() {
        FileSections own;
        const FileSections& sections = sectionsOf(mDocument, &own);
        const std::vector<ScannedTag>& tags = sections.tags;
        const Cursor cursor = cursorAt(tags, mDocument.text, mOffset);
        mWord = cursor.word;
        switch (cursor.place) {
            case Cursor::Place::kContent:
                newElements(sections.at(mOffset));
                break;
            case Cursor::Place::kElementName:
                elementNames(tags, cursor.tag, sections.before[cursor.tag]);
                break;
            case Cursor::Place::kAttributeName:
                attributes(tags[cursor.tag], cursor.attribute);
                break;
            case Cursor::Place::kAttributeValue:
                values(tags, cursor.tag, *cursor.attribute);
                break;
            case Cursor::Place::kEndTag:
                closing(tags, cursor.tag);
                break;
        }
        return std::move(mItems);
    }

  private:
    CompletionItem& add(Kind kind, std::string label, std::string insert, std::string detail) {
        mItems.push_back(CompletionItem{kind,
                                        std::move(label),
                                        std::move(insert),
                                        std::move(detail),
                                        mWord,
                                        std::string(),
                                        std::string(),
                                        {}});
        CompletionItem& item = mItems.back();
        item.filterText = item.label;
        return item;
    }

    void snippet(CompletionItem& item, std::string text) const {
        if (mDocument.snippets) item.snippet = std::move(text);
    }

    // Between tags: a whole new element, with its required attributes.
    void newElements(P::Section section) {
        for (const char* const* name = P::elementsMeaningfulIn(section); *name != nullptr; ++name) {
            const auto whole = wholeElement(*name);
            CompletionItem& item = add(Kind::kElement, *name, whole.first, roleOf(*name, section));
            snippet(item, whole.second);
        }
    }

    // In a start tag's name: the name from its "<", for clients that take
    // the "<" as part of the word being completed, and the name of its end
    // tag with it. A tag that is only its "<" and name so far is written
    // whole.
    void elementNames(const std::vector<ScannedTag>& tags, size_t index, P::Section section) {
        const ScannedTag& tag = tags[index];
        const size_t end =
            tag.kind == ScannedTag::Kind::kStart ? matchingEnd(tags, index) : tags.size();
        const bool bare = !tag.complete && tag.attributes.empty();
        mWord = ByteRange{tag.begin, tag.nameEnd};
        for (const char* const* name = P::elementsMeaningfulIn(section); *name != nullptr; ++name) {
            const std::string opening = std::string("<") + *name;
            if (bare) {
                const auto whole = wholeElement(*name);
                CompletionItem& item =
                    add(Kind::kElement, *name, whole.first, roleOf(*name, section));
                item.filterText = opening;
                snippet(item, whole.second);
            } else {
                CompletionItem& item = add(Kind::kElement, *name, opening, roleOf(*name, section));
                item.filterText = opening;
                if (end < tags.size()) {
                    item.alsoReplaces.emplace_back(
                        ByteRange{tags[end].nameBegin, tags[end].nameEnd}, *name);
                }
            }
        }
    }

    // An end tag closes the innermost element still open.
    void closing(const std::vector<ScannedTag>& tags, size_t index) {
        const std::vector<size_t> open = openElements(tags, index);
        if (open.empty()) return;
        const ScannedTag& tag = tags[index];
        const std::string& name = tags[open.back()].name;
        const FileLocation at =
            libraryLocation(mDocument.path, mDocument.text, tags[open.back()].begin);
        mWord = ByteRange{tag.begin, tag.nameEnd};
        add(Kind::kElement, name, "</" + name + (tag.complete ? "" : ">"),
            "closes the " + name + " of line " + std::to_string(at.line))
            .filterText = "</" + name;
    }

    void attributes(const ScannedTag& tag, const ScannedAttribute* writing) {
        const std::string& text = mDocument.text;
        // A name whose value is written already gets only its name replaced.
        const bool named = writing != nullptr && writing->hasValue;
        const bool blankBefore = mWord.begin == 0 || isBlank(text[mWord.begin - 1]);
        const bool blankAfter =
            mWord.end >= text.size() ||
            !(isNameByte(text[mWord.end]) || text[mWord.end] == '"' || text[mWord.end] == '\'');
        for (const char* const* name = P::attributesRecognizedBy(tag.name.c_str());
             *name != nullptr; ++name) {
            if (!attributeAllowed(tag, writing, *name)) continue;
            const std::string before = blankBefore ? "" : " ";
            const std::string after = blankAfter || named ? "" : " ";
            // What the attribute means, in the words of the schemas' documentation.
            const std::string meaning = attributeRoleOf(tag.name, *name);
            if (named) {
                add(Kind::kAttribute, *name, *name, meaning);
                continue;
            }
            std::string plain = before;
            plain.append(*name).append("=\"\"").append(after);
            std::string stops = before;
            stops.append(*name).append("=\"$1\"").append(after);
            CompletionItem& item = add(Kind::kAttribute, *name, plain, meaning);
            snippet(item, stops);
        }
    }

    void values(const std::vector<ScannedTag>& tags, size_t index, const ScannedAttribute& a) {
        const size_t first = mItems.size();
        valuesOf(tags, index, a);
        // A value whose closing quote is missing gets it.
        if (a.valueClosed || a.valueBegin == 0) return;
        const std::string quote(1, mDocument.text[a.valueBegin - 1]);
        for (size_t i = first; i < mItems.size(); ++i) mItems[i].insertText += quote;
    }

    void valuesOf(const std::vector<ScannedTag>& tags, size_t index, const ScannedAttribute& a) {
        const ScannedTag& tag = tags[index];
        if (isBooleanAttribute(tag.name, a.name)) {
            for (const std::string_view spelling : booleanSpellings()) {
                add(Kind::kValue, std::string(spelling), std::string(spelling),
                    readsAsTrue(std::string(spelling)) ? "read as true" : "read as false");
            }
        } else if (tag.name == "Limit" && a.name == "name") {
            // The measured frame rates are a family: the name goes on with
            // a size and a rate.
            std::vector<std::string> names = knownLimitNames();
            names.emplace_back("measured-frame-rate-");
            for (const std::string& name : names) add(Kind::kValue, name, name, "limit");
        } else if (tag.name == "Limit" && a.name == "in") {
            for (const std::string_view unit : limitUnits()) {
                add(Kind::kValue, std::string(unit), std::string(unit), "aspect ratio unit");
            }
        } else if (tag.name == "Include" && a.name == "href") {
            includableFiles();
        } else if (tag.name == "MediaCodec" && a.name == "name" && updates(tag)) {
            for (const auto& codec : codecKindsOf(mDocument)) {
                add(Kind::kCodec, codec.first, codec.first, codec.second ? "encoder" : "decoder");
            }
        } else if (tag.name == "MediaCodec" && a.name == "type" && updates(tag)) {
            typesOf(tag);
        } else if (tag.name == "Type" && a.name == "name") {
            const ScannedTag* codec = enclosingCodec(tags, index);
            if (codec != nullptr && updates(*codec)) typesOf(*codec);
        } else if (tag.name == "Setting" && a.name == "name" && updates(tag)) {
            for (const Entry& setting : mDocument.catalogue.settings) {
                add(Kind::kSetting, setting.first, setting.first, "= " + setting.second);
            }
        }
    }

    // The media types of the codec a MediaCodec start tag names.
    void typesOf(const ScannedTag& codecTag) {
        const ScannedAttribute* name = codecTag.attribute("name");
        if (name == nullptr) return;
        const CodecSnapshot* codec = codecOf(mDocument, name->value);
        if (codec == nullptr) return;
        for (const TypeSnapshot& type : codec->types) {
            add(Kind::kValue, type.name, type.name, "media type of " + codec->name);
        }
    }

    // Files of the include directory whose names the load accepts, the
    // document itself left out: including it would read it again and again.
    void includableFiles() {
        const std::filesystem::path directory(includeDirectory(mDocument.path));
        const std::string self = std::filesystem::path(mDocument.path).filename().string();
        // Directory order is unspecified; the set puts the names in a stable, sorted order.
        std::set<std::string> names;
        std::error_code error;
        // The error_code forms report failure without throwing, so a directory that cannot be
        // opened just gives no items. A failure of is_regular_file on one entry does not end the
        // loop: increment resets error before the condition tests it again. If increment itself
        // fails, the names found so far are still offered.
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name != self && followsIncludeNamingRule(name) && it->is_regular_file(error)) {
                names.insert(name);
            }
        }
        for (const std::string& name : names) add(Kind::kFile, name, name, "file to include");
    }

    const DocumentContext& mDocument;
    const size_t mOffset;
    // The cursor's word, the same for all items of a request.
    ByteRange mWord;
    std::vector<CompletionItem> mItems;
};

}  // namespace

// A fresh Completer for each request, so no items or word carry over from an earlier one.
std::vector<CompletionItem> completion(const DocumentContext& document, size_t offset) {
    return Completer(document, offset).run();
}

}  // namespace lsp
}  // namespace mediacodecs
