// SPDX-License-Identifier: Apache-2.0
#include "VectorImpl.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace velmora {

// Starts with no block, so a non-empty source makes the assignment allocate exactly its item
// count.
VectorImpl::VectorImpl(const VectorImpl& other) : mItemSize(other.mItemSize) {
    *this = other;
}

VectorImpl& VectorImpl::operator=(const VectorImpl& other) {
    if (this == &other) return *this;
    // A new block is made before anything changes, so that a failed
    // allocation leaves this vector as it was.
    if (other.mItemSize != mItemSize || other.mCount > mCapacity) {
        // Sized with the source's item size, which allocate() would not use, since mItemSize still
        // holds the old one here.
        std::unique_ptr<unsigned char[]> storage(new unsigned char[other.mCount * other.mItemSize]);
        mItemSize = other.mItemSize;
        adopt(std::move(storage), other.mCount);
    }
    // An empty vector may have no block, and memcpy must not get a null pointer even for zero
    // bytes.
    if (other.mCount > 0) memcpy(mStorage.get(), other.mStorage.get(), other.mCount * mItemSize);
    mCount = other.mCount;
    return *this;
}

size_t VectorImpl::push(const void* item) {
    if (mCount == mCapacity) {
        // The item may be one of this vector's own: it is copied into the new
        // block while the old one still holds it.
        std::unique_ptr<unsigned char[]> storage = allocate(nextCapacity(mCount + 1));
        if (mCount > 0) memcpy(storage.get(), mStorage.get(), mCount * mItemSize);
        memcpy(storage.get() + mCount * mItemSize, item, mItemSize);
        // Neither mCount nor mCapacity has changed yet, so this yields the same capacity the block
        // was allocated with.
        adopt(std::move(storage), nextCapacity(mCount + 1));
        return mCount++;
    }
    memcpy(mStorage.get() + mCount * mItemSize, item, mItemSize);
    return mCount++;
}

void VectorImpl::pop() {
    if (mCount > 0) --mCount;
}

const void* VectorImpl::itemLocation(size_t index) const {
    return mStorage.get() + index * mItemSize;
}

void* VectorImpl::editItemLocation(size_t index) {
    return mStorage.get() + index * mItemSize;
}

// Doubles from a minimum of 4, so pushes alone give 4, 8, 16; an assigned vector of 5 items goes
// to 10. A larger minCapacity wins.
size_t VectorImpl::nextCapacity(size_t minCapacity) const {
    size_t capacity = mCapacity < 4 ? 4 : mCapacity * 2;
    if (capacity < minCapacity) capacity = minCapacity;
    return capacity;
}

std::unique_ptr<unsigned char[]> VectorImpl::allocate(size_t capacity) const {
    // Dividing avoids the wraparound that capacity * mItemSize could suffer; the zero test keeps
    // the division valid.
    if (mItemSize != 0 && capacity > SIZE_MAX / mItemSize) throw std::bad_alloc();
    return std::unique_ptr<unsigned char[]>(new unsigned char[capacity * mItemSize]);
}

// Frees the old block, so items must be copied out first; mCount is left to the caller.
void VectorImpl::adopt(std::unique_ptr<unsigned char[]> storage, size_t capacity) {
    mStorage = std::move(storage);
    mCapacity = capacity;
}

void VectorImpl::grow(size_t minCapacity) {
    const size_t capacity = nextCapacity(minCapacity);
    std::unique_ptr<unsigned char[]> storage = allocate(capacity);
    if (mCount > 0) memcpy(storage.get(), mStorage.get(), mCount * mItemSize);
    adopt(std::move(storage), capacity);
}

}  // namespace velmora
