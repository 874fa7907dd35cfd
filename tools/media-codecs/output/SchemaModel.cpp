// SPDX-License-Identifier: Apache-2.0
#include "output/SchemaModel.h"

#include <algorithm>
#include <string_view>

#include "MediaCodecsXmlParser.h"
#include "check/Checker.h"
#include "check/Findings.h"
#include "check/Rules.h"
#include "check/Values.h"
#include "check/Vocabulary.h"

namespace mediacodecs {

namespace {

using P = velmora::MediaCodecsXmlParser;

// Every section the elements of a file can stand in. The content of an
// Include element is passed over (only further Include elements are read,
// and their files add nothing), so a schema gives Include no content and
// kSectionInclude no type.
constexpr P::Section kSections[] = {
    P::kSectionTopLevel,    P::kSectionSettings, P::kSectionDecoders, P::kSectionDecoder,
    P::kSectionDecoderType, P::kSectionEncoders, P::kSectionEncoder,  P::kSectionEncoderType,
};

// The type name of a section's content.
const char* sectionTypeName(P::Section section) {
    switch (section) {
        case P::kSectionTopLevel:
            return "TopLevel";
        case P::kSectionSettings:
            return "Settings";
        case P::kSectionDecoders:
            return "Decoders";
        case P::kSectionDecoder:
            return "Decoder";
        case P::kSectionDecoderType:
            return "DecoderType";
        case P::kSectionEncoders:
            return "Encoders";
        case P::kSectionEncoder:
            return "Encoder";
        case P::kSectionEncoderType:
            return "EncoderType";
        case P::kSectionInclude:
            break;
    }
    return "Include";
}

std::vector<std::string> meaningfulIn(P::Section section) {
    return namesOf(P::elementsMeaningfulIn(section));
}

// The rules only check applies to an element: what a schema cannot say
// (a name defined twice, attributes that depend on a Limit's name, a
// cycle of includes).
std::vector<std::string> checkOnlyRules(std::string_view element) {
    if (element == "Setting") return {"setting-defined-twice", "setting-not-defined"};
    if (element == "MediaCodec") return {"codec-defined-twice", "codec-not-defined"};
    if (element == "Type") return {"type-defined-twice", "type-not-defined"};
    if (element == "Limit") return {"invalid-limit"};
    if (element == "Feature") return {"feature-optional-and-required"};
    if (element == "Include") return {"include-cycle", "include-limit"};
    return {};
}

std::string withCheckOnlyRules(std::string words, std::string_view element) {
    for (const std::string& id : checkOnlyRules(element)) {
        if (const Rule* rule = findRule(id)) {
            words += " Found only by media-codecs check [" + id + "]: " + rule->summary;
        }
    }
    return words;
}

SchemaAttribute attributeOf(const std::string& element, const std::string& name) {
    SchemaAttribute a;
    a.name = name;
    a.required = isRequiredAttribute(element, name);
    a.boolean = isBooleanAttribute(element, name);
    a.documentation = attributeRoleOf(element, name);
    if (element == "Include" && name == "href") a.pattern = includeNamePattern();
    if (element == "Limit" && name == "name") {
        // The known names, and the family of measured frame rates.
        a.choices = knownLimitNames();
        a.pattern = "measured-frame-rate-.*";
    }
    if (element == "Limit" && name == "in") {
        for (const std::string_view unit : limitUnits()) a.choices.emplace_back(unit);
    }
    if (element == "Limit" && a.pattern.empty()) a.pattern = limitAttributePattern(name);
    return a;
}

std::vector<SchemaAttribute> attributesOf(const std::string& element) {
    std::vector<SchemaAttribute> out;
    for (const std::string& name : namesOf(P::attributesRecognizedBy(element.c_str()))) {
        out.push_back(attributeOf(element, name));
    }
    return out;
}

// The type of element where it stands in section: the section it opens,
// or the element's own type when it opens none.
std::string childType(const std::string& element, P::Section section) {
    const P::Section opened = P::sectionAfterStartTag(element.c_str(), section);
    return opened == section ? element : sectionTypeName(opened);
}

std::vector<SchemaChild> childrenOf(P::Section section) {
    std::vector<SchemaChild> out;
    for (const std::string& element : meaningfulIn(section)) {
        out.push_back(SchemaChild{element, childType(element, section),
                                  withCheckOnlyRules(roleOf(element, section), element)});
    }
    return out;
}

// The content of an included file: whatever is meaningful in any section,
// since its elements stand in the section of its Include element. Each
// element once, described where it first means something.
SchemaType includedFile() {
    SchemaType type{"IncludedFile", "", "", {}, {}};
    for (const P::Section section : kSections) {
        for (const std::string& element : meaningfulIn(section)) {
            const bool known =
                std::any_of(type.children.begin(), type.children.end(),
                            [&](const SchemaChild& c) { return c.element == element; });
            if (known) continue;
            const uint32_t homes = P::sectionsWhereMeaningful(element.c_str());
            // An Include means something everywhere; its words for the top
            // level would name the wrong section here.
            const std::string role =
                element == "Include"
                    ? "Reads the named file of the same directory here, as if its elements "
                      "stood where this file's Include element stands."
                    : "Where the Include element of this file stands (it belongs " +
                          belongsIn(homes) + "): " + roleOf(element, section);
            type.children.push_back(SchemaChild{element, childType(element, section),
                                                withCheckOnlyRules(role, element)});
        }
    }
    return type;
}

void addType(SchemaType type, SchemaModel* model) {
    for (const SchemaType& known : model->types) {
        if (known.name == type.name) return;
    }
    model->types.push_back(std::move(type));
}

// Every element must have one content wherever it stands, or a DTD (and
// the included files' one content) could not describe it.
std::string contentProblem(const SchemaModel& model) {
    for (const SchemaType& a : model.types) {
        for (const SchemaType& b : model.types) {
            if (&a == &b || a.element.empty() || a.element != b.element) continue;
            std::vector<std::string> ca, cb;
            for (const SchemaChild& c : a.children) ca.push_back(c.element);
            for (const SchemaChild& c : b.children) cb.push_back(c.element);
            if (ca != cb) return "the content of " + a.element + " depends on where it stands";
        }
    }
    return "";
}

}  // namespace

SchemaModel buildSchemaModel() {
    SchemaModel model;
    model.booleanPattern = booleanPattern();
    model.roots.push_back(SchemaRoot{
        "MediaCodecs", "TopLevel",
        "The root of a top-level file: the main codec list media_codecs.xml, the performance "
        "list media_codecs_performance.xml or the profiling results "
        "media_codecs_profiling_results.xml. The load does not read the root's name."});
    model.roots.push_back(SchemaRoot{
        "Included", "IncludedFile",
        "The root of a file read through an Include element. The load does not read the "
        "root's name; the file's elements stand in the section of the Include element."});
    addType(
        SchemaType{
            "TopLevel", "", "What a top-level file holds.", {}, childrenOf(P::kSectionTopLevel)},
        &model);
    addType(includedFile(), &model);
    for (const P::Section section : kSections) {
        for (const std::string& element : meaningfulIn(section)) {
            const P::Section opened = P::sectionAfterStartTag(element.c_str(), section);
            SchemaType type{childType(element, section),
                            element,
                            withCheckOnlyRules(roleOf(element, section), element),
                            attributesOf(element),
                            {}};
            if (opened != section) type.children = childrenOf(opened);
            addType(std::move(type), &model);
        }
    }
    model.problem = contentProblem(model);
    return model;
}

}  // namespace mediacodecs
