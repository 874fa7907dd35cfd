// SPDX-License-Identifier: Apache-2.0
// RefBase: intrusive strong reference counting, and sp<T>, the holder that
// takes one strong reference for its lifetime. An object derived from RefBase
// is created on the heap and destroyed when its last strong reference goes.
#pragma once

#include <atomic>
#include <cstdint>

#include "VelmoraExport.h"

namespace velmora {

class VELMORA_EXPORT RefBase {
  public:
    // Takes one strong reference; id names the holder (kept for debugging
    // builds of the platform, unused here). Thread-safe.
    void incStrong(const void* id) const;
    // Drops one strong reference; dropping the last destroys the object.
    // Thread-safe.
    void decStrong(const void* id) const;
    // Current number of strong references (for tests and assertions).
    int32_t getStrongCount() const { return mStrong.load(std::memory_order_relaxed); }

    RefBase(const RefBase&) = delete;
    RefBase& operator=(const RefBase&) = delete;

  protected:
    RefBase() = default;
    virtual ~RefBase();

  private:
    mutable std::atomic<int32_t> mStrong{0};
};

// Holds one strong reference to a RefBase-derived object, released when the
// holder is destroyed or reassigned.
template <typename T>
class sp {
  public:
    sp() = default;
    sp(T* other) : mPtr(other) {  // NOLINT(google-explicit-constructor)
        if (mPtr != nullptr) mPtr->incStrong(this);
    }
    sp(const sp& other) : sp(other.mPtr) {}
    sp& operator=(const sp& other) {
        sp tmp(other);
        swap(tmp);
        return *this;
    }
    ~sp() {
        if (mPtr != nullptr) mPtr->decStrong(this);
    }
    void swap(sp& other) noexcept {
        T* p = mPtr;
        mPtr = other.mPtr;
        other.mPtr = p;
    }
    T* get() const { return mPtr; }
    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }

  private:
    T* mPtr = nullptr;
};

}  // namespace velmora
