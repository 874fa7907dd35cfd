// SPDX-License-Identifier: Apache-2.0
#include "lsp/TreeWalk.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "check/Checker.h"

namespace mediacodecs {
namespace lsp {

using P = velmora::MediaCodecsXmlParser;

namespace {

// The walk refuses an Include where the load refuses it: a file already
// open, nesting deeper than the load allows, or more included files below
// one top-level file than the load reads. So a tree that includes the same
// files again and again at every level costs a request no more than the
// load, and the sections it answers with are those the load read.
constexpr size_t kMaxDepth = P::kMaxIncludeDepth;
constexpr size_t kMaxIncludes = P::kMaxIncludeFiles;

class Walker {
  public:
    Walker(const TextSource& source, const std::string& path, const std::string& text,
           FileSections* out)
        : mSource(source), mTarget(path), mTargetText(text), mOut(*out) {}

    bool done() const { return mOut.reached; }

    void topLevel(const std::string& path) {
        mTopLevel = path;
        mDirectory = includeDirectory(path);
        mIncludedFiles = 0;
        file(path, P::kSectionTopLevel);
    }

    void alone() {
        mDirectory = includeDirectory(mTarget);
        mIncludedFiles = 0;
        mOut.tags = scanTags(mTargetText);
        // The file stands open while its own tags are walked, so that an
        // Include of itself is a loop, as it is below a top-level file, and
        // never rescans the tags being walked.
        mOpen.push_back(mTarget);
        mInTarget = true;
        walk(mOut.tags, P::kSectionTopLevel, &mOut.before);
        mInTarget = false;
        mOpen.pop_back();
    }

  private:
    // Reads the file in section; returns the section in force after it, or
    // nothing when the file cannot be read (the Include then changes nothing).
    std::optional<P::Section> file(const std::string& path, P::Section section) {
        // Once the target is walked the rest does not matter; while it is,
        // its Include elements are read like any other's.
        if ((done() && !mInTarget) || std::find(mOpen.begin(), mOpen.end(), path) != mOpen.end()) {
            return section;
        }
        if (!mOpen.empty()) {
            // An Include, refused as the load refuses it; the load counts a
            // file it cannot read too.
            if (mOpen.size() > kMaxDepth || mIncludedFiles >= kMaxIncludes) return section;
            ++mIncludedFiles;
        }
        if (path == mTarget) {
            mOut.reached = true;
            mOut.topLevelFile = mTopLevel;
            mOut.tags = scanTags(mTargetText);
            mOpen.push_back(path);
            mInTarget = true;
            const P::Section after = walk(mOut.tags, section, &mOut.before);
            mInTarget = false;
            mOpen.pop_back();
            return after;
        }
        const std::vector<Step>* steps = stepsOf(path);
        if (steps == nullptr) return std::nullopt;
        mOpen.push_back(path);
        P::Section after = section;
        for (const Step& step : *steps) {
            const ScannedTag::Kind kind = static_cast<ScannedTag::Kind>(step.kind);
            const std::string& name = *step.name;
            if (kind != ScannedTag::Kind::kEnd) after = afterStartTag(name, step.href, after);
            if (kind != ScannedTag::Kind::kStart) after = afterEndTag(name, after);
        }
        mOpen.pop_back();
        return after;
    }

    // What the walk reads of a tag of a file other than the target: its
    // kind, its name and, for an Include, the file it names. A file's steps
    // are made once a walk however often it is included; the tags they come
    // from are dropped at once, so that a walk through a tree of hundreds
    // of files holds a few words a tag rather than every attribute.
    struct Step {
        uint8_t kind = 0;
        // Both in the walk's own pool; href null unless an Include names a
        // file the load would read.
        const std::string* name = nullptr;
        const std::string* href = nullptr;
    };

    // The steps of the file at path; null when it cannot be read.
    const std::vector<Step>* stepsOf(const std::string& path) {
        const auto known = mScanned.find(path);
        if (known != mScanned.end()) return known->second ? &*known->second : nullptr;
        const std::optional<std::string> text = mSource(path);
        std::optional<std::vector<Step>>& steps = mScanned[path];
        if (!text) return nullptr;
        const std::vector<ScannedTag> tags = scanTags(*text);
        steps.emplace();
        steps->reserve(tags.size());
        for (const ScannedTag& tag : tags) {
            Step step;
            step.kind = static_cast<uint8_t>(tag.kind);
            step.name = &*mNames.insert(tag.name).first;
            const ScannedAttribute* href = tag.name == "Include" ? tag.attribute("href") : nullptr;
            if (href != nullptr && followsIncludeNamingRule(href->value)) {
                step.href = &*mNames.insert(href->value).first;
            }
            steps->push_back(step);
        }
        return &*steps;
    }

