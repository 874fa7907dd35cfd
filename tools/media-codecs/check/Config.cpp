// SPDX-License-Identifier: Apache-2.0
// toml++ is built here without exceptions: a parse returns its error with
// the place, and the lookups below return empty optionals rather than
// throw. No other unit includes it.
#define TOML_EXCEPTIONS 0
#include "check/Config.h"

#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "check/Escape.h"
#include "check/Findings.h"
#include "check/Source.h"

namespace mediacodecs {

namespace {

// Used only for the suggestion and the key list in the unknown-key message; key() does the
// dispatch by its own comparisons. A key added there has to be added here too, or the message
// leaves it out.
const char* const kKeys[] = {"strict",   "disable", "enable", "baseline",
                             "severity", "ignore",  "format"};
const char* const kFormatKeys[] = {"indent", "split-attributes"};

// The one form of place used both for problems and for the origin kept beside a setting, so both
// read FILE:LINE:COLUMN. The file name goes in as given, without escaping.
std::string placeOf(const std::string& file, const toml::source_region& region) {
    return file + ":" + std::to_string(region.begin.line) + ":" +
           std::to_string(region.begin.column);
}

std::string quotedText(const std::string& text) {
    return "'" + escapeText(text) + "'";
}

// Candidates for a suggestion. The flags follow what the place accepts, so a misspelt id in a
// disable list is never answered with an error rule, which would be refused in turn.
std::vector<std::string> ruleNames(bool warningsOnly, bool withAll) {
    size_t count = 0;
    const Rule* rules = allRules(&count);
    std::vector<std::string> names;
    if (withAll) names.emplace_back("all");
    for (size_t i = 0; i < count; ++i) {
        if (!warningsOnly || canBeDisabled(rules[i])) names.emplace_back(rules[i].id);
    }
    return names;
}

// Reads the configuration's table, one key at a time; the first problem
// ends it.
class ConfigReader {
  public:
    ConfigReader(std::string file, CheckConfig* config) : mFile(std::move(file)), mConfig(config) {}

    bool read(const toml::table& table);
    const std::string& problem() const { return mProblem; }

  private:
    // Always false, so that a reader can return it directly. Every caller stops at the first
    // false, which is why mProblem is never overwritten by a later problem.
    bool fail(const toml::source_region& where, const std::string& what) {
        mProblem = placeOf(mFile, where) + ": " + what;
        return false;
    }
    bool key(const toml::key& name, const toml::node& value);
    // A warning rule (or "all", where allowed) at node: its id in *id.
    bool warningRule(const toml::node& node, bool allowAll, std::string* id);
    bool ruleList(const toml::node& node, const char* key, bool allowAll,
                  std::vector<std::string>* ids, std::vector<std::string>* origins);
    bool severity(const toml::node& node);
    bool ignore(const toml::node& node);
    bool format(const toml::node& node);

