// SPDX-License-Identifier: Apache-2.0
// The findings of what the load passed over without a message: elements
// (with what is inside them), section ends, attributes without effect,
// skipped entities and text.

#include <cstdint>
#include <string>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Findings.h"

namespace mediacodecs {

using Parser = velmora::MediaCodecsXmlParser;
using velmora::AttributeReason;
using velmora::PassOverReason;

void PassedOverWalk::onPassedOver(const Finding& f) {
    switch (f.passedOver) {
        case Finding::PassedOver::kElement:
            element(f);
            return;
        case Finding::PassedOver::kSectionEnd:
            mContext.add("section-ended-by-other-element", f, f.message);
            return;
        case Finding::PassedOver::kAttribute:
            attribute(f);
            return;
        case Finding::PassedOver::kEntity:
            mContext.add("skipped-entity", f, f.message);
            return;
        case Finding::PassedOver::kText:
            break;
    }
    mContext.add("ignored-text", f, f.message);
}

void PassedOverWalk::element(const Finding& f) {
    const CheckContext::TagPlace at{f.file.pooled(), f.line, f.column};
    if (f.passOverReason == PassOverReason::kInsideIgnored) {
        const auto root = mPassedOver.find(
            CheckContext::TagPlace{f.enclosingFile.pooled(), f.enclosingLine, f.enclosingColumn});
        if (root != mPassedOver.end()) {
            mContext.inside(root->second).push_back(at);
            mPassedOver[at] = root->second;
            return;
        }
        mContext.add("misplaced-element", f, f.message);
        return;
    }
    const char* id = f.passOverReason == PassOverReason::kUnknownName ? "unknown-element"
                     : f.passOverReason == PassOverReason::kMisplaced ? "misplaced-element"
                                                                      : "element-in-include";
    const size_t index = mContext.pending().size();
    CheckContext::Pending& p = mContext.add(id, f, f.message);
    if (f.passOverReason != PassOverReason::kUnknownName) {
        mPassedOver[at] = index;
        return;
    }
    const Suggestion suggestion =
        suggestName(f.element, namesOf(Parser::elementsMeaningfulIn(f.section)));
    const SourceElement* e = mContext.element(f.file, f.line, f.column);
    // An empty-element tag (its start tag's bytes known, no end tag of its
    // own, ended) encloses nothing: no element passed over inside it will
    // look for it, and a file of a million of them keeps no entry.
    const bool empty = e != nullptr && e->startName().length > 0 && e->endName().length == 0 &&
                       e->endKey != UINT64_MAX;
    if (!empty) mPassedOver[at] = index;
    if (!suggestion.certain || e == nullptr || e->startName().length == 0) return;
    p.finding.fixes.push_back(mContext.fixOf(f.file, e->startName(), suggestion.name));
    if (e->endName().length > 0) {
        p.finding.fixes.push_back(mContext.fixOf(f.file, e->endName(), suggestion.name));
    }
}

void PassedOverWalk::attribute(const Finding& f) {
    if (f.attributeReason == AttributeReason::kDtdDefault) {
        // A default on an attribute the load never reads changes nothing.
        if (f.readByLoad) mContext.add("dtd-default", f, f.message).culprit = f.attribute;
        return;
    }
    if (f.element == "Type" && f.attribute == "update") {
        // Agreeing with the MediaCodec changes nothing and says what happens.
        if (f.agrees) return;
        const SourceElement* e = mContext.element(f.file, f.line, f.column);
        const SourceAttribute* name = e != nullptr ? e->attribute("name") : nullptr;
        const std::string type =
            name != nullptr ? " " + quoted(std::string(mContext.source().file(f.file).value(*name)))
                            : "";
        mContext.add("type-update-contradicts-codec", f,
                     "Type" + type + " has update=\"" + f.value + "\", but its MediaCodec " +
                         (mDefinitions.updating()
                              ? "updates the codec, so the type is updated and must exist"
                              : "creates the codec, so the type is created") +
                         "; remove the Type's update");
        mContext.pending().back().culprit = mContext.pooled("update");
        return;
    }
    std::string message = f.message;
    if (f.element == "Feature") {
        const SourceElement* e = mContext.element(f.file, f.line, f.column);
        const SourceAttribute* name = e != nullptr ? e->attribute("name") : nullptr;
        const std::string feature =
            name != nullptr ? std::string(mContext.source().file(f.file).value(*name)) : "";
        message = "'" + f.attribute + "' has no effect on feature " + quoted(feature) +
                  ", which has a value: the load keeps only the value; remove it";
    }
    mContext.add("attribute-without-effect", f, message).culprit = f.attribute;
}

}  // namespace mediacodecs
