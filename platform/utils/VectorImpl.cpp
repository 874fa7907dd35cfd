#include "VectorImpl.h"

#include <cstring>

namespace velmora {

VectorImpl::VectorImpl(const VectorImpl& other) : mItemSize(other.mItemSize) {
    *this = other;
}

VectorImpl& VectorImpl::operator=(const VectorImpl& other) {
    if (this == &other) return *this;
    mItemSize = other.mItemSize;
    mCount = 0;
    if (other.mCount > mCapacity) grow(other.mCount);
    if (other.mCount > 0) memcpy(mStorage.get(), other.mStorage.get(), other.mCount * mItemSize);
    mCount = other.mCount;
    return *this;
}

size_t VectorImpl::push(const void* item) {
    if (mCount == mCapacity) grow(mCount + 1);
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

void VectorImpl::grow(size_t minCapacity) {
    size_t capacity = mCapacity < 4 ? 4 : mCapacity * 2;
    if (capacity < minCapacity) capacity = minCapacity;
    std::unique_ptr<unsigned char[]> storage(new unsigned char[capacity * mItemSize]);
    if (mCount > 0) memcpy(storage.get(), mStorage.get(), mCount * mItemSize);
    mStorage = std::move(storage);
    mCapacity = capacity;
}

}  // namespace velmora