    std::string mFile;
    // Borrowed, and filled as the keys are read: after a failure it still holds the settings of
    // the keys read before, so a caller should use it only when read() returned true.
    CheckConfig* mConfig;
    std::string mProblem;
};

bool ConfigReader::read(const toml::table& table) {
    for (const auto& entry : table) {
        if (!key(entry.first, entry.second)) return false;
    }
    return true;
}

bool ConfigReader::key(const toml::key& name, const toml::node& value) {
    const std::string key(name.str());
    if (key == "strict") {
        // value_exact does no conversion, so strict = 1 or strict = "true" is refused rather than
        // read as true.
        const std::optional<bool> strict = value.value_exact<bool>();
        if (!strict) return fail(value.source(), "strict takes true or false");
        mConfig->strictGiven = true;
        mConfig->strict = *strict;
        mConfig->strictOrigin = placeOf(mFile, value.source());
        return true;
    }
    if (key == "disable" || key == "enable") {
        // Collected apart and moved over only when the whole list is good: a bad id in the middle
        // adds nothing from that list. "all" is accepted for disable but not for enable.
        std::vector<std::string> ids;
        std::vector<std::string> origins;
        if (!ruleList(value, key.c_str(), key == "disable", &ids, &origins)) return false;
        std::vector<ConfigValue>& into = key == "disable" ? mConfig->disabled : mConfig->enabled;
        for (size_t i = 0; i < ids.size(); ++i) into.push_back(ConfigValue{ids[i], origins[i]});
        return true;
    }
    if (key == "baseline") {
        const std::optional<std::string> path = value.value_exact<std::string>();
        // The empty name is refused here, which also makes the look at the first character below
        // valid.
        if (!path || path->empty()) return fail(value.source(), "baseline takes a file name");
        const size_t slash = mFile.rfind('/');
        // A relative baseline is taken from the configuration's directory, not the working one: in
        // conf/media-codecs.toml, "base.json" becomes conf/base.json. A configuration named
        // without a slash leaves the name as it is.
        const std::string directory = slash == std::string::npos ? "" : mFile.substr(0, slash + 1);
        mConfig->baseline = ConfigValue{(*path)[0] == '/' ? *path : directory + *path,
                                        placeOf(mFile, value.source())};
        return true;
    }
    if (key == "severity") return severity(value);
    if (key == "ignore") return ignore(value);
    if (key == "format") return format(value);
    std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
    const std::string suggestion = didYouMean(suggestName(key, keys));
    return fail(name.source(),
                "unknown key " + quotedText(key) +
                    (suggestion.empty() ? "; the keys are " + listed(keys) : suggestion));
}

// The id is stored before it is checked, so *id means something only when the result is true.
// "all" is accepted before the lookup, since it stands for a group and not for a rule.
bool ConfigReader::warningRule(const toml::node& node, bool allowAll, std::string* id) {
    const std::optional<std::string> text = node.value_exact<std::string>();
    if (!text) return fail(node.source(), "a rule id is a string");
    *id = *text;
    if (allowAll && *id == "all") return true;
    const Rule* rule = findRule(*id);
    if (rule == nullptr) {
        return fail(node.source(), "no rule named " + quotedText(*id) +
                                       didYouMean(suggestName(*id, ruleNames(true, allowAll))));
    }
    if (!canBeDisabled(*rule)) {
        return fail(node.source(),
                    quotedText(*id) + " is an error rule; errors cannot be switched off");
    }
    return true;
}

// ids and origins grow together, one origin for each id, and the caller pairs them by index. An
// empty list is valid and adds nothing; a bare string is refused even if it names a rule. key
// serves only as the subject of the message.
bool ConfigReader::ruleList(const toml::node& node, const char* key, bool allowAll,
                            std::vector<std::string>* ids, std::vector<std::string>* origins) {
    const toml::array* list = node.as_array();
    if (list == nullptr) {
        return fail(node.source(),
                    std::string(key) + " takes a list of rule ids, as [\"" + "unknown-element\"]");
    }
    for (const toml::node& element : *list) {
        std::string id;
        if (!warningRule(element, allowAll, &id)) return false;
        ids->push_back(id);
        origins->push_back(placeOf(mFile, element.source()));
    }
    return true;
}

bool ConfigReader::severity(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) return fail(node.source(), "severity is a table of rule = \"error\"");
    for (const auto& entry : *table) {
        const std::string id(entry.first.str());
        const Rule* rule = findRule(id);
        if (rule == nullptr) {
            // Error rules are suggested as well, because this table accepts them when their level
            // is "error".
            return fail(entry.first.source(),
                        "no rule named " + quotedText(id) +
                            didYouMean(suggestName(id, ruleNames(false, false))));
        }
        const std::optional<std::string> level = entry.second.value_exact<std::string>();
        if (!level || (*level != "error" && *level != "warning")) {
            return fail(entry.second.source(), "a severity is \"error\" or \"warning\"");
        }
        if (*level == "warning" && !canBeDisabled(*rule)) {
            return fail(entry.second.source(),
                        quotedText(id) + " is an error rule; an error cannot be lowered");
        }
        // Only a change is recorded. A warning rule set to "warning" and an error rule set to
        // "error" already have that level, so both are accepted and leave no trace.
        if (*level == "error" && canBeDisabled(*rule)) {
            mConfig->raised.push_back(ConfigValue{id, placeOf(mFile, entry.second.source())});
        }
    }
    return true;
}

bool ConfigReader::ignore(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
        return fail(node.source(), "ignore is a table of \"GLOB\" = [rule ids]");
    }
    for (const auto& entry : *table) {
        std::vector<std::string> ids;
        std::vector<std::string> origins;
        // "an ignore" stands where a key name would, giving "an ignore takes a list of rule ids".
        // "all" has no special meaning here, so each rule has to be named.
        if (!ruleList(entry.second, "an ignore", false, &ids, &origins)) return false;
        mConfig->ignores.emplace_back(
            ConfigValue{std::string(entry.first.str()), placeOf(mFile, entry.first.source())}, ids);
    }
    return true;
}

bool ConfigReader::format(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
        return fail(node.source(), "format is a table of indent and split-attributes");
    }
    for (const auto& entry : *table) {
        const std::string key(entry.first.str());
        const toml::node& value = entry.second;
        if (key == "indent") {
            const std::optional<int64_t> width = value.value_exact<int64_t>();
            // The range is checked on the 64-bit value before the cast, so a negative or huge
            // number can't wrap into an acceptable width.
            if (!width || *width < 0 || *width > static_cast<int64_t>(kMaxFormatIndent)) {
                return fail(value.source(), "indent takes a number of spaces from 0 (a tab) to " +
                                                std::to_string(kMaxFormatIndent));
            }
            // The Given flag tells an indent of 0, which means a tab, from no indent set at all.
            mConfig->indentGiven = true;
            mConfig->indent = static_cast<unsigned>(*width);
        } else if (key == "split-attributes") {
            const std::optional<bool> split = value.value_exact<bool>();
            if (!split) return fail(value.source(), "split-attributes takes true or false");
            mConfig->splitAttributesGiven = true;
            mConfig->splitAttributes = *split;
        } else {
            std::vector<std::string> keys(std::begin(kFormatKeys), std::end(kFormatKeys));
            const std::string suggestion = didYouMean(suggestName(key, keys));
            return fail(entry.first.source(),
                        "unknown key " + quotedText(key) + " in format" +
                            (suggestion.empty() ? "; the keys are " + listed(keys) : suggestion));
        }
    }
    return true;
}

