// AMessage: a reference-counted dictionary of named string items. Create it
// on the heap and hold it through sp<AMessage>; the last released reference
// destroys it. Items live in a small flat array searched linearly, which is
// faster than a tree for the handful of items a message holds.
#pragma once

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
    size_t countEntries() const { return mItems.size(); }

  protected:
    ~AMessage() override = default;

  private:
    struct Item {
        AString name;
        AString value;
    };
    const Item* find(const char* name) const;
    Item* find(const char* name);

    std::vector<Item> mItems;
};

}  // namespace velmora
