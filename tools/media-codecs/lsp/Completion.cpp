// SPDX-License-Identifier: Apache-2.0
// Completion: what the cursor's place in the document allows, drawn from
// the section the load would be in there, the element's attributes, and the
// last load's catalogue.

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "check/Checker.h"
#include "check/Values.h"
#include "lsp/Cursor.h"
#include "lsp/Features.h"
#include "check/Vocabulary.h"

namespace mediacodecs {
namespace lsp {

namespace {

using P = velmora::MediaCodecsXmlParser;
using Kind = CompletionItem::Kind;

class Completer {
  public:
    Completer(const DocumentContext& document, size_t offset)
        : mDocument(document), mOffset(offset) {}

    std::vector<CompletionItem> run() {
        const FileSections sections =
            walkSections(mDocument.catalogue, mDocument.source, mDocument.path, mDocument.text);
        const std::vector<ScannedTag>& tags = sections.tags;
        const Cursor cursor = cursorAt(tags, mDocument.text, mOffset);
        mWord = cursor.word;
        switch (cursor.place) {
            case Cursor::Place::kContent:
                elements(sections.at(mOffset), "<");
                break;
            case Cursor::Place::kElementName:
                elements(sections.before[cursor.tag], "");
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
    void add(Kind kind, std::string label, std::string insert, std::string detail) {
        mItems.push_back(
            CompletionItem{kind, std::move(label), std::move(insert), std::move(detail), mWord});
    }

    void elements(P::Section section, const std::string& opening) {
        for (const char* const* name = P::elementsMeaningfulIn(section); *name != nullptr; ++name) {
            add(Kind::kElement, *name, opening + *name, roleOf(*name, section));
        }
    }

    // An end tag closes the innermost element still open.
    void closing(const std::vector<ScannedTag>& tags, size_t index) {
        const std::vector<size_t> open = openElements(tags, index);
        if (!open.empty()) {
            const std::string& name = tags[open.back()].name;
            const FileLocation at =
                libraryLocation(mDocument.path, mDocument.text, tags[open.back()].begin);
            add(Kind::kElement, name, name,
                "closes the " + name + " of line " + std::to_string(at.line));
        }
    }

    void attributes(const ScannedTag& tag, const ScannedAttribute* writing) {
        for (const char* const* name = P::attributesRecognizedBy(tag.name.c_str());
             *name != nullptr; ++name) {
            const ScannedAttribute* present = tag.attribute(*name);
            if (present != nullptr && present != writing) continue;
            add(Kind::kAttribute, *name, std::string(*name) + "=\"\"", tag.name + " attribute");
        }
    }

    void values(const std::vector<ScannedTag>& tags, size_t index, const ScannedAttribute& a) {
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
            for (const CodecSnapshot& codec : mDocument.catalogue.codecs) {
                add(Kind::kCodec, codec.name, codec.name, codec.isEncoder ? "encoder" : "decoder");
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
        for (const CodecSnapshot& codec : mDocument.catalogue.codecs) {
            if (codec.name != name->value) continue;
            for (const TypeSnapshot& type : codec.types) {
                add(Kind::kValue, type.name, type.name, "media type of " + codec.name);
            }
        }
    }

    // Files of the include directory whose names the load accepts, the
    // document itself left out: including it would read it again and again.
    void includableFiles() {
        const std::filesystem::path directory(includeDirectory(mDocument.path));
        const std::string self = std::filesystem::path(mDocument.path).filename().string();
        std::set<std::string> names;
        std::error_code error;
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
    ByteRange mWord;
    std::vector<CompletionItem> mItems;
};

}  // namespace

std::vector<CompletionItem> completion(const DocumentContext& document, size_t offset) {
    return Completer(document, offset).run();
}

}  // namespace lsp
}  // namespace mediacodecs
