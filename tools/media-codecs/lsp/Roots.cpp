// SPDX-License-Identifier: Apache-2.0

#include "lsp/Roots.h"

#include <sys/stat.h>

namespace mediacodecs::lsp {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size is tested first because the subtraction would wrap around for a suffix longer than
    // s, and compare would throw.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Whether path lies inside directory dir (which has no trailing "/").
bool isInside(const std::string& path, const std::string& dir) {
    // The general test would look for a second slash after "/" and miss "/etc/a.xml".
    if (dir == "/") return !path.empty() && path[0] == '/';
    // The character after the prefix must be a slash, so "/x/ab/f" is not inside "/x/a". A
    // directory is not inside itself.
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
           path[dir.size()] == '/';
}

}  // namespace

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string rootFromPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // Only the directory directly around the file counts: "/x/etc/sub/a.xml" has no root here.
    const std::string dir = path.substr(0, slash);
    // "/etc" last: "vendor/etc" ends with it too.
    for (const char* configDir : {"/odm/etc", "/vendor/etc", "/data/misc/media", "/etc"}) {
        if (endsWith(dir, configDir)) {
            const std::string root = dir.substr(0, dir.size() - std::string(configDir).size());
            // For "/vendor/etc/a.xml" nothing is left after the cut; it becomes "/", as "" would
            // mean no root.
            return root.empty() ? "/" : root;
        }
    }
    return "";
}

bool holdsMainList(const std::string& directory) {
    // Emptied for "/" so that the paths below don't begin with two slashes.
    const std::string base = directory == "/" ? "" : directory;
    for (const char* configDir : {"/odm/etc", "/vendor/etc", "/etc"}) {
        struct stat st {};
        if (::stat((base + configDir + "/media_codecs.xml").c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            return true;
        }
    }
    return false;
}

std::string rootOfFile(const std::string& path, const RootSettings& settings,
                       const TreeTest& isTree) {
    // Taken without asking whether it holds path or is a tree.
    if (!settings.fixedRoot.empty()) return withoutTrailingSlash(settings.fixedRoot);
    const std::string* innermost = nullptr;
    const std::string* innermostTree = nullptr;
    for (const std::string& folder : settings.folders) {
        if (!isInside(path, folder)) continue;
        // The folders compared all hold path, so the longer one is the deeper one.
        if (innermost == nullptr || folder.size() > innermost->size()) innermost = &folder;
        // The length is compared before isTree, which may read the disk, so a folder that can't
        // win is not tested. With "/w" a tree and "/w/sub" not, "/w/sub/a.xml" gets "/w".
        if ((innermostTree == nullptr || folder.size() > innermostTree->size()) && isTree(folder)) {
            innermostTree = &folder;
        }
    }
    if (innermostTree != nullptr) return *innermostTree;
    std::string fromPath = rootFromPath(path);
    if (!fromPath.empty()) return fromPath;
    return innermost != nullptr ? *innermost : "";
}

}  // namespace mediacodecs::lsp
