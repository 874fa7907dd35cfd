// SPDX-License-Identifier: Apache-2.0
// AMessage: a reference-counted dictionary of named string items. Create it
// on the heap and hold it through sp<AMessage>; the last released reference
// destroys it. Items live in a small flat array searched linearly, which is
// faster than a tree for the handful of items a message holds; the first
// kInlineItems of them are stored inside the message itself, so a message
// that holds no more costs one allocation in all.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "AString.h"
#include "RefBase.h"

namespace velmora {

class VELMORA_EXPORT AMessage : public RefBase {
  public:
    // An empty dictionary.
    AMessage() = default;

    // Stores a copy of value under name, replacing an item of that name. A
    // length of -1 takes the whole NUL-terminated value, otherwise len bytes.
    void setString(const char* name, const char* value, int len = -1);
    void setString(const char* name, const AString& value);
    // When a string item of that name exists: copies it into out and returns
    // true. Otherwise returns false and leaves out untouched.
    bool findString(const char* name, AString* out) const;
    // Whether an item of that name exists.
    bool contains(const char* name) const;
    // Number of items.
    size_t countEntries() const { return mInlineCount + mMoreItems.size(); }

  protected:
    ~AMessage() override;

  private:
    struct Item {
        AString name;
        AString value;
    };
    // Items kept inside the message; later ones go to mMoreItems.
    static constexpr size_t kInlineItems = 8;

    const Item* find(const char* name) const;
    Item* find(const char* name) {
        return const_cast<Item*>(static_cast<const AMessage*>(this)->find(name));
    }
    void add(AString&& name, AString&& value);
    const Item& inlineItem(size_t i) const {
        return *std::launder(reinterpret_cast<const Item*>(mInlineStorage + i * sizeof(Item)));
    }

    // Raw room for kInlineItems items, of which the first mInlineCount are
    // constructed.
    alignas(Item) unsigned char mInlineStorage[kInlineItems * sizeof(Item)];
    size_t mInlineCount = 0;
    std::vector<Item> mMoreItems;
};

}  // namespace velmora
