// SPDX-License-Identifier: Apache-2.0
#include "CatalogueSize.h"

#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {
namespace bench {

namespace {

// Bytes the allocator sets aside for a request of n bytes.
size_t chunk(size_t n) {
    // Adding 15 before clearing the low four bits rounds up to a multiple of 16. A request of 24
    // gives 47, cut to 32; one of 25 gives 48, which stays 48. A request of 8 or less gives 16 and
    // is lifted to the minimum below.
    const size_t rounded = (n + 8 + 15) & ~static_cast<size_t>(15);
    return rounded < 32 ? 32 : rounded;
}

// The capacity that n appends to an empty vector leave: growth by doubling.
size_t grownCapacity(size_t n) {
    // Five appends step through 1, 2, 4 and 8, so 8 is returned; zero items leave no array at all.
    size_t capacity = n == 0 ? 0 : 1;
    while (capacity < n) capacity *= 2;
    return capacity;
}

// An ordered map node: colour, parent and two children, then the pair.
template <typename Key, typename Value>
size_t mapNode() {
    return chunk(32 + sizeof(std::pair<const Key, Value>));
}

// Characters a string holds without a heap buffer.
constexpr size_t kInlineChars = AString::kInlineCapacity;

// Adds what it visits to a CatalogueSize that it does not own and that must outlive it.
class Walker {
  public:
    explicit Walker(CatalogueSize* size) : mSize(size) {}

    void text(const AString& s) {
        mSize->textBytes += s.size();
        // A string of exactly kInlineChars characters still fits inline. A longer one needs a byte
        // more than its size for the terminator.
        if (s.size() > kInlineChars) mSize->stringHeapBytes += chunk(s.size() + 1);
    }

    template <typename Value>
    void stringMap(const std::map<AString, Value>& map) {
        for (const auto& entry : map) {
            mSize->structureBytes += mapNode<AString, Value>();
            text(entry.first);
            // A value that is not a string lies wholly inside the node already counted, so it adds
            // nothing more.
            if constexpr (std::is_same_v<Value, AString>) text(entry.second);
        }
    }

  private:
    CatalogueSize* mSize;
};

}  // namespace

CatalogueSize measureCatalogue(const MediaCodecsXmlParser& parser) {
    CatalogueSize size;
    Walker walk(&size);

    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    size.settings = settings.size();
    walk.stringMap(settings);

    std::vector<AString> names;
    parser.getCodecNames(&names);
    size.codecs = names.size();
    for (const AString& name : names) {
        CodecInfo info;
        // A codec whose lookup fails stays in the codecs count but adds no bytes or types.
        if (parser.getCodecInfo(name.c_str(), &info) != kStatusOk) continue;
        size.structureBytes += mapNode<AString, CodecInfo>();
        walk.text(name);
        size.types += info.types.size();
        if (!info.types.empty()) {
            // The array is charged with its spare slots: three types count as four TypeInfo
            // objects.
            size.structureBytes += chunk(grownCapacity(info.types.size()) * sizeof(TypeInfo));
        }
        for (const TypeInfo& type : info.types) {
            walk.text(type.name);
            size.limitEntries += type.limitDetails.size();
            size.featureValues += type.featureValues.size();
            size.featureFlags += type.featureFlags.size();
            walk.stringMap(type.limitDetails);
            walk.stringMap(type.featureValues);
            walk.stringMap(type.featureFlags);
        }

        std::vector<AString> quirks;
        if (parser.getQuirks(name.c_str(), &quirks) != kStatusOk) continue;
        size.structureBytes += mapNode<AString, std::vector<AString>>();
        // The quirk map has its own copy of the name as key, so the name's text is counted a
        // second time.
        walk.text(name);
        size.quirks += quirks.size();
        if (!quirks.empty()) {
            size.structureBytes += chunk(grownCapacity(quirks.size()) * sizeof(AString));
        }
        for (const AString& quirk : quirks) walk.text(quirk);
    }
    return size;
}

}  // namespace bench
}  // namespace velmora
