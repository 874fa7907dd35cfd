#include "AMessage.h"

#include <cstring>

namespace velmora {

const AMessage::Item* AMessage::find(const char* name) const {
    for (const Item& item : mItems) {
        if (strcmp(item.name.c_str(), name) == 0) return &item;
    }
    return nullptr;
}

AMessage::Item* AMessage::find(const char* name) {
    for (Item& item : mItems) {
        if (strcmp(item.name.c_str(), name) == 0) return &item;
    }
    return nullptr;
}

void AMessage::setString(const char* name, const char* value, int len) {
    AString text = len < 0 ? AString(value) : AString(value, static_cast<size_t>(len));
    setString(name, text);
}

void AMessage::setString(const char* name, const AString& value) {
    if (Item* item = find(name)) {
        item->value = value;
        return;
    }
    if (mItems.empty()) mItems.reserve(8);
    mItems.push_back(Item{AString(name), value});
}

bool AMessage::findString(const char* name, AString* out) const {
    const Item* item = find(name);
    if (item == nullptr) return false;
    *out = item->value;
    return true;
}

bool AMessage::contains(const char* name) const {
    return find(name) != nullptr;
}

}  // namespace velmora
