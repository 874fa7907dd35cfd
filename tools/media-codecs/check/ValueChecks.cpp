// SPDX-License-Identifier: Apache-2.0
// Values as the files spell them: a boolean that is not spelt as one, a
// limit value of a shape the codec framework cannot read, and an entity
// reference that the XML parser dropped from an attribute value.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Escape.h"
#include "check/Values.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;

void checkBoolean(CheckContext& context, const CatalogueWrite& change, const char* attribute,
                  const char* what) {
    // The load keeps the attributes of the writes whose booleans are not
    // spelt as booleans (keptByCheck).
    const std::string* value = change.attribute(attribute);
    if (value == nullptr || isBooleanSpelling(*value)) return;
    const std::string* name = change.attribute("name");
    std::string subject = what;
    if (name != nullptr) subject += " " + quoted(*name);
    CheckContext::Pending& p =
        context.add("invalid-boolean", change.file, change.line, change.column,
                    std::string(attribute) + "=\"" + *value + "\" on " + subject +
                        " is not a boolean: it is read as " +
                        (readsAsTrue(*value) ? "true" : "false") + "; write true or false",
                    velmora::kStatusOk, context.topLevelOf(change));
    p.culprit = attribute;
    p.culpritValue = true;
}

void checkLimitValue(CheckContext& context, const CatalogueWrite& c) {
    const char* problem =
        limitValueProblem(c.key, c.value ? std::string_view(*c.value) : std::string_view());
    if (problem == nullptr) return;
    const std::string* name = c.attribute("name");
    const std::string limit = name != nullptr ? *name : c.key;
    CheckContext::Pending& p = context.add(
        "invalid-limit-value", c.file, c.line, c.column,
        "limit " + quoted(limit) + " stores " + shownText(c.value.value_or("")) + " as " +
            quoted(c.key) + ", which is not " + problem + ": the codec framework cannot read it",
        velmora::kStatusOk, context.topLevelOf(c));
    // The value at fault: the first of the element's value attributes.
    for (const char* a : {"range", "value", "max", "min", "default", "scale"}) {
        if (c.attribute(a) != nullptr) {
            p.culprit = a;
            p.culpritValue = true;
            break;
        }
    }
}

bool isPredefinedEntity(const std::string& name) {
    for (const char* p : {"lt", "gt", "amp", "quot", "apos"}) {
        if (name == p) return true;
    }
    return false;
}

}  // namespace

void checkWrittenValues(CheckContext& context, const CatalogueWrite& c) {
    switch (c.kind) {
        case ChangeKind::kSettingCreated:
        case ChangeKind::kSettingReplaced:
            checkBoolean(context, c, "update", "Setting");
            break;
        case ChangeKind::kCodecCreated:
        case ChangeKind::kCodecUpdated:
            checkBoolean(context, c, "update", "MediaCodec");
            break;
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureFlagReplaced:
            checkBoolean(context, c, "optional", "Feature");
            checkBoolean(context, c, "required", "Feature");
            break;
        case ChangeKind::kLimitWritten:
        case ChangeKind::kLimitReplaced:
            checkLimitValue(context, c);
            break;
        default:
            break;
    }
}

// In a file whose DOCTYPE names an external subset, the XML parser drops a
// reference to an entity the file does not declare; inside an attribute
// value it does so without any event, and the value silently changes.
void checkVanishedEntities(CheckContext& context, const std::string& path) {
    const SourceFile& file = context.source().file(path);
    const std::vector<std::string>& declared = file.declaredEntities;
    for (const SourceElement& e : file.elements) {
        for (const SourceAttribute& a : e.attributes) {
            for (size_t amp = a.written.find('&'); amp != std::string::npos;
                 amp = a.written.find('&', amp + 1)) {
                const size_t semicolon = a.written.find(';', amp);
                if (semicolon == std::string::npos) break;
                const std::string name = a.written.substr(amp + 1, semicolon - amp - 1);
                if (name.empty() || name[0] == '#' || isPredefinedEntity(name) ||
                    std::find(declared.begin(), declared.end(), name) != declared.end()) {
                    continue;
                }
                context.add("skipped-entity", path, e.line, e.column,
                            "entity reference '&" + name + ";' in attribute " + quoted(a.name) +
                                " of " + e.name +
                                " is dropped: the file declares no such entity and the DTD is "
                                "not read, so the value reads " +
                                quoted(a.value) + "; write the text itself",
                            velmora::kStatusOk, "");
            }
        }
    }
}

}  // namespace mediacodecs
