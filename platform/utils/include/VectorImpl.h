// VectorImpl: the untyped storage behind Vector<T>, a growable array of
// fixed-size items. Items are copied as raw bytes, so only trivially copyable
// item types are allowed (Vector<T> checks this at compile time).
#pragma once

#include <cstddef>
#include <memory>

#include "VelmoraExport.h"

namespace velmora {

class VELMORA_EXPORT VectorImpl {
  public:
    explicit VectorImpl(size_t itemSize) : mItemSize(itemSize) {}
    VectorImpl(const VectorImpl& other);
    VectorImpl& operator=(const VectorImpl& other);
    ~VectorImpl() = default;

    size_t size() const { return mCount; }
    bool isEmpty() const { return mCount == 0; }
    size_t itemSize() const { return mItemSize; }

    // Appends a copy of the item's bytes at the end; returns its index.
    size_t push(const void* item);
    // Removes the last item; no effect on an empty vector.
    void pop();
    void clear() { mCount = 0; }

    // Address of item index; index must be below size().
    const void* itemLocation(size_t index) const;
    void* editItemLocation(size_t index);

  private:
    void grow(size_t minCapacity);

    size_t mItemSize;
    size_t mCount = 0;
    size_t mCapacity = 0;
    std::unique_ptr<unsigned char[]> mStorage;
};

}  // namespace velmora
