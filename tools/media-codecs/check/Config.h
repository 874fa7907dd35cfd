// SPDX-License-Identifier: Apache-2.0
// The configuration file of check: media-codecs.toml at the device tree's
// root (or the file --config names), in TOML:
//
//   strict = true                            # warnings fail the check too
//   disable = ["unknown-element"]            # warning rules left out
//   enable = ["misplaced-element"]           # taken back ("all" disabled)
//   baseline = "media-codecs.baseline"       # relative to this file
//
//   [severity]                               # a warning raised to error
//   ignored-text = "error"
//
//   [ignore]                                 # device path glob -> rules
//   "/vendor/etc/media_codecs_legacy_*.xml" = ["unknown-element"]
//
//   [format]                                 # how format lays files out
//   indent = 2                               # spaces a level, 0 for a tab
//   split-attributes = true                  # one attribute a line
//
// Every key and value is checked: an unknown key, a value of the wrong type,
// an unknown rule, an error rule where only warnings go or an error lowered
// to a warning is a problem that names the file's line and column, with the
// closest key or rule. The file is read with toml++ built without
// exceptions, so nothing a file holds can throw.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "check/Checker.h"

namespace mediacodecs {

// Where a setting came from, for check --show-config: "FILE:LINE:COLUMN",
// "--disable" and the like.
struct ConfigValue {
    std::string value;
    std::string origin;
};

struct CheckConfig {
    // The file read, or "" when there was none.
    std::string file;
    // Whether strict was given, and its value.
    bool strictGiven = false;
    bool strict = false;
    std::string strictOrigin;
    std::vector<ConfigValue> disabled;
    std::vector<ConfigValue> enabled;
    // Rule id, raised to error.
    std::vector<ConfigValue> raised;
    // Glob and its rules (comma-separated in value).
    std::vector<std::pair<ConfigValue, std::vector<std::string>>> ignores;
    // The baseline's path as the tool opens it (resolved against the
    // file's directory); empty when not given.
    ConfigValue baseline;
    // The [format] table: what was given, and its values.
    bool indentGiven = false;
    unsigned indent = 4;
    bool splitAttributesGiven = false;
    bool splitAttributes = false;
};

// The widest indentation format takes, in spaces.
constexpr unsigned kMaxFormatIndent = 16;

// Reads the configuration file at path into *config; false with *problem
// ("FILE:LINE:COLUMN: what is wrong") on a file that cannot be read or
// holds a mistake.
bool readCheckConfig(const std::string& path, CheckConfig* config, std::string* problem);

// Adds the configuration's rules, severities, ignores and strict to
// options (which the command line may already have filled: its enable wins
// over the file's disable, and either strict counts).
void applyCheckConfig(const CheckConfig& config, CheckOptions* options);

// The path of media-codecs.toml at root when there is one there, else "".
std::string treeConfigPath(const std::string& root);

// The options of media-codecs.toml at root (the defaults when there is
// none); for a file with a mistake, the defaults and *problem, as
// readCheckConfig says it. What the language server checks with.
CheckOptions treeCheckOptions(const std::string& root, std::string* problem);

// The configuration that applies to the file at path for format: the
// nearest media-codecs.toml in its directory or a directory above it. False
// with *problem as readCheckConfig says it; true with config->file empty
// when there is none.
bool nearestConfig(const std::string& path, CheckConfig* config, std::string* problem);

// Whether the device path matches the glob ("*" and "?" within one path
// component, "**" across components; a glob without a leading "/" is taken
// from the root).
bool devicePathMatches(const std::string& glob, const std::string& devicePath);

}  // namespace mediacodecs
