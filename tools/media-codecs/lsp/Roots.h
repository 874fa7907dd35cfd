// SPDX-License-Identifier: Apache-2.0
// Which device tree a file belongs to. Every load is of a whole tree, so a
// file is checked through the load of its tree's root: the root given in the
// client's initialization options when there is one; else the innermost
// workspace folder that holds the file and is a device tree (a main codec
// list in one of its configuration directories); else the directory above
// the configuration directory the file stands in ("odm/etc", "vendor/etc",
// "etc" or "data/misc/media"); else the innermost workspace folder that
// holds the file. Editors send their project (a git checkout, the file's
// directory) as the folder, which is seldom the device tree itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mediacodecs::lsp {

struct RootSettings {
    // initializationOptions.root: a directory path; "" when not given.
    std::string fixedRoot;
    // The workspace folders' paths, without a trailing "/".
    std::vector<std::string> folders;
};

// Whether a directory is a device tree: it holds a main codec list in
// one of the directories the load searches ("odm/etc", "vendor/etc",
// "etc").
using TreeTest = std::function<bool(const std::string& directory)>;

// The test on disk.
bool holdsMainList(const std::string& directory);

// The root directory of path's tree, without a trailing "/" ("/" for the
// device's own root), or "" when path belongs to none.
std::string rootOfFile(const std::string& path, const RootSettings& settings,
                       const TreeTest& isTree = holdsMainList);

// The device directory above a file's configuration directory, or "" when
// the file is in none: "/x/vendor/etc/a.xml" has the root "/x".
std::string rootFromPath(const std::string& path);

// path without its trailing "/" (but "/" stays "/").
std::string withoutTrailingSlash(std::string path);

}  // namespace mediacodecs::lsp