    P::Section walk(const std::vector<ScannedTag>& tags, P::Section section,
                    std::vector<P::Section>* before) {
        for (const ScannedTag& tag : tags) {
            if (before != nullptr) before->push_back(section);
            if (tag.kind != ScannedTag::Kind::kEnd) section = afterStartTag(tag, section);
            if (tag.kind != ScannedTag::Kind::kStart) section = afterEndTag(tag.name, section);
        }
        if (before != nullptr) before->push_back(section);
        return section;
    }

    P::Section afterStartTag(const ScannedTag& tag, P::Section section) {
        const ScannedAttribute* href = tag.name == "Include" ? tag.attribute("href") : nullptr;
        const bool readable = href != nullptr && followsIncludeNamingRule(href->value);
        return afterStartTag(tag.name, readable ? &href->value : nullptr, section);
    }

    // href: the file an Include names, null when the load would read none.
    P::Section afterStartTag(const std::string& name, const std::string* href, P::Section section) {
        if (name != "Include") return P::sectionAfterStartTag(name.c_str(), section);
        if (href == nullptr) return section;
        const std::optional<P::Section> after = file(mDirectory + "/" + *href, section);
        if (!after) return section;
        // What the file left in force comes back at the Include's end tag.
        mIncludes.push_back(*after);
        return P::kSectionInclude;
    }

    // An end tag ends the section in force when its name is the one that
    // section belongs to, whichever file or element opened it: an included
    // file's end tag can end its includer's section.
    P::Section afterEndTag(const std::string& name, P::Section section) {
        switch (section) {
            case P::kSectionSettings:
                return name == "Settings" ? P::kSectionTopLevel : section;
            case P::kSectionDecoders:
                return name == "Decoders" ? P::kSectionTopLevel : section;
            case P::kSectionEncoders:
                return name == "Encoders" ? P::kSectionTopLevel : section;
            case P::kSectionDecoder:
                return name == "MediaCodec" ? P::kSectionDecoders : section;
            case P::kSectionEncoder:
                return name == "MediaCodec" ? P::kSectionEncoders : section;
            case P::kSectionDecoderType:
                return name == "Type" ? P::kSectionDecoder : section;
            case P::kSectionEncoderType:
                return name == "Type" ? P::kSectionEncoder : section;
            case P::kSectionInclude:
                if (name != "Include" || mIncludes.empty()) return section;
                section = mIncludes.back();
                mIncludes.pop_back();
                return section;
            case P::kSectionTopLevel:
                break;
        }
        return section;
    }

    const TextSource& mSource;
    const std::string& mTarget;
    const std::string& mTargetText;
    FileSections& mOut;
    std::string mTopLevel;
    std::string mDirectory;
    std::vector<std::string> mOpen;
    // The sections to return to at the end tags of the Include elements
    // open, the innermost last; like the load's, kept from one top-level
    // file to the next.
    std::vector<P::Section> mIncludes;
    // Whether the target's own tags are being walked.
    bool mInTarget = false;
    // Included files read below the current top-level file.
    size_t mIncludedFiles = 0;
    std::map<std::string, std::optional<std::vector<Step>>> mScanned;
    // The names and included files of the steps, one string each.
    std::set<std::string> mNames;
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

const FileSections& SectionCache::sectionsOf(const Catalogue& catalogue, const TextSource& source,
                                             const std::string& path, const std::string& text) {
    const size_t hash = std::hash<std::string>()(text);
    const auto known = mWalked.find(path);
    if (known != mWalked.end() && known->second.size == text.size() && known->second.hash == hash) {
        return known->second.sections;
    }
    Walked& walked = mWalked[path];
    walked.size = text.size();
    walked.hash = hash;
    walked.sections = walkSections(catalogue, source, path, text);
    return walked.sections;
}

}  // namespace lsp
}  // namespace mediacodecs
