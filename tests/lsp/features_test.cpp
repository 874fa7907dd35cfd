// SPDX-License-Identifier: Apache-2.0
// The language server's features over a small device tree: a main list
// whose decoders come from an included file, and a performance list that
// reopens a codec. Each row puts the cursor ("|") somewhere in a file as the
// editor holds it and compares the whole answer.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "check/Catalogue.h"
#include "check/Source.h"
#include "lsp/Features.h"
#include "lsp/XmlScan.h"

namespace velmora {
namespace testing {
namespace {

using mediacodecs::Catalogue;
using mediacodecs::LoadOptions;
using namespace mediacodecs::lsp;

const char* const kMain = R"(<?xml version="1.0"?>
<MediaCodecs>
    <Settings>
        <Setting name="render-depth" value="4"/>
    </Settings>
    <Decoders>
        <Include href="media_codecs_sound.xml"/>
    </Decoders>
    <Encoders>
        <MediaCodec name="zeta.sound.encoder" type="audio/x-zeta">
            <Limit name="bitrate" range="8000-96000"/>
        </MediaCodec>
    </Encoders>
</MediaCodecs>
)";

const char* const kSound = R"(<Included>
    <MediaCodec name="zeta.sound.decoder" type="audio/x-zeta">
        <Limit name="channel-count" max="2"/>
        <Limit name="bitrate" range="8000-320000"/>
        <Feature name="low-latency" required="true"/>
        <Quirk name="slow-start"/>
    </MediaCodec>
</Included>
)";

const char* const kPerformance = R"(<MediaCodecs>
    <Decoders>
        <MediaCodec name="zeta.sound.decoder" update="true">
            <Limit name="bitrate" range="8000-192000"/>
        </MediaCodec>
    </Decoders>
</MediaCodecs>
)";

class LspFeatures : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.writeMain(kMain);
        tree.write("vendor/etc/media_codecs_sound.xml", kSound);
        tree.write("vendor/etc/media_codecs_performance.xml", kPerformance);
        // Neither may be included: a name outside the rule, and a directory.
        tree.write("vendor/etc/codecs_extra.xml", "<x/>");
        tree.mkdir("vendor/etc/media_codecs_dir.xml");
        load();
    }

    // The tree's load as the server makes it, and check's findings of it.
    void load() {
        LoadOptions options = mediacodecs::checkLoadOptions(true);
        options.codecs = true;
        catalogue = mediacodecs::loadCatalogue(tree.root(), options);
        report = mediacodecs::checkCatalogue(catalogue, mediacodecs::CheckOptions());
    }

    std::string path(const std::string& name) const { return tree.path("vendor/etc/" + name); }

    // The document at name whose buffer is text with its "|" taken out;
    // every other file comes from disk.
    DocumentContext document(const std::string& name, std::string text, size_t* offset) {
        *offset = text.find('|');
        text.erase(*offset, 1);
        buffer = text;
        bufferPath = path(name);
        return DocumentContext{catalogue, report, source, bufferPath, text};
    }

    // A file of the tree with "|" put in front of the first occurrence of
    // marker.
    std::string marked(const std::string& content, const std::string& marker,
                       size_t after = 0) const {
        std::string text = content;
        text.insert(text.find(marker) + after, "|");
        return text;
    }

    // text with the tree's root written ROOT.
    std::string rooted(std::string text) const {
        for (size_t at; (at = text.find(tree.root())) != std::string::npos;) {
            text.replace(at, tree.root().size(), "ROOT");
        }
        return text;
    }

    std::string located(const FileLocation& at) const {
        return rooted(at.file) + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
    }

    TempTree tree;
    Catalogue catalogue;
    mediacodecs::CheckReport report;
    std::string buffer;
    std::string bufferPath;
    TextSource source = [this](const std::string& p) -> std::optional<std::string> {
        if (p == bufferPath) return buffer;
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
};

