// SPDX-License-Identifier: Apache-2.0
// The findings of what the load logged or refused, one function for each
// family of messages the tool words alike: attributes, limits, elements
// without a media type, includes, files that cannot be read.

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Values.h"

namespace mediacodecs {

namespace {

using velmora::MessageId;

// The attributes each handled element takes.
const std::vector<std::string>* attributesOf(const std::string& element) {
    // Built on the first call and kept until the program ends, so the pointers returned into it
    // stay valid for callers.
    static const std::map<std::string, std::vector<std::string>> kAttributes = {
        {"Include", {"href"}},
        {"Setting", {"name", "value", "update"}},
        {"MediaCodec", {"name", "type", "update"}},
        {"Type", {"name", "update"}},
        {"Quirk", {"name"}},
        {"Limit", {"name", "default", "in", "max", "min", "range", "ranges", "scale", "value"}},
        {"Feature", {"name", "optional", "required", "value"}},
    };
    // Null for an element outside the table. unknownAttribute then uses the attribute name the
    // message carries and offers no suggestion.
    const auto it = kAttributes.find(element);
    return it == kAttributes.end() ? nullptr : &it->second;
}

// Whether a message is about a Limit's attributes other than its name.
bool aboutLimitAttributes(const Finding& f) {
    // A Limit without its name is left to missingAttribute, because the sentences of
    // limitAttributes quote the name. A missing 'in', for example, does belong here.
    switch (f.messageId) {
        case MessageId::kAttributeMissing:
            return f.element == "Limit" && f.attribute != "name";
        case MessageId::kLimitAttributeNotTaken:
        case MessageId::kLimitRangeGivenTwice:
        case MessageId::kLimitHalfRange:
        case MessageId::kLimitWithoutRange:
        case MessageId::kLimitAttributeInvalid:
            return true;
        default:
            return false;
    }
}

// Whether the file at path, or a file it includes, directly or through
// others, is one of files.
bool reaches(CheckContext& context, const std::string& path, const std::vector<std::string>& files,
             std::vector<std::string>* visited) {
    // Tested before the visited list, so a path that is itself one of files counts as reaching
    // them without being opened.
    if (std::find(files.begin(), files.end(), path) != files.end()) return true;
    // Ends the recursion when includes form a cycle. False is right for a file seen before: its
    // includes have been searched without a hit, or are still being searched further up the call
    // stack.
    if (std::find(visited->begin(), visited->end(), path) != visited->end()) return false;
    visited->push_back(path);
    // The paths are copied out first, so that the recursion, which asks the source for other
    // files, does not run while this file's elements are being walked.
    std::vector<std::string> hrefs;
    const SourceFile& file = context.source().file(path);
    for (const SourceElement& e : file.elements) {
        const SourceAttribute* href = e.name() == "Include" ? e.attribute("href") : nullptr;
        // An href is taken relative to the directory of the file that holds the Include.
        if (href != nullptr) hrefs.push_back(directoryOf(path) + std::string(file.value(*href)));
    }
    return std::any_of(hrefs.begin(), hrefs.end(),
                       [&](const std::string& h) { return reaches(context, h, files, visited); });
}

// The files an Include of including may name: the includable files of
// directory, but not the including file, nor one that includes it or a
// file that includes it, directly or through others: that is a cycle.
std::vector<std::string> includeCandidates(CheckContext& context, const std::string& directory,
                                           const std::string& including) {
    // Collects the including file and the files that led to it, by one backward pass over the
    // inclusions. With main including a, and a including b, an Include in b gives b, a, main. The
    // pass relies on a file's own inclusion being recorded before the inclusions found inside it.
    std::vector<std::string> chain{including};
    const std::vector<Catalogue::Inclusion>& inclusions = context.catalogue().inclusions;
    for (size_t k = inclusions.size(); k-- > 0;) {
        // A file already in the chain is not added again, so a file included from several places
        // cannot make the chain go round.
        if (inclusions[k].path == chain.back() &&
            std::find(chain.begin(), chain.end(), inclusions[k].file) == chain.end()) {
            chain.push_back(inclusions[k].file);
        }
    }
    std::vector<std::string> out;
    for (const std::string& name : includableFiles(directory)) {
        // Must be new for each candidate. If a includes b and b includes a file of the chain,
        // checking a marks b as visited; with a shared list, b would then answer false and be
        // offered although it makes a cycle.
        std::vector<std::string> visited;
        if (!reaches(context, directory + name, chain, &visited)) out.push_back(name);
    }
    return out;
}

// Whether a Type element of the same MediaCodec comes before e.
bool typeBefore(const SourceFile& file, const SourceElement* e) {
    // Without an element, or without a parent, there is no MediaCodec whose earlier children could
    // be looked at.
    if (e == nullptr || e->parent == SourceElement::kNone) return false;
    // The subtraction is valid only if e points into this same file's element list, so callers
    // must pass the file that e was found in.
    const auto index = static_cast<size_t>(e - file.elements.data());
    // Elements stand in document order, a parent before its children. With the parent at 3 and e
    // at 7, entries 4 to 6 are looked at, and the parent test skips those nested deeper.
    for (size_t i = e->parent + 1; i < index && i < file.elements.size(); ++i) {
        if (file.elements[i].parent == e->parent && file.elements[i].name() == "Type") return true;
    }
    return false;
}

// "a" or "an" before an attribute's name in quotes.
const char* articleFor(const std::string& attribute) {
    // The result continues a sentence that ends in "a", and brings the space with it: "needs a"
    // becomes "needs an 'optional'" or "needs a 'name'". 'href' is listed apart because its first
    // letter is a consonant that is spoken with a vowel.
    const bool vowel =
        !attribute.empty() && std::string("aeiou").find(attribute[0]) != std::string::npos;
    return attribute == "href" || vowel ? "n " : " ";
}

}  // namespace

// Sorts each message to the function that words its family. The two tests before the switch must
// stay first: they pick out messages by their content, which the message id alone does not settle.
void MessageFindings::onMessage(const Finding& f) {
    // A system error means that the file was not opened, so there is no element in it to look up.
    if (f.osError != 0) {
        openFailure(f);
        return;
    }
    // May be null when no element is found at that place; the functions that receive it test for
    // that.
    const SourceElement* e = mContext.element(f.file, f.line, f.column);
    // kAttributeMissing is shared with other elements. Without this test a Limit lacking 'in'
    // would be worded as a plain missing attribute, and the messages special to limits would end
    // in otherFailure.
    if (aboutLimitAttributes(f)) {
        limitAttributes(f, e);
        return;
    }
    switch (f.messageId) {
        case MessageId::kNotRegularFile:
            notRegularFile(f);
            return;
        case MessageId::kFileTooLarge:
            fileTooLarge(f);
            return;
        case MessageId::kMalformed:
            malformedXml(mContext, f);
            return;
        case MessageId::kIncludeNameInvalid:
        case MessageId::kIncludeRecursive:
        case MessageId::kIncludeTooDeep:
        case MessageId::kIncludeTooMany:
            includeRefused(f);
            return;
        case MessageId::kAttributeUnrecognized:
            unknownAttribute(f, e);
            return;
        case MessageId::kAttributeWithoutValue:
        case MessageId::kAttributeMissing:
            missingAttribute(f);
            return;
        case MessageId::kSettingDefinedTwice:
        case MessageId::kSettingUpdateOfMissing:
            mDefinitions.settingClash(f);
            return;
        case MessageId::kCodecDefinedTwice:
        case MessageId::kCodecUpdateOfMissing:
            mDefinitions.codecClash(f);
            return;
        case MessageId::kTypeDefinedTwice:
        case MessageId::kTypeUpdateOfMissing:
            mDefinitions.typeClash(f, f.messageId == MessageId::kTypeDefinedTwice);
            return;
        case MessageId::kOutsideType:
        case MessageId::kNoActiveType:
            noActiveType(f, e);
            return;
        case MessageId::kLimitIgnored:
            unrecognizedLimit(f);
            return;
        case MessageId::kFeatureOptionalAndRequired:
            featureBoth(f);
            return;
        // A message id without a family of its own is still reported, as a failure of the load,
        // and not dropped.
        default:
            otherFailure(f);
            return;
    }
}

// A file named directly is reported against itself, with line and column 0 since nothing in it was
// read. An included file is reported at the Include that names it, because that is where the
// correction is made.
void MessageFindings::openFailure(const Finding& f) {
    const std::string reason = strerror(f.osError);
    if (f.includedAtFile.empty()) {
        mContext.add("open-failure", f.file, 0, 0, "the file cannot be opened: " + reason, f.status,
                     f.topLevelFile);
        return;
    }
    std::string message = "included file " + quoted(baseName(f.file)) + " (" + f.file +
                          ") cannot be opened: " + reason;
    // The candidates come from the directory the missing file was looked for in, less those that
    // would make a cycle with the including file.
    const Suggestion suggestion = suggestName(
        baseName(f.file), includeCandidates(mContext, directoryOf(f.file), f.includedAtFile));
    message += didYouMean(suggestion);
    CheckContext::Pending& p = mContext.add("open-failure", f.includedAtFile, f.includedAtLine,
                                            f.includedAtColumn, message, f.status, f.topLevelFile);
    // The finding is about what href says, not about the attribute being there.
    p.culprit = mContext.pooled("href");
    p.culpritValue = true;
    hrefFix(p, f.includedAtFile, f.includedAtLine, f.includedAtColumn, suggestion);
}

void MessageFindings::hrefFix(CheckContext::Pending& p, const std::string& file, uint32_t line,
                              uint32_t column, const Suggestion& suggestion) {
    // One existing file that fits is the fix; a value written with
    // references is not rewritten.
    const SourceElement* e = mContext.element(file, line, column);
    const SourceAttribute* href = e != nullptr ? e->attribute("href") : nullptr;
    // Without a certain suggestion, or without known bytes for the value in the file, the finding
    // stays but gets no fix.
    if (!suggestion.certain || href == nullptr || href->valueBytes().length == 0) return;
    const SourceFile& source = mContext.source().file(file);
    // The two differ when the value is written with references: "a&amp;b.xml" is written,
    // "a&b.xml" is the value.
    if (source.written(*href) != source.value(*href)) return;
    p.finding.fixes.push_back(mContext.fixOf(file, href->valueBytes(), suggestion.name));
}

// Looks for the offending attribute in the element itself, since a suggestion can become a fix
// only when the bytes of the name are known. If the element or its attribute list is not found,
// the words rest on the message alone.
void MessageFindings::unknownAttribute(const Finding& f, const SourceElement* e) {
    const std::string& elementName = f.element;
    const std::vector<std::string>* known = e != nullptr ? attributesOf(f.element) : nullptr;
    const SourceAttribute* culprit = nullptr;
    if (e != nullptr && known != nullptr) {
        // Stops at the first attribute the element does not take, so a tag with two of them has
        // the first one named here.
        for (const SourceAttribute& a : e->attributes()) {
            if (std::find(known->begin(), known->end(), a.name()) == known->end()) {
                culprit = &a;
                break;
            }
        }
    }
    const std::string attribute = culprit != nullptr ? culprit->name() : f.attribute;
    std::string message = "unknown attribute " + quoted(attribute) + " on " + elementName;
    // An attribute that is not specified comes from a default in the DTD. It does not stand in the
    // tag, so the sentence points to the DTD instead.
    if (culprit != nullptr && !culprit->specified()) {
        message = "the DTD gives " + elementName + " an attribute " + quoted(attribute) +
                  " it does not take";
    }
    Suggestion suggestion;
    // The list was looked up only for an element that was found, so e is not null in here.
    if (known != nullptr) {
        std::vector<std::string> candidates;
        for (const std::string& k : *known) {
            // An attribute the element already has is not offered, since renaming to it would give
            // the same attribute twice in one tag. A MediaCodec with 'name' and 'typ' leaves
            // 'type' and 'update' as candidates.
            if (e->attribute(k.c_str()) == nullptr) candidates.push_back(k);
        }
        suggestion = suggestName(attribute, candidates);
        message += suggestion.name.empty() ? "; " + elementName + " takes " + listed(*known)
                                           : didYouMean(suggestion);
    }
    CheckContext::Pending& p = mContext.add("unknown-attribute", f, message);
    p.culprit = mContext.pooled(attribute);
    // A doubtful guess appears in the words only. A fix also needs the name's own bytes, which a
    // length of 0 does not give.
    if (suggestion.certain && culprit != nullptr && culprit->nameBytes().length > 0) {
        p.finding.fixes.push_back(mContext.fixOf(f.file, culprit->nameBytes(), suggestion.name));
    }
}

void MessageFindings::missingAttribute(const Finding& f) {
    const std::string& missing = f.attribute;
    std::string message;
    if (f.messageId == MessageId::kAttributeWithoutValue) {
        message = "attribute " + quoted(missing) + " of " + f.element + " has no value";
    } else {
        // articleFor supplies the end of the article and the space before the quoted name.
        message = f.element + " needs a" + articleFor(missing) + quoted(missing) + " attribute";
        if (missing == "href") message += " naming the file to include";
    }
    mContext.add("missing-attribute", f, message);
}

void MessageFindings::limitAttributes(const Finding& f, const SourceElement* e) {
    const std::string& name = f.limit;
    const std::string limit = "limit " + quoted(name);
    // Comes before the wording by message: an unknown limit takes no attribute but 'name', so
    // advice about its range would mislead. The likely cause is a misspelt name, and the culprit
    // is therefore the value of 'name', not the attribute that was refused.
    if (!isKnownLimit(name)) {
        CheckContext::Pending& p = mContext.add(
            "unknown-limit", f,
            "unknown limit " + quoted(name) + didYouMean(suggestName(name, knownLimitNames())) +
                " (an unknown limit takes no attribute besides 'name', so this one is refused)");
        p.culprit = mContext.pooled("name");
        p.culpritValue = true;
        return;
    }
    const std::string attribute = quoted(f.attribute);
    std::string message;
    switch (f.messageId) {
        case MessageId::kAttributeMissing:
            message =
                limit + " needs a" + (f.attribute == "in" ? "n " : " ") + attribute + " attribute";
            if (f.attribute == "in") message += " (pixels or blocks)";
            break;
        case MessageId::kLimitRangeGivenTwice:
            // The attributes present decide the words. With 'min', 'max' and 'range' on the tag
            // the first sentence is used; with only 'range' and 'value' the second.
            message =
                e != nullptr && e->attribute("min") != nullptr && e->attribute("max") != nullptr
                    ? limit +
                          " gives its range twice: keep 'min' and 'max', or 'range', "
                          "or 'value'"
                    : limit + " has both 'range' and 'value': keep one";
            break;
        case MessageId::kLimitHalfRange:
            message = limit + " has only one of 'min' and 'max': give both, or a 'range'";
            break;
        case MessageId::kLimitWithoutRange:
            message = limit + " has no range: give 'range', 'value', or 'min' and 'max'";
            break;
        case MessageId::kLimitAttributeInvalid:
            message = limit + " has in=\"" + f.value + "\": write in=\"pixels\" or in=\"blocks\"";
            break;
        // Of the messages that aboutLimitAttributes lets through, only kLimitAttributeNotTaken is
        // left for this branch. A new one added there needs a case here, or it will be worded as
        // an attribute to remove.
        default:
            message = limit + " takes no " + attribute + " attribute; remove it";
            break;
    }
    CheckContext::Pending& p = mContext.add("invalid-limit", f, message);
    p.culprit = f.attribute;
    // Only a wrong 'in' is a matter of the value; the other messages concern the attribute as
    // such.
    p.culpritValue = f.messageId == MessageId::kLimitAttributeInvalid;
}

void MessageFindings::unrecognizedLimit(const Finding& f) {
    const std::string& name = f.limit;
    // One message id covers two cases, told apart by the attribute: with none given the limit's
    // name is unknown, and with one given that attribute is empty.
    if (f.attribute.empty()) {
        CheckContext::Pending& p =
            mContext.add("unknown-limit", f,
                         "unknown limit " + quoted(name) + " is ignored" +
                             didYouMean(suggestName(name, knownLimitNames())));
        p.culprit = mContext.pooled("name");
        p.culpritValue = true;
        return;
    }
    CheckContext::Pending& p =
        mContext.add("invalid-limit-value", f,
                     "limit " + quoted(name) + " has an empty " + quoted(f.attribute) +
                         " attribute: nothing is stored");
    p.culprit = f.attribute;
}

// Takes the name from the message, or from the element's own 'name' when the message has none, and
// leaves it out of the sentence if both are empty. The advice that follows depends on why no media
// type applies.
void MessageFindings::noActiveType(const Finding& f, const SourceElement* e) {
    std::string name = f.element == "Limit" ? f.limit : f.feature;
    const SourceAttribute* named = e != nullptr ? e->attribute("name") : nullptr;
    if (name.empty() && named != nullptr) name = mContext.source().file(f.file).value(*named);
    std::string message = f.element + (name.empty() ? "" : " " + quoted(name)) +
                          " applies to no media type and is ignored: ";
    if (f.messageId != MessageId::kOutsideType) {
        message += "the MediaCodec has no media type here; move it into a Type";
    } else if (typeBefore(mContext.source().file(f.file), e)) {
        message += "after a Type element, move it into a Type";
    } else {
        message += "the MediaCodec names no media type; give it a 'type' or move it into a Type";
    }
    mContext.add("no-active-type", f, message);
}

void MessageFindings::featureBoth(const Finding& f) {
    mContext.add(
        "feature-optional-and-required", f,
        "feature " + quoted(f.feature) + " is " +
            (f.value == "true" ? "both optional and required" : "neither optional nor required") +
            ": give only one of the two");
}

void MessageFindings::includeRefused(const Finding& f) {
    // Each branch of includeRefusedWords must add exactly one finding, because the next line takes
    // the last pending one as its own. A branch that added none would mark the href of an
    // unrelated finding.
    includeRefusedWords(f);
    CheckContext::Pending& p = mContext.pending().back();
    p.culprit = mContext.pooled("href");
    p.culpritValue = true;
}

void MessageFindings::includeRefusedWords(const Finding& f) {
    switch (f.messageId) {
        case MessageId::kIncludeNameInvalid: {
            const Suggestion suggestion = suggestName(
                f.href, includeCandidates(mContext, directoryOf(f.topLevelFile), f.file));
            CheckContext::Pending& p =
                mContext.add("invalid-include-name", f,
                             "invalid include file name " + quoted(f.href) + ": " + kNamingRule +
                                 didYouMean(suggestion));
            // The message stands at the Include itself, so its own place serves here, where
            // openFailure has to pass the place the file was included from.
            hrefFix(p, f.file, f.line, f.column, suggestion);
            return;
        }
        case MessageId::kIncludeRecursive:
            mContext.add("include-cycle", f,
                         quoted(f.href) +
                             " is already being read: a file cannot include itself, directly or "
                             "through others; remove this Include");
            return;
        // onMessage sends only kIncludeTooDeep and kIncludeTooMany this far, and the conditional
        // below tells them apart.
        default:
            mContext.add(
                "include-limit", f,
                f.messageId == MessageId::kIncludeTooDeep
                    ? "includes nest too deep at " + quoted(f.href) +
                          ": include each file from the file that needs it"
                    : "too many files are included; the limit is reached at " + quoted(f.href));
            return;
    }
}

void MessageFindings::notRegularFile(const Finding& f) {
    // Compared as a whole, so fileType must hold the type bits alone, without permission bits.
    const char* what = f.fileType == S_IFDIR ? "a directory" : "not a regular file";
    const bool included = !f.includedAtFile.empty();
    // The finding goes to the Include when there is one, and otherwise to the file itself with
    // line and column 0. The path in the words then tells which file is meant.
    mContext.add("open-failure", included ? f.includedAtFile : f.file,
                 included ? f.includedAtLine : 0, included ? f.includedAtColumn : 0,
                 (included ? "included file " + quoted(baseName(f.file)) + " (" + f.file + ")"
                           : std::string("the file")) +
                     " is " + what + ": name a configuration file",
                 f.status, f.topLevelFile);
}

void MessageFindings::fileTooLarge(const Finding& f) {
    const bool included = !f.includedAtFile.empty();
    // Placed like the finding of notRegularFile. The byte count follows kMaxFileSize, but "64 MiB"
    // is fixed text and has to be changed together with that constant.
    mContext.add("read-failure", included ? f.includedAtFile : f.file,
                 included ? f.includedAtLine : 0, included ? f.includedAtColumn : 0,
                 (included ? "included file " + quoted(baseName(f.file)) + " (" + f.file + ")"
                           : std::string("the file")) +
                     " is larger than 64 MiB (" +
                     std::to_string(velmora::MediaCodecsXmlParser::kMaxFileSize) +
                     " bytes), the most the load reads of a configuration file; nothing after "
                     "that is read",
                 f.status, f.topLevelFile);
}

void MessageFindings::otherFailure(const Finding& f) {
    mContext.add("read-failure", f,
                 f.line == 0
                     ? "the file could not be read to its end (" + describeStatus(f.status) + ")"
                     : "the load failed here (" + describeStatus(f.status) + ")");
}

}  // namespace mediacodecs
