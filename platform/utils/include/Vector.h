// SPDX-License-Identifier: Apache-2.0
// Vector<T>: a typed view over VectorImpl for small trivially copyable items,
// such as the parser's stack of saved document sections.
#pragma once

#include <type_traits>

#include "VectorImpl.h"

namespace velmora {

template <typename T>
class Vector {
    static_assert(std::is_trivially_copyable<T>::value, "Vector<T> copies items as raw bytes");

  public:
    Vector() : mImpl(sizeof(T)) {}

    size_t size() const { return mImpl.size(); }
    bool isEmpty() const { return mImpl.isEmpty(); }
    // Appends a copy of item; returns its index.
    size_t push(const T& item) { return mImpl.push(&item); }
    // Removes the last item; no effect on an empty vector.
    void pop() { mImpl.pop(); }
    void clear() { mImpl.clear(); }
    // The item at index; index must be below size().
    const T& itemAt(size_t index) const {
        return *static_cast<const T*>(mImpl.itemLocation(index));
    }
    const T& operator[](size_t index) const { return itemAt(index); }
    // The last item; the vector must not be empty.
    const T& top() const { return itemAt(size() - 1); }

  private:
    VectorImpl mImpl;
};

}  // namespace velmora
