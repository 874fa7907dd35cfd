// SPDX-License-Identifier: Apache-2.0
// The sections in force in one file of a device tree, found by walking the
// tree's files as the load reads them: the top-level files in load order,
// each Include read on the spot in the section where it stands, every tag
// moving the section as the library's section classification says
// (MediaCodecsXmlParser::sectionAfterStartTag), every end tag ending the
// section it belongs to whichever file opened it. The walk reads the files' text
// through the caller, so that an editor's unsaved buffers count, and goes on
// past what would stop the load: a half-written file still has sections.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/Catalogue.h"
#include "lsp/XmlScan.h"

namespace mediacodecs {
namespace lsp {

// The text of the file at a full path: an open buffer or the file on disk;
// nothing when there is neither.
using TextSource = std::function<std::optional<std::string>(const std::string& path)>;

struct FileSections {
    // Whether a top-level file of the load reads the file (itself or through
    // its Include elements); when not, the file is walked on its own from
    // the top level.
    bool reached = false;
    // The top-level file whose load first reads it ("" when not reached).
    std::string topLevelFile;
    // The file's tags (the text given) and, for each, the section in force
    // before it, then the section after the last tag: tags.size() + 1
    // entries, from the first time the load reads the file.
    std::vector<ScannedTag> tags;
    std::vector<velmora::MediaCodecsXmlParser::Section> before;

    // The section in force at offset: before the tag that holds it or
    // follows it.
    velmora::MediaCodecsXmlParser::Section at(size_t offset) const;
};

// The sections of the file at path, whose text is text, within the tree
// that catalogue was loaded from.
FileSections walkSections(const Catalogue& catalogue, const TextSource& source,
                          const std::string& path, const std::string& text);

// The walks of one load: each file's sections, walked the first time a
// request asks and answered from then on while the file's text stays the
// one walked. The load that a cache belongs to stands for the tree; a new
// load comes with an empty cache.
class SectionCache {
  public:
    const FileSections& sectionsOf(const Catalogue& catalogue, const TextSource& source,
                                   const std::string& path, const std::string& text);
    void clear() { mWalked.clear(); }

  private:
    struct Walked {
        // The text walked, told by its size and hash.
        size_t size = 0;
        size_t hash = 0;
        FileSections sections;
    };
    std::map<std::string, Walked> mWalked;
};

// The directory the load looks up an Include of the file in: the directory
// of its top-level file, which is the file's own for every file of a tree.
std::string includeDirectory(const std::string& path);

}  // namespace lsp
}  // namespace mediacodecs
