// SPDX-License-Identifier: Apache-2.0
#include "lsp/TreeWalk.h"

#include <algorithm>

#include "check/Checker.h"

namespace mediacodecs {
namespace lsp {

using P = velmora::MediaCodecsXmlParser;

namespace {

// Files nest no deeper than this in the walk: a file that includes itself
// is read again by the load until something gives out; the walk stops.
constexpr size_t kMaxDepth = 16;

class Walker {
  public:
    Walker(const TextSource& source, const std::string& path, const std::string& text,
           FileSections* out)
        : mSource(source), mTarget(path), mTargetText(text), mOut(*out) {}

    bool done() const { return mOut.reached; }

    void topLevel(const std::string& path) {
        mTopLevel = path;
        mDirectory = includeDirectory(path);
        file(path, P::kSectionTopLevel);
    }

    void alone() {
        mDirectory = includeDirectory(mTarget);
        mOut.tags = scanTags(mTargetText);
        // The file stands open while its own tags are walked, so that an
        // Include of itself is a loop, as it is below a top-level file, and
        // never rescans the tags being walked.
        mOpen.push_back(mTarget);
        walk(mOut.tags, P::kSectionTopLevel, &mOut.before);
        mOpen.pop_back();
    }

  private:
    struct Opener {
        const std::string* name;
        P::Section before;
    };

    // Reads the file in section; returns the section in force after it, or
    // nothing when the file cannot be read (the Include then changes nothing).
    std::optional<P::Section> file(const std::string& path, P::Section section) {
        if (done() || mOpen.size() >= kMaxDepth ||
            std::find(mOpen.begin(), mOpen.end(), path) != mOpen.end()) {
            return section;
        }
        if (path == mTarget) {
            mOut.reached = true;
            mOut.topLevelFile = mTopLevel;
            mOut.tags = scanTags(mTargetText);
            return walk(mOut.tags, section, &mOut.before);
        }
        const std::optional<std::string> text = mSource(path);
        if (!text) return std::nullopt;
        mOpen.push_back(path);
        const std::vector<ScannedTag> tags = scanTags(*text);
        const P::Section after = walk(tags, section, nullptr);
        mOpen.pop_back();
        return after;
    }

    P::Section walk(const std::vector<ScannedTag>& tags, P::Section section,
                    std::vector<P::Section>* before) {
        std::vector<Opener> openers;
        for (const ScannedTag& tag : tags) {
            if (before != nullptr) before->push_back(section);
            if (tag.kind != ScannedTag::Kind::kEnd) {
                if (tag.name == "Include") {
                    const ScannedAttribute* href = tag.attribute("href");
                    if (href == nullptr || !followsIncludeNamingRule(href->value)) continue;
                    const std::optional<P::Section> after =
                        file(mDirectory + "/" + href->value, section);
                    if (!after) continue;
                    openers.push_back(Opener{&tag.name, *after});
                    section = P::kSectionInclude;
                } else {
                    const P::Section opened = P::sectionAfterStartTag(tag.name.c_str(), section);
                    if (opened != section) {
                        openers.push_back(Opener{&tag.name, section});
                        section = opened;
                    }
                }
            }
            // A section ends at the first end tag of the name that opened it.
            if (tag.kind != ScannedTag::Kind::kStart && !openers.empty() &&
                *openers.back().name == tag.name) {
                section = openers.back().before;
                openers.pop_back();
            }
        }
        if (before != nullptr) before->push_back(section);
        return section;
    }

    const TextSource& mSource;
    const std::string& mTarget;
    const std::string& mTargetText;
    FileSections& mOut;
    std::string mTopLevel;
    std::string mDirectory;
    std::vector<std::string> mOpen;
};

}  // namespace

P::Section FileSections::at(size_t offset) const {
    size_t i = tagAt(tags, offset);
    if (i == tags.size()) {
        i = 0;
        while (i < tags.size() && tags[i].begin < offset) ++i;
    }
    return before[i];
}

std::string includeDirectory(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

FileSections walkSections(const Catalogue& catalogue, const TextSource& source,
                          const std::string& path, const std::string& text) {
    FileSections out;
    Walker walker(source, path, text, &out);
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        if (file.notFound || file.path.empty() || walker.done()) continue;
        walker.topLevel(file.path);
    }
    if (!walker.done()) walker.alone();
    return out;
}

}  // namespace lsp
}  // namespace mediacodecs
