// SPDX-License-Identifier: Apache-2.0
// What a top-level file that stopped would have defined. The load never
// saw the elements after the place where a file stopped, so they are read
// here from the files as written: the rest of the file that stopped, the
// rest of each file that included it, up to the top-level file, and the
// files that the Include elements in those rests name.

#include <algorithm>
#include <map>
#include <string>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Values.h"

namespace mediacodecs {

namespace {

// How deep the Include elements of the unread rest are followed.
constexpr int kMaxDepth = 16;

// Whether the element sets update="true" (or another spelling of true).
bool updates(const SourceFile& file, const SourceElement& e) {
    const SourceAttribute* update = e.attribute("update");
    return update != nullptr && readsAsTrue(std::string(file.value(*update)));
}

}  // namespace

void LostNames::onStop(size_t index) {
    const CheckFinding& f = mContext.pending()[index].finding;
    if (f.at.fullPath.empty() || f.at.line == 0 || f.effect == Effect::kConsequence) return;
    Cause cause;
    cause.at = f.at;
    cause.rule = f.rule;
    cause.topLevelFile = f.topLevelFile;
    mCauses.push_back(cause);
    const size_t causeIndex = mCauses.size() - 1;
    mScanned.clear();
    // The rest of the file that stopped, after the element where it stopped
    // (a syntax error ends the elements the file shows).
    std::string file = f.at.fullPath;
    uint32_t line = f.at.line;
    uint32_t column = f.at.column;
    const std::vector<Catalogue::Inclusion>& inclusions = mContext.catalogue().inclusions;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const SourceFile& source = mContext.source().file(file);
        const SourceElement* at = source.elementAt(line, column);
        size_t from = 0;
        if (at != nullptr) {
            from = static_cast<size_t>(at - source.elements.data()) + 1;
        } else {
            const uint64_t key = (static_cast<uint64_t>(line) << 32) | column;
            while (from < source.elements.size() &&
                   ((static_cast<uint64_t>(source.elements[from].line) << 32) |
                    source.elements[from].column) <= key) {
                ++from;
            }
        }
        scan(file, from, causeIndex, depth);
        // On with the file that included this one, after its Include.
        const auto include =
            std::find_if(inclusions.rbegin(), inclusions.rend(),
                         [&file](const Catalogue::Inclusion& i) { return i.path == file; });
        if (include == inclusions.rend()) break;
        file = include->file;
        line = include->line;
        column = include->column;
    }
}

void LostNames::scan(const std::string& file, size_t from, size_t cause, int depth) {
    if (depth >= kMaxDepth) return;
    mScanned.push_back(file);
    const SourceFile& source = mContext.source().file(file);
    // Copied: reading an included file may read other files into the index.
    std::vector<std::pair<std::string, std::string>> names;
    for (size_t i = from; i < source.elements.size(); ++i) {
        const SourceElement& e = source.elements[i];
        const SourceAttribute* name = e.attribute(e.name() == "Include" ? "href" : "name");
        if (name == nullptr) continue;
        names.emplace_back(e.name() + (updates(source, e) ? "+" : ""), source.value(*name));
    }
    for (const auto& element : names) {
        if (element.first == "MediaCodec") {
            mCodecs.emplace(element.second, cause);
        } else if (element.first == "Setting" || element.first == "Setting+") {
            mSettings.emplace(element.second, cause);
        } else if (element.first == "Include" && followsIncludeNamingRule(element.second)) {
            const std::string included = directoryOf(file) + element.second;
            if (std::find(mScanned.begin(), mScanned.end(), included) == mScanned.end()) {
                scan(included, 0, cause, depth + 1);
            }
        }
    }
}

void LostNames::onCodecsEmptied(const DefinedNames& codecs) {
    if (mCauses.empty()) return;
    Cause emptied = mCauses.back();
    emptied.emptied = true;
    mCauses.push_back(emptied);
    for (const auto& codec : codecs) mCodecs[codec.first] = mCauses.size() - 1;
}

const LostNames::Cause* LostNames::codec(const std::string& name) const {
    const auto found = mCodecs.find(name);
    return found == mCodecs.end() ? nullptr : &mCauses[found->second];
}

const LostNames::Cause* LostNames::setting(const std::string& name) const {
    const auto found = mSettings.find(name);
    return found == mSettings.end() ? nullptr : &mCauses[found->second];
}

}  // namespace mediacodecs
