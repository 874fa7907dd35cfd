// SPDX-License-Identifier: Apache-2.0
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

    // Appends a copy of the item's bytes at the end; returns its index. The
    // item may be one of the vector's own, also when the push grows the
    // storage. Throws std::bad_alloc when the storage cannot grow; the vector
    // is then unchanged.
    size_t push(const void* item);
    // Removes the last item; no effect on an empty vector.
    void pop();
    void clear() { mCount = 0; }

    // Address of item index; index must be below size().
    const void* itemLocation(size_t index) const;
    void* editItemLocation(size_t index);

  private:
    // Capacity of the next block for at least minCapacity items.
    size_t nextCapacity(size_t minCapacity) const;
    std::unique_ptr<unsigned char[]> allocate(size_t capacity) const;
    void adopt(std::unique_ptr<unsigned char[]> storage, size_t capacity);
    void grow(size_t minCapacity);

    size_t mItemSize;
    size_t mCount = 0;
    size_t mCapacity = 0;
    std::unique_ptr<unsigned char[]> mStorage;
};

}  // namespace velmora
