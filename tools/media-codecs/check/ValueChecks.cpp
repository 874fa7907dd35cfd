// SPDX-License-Identifier: Apache-2.0
// Values as the files spell them: a boolean that is not spelt as one, a
// limit value of a shape the codec framework cannot read, and an entity
// reference that the XML parser dropped from an attribute value.

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
        context.add("invalid-boolean", change.file(), change.line, change.column,
                    std::string(attribute) + "=\"" + *value + "\" on " + subject +
                        " is not a boolean: it is read as " +
                        (readsAsTrue(*value) ? "true" : "false") + "; write true or false",
                    velmora::kStatusOk, context.topLevelOf(change));
    p.culprit = context.pooled(attribute);
    p.culpritValue = true;
}

// The attributes of an element, as a write kept them or as the file has
// them: the value of the one of that name, or nullptr.
using AttributeOf = std::function<const std::string*(const char*)>;

// A Limit whose value has its shape but says something backwards: a min
// above its max, a range whose low end is above its high end, a default
// outside the range beside it.
void checkLimitRelations(CheckContext& context, const Place& at, const std::string& key,
                         const std::string& value, const AttributeOf& attribute,
                         const std::string& topLevel) {
    const std::string* name = attribute("name");
    const std::string limit = "limit " + quoted(name != nullptr ? *name : key);
    const auto add = [&](const char* culprit, std::string message) {
        CheckContext::Pending& p = context.add("invalid-limit-value", at.file, at.line, at.column,
                                               std::move(message), velmora::kStatusOk, topLevel);
        p.culprit = context.pooled(culprit);
        p.culpritValue = true;
    };
    std::string_view low;
    std::string_view high;
    const std::string* min = attribute("min");
    const std::string* max = attribute("max");
    const std::string* range = attribute("range");
    if (backwardsRange(key, value, &low, &high)) {
        if (min != nullptr && max != nullptr && range == nullptr) {
            add("min", limit + " has min=\"" + *min + "\" above max=\"" + *max +
                           "\": write the smaller one as min");
        } else {
            const char* written = range != nullptr ? "range" : "value";
            const std::string* spelt = attribute(written);
            add(written, limit + " has " + written + "=\"" + (spelt != nullptr ? *spelt : value) +
                             "\", whose low end " + std::string(low) + " is above its high end " +
                             std::string(high) + ": write the low end first");
        }
    }
    const std::string* fallback = attribute("default");
    if (fallback != nullptr && range != nullptr && key.size() > 8 &&
        key.compare(key.size() - 8, 8, "-default") == 0 && outsideRange(*fallback, *range)) {
        add("default", limit + " has default=\"" + *fallback + "\" outside its range " + *range +
                           ": give a default inside the range");
    }
}

// A name or media type with a blank at its start or end, which the load
// keeps as part of it.
void checkBlanks(CheckContext& context, const Place& at, const char* element, const char* attribute,
                 const std::string& value, const std::string& topLevel) {
    if (!hasStrayBlanks(value)) return;
    CheckContext::Pending& p =
        context.add("name-with-blanks", at.file, at.line, at.column,
                    std::string(attribute) + "=\"" + value + "\" of " + element +
                        " has a blank at its start or end, which the load keeps as part of the " +
                        (strcmp(attribute, "type") == 0 ? "media type" : "name") + "; remove it",
                    velmora::kStatusOk, topLevel);
    p.culprit = context.pooled(attribute);
    p.culpritValue = true;
}