// label|insert|replaced-text, one item a line.
std::string shown(const std::vector<CompletionItem>& items, const std::string& text) {
    std::string out;
    for (const CompletionItem& item : items) {
        out += item.label + "|" + item.insertText + "|" +
               text.substr(item.replace.begin, item.replace.end - item.replace.begin);
        for (const auto& also : item.alsoReplaces) {
            out += " and " + text.substr(also.first.begin, also.first.end - also.first.begin) +
                   "->" + also.second;
        }
        out += "\n";
    }
    return out;
}

TEST_F(LspFeatures, CompletionKnowsTheSectionAndTheCatalogue) {
    const struct {
        const char* file;
        std::string text;
        std::string expected;
    } rows[] = {
        // Inside Decoders of the main list: an element's name is replaced
        // from its "<", which clients that take "<" into the word need.
        {"media_codecs.xml", marked(kMain, "<Include", 1),
         "Include|<Include|<Include\nMediaCodec|<MediaCodec|<Include\n"},
        // An included file's root stands where its Include does: in
        // Decoders. A tag that is only its "<" is written whole, with the
        // attributes the element requires and its end.
        {"media_codecs_sound.xml", "<Included>\n    <|\n</Included>\n",
         "Include|<Include href=\"\"/>|<\n"
         "MediaCodec|<MediaCodec name=\"\" type=\"\"></MediaCodec>|<\n"},
        // Inside a decoder of the included file, the name half written.
        {"media_codecs_sound.xml", marked(kSound, "Quirk name", 2),
         "Include|<Include|<Quirk\nQuirk|<Quirk|<Quirk\nType|<Type|<Quirk\nLimit|<Limit|<Quirk\n"
         "Feature|<Feature|<Quirk\n"},
        // Renaming a start tag renames its end tag with it.
        {"media_codecs.xml",
         "<a><Decoders><Med|iaCodec name=\"x\"><Quirk name=\"q\"/></MediaCodec>",
         "Include|<Include|<MediaCodec and MediaCodec->Include\n"
         "MediaCodec|<MediaCodec|<MediaCodec and MediaCodec->MediaCodec\n"},
        {"media_codecs_sound.xml", "<Included><MediaCodec name=\"a\" type=\"b\"><Ty|",
         "Include|<Include href=\"\"/>|<Ty\nQuirk|<Quirk name=\"\"/>|<Ty\n"
         "Type|<Type name=\"\"></Type>|<Ty\nLimit|<Limit name=\"\"/>|<Ty\n"
         "Feature|<Feature name=\"\"/>|<Ty\n"},
        // Between tags, the whole element.
        {"media_codecs.xml", marked(kMain, "\n    </Settings>"),
         "Include|<Include href=\"\"/>|\nSetting|<Setting name=\"\" value=\"\"/>|\n"},
        // A MediaCodec at the top level is passed over: nothing opens there.
        {"media_codecs.xml", "<MediaCodecs>\n<MediaCodec name=\"a\">\n<|",
         "Include|<Include href=\"\"/>|<\nSettings|<Settings></Settings>|<\n"
         "Decoders|<Decoders></Decoders>|<\nEncoders|<Encoders></Encoders>|<\n"},
        // Attributes the element does not have yet, and only those its
        // handler then accepts: a Limit's by its name and range form.
        {"media_codecs.xml", marked(kMain, "range=\"8000-96000\""), ""},
        {"media_codecs.xml", "<a><Limit name=\"bitrate\" |",
         "min|min=\"\"|\nmax|max=\"\"|\nrange|range=\"\"|\nvalue|value=\"\"|\n"},
        {"media_codecs.xml", "<a><Limit name=\"quality\" min=\"1\" |/>",
         "max|max=\"\"|\ndefault|default=\"\"|\nscale|scale=\"\"|\n"},
        {"media_codecs.xml", "<a><Limit value=\"2\" name=\"aspect-ratio\" |/>", "in|in=\"\"|\n"},
        {"media_codecs.xml", "<a><Limit name=\"channel-count\" |/>", "max|max=\"\"|\n"},
        {"media_codecs.xml", "<a><Limit name=\"sample-rate\" |/>", "ranges|ranges=\"\"|\n"},
        {"media_codecs.xml", "<a><Limit name=\"block-size\" |/>", "value|value=\"\"|\n"},
        {"media_codecs.xml", "<a><Limit name=\"speed\" |/>", ""},
        {"media_codecs.xml", "<a><Limit |/>", "name|name=\"\"|\n"},
        {"media_codecs.xml", "<a><Feature name=\"f\" value=\"v\" |/>", ""},
        {"media_codecs.xml", "<a><Feature name=\"f\" required=\"1\" |/>", ""},
        {"media_codecs.xml", "<a><Feature name=\"f\" |/>",
         "optional|optional=\"\"|\nrequired|required=\"\"|\nvalue|value=\"\"|\n"},
        // The blanks an attribute needs: after a quote, before a name; a
        // name that has its value already is replaced alone.
        {"media_codecs.xml", "<a><Limit name=\"size\"|/>",
         "min| min=\"\"|\nmax| max=\"\"|\nrange| range=\"\"|\nvalue| value=\"\"|\n"},
        {"media_codecs.xml", "<a><Setting |name=\"s\"/>",
         "value|value=\"\" |\nupdate|update=\"\" |\n"},
        {"media_codecs.xml", "<a><Setting na|me=\"s\"/>",
         "name|name|name\nvalue|value|name\nupdate|update|name\n"},
        {"media_codecs.xml", "<MediaCodecs><Settings><Setting name=\"a\" va|",
         "value|value=\"\"|va\nupdate|update=\"\"|va\n"},
        // Values: booleans, limit names, files to include.
        {"media_codecs_performance.xml", marked(kPerformance, "true\"", 1),
         "true|true|true\nyes|yes|true\n1|1|true\nfalse|false|true\nno|no|true\n0|0|true\n"},
        // A value left open gets its closing quote.
        {"media_codecs.xml", "<a><Decoders><MediaCodec name=\"x\"><Limit name=\"ch|",
         "aspect-ratio|aspect-ratio\"|ch\nbitrate|bitrate\"|ch\nblock-count|block-count\"|ch\n"
         "blocks-per-second|blocks-per-second\"|ch\ncomplexity|complexity\"|ch\n"
         "frame-rate|frame-rate\"|ch\nquality|quality\"|ch\nsize|size\"|ch\n"
         "measured-blocks-per-second|measured-blocks-per-second\"|ch\n"
         "channel-count|channel-count\"|ch\n"
         "concurrent-instances|concurrent-instances\"|ch\nsample-rate|sample-rate\"|ch\n"
         "alignment|alignment\"|ch\nblock-size|block-size\"|ch\n"
         "measured-frame-rate-|measured-frame-rate-\"|ch\n"},
        {"media_codecs.xml", "<a><Limit in='pi|", "pixels|pixels'|pi\nblocks|blocks'|pi\n"},
        {"media_codecs.xml", marked(kMain, "media_codecs_sound.xml\"", 13),
         "media_codecs_performance.xml|media_codecs_performance.xml|media_codecs_sound.xml\n"
         "media_codecs_sound.xml|media_codecs_sound.xml|media_codecs_sound.xml\n"},
        // Codec names and their media types where an update names them;
        // nothing where a codec is created.
        {"media_codecs_performance.xml", marked(kPerformance, "zeta.sound.decoder"),
         "zeta.sound.decoder|zeta.sound.decoder|zeta.sound.decoder\n"
         "zeta.sound.encoder|zeta.sound.encoder|zeta.sound.decoder\n"},
        {"media_codecs_performance.xml",
         "<M><Decoders><MediaCodec name=\"zeta.sound.decoder\" update=\"yes\"><Type name=\"|\"/>",
         "audio/x-zeta|audio/x-zeta|\n"},
        {"media_codecs_performance.xml", "<M><Decoders><MediaCodec name=\"|\"", ""},
        {"media_codecs_performance.xml", "<M><Settings><Setting update=\"1\" name=\"|\"",
         "render-depth|render-depth|\n"},
        // An end tag closes the innermost element open, whatever it holds,
        // from its "</", and gets its ">" when it has none.
        {"media_codecs.xml", marked(kMain, "/Settings>", 2), "Settings|</Settings|</Settings\n"},
        {"media_codecs.xml", "<a>\n<Decoders><MediaCodec name=\"x\"><Quirk name=\"q\"/></|",
         "MediaCodec|</MediaCodec>|</\n"},
        {"media_codecs.xml", "</|", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        size_t offset = 0;
        const DocumentContext doc = document(row.file, row.text, &offset);
        EXPECT_EQ(shown(completion(doc, offset), doc.text), row.expected);
    }
}

// A client that takes snippets gets the cursor inside the quotes of what an
// item inserts, and the "<" of an element in what it filters on.
TEST_F(LspFeatures, SnippetsLeaveTheCursorInsideTheQuotes) {
    const struct {
        std::string text;
        std::string expected;
    } rows[] = {
        {"<a><Decoders><MediaCodec name=\"a\" type=\"b\"><Type name=\"t\">|",
         "Include <Include href=\"$1\"$0/>\nLimit <Limit name=\"$1\"$0/>\n"
         "Feature <Feature name=\"$1\"$0/>\n"},
        {"<a><Decoders><MediaCodec name=\"a\" type=\"b\">\n  <Ty|\n",
         "<Include <Include href=\"$1\"$0/>\n<Quirk <Quirk name=\"$1\"$0/>\n"
         "<Type <Type name=\"$1\">$0</Type>\n<Limit <Limit name=\"$1\"$0/>\n"
         "<Feature <Feature name=\"$1\"$0/>\n"},
        {"<a><Setting name=\"s\"|/>", "value  value=\"$1\"\nupdate  update=\"$1\"\n"},
        {"<a><Setting value=\"v\" |", "name name=\"$1\"\nupdate update=\"$1\"\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        size_t offset = 0;
        DocumentContext doc = document("media_codecs.xml", row.text, &offset);
        doc.snippets = true;
        std::string all;
        for (const CompletionItem& item : completion(doc, offset)) {
            all += item.filterText + " " + item.snippet + "\n";
        }
        EXPECT_EQ(all, row.expected);
    }
}

// An attribute's completion says what it means, in the words the schemas'
// documentation uses.
TEST_F(LspFeatures, AttributeCompletionSaysWhatTheAttributeMeans) {
    size_t offset = 0;
    const DocumentContext doc =
        document("media_codecs.xml", "<a><Limit value=\"2\" name=\"aspect-ratio\" |/>", &offset);
    const std::vector<CompletionItem> items = completion(doc, offset);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "in");
    EXPECT_EQ(items[0].detail, "The unit of aspect-ratio: pixels or blocks.");
    std::ifstream in(std::string(QUILLSTREAM_SOURCE_DIR) +
                     "/tools/media-codecs/schema/media-codecs.xsd");
    const std::string xsd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(xsd.find("<xs:documentation>" + items[0].detail + "</xs:documentation>"),
              std::string::npos);
}

// The section after an Include is the one the load is in there: what the
// included file opened or closed counts, as an end tag ends the section of
// its name whichever file opened it.
TEST_F(LspFeatures, SectionsAcrossIncludesAreTheLoads) {
    // A file that wraps its codecs in Decoders of its own: its end tag ends
    // the includer's Decoders.
    tree.write("vendor/etc/media_codecs_wrapped.xml",
               "<Decoders><MediaCodec name=\"w\" type=\"a/w\"/></Decoders>\n");
    // A file whose root is a Type: its end tag ends the includer's Type.
    tree.write("vendor/etc/media_codecs_type.xml",
               "<Type><Limit name=\"size\" value=\"1x1\"/></Type>\n");
    const struct {
        std::string text;
        std::string expected;
    } rows[] = {
        {"<a><Decoders><Include href=\"media_codecs_wrapped.xml\"/>\n<|",
         "Include Settings Decoders Encoders "},
        {"<a><Decoders><Include href=\"media_codecs_sound.xml\"/>\n<|", "Include MediaCodec "},
        {"<a><Decoders><MediaCodec name=\"c\" type=\"a/c\"><Type name=\"a/d\">"
         "<Include href=\"media_codecs_type.xml\"/>\n<|",
         "Include Quirk Type Limit Feature "},
        // Inside the Include element's content only Include means something,
        // and its end tag brings back the section the file left.
        {"<a><Decoders><Include href=\"media_codecs_wrapped.xml\">\n<|", "Include "},
        {"<a><Decoders><Include href=\"media_codecs_wrapped.xml\"><x/></Include>\n<|",
         "Include Settings Decoders Encoders "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        size_t offset = 0;
        const DocumentContext doc = document("media_codecs.xml", row.text, &offset);
        std::string labels;
        for (const CompletionItem& item : completion(doc, offset)) labels += item.label + " ";
        EXPECT_EQ(labels, row.expected);
    }
}

TEST_F(LspFeatures, HoverShowsWhatTheLoadMadeOfTheElement) {
    const std::string perf = path("media_codecs_performance.xml");
    const struct {
        const char* file;
        std::string text;
        std::string expected;
    } rows[] = {
        {"media_codecs_sound.xml", marked(kSound, "MediaCodec name", 1),
         "**MediaCodec** in Decoders: Declares a decoder with its first media type, or reopens "
         "one with update=\"true\".\n"
         "\n**decoder** `zeta.sound.decoder`\n"
         "\nmedia type `audio/x-zeta`\n"
         "- limit `bitrate-range` = `8000-192000`\n"
         "- limit `max-channel-count` = `2`\n"
         "- feature `low-latency` required\n"
         "\nquirks: `slow-start`\n"},
        // A limit that the performance list replaced later.
        {"media_codecs_sound.xml", marked(kSound, "bitrate"),
         "**Limit** in MediaCodec: Stores a limit of the codec's active media type "
         "under the keys its name derives.\n"
         "\n- limit `bitrate-range` = `8000-192000`, last written at ROOT/vendor/etc/"
         "media_codecs_performance.xml:4:13 (performance list)\n"},
        {"media_codecs_performance.xml", marked(kPerformance, "Limit"),
         "**Limit** in MediaCodec: Stores a limit of the codec's active media type "
         "under the keys its name derives.\n"
         "\n- limit `bitrate-range` = `8000-192000`, written here\n"},
        // A media type: its final entries.
        {"media_codecs.xml",
         "<M><Encoders><MediaCodec name=\"zeta.sound.encoder\">"
         "<|Type name=\"audio/x-zeta\" update=\"true\">",
         "**Type** in MediaCodec: Adds a media type to the codec, or reopens one "
         "when the MediaCodec updates.\n"
         "\nmedia type `audio/x-zeta`\n- limit `bitrate-range` = `8000-96000`\n"},
        {"media_codecs.xml", marked(kMain, "render-depth"),
         "**Setting** in Settings: Defines a global setting, or replaces one with "
         "update=\"true\".\n"
         "\n- setting `render-depth` = `4`, written here\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        size_t offset = 0;
        const DocumentContext doc = document(row.file, row.text, &offset);
        const std::optional<Hover> answer = hover(doc, offset);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(rooted(answer->text), row.expected);
        // The range is the start tag.
        EXPECT_EQ(doc.text[answer->range.begin], '<');
        EXPECT_EQ(doc.text[answer->range.end - 1], '>');
    }
}

TEST_F(LspFeatures, HoverOnAPassedOverElementSaysWhereItBelongs) {
    const std::string text =
        "<MediaCodecs>\n  <Decoders>\n    <MediaCodec name=\"a\" type=\"audio/a\">\n"
        "      <Type name=\"audio/b\"><Quirk name=\"q\"/></Type>\n    </MediaCodec>\n"
        "  </Decoders>\n</MediaCodecs>\n";
    tree.writeMain(text);
    load();
    size_t offset = 0;
    const DocumentContext doc = document("media_codecs.xml", marked(text, "Quirk"), &offset);
    const std::optional<Hover> answer = hover(doc, offset);
    ASSERT_TRUE(answer.has_value());
    // What check says of it follows.
    const FileLocation at = libraryLocation(doc.path, doc.text, offset - 1);
    const mediacodecs::CheckFinding* finding = nullptr;
    for (const mediacodecs::CheckFinding& f : report.findings) {
        if (f.at.fullPath == at.file && f.at.line == at.line && f.at.column == at.column) {
            finding = &f;
        }
    }
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(
        answer->text,
        "**Quirk** in Type: passed over here (it belongs in a MediaCodec); the load passes it "
        "over with everything inside it.\n\n" +
            finding->message + " [" + finding->rule->id + "]\n");
    // Between tags there is nothing to show.
    EXPECT_FALSE(hover(doc, text.find("\n  </Decoders>")).has_value());
}

// A wrapper whose content is still read says so, as check's finding does,
// and is not faded out as unnecessary.
TEST_F(LspFeatures, HoverOnAWrapperWhoseContentIsReadSaysSo) {
    const std::string text =
        "<MediaCodecs>\n  <Decoders>\n    <Disabled>\n"
        "      <MediaCodec name=\"a\" type=\"audio/a\"/>\n    </Disabled>\n"
        "  </Decoders>\n</MediaCodecs>\n";
    tree.writeMain(text);
    load();
    size_t offset = 0;
    const DocumentContext doc = document("media_codecs.xml", marked(text, "Disabled"), &offset);
    const std::optional<Hover> answer = hover(doc, offset);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->text,
              "**Disabled** in Decoders: not an element of the configuration; the load passes over "
              "the element itself, but reads what is inside it.\n\n"
              "unknown element 'Disabled' in Decoders; the element means nothing, but what is "
              "inside it is still read: codec 'a' [unknown-element]\n");
    const mediacodecs::CheckFinding* wrapper = nullptr;
    for (const mediacodecs::CheckFinding& f : report.findings) {
        if (std::string(f.rule->id) == "unknown-element") wrapper = &f;
    }
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->effect, mediacodecs::Effect::kPassedOverContentRead);
    EXPECT_FALSE(wrapper->unnecessary);
}

TEST_F(LspFeatures, DefinitionAndReferences) {
    size_t offset = 0;
    const DocumentContext main =
        document("media_codecs.xml", marked(kMain, "Include href"), &offset);
    std::vector<FileLocation> found = definition(main, offset);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(located(found[0]), "ROOT/vendor/etc/media_codecs_sound.xml:0:0");
    // An Include of a file that is not there leads nowhere.
    const DocumentContext missing =
        document("media_codecs.xml", "<a><Include href=\"media_codecs_no|ne.xml\"/>", &offset);
    EXPECT_TRUE(definition(missing, offset).empty());

    // A codec reopened by the performance list: its definition, and every
    // element that wrote to it.
    const DocumentContext doc =
        document("media_codecs_performance.xml", marked(kPerformance, "MediaCodec name"), &offset);
    found = definition(doc, offset);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(located(found[0]), "ROOT/vendor/etc/media_codecs_sound.xml:2:5");
    std::string all;
    for (const FileLocation& at : references(doc, offset, true)) all += located(at) + "\n";
    EXPECT_EQ(all,
              "ROOT/vendor/etc/media_codecs_sound.xml:2:5\n"
              "ROOT/vendor/etc/media_codecs_sound.xml:3:9\n"
              "ROOT/vendor/etc/media_codecs_sound.xml:4:9\n"
              "ROOT/vendor/etc/media_codecs_sound.xml:5:9\n"
              "ROOT/vendor/etc/media_codecs_sound.xml:6:9\n"
              "ROOT/vendor/etc/media_codecs_performance.xml:3:9\n"
              "ROOT/vendor/etc/media_codecs_performance.xml:4:13\n");
    EXPECT_EQ(references(doc, offset, false).size(), 6u);
}

// One symbol a line: kind, name, [detail], the selected text, and the last
// tag of its range.
std::string outline(const std::vector<Symbol>& symbols, const std::string& text,
                    const std::string& indent = "") {
    std::string out;
    for (const Symbol& s : symbols) {
        const std::string range = text.substr(s.range.begin, s.range.end - s.range.begin);
        out += indent + std::to_string(static_cast<int>(s.kind)) + " " + s.name + " [" + s.detail +
               "] " + text.substr(s.selection.begin, s.selection.end - s.selection.begin) +
               " ... " + range.substr(range.rfind('<')) + "\n" +
               outline(s.children, text, indent + "  ");
    }
    return out;
}

TEST_F(LspFeatures, DocumentSymbolsNestAsTheElementsDo) {
    const std::string text = std::string(kMain) + "<!-- <Settings> -->";
    EXPECT_EQ(outline(documentSymbols(kMain), kMain),
              "3 Settings [] Settings ... </Settings>\n"
              "  7 render-depth [Setting value=4] render-depth ... "
              "<Setting name=\"render-depth\" value=\"4\"/>\n"
              "3 Decoders [] Decoders ... </Decoders>\n"
              "3 Encoders [] Encoders ... </Encoders>\n"
              "  5 zeta.sound.encoder [MediaCodec type=audio/x-zeta] zeta.sound.encoder ... "
              "</MediaCodec>\n"
              "    8 bitrate [Limit range=8000-96000] bitrate ... "
              "<Limit name=\"bitrate\" range=\"8000-96000\"/>\n");
    // A half-written file: an element left open holds what follows it, up
    // to the end tag of an element around it or to the end of the text.
    const std::string broken =
        "<a><Decoders><MediaCodec name=\"c\"><Type name=\"t\"></Decoders>"
        "<Encoders><MediaCodec name=\"e\"><Quirk name=\"q\"/>";
    EXPECT_EQ(outline(documentSymbols(broken), broken),
              "3 Decoders [] Decoders ... </Decoders>\n"
              "  5 c [MediaCodec] c ... <Type name=\"t\">\n"
              "    23 t [Type] t ... <Type name=\"t\">\n"
              "3 Encoders [] Encoders ... <Quirk name=\"q\"/>\n"
              "  5 e [MediaCodec] e ... <Quirk name=\"q\"/>\n"
              "    14 q [Quirk] q ... <Quirk name=\"q\"/>\n");
}

// The server reads a tag as the XML parser does, whatever lexical form XML
// allows inside it: each file's elements and attribute values as the scan
// sees them equal what expat delivers for the same bytes.
TEST_F(LspFeatures, TheScanReadsEveryTagAsTheXmlParserDoes) {
    const std::string texts[] = {
        "<a><Limit name=\"size\"\n       range=\"1x1-2x2\"/></a>",
        "<a><Setting name='q' value=\"1 > 0\"/><Setting name = \"t\"\tvalue\n=\n'x'/></a>",
        "<a><Setting name=\"n\" value=\"two\r\nlines\tand&#10;a&#9;tab\"/></a>",
        "<a><Quirk name=\"&lt;&amp;&gt;&quot;&apos;&#x41;&#66;\"/></a>",
        "<!DOCTYPE a [\n  <!ENTITY vendor \"acme\">\n  <!ENTITY codec 'a.&vendor;.decoder'>\n"
        "  <!ENTITY % p \"ignored\">\n]>\n<a><MediaCodec name=\"&codec;\" type=\"x&vendor;\"/></a>",
        "<?xml version=\"1.0\"?>\n<!-- <Fake name=\"x\"/> --><a><?pi <Fake/> ?>"
        "<![CDATA[<Fake/>]]><Type\nname=\"\xC3\xA9\"\n/><\xC3\xA9l\xC3\xA8ve "
        "x=\"1\"></\xC3\xA9l\xC3\xA8ve></a>",
        "\xEF\xBB\xBF<a>\r\n<Include href=\"media_codecs_x.xml\" ></Include ></a >",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        tree.write("vendor/etc/media_codecs_scan.xml", text);
        mediacodecs::SourceIndex index;
        std::string parsed;
        const mediacodecs::SourceFile& file = index.file(path("media_codecs_scan.xml"));
        for (const mediacodecs::SourceElement& e : file.elements) {
            parsed += e.name();
            for (const mediacodecs::SourceAttribute& a : e.attributes()) {
                if (a.specified()) {
                    parsed += " " + a.name() + "=[" + std::string(file.value(a)) + "]";
                }
            }
            parsed += "\n";
        }
        std::string scanned;
        for (const ScannedTag& tag : scanTags(text)) {
            if (tag.kind == ScannedTag::Kind::kEnd) continue;
            scanned += tag.name;
            for (const ScannedAttribute& a : tag.attributes) {
                EXPECT_TRUE(a.valueClosed) << a.name;
                scanned += " " + a.name + "=[" + a.value + "]";
            }
            scanned += "\n";
        }
        EXPECT_FALSE(parsed.empty());
        EXPECT_EQ(scanned, parsed);
    }
}

// Text as an editor holds it while it is being written, or garbled: every
// feature answers at every byte, and every range it gives lies in the text.
TEST_F(LspFeatures, EveryByteOfHalfWrittenTextIsAnswered) {
    const std::string texts[] = {
        "",
        "<",
        "</",
        "<MediaCodecs><Decoders><MediaCodec name=\"zeta",
        "<a x='1\n<b y=\"\"/>",
        "<!-- <Settings> <Setting name=\"x\" value=\"y\"/>",
        "<!DOCTYPE a [ <!ENTITY e \"<\"> ]><a><Settings><Setting name=\"&e;&#x1F3B5;\"",
        "\xEF\xBB\xBF<a>\r\n<Decoders>\r<MediaCodec name=\"\xC3\xA9\" update=\"1\"><Type name=\"",
        "<a><Include href=\"media_codecs_sound.xml\"><Include href=\"",
        "<a></Decoders></MediaCodec><MediaCodec/><Limit name=\"\" =\"\" / >",
        "<\xFF\xFE><?pi <a ?><![CDATA[ <b> ]]><c d=\"&#0;&#xFFFFFFFF;&amp\"",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (size_t offset = 0; offset <= text.size(); ++offset) {
            size_t unused = 0;
            const DocumentContext doc = document("media_codecs_sound.xml", "|" + text, &unused);
            const auto inText = [&](const ByteRange& r) {
                return r.begin <= r.end && r.end <= text.size();
            };
            for (const CompletionItem& item : completion(doc, offset)) {
                EXPECT_TRUE(inText(item.replace)) << item.label << " at " << offset;
            }
            if (const std::optional<Hover> answer = hover(doc, offset)) {
                EXPECT_TRUE(inText(answer->range) && answer->range.begin < offset &&
                            offset <= answer->range.end)
                    << "hover at " << offset;
            }
            definition(doc, offset);
            references(doc, offset, true);
        }
        std::vector<Symbol> pending = documentSymbols(text);
        while (!pending.empty()) {
            const Symbol symbol = pending.back();
            pending.pop_back();
            EXPECT_TRUE(symbol.range.begin <= symbol.selection.begin &&
                        symbol.selection.begin <= symbol.selection.end &&
                        symbol.selection.end <= symbol.range.end && symbol.range.end <= text.size())
                << symbol.name;
            for (const Symbol& child : symbol.children) {
                EXPECT_TRUE(symbol.range.begin <= child.range.begin &&
                            child.range.end <= symbol.range.end)
                    << child.name << " in " << symbol.name;
                pending.push_back(child);
            }
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace velmora
