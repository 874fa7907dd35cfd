// SPDX-License-Identifier: Apache-2.0
#include "AMessage.h"

#include <cstring>
#include <utility>

namespace velmora {

namespace {

// Item names are short attribute names that mostly differ in their first
// bytes, so a plain byte loop beats a call into the C library.
bool sameName(const AString& itemName, const char* name) {
    const char* s = itemName.c_str();
    while (*s != '\0' && *s == *name) {
        ++s;
        ++name;
    }
    // The loop stops at the first difference or at the end of itemName, so the names match only if
    // both end here: "mime" against "mime-type" compares NUL with '-' and fails.
    return *s == *name;
}

}  // namespace

AMessage::~AMessage() {
    // The inline items sit in raw bytes, so they need explicit destructor calls; mMoreItems
    // destroys its own.
    for (size_t i = mInlineCount; i > 0; --i) inlineItem(i - 1).~Item();
}

const AMessage::Item* AMessage::find(const char* name) const {
    for (size_t i = 0; i < mInlineCount; ++i) {
        const Item& item = inlineItem(i);
        if (sameName(item.name, name)) return &item;
    }
    for (const Item& item : mMoreItems) {
        if (sameName(item.name, name)) return &item;
    }
    return nullptr;
}

// Does not look for duplicates: callers must have had find() return null for name first.
void AMessage::add(AString&& name, AString&& value) {
    if (mInlineCount < kInlineItems) {
        // Constructs in place, as the raw slot holds no Item to assign to. The count rises only
        // afterwards, so it never covers an unconstructed slot.
        new (mInlineStorage + mInlineCount * sizeof(Item)) Item{std::move(name), std::move(value)};
        ++mInlineCount;
        return;
    }
    mMoreItems.push_back(Item{std::move(name), std::move(value)});
}

void AMessage::setString(const char* name, const char* value, int len) {
    // Copied before the old value is replaced, so value may point into that item's own text.
    AString text = len < 0 ? AString(value) : AString(value, static_cast<size_t>(len));
    if (Item* item = find(name)) {
        item->value = std::move(text);
        return;
    }
    add(AString(name), std::move(text));
}

void AMessage::setString(const char* name, const AString& value) {
    if (Item* item = find(name)) {
        item->value = value;
        return;
    }
    add(AString(name), AString(value));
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