// glob from g against text from t: "**" any run, "*" a run without "/",
// "?" one character but "/".
bool matches(const std::string& glob, size_t g, const std::string& text, size_t t) {
    while (g < glob.size()) {
        if (glob.compare(g, 2, "**") == 0) {
            for (size_t k = t; k <= text.size(); ++k) {
                if (matches(glob, g + 2, text, k)) return true;
            }
            return false;
        }
        if (glob[g] == '*') {
            for (size_t k = t; k <= text.size(); ++k) {
                if (matches(glob, g + 1, text, k)) return true;
                if (k < text.size() && text[k] == '/') break;
            }
            return false;
        }
        if (t >= text.size() || (glob[g] == '?' ? text[t] == '/' : glob[g] != text[t])) {
            return false;
        }
        ++g;
        ++t;
    }
    return t == text.size();
}

}  // namespace

bool readCheckConfig(const std::string& path, CheckConfig* config, std::string* problem) {
    std::string text;
    if (!readRegularFile(path, &text)) {
        *problem = "cannot read the configuration " + escapeText(path) + ": " + strerror(errno);
        return false;
    }
    // Set before parsing, so it names the file even when its contents turn out to be bad.
    config->file = path;
    toml::parse_result result = toml::parse(text, path);
    // With exceptions off, the result holds either a table or an error; table() may be called only
    // after this test.
    if (!result) {
        *problem = escapeText(placeOf(path, result.error().source()) + ": " +
                              std::string(result.error().description()));
        return false;
    }
    ConfigReader reader(path, config);
    if (!reader.read(result.table())) {
        *problem = escapeText(reader.problem());
        return false;
    }
    return true;
}

// Only adds to options: strict = false in the file does not undo a strict already set by the
// caller. The origins are dropped, and the baseline and format settings stay in config, as
// CheckOptions has no place for them.
void applyCheckConfig(const CheckConfig& config, CheckOptions* options) {
    if (config.strictGiven && config.strict) options->strict = true;
    for (const ConfigValue& id : config.disabled) options->disabled.insert(id.value);
    for (const ConfigValue& id : config.enabled) options->enabled.insert(id.value);
    for (const ConfigValue& id : config.raised) options->raised.insert(id.value);
    for (const auto& ignore : config.ignores) {
        options->ignores.emplace_back(
            ignore.first.value, std::set<std::string>(ignore.second.begin(), ignore.second.end()));
    }
}

// Empty when nothing of that name can be found. A slash is added only where root lacks one, so
// "out" and "out/" give the same path.
std::string treeConfigPath(const std::string& root) {
    const std::string path =
        root + (!root.empty() && root.back() == '/' ? "" : "/") + "media-codecs.toml";
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : "";
}

// A configuration with a problem is not applied in part: the defaults are returned and *problem
// says why. Without a configuration, *problem is left untouched.
CheckOptions treeCheckOptions(const std::string& root, std::string* problem) {
    CheckOptions options;
    const std::string path = treeConfigPath(root);
    if (path.empty()) return options;
    CheckConfig config;
    if (readCheckConfig(path, &config, problem)) applyCheckConfig(config, &options);
    return options;
}

// The first configuration found going up decides alone, even if it is bad; those further up are
// not merged in. Finding none is a success that leaves config as it was.
bool nearestConfig(const std::string& path, CheckConfig* config, std::string* problem) {
    // A relative path is searched from the working directory up.
    std::string directory = path;
    if (directory.empty() || directory[0] != '/') {
        // getcwd allocates the buffer itself when given null, hence free as the deleter.
        std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
        if (cwd == nullptr) return true;
        directory = std::string(cwd.get()) + "/" + directory;
    }
    for (;;) {
        const size_t slash = directory.rfind('/');
        // The last component goes first, so the search for /a/b/c.xml starts in /a/b, then tries
        // /a and /. The root keeps its slash, which is what ends the loop.
        directory.resize(slash == 0 ? 1 : slash);
        const std::string candidate =
            directory + (directory == "/" ? "" : "/") + "media-codecs.toml";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0) return readCheckConfig(candidate, config, problem);
        if (directory == "/") return true;
    }
}

bool devicePathMatches(const std::string& glob, const std::string& devicePath) {
    const std::string rooted = !glob.empty() && glob[0] == '/' ? glob : "/" + glob;
    return matches(rooted, 0, devicePath, 0);
}

}  // namespace mediacodecs
