// SPDX-License-Identifier: Apache-2.0
// Classification of the load's findings: the changes and the findings are
// replayed in load order, so that each finding knows what was defined before
// it (the first definition of a setting or codec defined twice, the names to
// suggest for a misspelt one); the files as written (SourceIndex) give the
// attributes the load does not report and the bytes of the fixes.

#include "check/Checker.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Source.h"
#include "check/Values.h"

namespace mediacodecs {

namespace {

using Parser = velmora::MediaCodecsXmlParser;
using velmora::ChangeKind;

const Rule& rule(const char* id) {
    const Rule* found = findRule(id);
    if (found == nullptr) throw std::logic_error(std::string("no rule ") + id);
    return *found;
}

// What a logged message or a refusal is about, in the families the tool
// words alike.
enum class Logged {
    kUnknownAttribute,
    kMissingAttribute,
    kSettingClash,
    kCodecClash,
    kTypeNotDefined,
    kTypeDefinedTwice,
    kLimitAttributes,
    kUnrecognizedLimit,
    kNoActiveType,
    kOutsideType,
    kFeatureBoth,
    kInvalidIncludeName,
    kRecursiveInclude,
    kIncludeLimit,
    kMalformed,
    kNotRegularFile,
    kOther,
};

// What is wrong with a refused Limit.
enum class LimitProblem { kNeeds, kNotTaken, kTwice, kHalf, kNoRange, kInvalidIn };

struct LoggedMessage {
    Logged kind = Logged::kOther;
    LimitProblem limit = LimitProblem::kNotTaken;
};

LoggedMessage classify(const Finding& f) {
    using velmora::MessageId;
    switch (f.messageId) {
        case MessageId::kNotRegularFile:
            return {Logged::kNotRegularFile};
        case MessageId::kMalformed:
            return {Logged::kMalformed};
        case MessageId::kIncludeNameInvalid:
            return {Logged::kInvalidIncludeName};
        case MessageId::kIncludeRecursive:
            return {Logged::kRecursiveInclude};
        case MessageId::kIncludeTooDeep:
        case MessageId::kIncludeTooMany:
            return {Logged::kIncludeLimit};
        case MessageId::kAttributeUnrecognized:
            return {Logged::kUnknownAttribute};
        case MessageId::kAttributeWithoutValue:
            return {Logged::kMissingAttribute};
        case MessageId::kAttributeMissing:
            if (f.element == "Limit" && f.attribute != "name") {
                return {Logged::kLimitAttributes, LimitProblem::kNeeds};
            }
            return {Logged::kMissingAttribute};
        case MessageId::kSettingDefinedTwice:
        case MessageId::kSettingUpdateOfMissing:
            return {Logged::kSettingClash};
        case MessageId::kCodecDefinedTwice:
        case MessageId::kCodecUpdateOfMissing:
            return {Logged::kCodecClash};
        case MessageId::kTypeDefinedTwice:
            return {Logged::kTypeDefinedTwice};
        case MessageId::kTypeUpdateOfMissing:
            return {Logged::kTypeNotDefined};
        case MessageId::kOutsideType:
            return {Logged::kOutsideType};
        case MessageId::kNoActiveType:
            return {Logged::kNoActiveType};
        case MessageId::kLimitAttributeNotTaken:
            return {Logged::kLimitAttributes, LimitProblem::kNotTaken};
        case MessageId::kLimitRangeGivenTwice:
            return {Logged::kLimitAttributes, LimitProblem::kTwice};
        case MessageId::kLimitHalfRange:
            return {Logged::kLimitAttributes, LimitProblem::kHalf};
        case MessageId::kLimitWithoutRange:
            return {Logged::kLimitAttributes, LimitProblem::kNoRange};
        case MessageId::kLimitAttributeInvalid:
            return {Logged::kLimitAttributes, LimitProblem::kInvalidIn};
        case MessageId::kLimitIgnored:
            return {Logged::kUnrecognizedLimit};
        case MessageId::kFeatureOptionalAndRequired:
            return {Logged::kFeatureBoth};
        case MessageId::kFileNotOpened:
        case MessageId::kReadFailed:
        case MessageId::kParserNotCreated:
        case MessageId::kParserBufferFailed:
        case MessageId::kOutOfMemory:
            break;
    }
    return {Logged::kOther};
}

bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The attributes each handled element takes.
const std::vector<std::string>* attributesOf(const std::string& element) {
    static const std::map<std::string, std::vector<std::string>> kAttributes = {
        {"Include", {"href"}},
        {"Setting", {"name", "value", "update"}},
        {"MediaCodec", {"name", "type", "update"}},
        {"Type", {"name", "update"}},
        {"Quirk", {"name"}},
        {"Limit", {"name", "default", "in", "max", "min", "range", "ranges", "scale", "value"}},
        {"Feature", {"name", "optional", "required", "value"}},
    };
    const auto it = kAttributes.find(element);
    return it == kAttributes.end() ? nullptr : &it->second;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files in directory that an Include could name.
std::vector<std::string> includableFiles(const std::string& directory) {
    std::vector<std::string> out;
    struct Closer {
        void operator()(DIR* d) const { closedir(d); }
    };
    const std::unique_ptr<DIR, Closer> dir(opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir) return out;
    while (const dirent* entry = readdir(dir.get())) {
        if (followsIncludeNamingRule(entry->d_name)) out.emplace_back(entry->d_name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

constexpr char kNamingRule[] =
    "an included file is named media_codecs_NAME.xml with ASCII letters, digits, '.' and '_' "
    "only, and lies in the directory of the top-level file";

// A place in a file, as the replay keeps it.
struct Place {
    std::string file;
    uint32_t line = 0;
    uint32_t column = 0;
};

// Line and column (characters, from 1) of a byte offset.
void lineColumnOf(const std::string& bytes, size_t offset, uint32_t* line, uint32_t* column) {
    uint32_t l = 1;
    uint32_t c = 1;
    const bool mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    for (size_t i = mark ? 3 : 0; i < offset && i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\n') {
            ++l;
            c = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++c;
        }
    }
    *line = l;
    *column = c;
}

class Check {
  public:
    Check(const Catalogue& catalogue, const CheckOptions& options, SourceIndex* sources)
        : mCatalogue(catalogue),
          mOptions(options),
          mOwnSource(catalogue.overlay),
          mSource(sources != nullptr ? *sources : mOwnSource) {}

    CheckReport run();

  private:
    struct Pending {
        CheckFinding finding;
        // Positions of the elements inside a passed-over element.
        std::vector<std::string> inside;
    };

    FindingPlace placeOf(const std::string& fullPath, uint32_t line, uint32_t column) const;
    Pending& add(const char* id, const std::string& fullPath, uint32_t line, uint32_t column,
                 std::string message, int32_t status, const std::string& topLevelFile);
    // A finding at f's place, with its status and top-level file.
    Pending& add(const char* id, const Finding& f, std::string message) {
        return add(id, f.file, f.line, f.column, std::move(message), f.status, f.topLevelFile);
    }
    FindingFix fixOf(const std::string& fullPath, const ByteRange& bytes,
                     const std::string& replacement);
    const SourceElement* element(const std::string& file, uint32_t line, uint32_t column) {
        return elementAt(mSource, file, line, column);
    }

    void replay(const CatalogueWrite& change);
    // The full path of the top-level file whose load made the write.
    std::string topLevelOf(const CatalogueWrite& change) const {
        for (const TopLevelOutcome& file : mCatalogue.topLevelFiles) {
            if (file.which == change.which) return file.path;
        }
        return "";
    }
    void onFinding(const Finding& f);
    void onMessage(const Finding& f);
    void onLogged(const Finding& f, const LoggedMessage& logged, const SourceElement* e);
    void onPassedOver(const Finding& f);
    void checkBoolean(const CatalogueWrite& change, const char* attribute, const char* what);
    void unknownAttribute(const Finding& f, const SourceElement* e);
    void missingAttribute(const Finding& f);
    void limitAttributes(const Finding& f, LimitProblem problem, const SourceElement* e);
    void addIncludeNotes(CheckFinding* finding);
    // The words of a name defined twice or updated undefined.
    struct Clash {
        const char* what;
        const char* definedTwice;
        const char* notDefined;
        // What update="true" would do to the definition.
        const char* toChange;
    };
    // A setting or codec defined again (its first definition in defined),
    // with a note at the first, or updated without one, with the closest
    // name defined.
    void definitionClash(const Finding& f, const Clash& clash, const std::string& name,
                         const std::map<std::string, Place>& defined);
    void vanishedEntities(const std::string& file);

    const Catalogue& mCatalogue;
    const CheckOptions& mOptions;
    SourceIndex mOwnSource;
    // The index read: the caller's, kept between its checks, or our own.
    SourceIndex& mSource;
    std::vector<Pending> mFindings;
    bool mProfilingResultsMissing = false;

    // What the load has defined so far.
    std::map<std::string, Place> mSettings;
    std::map<std::string, Place> mCodecs;
    std::map<std::string, std::vector<std::pair<std::string, Place>>> mTypes;
    // Whether the MediaCodec element last handled updates its codec.
    bool mUpdating = false;
    // Passed-over elements by "file:line:column" of their start tag, to
    // the finding that reports the outermost one.
    std::map<std::string, size_t> mPassedOver;
};

std::string positionKey(const std::string& file, uint32_t line, uint32_t column) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

FindingPlace Check::placeOf(const std::string& fullPath, uint32_t line, uint32_t column) const {
    FindingPlace p;
    p.fullPath = fullPath;
    p.file = fullPath.empty() ? mCatalogue.root : fullPath;
    p.devicePath = fullPath.empty() ? "" : devicePath(mCatalogue, fullPath);
    p.line = line;
    p.column = line == 0 ? 0 : column;
    return p;
}

Check::Pending& Check::add(const char* id, const std::string& fullPath, uint32_t line,
                           uint32_t column, std::string message, int32_t status,
                           const std::string& topLevelFile) {
    const Rule& r = rule(id);
    Pending pending;
    CheckFinding& f = pending.finding;
    f.rule = &r;
    f.severity = status != velmora::kStatusOk ? Severity::kError : r.severity;
    f.at = placeOf(fullPath, line, column);
    f.message = std::move(message);
    f.unnecessary = r.unnecessary;
    f.status = status;
    f.topLevelFile = topLevelFile.empty() ? "" : devicePath(mCatalogue, topLevelFile);
    mFindings.push_back(std::move(pending));
    return mFindings.back();
}

FindingFix Check::fixOf(const std::string& fullPath, const ByteRange& bytes,
                        const std::string& replacement) {
    FindingFix fix;
    fix.fullPath = fullPath;
    fix.devicePath = devicePath(mCatalogue, fullPath);
    fix.offset = bytes.offset;
    fix.length = bytes.length;
    fix.replacement = replacement;
    lineColumnOf(mSource.file(fullPath).bytes, bytes.offset, &fix.line, &fix.column);
    return fix;
}

void Check::checkBoolean(const CatalogueWrite& change, const char* attribute, const char* what) {
    // The load keeps the attributes of the writes whose booleans are not
    // spelt as booleans (keptByCheck).
    const std::string* value = change.attribute(attribute);
    if (value == nullptr || isBooleanSpelling(*value)) return;
    const std::string* name = change.attribute("name");
    std::string subject = what;
    if (name != nullptr) subject += " " + quoted(*name);
    add("invalid-boolean", change.file, change.line, change.column,
        std::string(attribute) + "=\"" + *value + "\" on " + subject +
            " is not a boolean: it is read as " + (readsAsTrue(*value) ? "true" : "false") +
            "; write true or false",
        velmora::kStatusOk, topLevelOf(change));
}

void Check::replay(const CatalogueWrite& c) {
    const Place place{c.file, c.line, c.column};
    switch (c.kind) {
        case ChangeKind::kSettingCreated:
            mSettings.emplace(c.key, place);
            checkBoolean(c, "update", "Setting");
            break;
        case ChangeKind::kSettingReplaced:
            checkBoolean(c, "update", "Setting");
            break;
        case ChangeKind::kCodecCreated: {
            mCodecs.emplace(c.codec, place);
            auto& types = mTypes[c.codec];
            types.clear();
            if (!c.type.empty()) types.emplace_back(c.type, place);
            mUpdating = false;
            checkBoolean(c, "update", "MediaCodec");
            break;
        }
        case ChangeKind::kCodecUpdated:
            mUpdating = true;
            checkBoolean(c, "update", "MediaCodec");
            break;
        case ChangeKind::kTypeAdded:
            mTypes[c.codec].emplace_back(c.type, place);
            break;
        case ChangeKind::kCodecMapEmptied:
            mCodecs.clear();
            mTypes.clear();
            break;
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureFlagReplaced:
            checkBoolean(c, "optional", "Feature");
            checkBoolean(c, "required", "Feature");
            break;
        case ChangeKind::kLimitWritten:
        case ChangeKind::kLimitReplaced: {
            const char* problem =
                limitValueProblem(c.key, c.value ? std::string_view(*c.value) : std::string_view());
            if (problem == nullptr) break;
            const std::string* name = c.attribute("name");
            const std::string limit = name != nullptr ? *name : c.key;
            add("invalid-limit-value", c.file, c.line, c.column,
                "limit " + quoted(limit) + " stores " + shownText(c.value.value_or("")) + " as " +
                    quoted(c.key) + ", which is not " + problem +
                    ": the codec framework cannot read it",
                velmora::kStatusOk, topLevelOf(c));
            break;
        }
        case ChangeKind::kFeatureValueWritten:
        case ChangeKind::kFeatureValueReplaced:
        case ChangeKind::kCodecKindChanged:
        case ChangeKind::kQuirkAdded:
        case ChangeKind::kQuirksCleared:
            break;
    }
}

void Check::unknownAttribute(const Finding& f, const SourceElement* e) {
    const std::string& named = f.attribute;
    const std::string elementName = f.element;
    const std::vector<std::string>* known = e != nullptr ? attributesOf(f.element) : nullptr;
    const SourceAttribute* culprit = nullptr;
    if (e != nullptr && known != nullptr) {
        for (const SourceAttribute& a : e->attributes) {
            if (std::find(known->begin(), known->end(), a.name) == known->end()) {
                culprit = &a;
                break;
            }
        }
    }
    const std::string attribute = culprit != nullptr ? culprit->name : named;
    std::string message = "unknown attribute " + quoted(attribute) + " on " + elementName;
    if (culprit != nullptr && !culprit->specified) {
        message = "the DTD gives " + elementName + " an attribute " + quoted(attribute) +
                  " it does not take";
    }
    Suggestion suggestion;
    if (known != nullptr) {
        std::vector<std::string> candidates;
        for (const std::string& k : *known) {
            if (e->attribute(k.c_str()) == nullptr) candidates.push_back(k);
        }
        suggestion = suggestName(attribute, candidates);
        message += suggestion.name.empty() ? "; " + elementName + " takes " + listed(*known)
                                           : didYouMean(suggestion);
    }
    Pending& p = add("unknown-attribute", f, message);
    if (suggestion.certain && culprit != nullptr && culprit->nameBytes.length > 0) {
        p.finding.fixes.push_back(fixOf(f.file, culprit->nameBytes, suggestion.name));
    }
}

void Check::missingAttribute(const Finding& f) {
    const std::string& missing = f.attribute;
    std::string message;
    if (f.messageId == velmora::MessageId::kAttributeWithoutValue) {
        message = "attribute " + quoted(missing) + " of " + f.element + " has no value";
    } else {
        message = f.element + " needs a" +
                  (missing == "href" || (!missing.empty() &&
                                         std::string("aeiou").find(missing[0]) != std::string::npos)
                       ? "n "
                       : " ") +
                  quoted(missing) + " attribute";
        if (missing == "href") message += " naming the file to include";
    }
    add("missing-attribute", f, message);
}

void Check::limitAttributes(const Finding& f, LimitProblem problem, const SourceElement* e) {
    const std::string& name = f.limit;
    const std::string limit = "limit " + quoted(name);
    if (!isKnownLimit(name)) {
        add("unknown-limit", f,
            "unknown limit " + quoted(name) + didYouMean(suggestName(name, knownLimitNames())) +
                " (an unknown limit takes no attribute besides 'name', so this one is refused)");
        return;
    }
    const std::string attribute = quoted(f.attribute);
    std::string message;
    switch (problem) {
        case LimitProblem::kNeeds:
            message =
                limit + " needs a" + (f.attribute == "in" ? "n " : " ") + attribute + " attribute";
            if (f.attribute == "in") message += " (pixels or blocks)";
            break;
        case LimitProblem::kNotTaken:
            message = limit + " takes no " + attribute + " attribute; remove it";
            break;
        case LimitProblem::kTwice:
            message =
                e != nullptr && e->attribute("min") != nullptr && e->attribute("max") != nullptr
                    ? limit +
                          " gives its range twice: keep 'min' and 'max', or 'range', "
                          "or 'value'"
                    : limit + " has both 'range' and 'value': keep one";
            break;
        case LimitProblem::kHalf:
            message = limit + " has only one of 'min' and 'max': give both, or a 'range'";
            break;
        case LimitProblem::kNoRange:
            message = limit + " has no range: give 'range', 'value', or 'min' and 'max'";
            break;
        case LimitProblem::kInvalidIn:
            message = limit + " has in=\"" + f.value + "\": write in=\"pixels\" or in=\"blocks\"";
            break;
    }
    add("invalid-limit", f, message);
}

void Check::onLogged(const Finding& f, const LoggedMessage& logged, const SourceElement* e) {
    switch (logged.kind) {
        case Logged::kUnknownAttribute:
            unknownAttribute(f, e);
            return;
        case Logged::kMissingAttribute:
            missingAttribute(f);
            return;
        case Logged::kSettingClash:
            definitionClash(
                f,
                {"setting", "setting-defined-twice", "setting-not-defined", "to replace its value"},
                f.setting, mSettings);
            return;
        case Logged::kCodecClash:
            definitionClash(f,
                            {"codec", "codec-defined-twice", "codec-not-defined", "to change it"},
                            f.codec, mCodecs);
            return;
        case Logged::kTypeNotDefined:
        case Logged::kTypeDefinedTwice: {
            const std::string& codec = f.codec;
            const std::string& type = f.type;
            const auto types = mTypes.find(codec);
            std::vector<std::string> known;
            const Place* first = nullptr;
            if (types != mTypes.end()) {
                for (const auto& t : types->second) {
                    known.push_back(t.first);
                    if (t.first == type && first == nullptr) first = &t.second;
                }
            }
            const std::string subject =
                "media type " + quoted(type) + (codec.empty() ? "" : " of codec " + quoted(codec));
            if (logged.kind == Logged::kTypeDefinedTwice) {
                Pending& p = add("type-defined-twice", f,
                                 subject +
                                     " is already defined; remove this Type, or give "
                                     "the MediaCodec update=\"true\" to change the type");
                if (first != nullptr) {
                    p.finding.notes.push_back(
                        FindingNote{placeOf(first->file, first->line, first->column),
                                    "media type " + quoted(type) + " is first defined here"});
                }
                return;
            }
            const Suggestion suggestion = suggestName(type, known);
            std::string message = subject + " is updated but not defined";
            if (!suggestion.name.empty()) {
                message += didYouMean(suggestion);
            } else if (!known.empty()) {
                std::vector<std::string> names;
                names.reserve(known.size());
                for (const std::string& k : known) names.push_back(quoted(k));
                message += "; the codec has " + listed(names);
            }
            add("type-not-defined", f, message);
            return;
        }
        case Logged::kLimitAttributes:
            limitAttributes(f, logged.limit, e);
            return;
        case Logged::kUnrecognizedLimit: {
            const std::string& name = f.limit;
            if (f.attribute.empty()) {
                add("unknown-limit", f,
                    "unknown limit " + quoted(name) + " is ignored" +
                        didYouMean(suggestName(name, knownLimitNames())));
                return;
            }
            add("invalid-limit-value", f,
                "limit " + quoted(name) + " has an empty " + quoted(f.attribute) +
                    " attribute: nothing is stored");
            return;
        }
        case Logged::kNoActiveType:
        case Logged::kOutsideType: {
            std::string name = f.element == "Limit" ? f.limit : f.feature;
            const SourceAttribute* named = e != nullptr ? e->attribute("name") : nullptr;
            if (name.empty() && named != nullptr) name = named->value;
            std::string message = f.element + (name.empty() ? "" : " " + quoted(name)) +
                                  " applies to no media type and is ignored: ";
            message += logged.kind == Logged::kOutsideType
                           ? "after a Type element, move it into a Type"
                           : "the MediaCodec has no media type here; move it into a Type";
            add("no-active-type", f, message);
            return;
        }
        case Logged::kFeatureBoth: {
            add("feature-optional-and-required", f,
                "feature " + quoted(f.feature) + " is " +
                    (f.value == "true" ? "both optional and required"
                                       : "neither optional nor required") +
                    ": give only one of the two");
            return;
        }
        case Logged::kInvalidIncludeName: {
            const Suggestion suggestion =
                suggestName(f.href, includableFiles(directoryOf(f.topLevelFile)));
            add("invalid-include-name", f,
                "invalid include file name " + quoted(f.href) + ": " + kNamingRule +
                    didYouMean(suggestion));
            return;
        }
        case Logged::kRecursiveInclude:
            add("include-cycle", f,
                quoted(f.href) +
                    " is already being read: a file cannot include itself, directly or through "
                    "others; remove this Include");
            return;
        case Logged::kIncludeLimit:
            add("include-limit", f,
                f.messageId == velmora::MessageId::kIncludeTooDeep
                    ? "includes nest too deep at " + quoted(f.href) +
                          ": include each file from the file that needs it"
                    : "too many files are included; the limit is reached at " + quoted(f.href));
            return;
        case Logged::kMalformed:
            add("malformed-xml", f,
                "the file is not well-formed XML (" + f.value +
                    "); nothing after this point is read");
            return;
        case Logged::kNotRegularFile: {
            const char* what = f.fileType == S_IFDIR ? "a directory" : "not a regular file";
            const bool included = !f.includedAtFile.empty();
            add("open-failure", included ? f.includedAtFile : f.file,
                included ? f.includedAtLine : 0, included ? f.includedAtColumn : 0,
                (included ? "included file " + quoted(baseName(f.file)) + " (" + f.file + ")"
                          : std::string("the file")) +
                    " is " + what + ": name a configuration file",
                f.status, f.topLevelFile);
            return;
        }
        case Logged::kOther:
            break;
    }
    add("read-failure", f,
        f.line == 0 ? "the file could not be read to its end (" + describeStatus(f.status) + ")"
                    : "the load failed here (" + describeStatus(f.status) + ")");
}

void Check::definitionClash(const Finding& f, const Clash& clash, const std::string& name,
                            const std::map<std::string, Place>& defined) {
    const std::string subject = std::string(clash.what) + " " + quoted(name);
    const auto first = defined.find(name);
    if (first != defined.end()) {
        Pending& p = add(clash.definedTwice, f,
                         subject + " is already defined; add update=\"true\" " + clash.toChange);
        p.finding.notes.push_back(
            FindingNote{placeOf(first->second.file, first->second.line, first->second.column),
                        subject + " is first defined here"});
        return;
    }
    std::vector<std::string> known;
    known.reserve(defined.size());
    for (const auto& entry : defined) known.push_back(entry.first);
    const Suggestion suggestion = suggestName(name, known);
    add(clash.notDefined, f,
        "update of " + subject + ", which is not defined" +
            (suggestion.name.empty() ? "; remove update=\"true\" to define it"
                                     : didYouMean(suggestion)));
}

void Check::onMessage(const Finding& f) {
    if (f.osError != 0) {
        const std::string reason = strerror(f.osError);
        if (!f.includedAtFile.empty()) {
            std::string message = "included file " + quoted(baseName(f.file)) + " (" + f.file +
                                  ") cannot be opened: " + reason;
            const Suggestion suggestion =
                suggestName(baseName(f.file), includableFiles(directoryOf(f.file)));
            message += didYouMean(suggestion);
            add("open-failure", f.includedAtFile, f.includedAtLine, f.includedAtColumn, message,
                f.status, f.topLevelFile);
        } else {
            add("open-failure", f.file, 0, 0, "the file cannot be opened: " + reason, f.status,
                f.topLevelFile);
        }
        return;
    }
    onLogged(f, classify(f), element(f.file, f.line, f.column));
}

void Check::onPassedOver(const Finding& f) {
    switch (f.passedOver) {
        case Finding::PassedOver::kElement: {
            const std::string at = positionKey(f.file, f.line, f.column);
            if (f.passOverReason == velmora::PassOverReason::kInsideIgnored) {
                const auto root = mPassedOver.find(
                    positionKey(f.enclosingFile, f.enclosingLine, f.enclosingColumn));
                if (root != mPassedOver.end()) {
                    mFindings[root->second].inside.push_back(at);
                    mPassedOver[at] = root->second;
                    return;
                }
                add("misplaced-element", f, f.message);
                return;
            }
            const char* id =
                f.passOverReason == velmora::PassOverReason::kUnknownName ? "unknown-element"
                : f.passOverReason == velmora::PassOverReason::kMisplaced ? "misplaced-element"
                                                                          : "element-in-include";
            mPassedOver[at] = mFindings.size();
            Pending& p = add(id, f, f.message);
            if (f.passOverReason != velmora::PassOverReason::kUnknownName) return;
            const Suggestion suggestion =
                suggestName(f.element, namesOf(Parser::elementsMeaningfulIn(f.section)));
            const SourceElement* e = element(f.file, f.line, f.column);
            if (!suggestion.certain || e == nullptr || e->startName.length == 0) return;
            p.finding.fixes.push_back(fixOf(f.file, e->startName, suggestion.name));
            if (e->endName.length > 0) {
                p.finding.fixes.push_back(fixOf(f.file, e->endName, suggestion.name));
            }
            return;
        }
        case Finding::PassedOver::kSectionEnd:
            add("section-ended-by-other-element", f, f.message);
            return;
        case Finding::PassedOver::kAttribute: {
            if (f.attributeReason == velmora::AttributeReason::kDtdDefault) {
                // A default on an attribute the load never reads changes nothing.
                if (f.readByLoad) {
                    add("dtd-default", f, f.message);
                }
                return;
            }
            if (f.element == "Type" && f.attribute == "update") {
                // Agreeing with the MediaCodec changes nothing and says what happens.
                if (f.agrees) return;
                const SourceElement* e = element(f.file, f.line, f.column);
                const SourceAttribute* name = e != nullptr ? e->attribute("name") : nullptr;
                const std::string type = name != nullptr ? " " + quoted(name->value) : "";
                add("type-update-contradicts-codec", f,
                    "Type" + type + " has update=\"" + f.value + "\", but its MediaCodec " +
                        (mUpdating ? "updates the codec, so the type is updated and must exist"
                                   : "creates the codec, so the type is created") +
                        "; remove the Type's update");
                return;
            }
            std::string message = f.message;
            if (f.element == "Feature") {
                const SourceElement* e = element(f.file, f.line, f.column);
                const SourceAttribute* name = e != nullptr ? e->attribute("name") : nullptr;
                message = "'" + f.attribute + "' has no effect on feature " +
                          quoted(name != nullptr ? name->value : "") +
                          ", which has a value: the load keeps only the value; remove it";
            }
            add("attribute-without-effect", f, message);
            return;
        }
        case Finding::PassedOver::kEntity:
            add("skipped-entity", f, f.message);
            return;
        case Finding::PassedOver::kText:
            break;
    }
    add("ignored-text", f, f.message);
}

void Check::onFinding(const Finding& f) {
    if (isMissingProfilingResults(f)) {
        mProfilingResultsMissing = true;
        return;
    }
    switch (f.kind) {
        case Finding::Kind::kMessage:
            onMessage(f);
            return;
        case Finding::Kind::kRefusal:
            missingAttribute(f);
            return;
        case Finding::Kind::kPassedOver:
            break;
    }
    onPassedOver(f);
}

// In a file whose DOCTYPE names an external subset, the XML parser drops a
// reference to an entity the file does not declare; inside an attribute
// value it does so without any event, and the value silently changes.
void Check::vanishedEntities(const std::string& path) {
    const SourceFile& file = mSource.file(path);
    const std::vector<std::string>& declared = file.declaredEntities;
    for (const SourceElement& e : file.elements) {
        for (const SourceAttribute& a : e.attributes) {
            for (size_t amp = a.written.find('&'); amp != std::string::npos;
                 amp = a.written.find('&', amp + 1)) {
                const size_t semicolon = a.written.find(';', amp);
                if (semicolon == std::string::npos) break;
                const std::string name = a.written.substr(amp + 1, semicolon - amp - 1);
                if (name.empty() || name[0] == '#' ||
                    std::find(declared.begin(), declared.end(), name) != declared.end()) {
                    continue;
                }
                bool predefined = false;
                for (const char* p : {"lt", "gt", "amp", "quot", "apos"}) predefined |= name == p;
                if (predefined) continue;
                add("skipped-entity", path, e.line, e.column,
                    "entity reference '&" + name + ";' in attribute " + quoted(a.name) + " of " +
                        e.name +
                        " is dropped: the file declares no such entity and the DTD is "
                        "not read, so the value reads " +
                        quoted(a.value) + "; write the text itself",
                    velmora::kStatusOk, "");
            }
        }
    }
}

void Check::addIncludeNotes(CheckFinding* finding) {
    const FindingPlace& at = finding->at;
    if (at.fullPath.empty()) return;
    std::vector<std::string> seen;
    for (const Catalogue::Inclusion& include : mCatalogue.inclusions) {
        if (include.path != at.fullPath) continue;
        const std::string key = positionKey(include.file, include.line, include.column);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        finding->notes.push_back(FindingNote{placeOf(include.file, include.line, include.column),
                                             quoted(baseName(at.fullPath)) + " is included here"});
    }
}

CheckReport Check::run() {
    // Findings and changes interleaved in load order.
    size_t change = 0;
    for (const Finding& f : mCatalogue.findings) {
        while (change < mCatalogue.writes.size() &&
               mCatalogue.writes[change].sequence < f.sequence) {
            replay(mCatalogue.writes[change++]);
        }
        onFinding(f);
    }
    while (change < mCatalogue.writes.size()) replay(mCatalogue.writes[change++]);
    for (const std::string& file : mCatalogue.externalSubsetFiles) vanishedEntities(file);

    if (mCatalogue.mainListMissing) {
        add("missing-main-list", "", 0, 0, missingMainListText(mCatalogue),
            velmora::kStatusNotFound, "");
    } else if (mCatalogue.codecCount == 0 && mCatalogue.status == velmora::kStatusOk) {
        std::string mainList;
        for (const TopLevelOutcome& file : mCatalogue.topLevelFiles) {
            if (file.which == velmora::ConfigFile::kMainList) mainList = file.path;
        }
        add("no-codecs", mainList, 0, 0,
            "the load ends without a single codec: no MediaCodec element was read as a codec",
            velmora::kStatusNotFound, mainList);
    }

    CheckReport report;
    std::map<std::string, bool> seen;
    for (Pending& pending : mFindings) {
        CheckFinding& f = pending.finding;
        std::sort(pending.inside.begin(), pending.inside.end());
        pending.inside.erase(std::unique(pending.inside.begin(), pending.inside.end()),
                             pending.inside.end());
        if (!pending.inside.empty()) {
            const size_t n = pending.inside.size();
            f.message +=
                " (with " + std::to_string(n) + (n == 1 ? " element" : " elements") + " inside it)";
        }
        // A file included twice gives the same finding twice: one is enough.
        const std::string key = std::string(f.rule->id) + "\n" +
                                positionKey(f.at.fullPath, f.at.line, f.at.column) + "\n" +
                                f.message;
        if (seen[key]) continue;
        seen[key] = true;
        if (!f.error()) {
            const bool disabled =
                mOptions.disabled.count(f.rule->id) != 0 || mOptions.disabled.count("all") != 0;
            if (disabled && mOptions.enabled.count(f.rule->id) == 0) continue;
        }
        addIncludeNotes(&f);
        ++(f.error() ? report.errors : report.warnings);
        report.findings.push_back(std::move(f));
    }

    std::string& summary = report.summary;
    summary = countOf(report.errors, "error") + ", " + countOf(report.warnings, "warning");
    bool first = true;
    for (const TopLevelOutcome& file : mCatalogue.topLevelFiles) {
        if (file.status == velmora::kStatusOk || file.notFound) continue;
        summary += first ? "; stopped early: " : ", ";
        summary += devicePath(mCatalogue, file.path) + " (" +
                   (file.codecMapEmptied ? "codec map emptied" : "later entries lost") + ")";
        first = false;
    }
    if (mCatalogue.mainListMissing) {
        summary += "; no main codec list";
        summary += mCatalogue.codecCount == 0
                       ? ", the catalogue has no codecs"
                       : ", " + countOf(mCatalogue.codecCount, "codec") + " from the other files";
    }
    if (mProfilingResultsMissing) {
        summary += "; no profiling results file (normal before the codecs are measured)";
    }
    report.exitStatus = report.errors > 0 || (mOptions.strict && report.warnings > 0) ? 1 : 0;
    return report;
}

void printPlace(const FindingPlace& at, std::string* text) {
    *text += at.file;
    if (at.line != 0) *text += ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

}  // namespace

bool followsIncludeNamingRule(const std::string& name) {
    if (name.size() < 17 || !startsWith(name, "media_codecs_") || !endsWith(name, ".xml")) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_';
    });
}

namespace {

// Whether the element has the attribute with a value not spelt as a
// boolean.
bool notBoolean(const char* const* attributes, const char* name) {
    for (const char* const* a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
        if (strcmp(a[0], name) == 0) return !isBooleanSpelling(a[1]);
    }
    return false;
}

// What Check::replay needs of a write: settings, codecs, types and the
// codec map, and the attributes of an element whose boolean is not spelt as
// one, of a feature flag with such a boolean and of a limit whose value has
// not the shape it must have. A tree's other writes, most of them limits
// with a good value, feature values and quirks, are not kept at all.
KeptWrite keptByCheck(const velmora::CatalogueChange& c) {
    switch (c.kind) {
        case ChangeKind::kLimitWritten:
        case ChangeKind::kLimitReplaced:
            return limitValueProblem(c.key != nullptr ? c.key : "",
                                     c.value != nullptr ? c.value : "") != nullptr
                       ? KeptWrite::kWriteAndAttributes
                       : KeptWrite::kNothing;
        case ChangeKind::kFeatureFlagWritten:
        case ChangeKind::kFeatureFlagReplaced:
            return notBoolean(c.attributes, "optional") || notBoolean(c.attributes, "required")
                       ? KeptWrite::kWriteAndAttributes
                       : KeptWrite::kNothing;
        case ChangeKind::kSettingCreated:
        case ChangeKind::kSettingReplaced:
        case ChangeKind::kCodecCreated:
        case ChangeKind::kCodecUpdated:
            return notBoolean(c.attributes, "update") ? KeptWrite::kWriteAndAttributes
                                                      : KeptWrite::kWrite;
        case ChangeKind::kTypeAdded:
        case ChangeKind::kCodecMapEmptied:
            return KeptWrite::kWrite;
        case ChangeKind::kFeatureValueWritten:
        case ChangeKind::kFeatureValueReplaced:
        case ChangeKind::kCodecKindChanged:
        case ChangeKind::kQuirkAdded:
        case ChangeKind::kQuirksCleared:
            break;
    }
    return KeptWrite::kNothing;
}

// The same, keeping every write besides.
KeptWrite keptByCheckAndEveryWrite(const velmora::CatalogueChange& c) {
    const KeptWrite kept = keptByCheck(c);
    return kept == KeptWrite::kNothing ? KeptWrite::kWrite : kept;
}

}  // namespace

LoadOptions checkLoadOptions(bool everyWrite) {
    LoadOptions options;
    options.codecs = false;
    options.writes = true;
    options.keepWrite = everyWrite ? &keptByCheckAndEveryWrite : &keptByCheck;
    return options;
}

CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options) {
    return Check(catalogue, options, nullptr).run();
}

CheckReport checkCatalogue(const Catalogue& catalogue, const CheckOptions& options,
                           SourceIndex* sources) {
    return Check(catalogue, options, sources).run();
}

void renderCheckText(const CheckReport& report, std::ostream& out) {
    for (const CheckFinding& f : report.findings) {
        std::string text;
        printPlace(f.at, &text);
        text += std::string(": ") + (f.error() ? "error" : "warning") + ": " + f.message + " [" +
                f.rule->id + "]";
        out << escapeText(text) << '\n';
        for (const FindingNote& note : f.notes) {
            std::string line;
            printPlace(note.at, &line);
            line += ": note: " + note.message;
            out << escapeText(line) << '\n';
        }
    }
    out << escapeText(report.summary) << '\n';
}

int runCheck(const Catalogue& catalogue, const CheckOptions& options, std::ostream& out) {
    const CheckReport report = checkCatalogue(catalogue, options);
    renderCheckText(report, out);
    return report.exitStatus;
}

std::string checkRuleList(const std::set<std::string>& ids, bool allowAll) {
    for (const std::string& id : ids) {
        if (allowAll && id == "all") continue;
        const Rule* r = findRule(id);
        if (r == nullptr) {
            size_t count = 0;
            const Rule* rules = allRules(&count);
            std::vector<std::string> names;
            for (size_t i = 0; i < count; ++i) names.emplace_back(rules[i].id);
            return "no rule named '" + escapeText(id) + "'" +
                   escapeText(didYouMean(suggestName(id, names)));
        }
        if (r->severity == Severity::kError) {
            return "'" + id + "' is an error rule; errors cannot be switched off";
        }
    }
    return "";
}

}  // namespace mediacodecs