void checkLimitValue(CheckContext& context, const CatalogueWrite& c) {
    const char* problem =
        limitValueProblem(c.key.str(), c.value ? std::string_view(*c.value) : std::string_view());
    if (problem == nullptr) {
        if (c.value && c.attributes() != nullptr && !c.attributes()->empty()) {
            checkLimitRelations(
                context, Place{c.file(), c.line, c.column}, c.key, *c.value,
                [&c](const char* name) { return c.attribute(name); }, context.topLevelOf(c));
        }
        return;
    }
    const std::string* name = c.attribute("name");
    const std::string limit = name != nullptr ? *name : c.key;
    CheckContext::Pending& p = context.add(
        "invalid-limit-value", c.file(), c.line, c.column,
        "limit " + quoted(limit) + " stores " + shownText(c.value.value_or("")) + " as " +
            quoted(c.key) + ", which is not " + problem + ": the codec framework cannot read it",
        velmora::kStatusOk, context.topLevelOf(c));
    // The value at fault: the first of the element's value attributes.
    for (const char* a : {"range", "value", "max", "min", "default", "scale"}) {
        if (c.attribute(a) != nullptr) {
            p.culprit = context.pooled(a);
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
    const Place at{c.file(), c.line, c.column};
    switch (c.kind) {
        case ChangeKind::kSettingCreated:
            checkBlanks(context, at, "Setting", "name", c.key, context.topLevelOf(c));
            break;
        case ChangeKind::kCodecCreated:
            checkBlanks(context, at, "MediaCodec", "name", c.codec(), context.topLevelOf(c));
            checkBlanks(context, at, "MediaCodec", "type", c.type(), context.topLevelOf(c));
            break;
        case ChangeKind::kTypeAdded: {
            // The file as written is read only for a type with blanks.
            if (!hasStrayBlanks(c.type().str())) break;
            const SourceElement* e = context.element(c.file(), c.line, c.column);
            const bool ofCodec = e != nullptr && e->name() == "MediaCodec";
            checkBlanks(context, at, ofCodec ? "MediaCodec" : "Type", ofCodec ? "type" : "name",
                        c.type(), context.topLevelOf(c));
            break;
        }
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureValueWritten:
            checkBlanks(context, at, "Feature", "name", c.key, context.topLevelOf(c));
            break;
        case ChangeKind::kQuirkAdded:
            checkBlanks(context, at, "Quirk", "name", c.value.value_or(""), context.topLevelOf(c));
            break;
        default:
            break;
    }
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

namespace {

// The value of a refused Limit, as the load would have stored it, and how
// it stands against the limit's other values.
void checkRefusedLimit(CheckContext& context, const Place& at, const AttributeOf& attribute,
                       const std::string& topLevel) {
    const std::string* in = attribute("in");
    const std::string key = limitKeyOf(*attribute("name"), in != nullptr ? *in : "");
    const std::string* range = attribute("range");
    const std::string* value = attribute("value");
    const std::string* min = attribute("min");
    const std::string* max = attribute("max");
    // The value as the load would store it: a maximum alone, or a range.
    std::string written;
    if (key.compare(0, 4, "max-") == 0) {
        written = max != nullptr ? *max : "";
    } else if (range != nullptr) {
        written = *range;
    } else if (value != nullptr) {
        written = *value;
    } else if (min != nullptr && max != nullptr) {
        written = *min + "-" + *max;
    }
    if (key.empty() || written.empty()) return;
    if (const char* problem = limitValueProblem(key, written)) {
        CheckContext::Pending& p = context.add("invalid-limit-value", at.file, at.line, at.column,
                                               "limit " + quoted(*attribute("name")) + " has " +
                                                   shownText(written) + ", which is not " + problem,
                                               velmora::kStatusOk, topLevel);
        p.culprit = context.pooled(range != nullptr ? "range" : value != nullptr ? "value" : "max");
        p.culpritValue = true;
        return;
    }
    checkLimitRelations(context, at, key, written, attribute, topLevel);
    const std::string* fallback = attribute("default");
    if (fallback != nullptr && range != nullptr && !key.empty() &&
        key.compare(key.size() - 6, 6, "-range") == 0 && outsideRange(*fallback, *range)) {
        checkLimitRelations(context, at, key.substr(0, key.size() - 6) + "-default", *fallback,
                            attribute, topLevel);
    }
}

}  // namespace

void checkRefusedValues(CheckContext& context, const CheckFinding& cause) {
    const SourceElement* e = context.element(cause.at.fullPath, cause.at.line, cause.at.column);
    if (e == nullptr) return;
    const Place at{cause.at.fullPath, e->line, e->column};
    const std::string topLevel = cause.topLevelFile.empty()
                                     ? std::string()
                                     : context.catalogue().prefix + cause.topLevelFile;
    // The values as the parser gave them, held here for the checks that
    // read them as strings.
    const SourceFile& file = context.source().file(cause.at.fullPath);
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(e->attributes().size());
    for (const SourceAttribute& a : e->attributes()) {
        values.emplace_back(a.name(), file.value(a));
    }
    const AttributeOf attribute = [&values](const char* name) -> const std::string* {
        const auto found = std::find_if(values.begin(), values.end(),
                                        [name](const auto& v) { return v.first == name; });
        return found != values.end() ? &found->second : nullptr;
    };
    const auto boolean = [&](const char* name) {
        const std::string* value = attribute(name);
        if (value == nullptr || isBooleanSpelling(*value)) return;
        const std::string* named = attribute("name");
        CheckContext::Pending& p =
            context.add("invalid-boolean", at.file, at.line, at.column,
                        std::string(name) + "=\"" + *value + "\" on " + e->name() +
                            (named != nullptr ? " " + quoted(*named) : "") +
                            " is not a boolean: it is read as " +
                            (readsAsTrue(*value) ? "true" : "false") + "; write true or false",
                        velmora::kStatusOk, topLevel);
        p.culprit = context.pooled(name);
        p.culpritValue = true;
    };
    for (const char* name : {"name", "type"}) {
        const std::string* value = attribute(name);
        if (value != nullptr && e->name() != "Limit" && e->name() != "Include") {
            checkBlanks(context, at, e->name().c_str(), name, *value, topLevel);
        }
    }
    // A name defined twice words its own update.
    const std::string id = cause.rule->id;
    const bool clash = id == "setting-defined-twice" || id == "codec-defined-twice";
    if ((e->name() == "Setting" || e->name() == "MediaCodec" || e->name() == "Type") && !clash) {
        boolean("update");
    }
    if (e->name() == "Feature") {
        boolean("optional");
        boolean("required");
    }
    // A Limit refused for its attributes has no value to speak of.
    if (e->name() != "Limit" || attribute("name") == nullptr || id == "invalid-limit" ||
        id == "unknown-limit") {
        return;
    }
    checkRefusedLimit(context, at, attribute, topLevel);
}

// In a file whose DOCTYPE names an external subset, the XML parser drops a
// reference to an entity the file does not declare; inside an attribute
// value it does so without any event, and the value silently changes.
void checkVanishedEntities(CheckContext& context, const std::string& path) {
    const SourceFile& file = context.source().file(path);
    const std::vector<std::string>& declared = file.declaredEntities;
    for (const SourceElement& e : file.elements) {
        for (const SourceAttribute& a : e.attributes()) {
            const std::string_view written = file.written(a);
            for (size_t amp = written.find('&'); amp != std::string_view::npos;
                 amp = written.find('&', amp + 1)) {
                const size_t semicolon = written.find(';', amp);
                if (semicolon == std::string_view::npos) break;
                const std::string name(written.substr(amp + 1, semicolon - amp - 1));
                if (name.empty() || name[0] == '#' || isPredefinedEntity(name) ||
                    std::find(declared.begin(), declared.end(), name) != declared.end()) {
                    continue;
                }
                context.add("skipped-entity", path, e.line, e.column,
                            "entity reference '&" + name + ";' in attribute " + quoted(a.name()) +
                                " of " + e.name() +
                                " is dropped: the file declares no such entity and the DTD is "
                                "not read, so the value reads " +
                                quoted(std::string(file.value(a))) + "; write the text itself",
                            velmora::kStatusOk, "");
            }
        }
    }
}

}  // namespace mediacodecs
