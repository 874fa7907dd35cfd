// SPDX-License-Identifier: Apache-2.0
#include "AString.h"

#include <new>

namespace velmora {

namespace {

// Room for capacity bytes and the NUL, in whole words, so that comparisons
// may read the content a word at a time. The last word is cleared, so that
// no byte a comparison reads is indeterminate.
char* allocateBuffer(size_t capacity) {
    const size_t bytes = (capacity + 1 + 7) & ~static_cast<size_t>(7);
    char* buffer = static_cast<char*>(::operator new(bytes));
    memset(buffer + bytes - 8, 0, 8);
    return buffer;
}

}  // namespace

void AString::initHeap(const char* s, size_t n) {
    char* buffer = allocateBuffer(n);
    memcpy(buffer, s, n);
    buffer[n] = '\0';
    setHeap(buffer, n, n);
}

void AString::initHeap(const char* a, size_t n, const char* b, size_t m) {
    char* buffer = allocateBuffer(n + m);
    memcpy(buffer, a, n);
    memcpy(buffer + n, b, m);
    buffer[n + m] = '\0';
    setHeap(buffer, n + m, n + m);
}

void AString::freeHeap() {
    ::operator delete(mRep.heap.data);
}

void AString::assign(const char* s, size_t n) {
    if (n <= capacity()) {
        memcpy(data(), s, n);
        setSize(n);
        return;
    }
    // The new buffer first: when it cannot be had, the string keeps its
    // content.
    char* buffer = allocateBuffer(n);
    memcpy(buffer, s, n);
    buffer[n] = '\0';
    release();
    setHeap(buffer, n, n);
}

void AString::clear() {
    setSize(0);
}

void AString::erase(size_t start, size_t n) {
    const size_t length = size();
    if (start >= length) return;
    if (n > length - start) n = length - start;
    char* d = data();
    memmove(d + start, d + start + n, length - start - n);
    setSize(length - n);
}

void AString::insert(const AString& other, size_t pos) {
    if (&other == this) {
        // Inserting changes other itself, so the copy is needed.
        const AString copy(other);  // NOLINT(performance-unnecessary-copy-initialization)
        insert(copy, pos);
        return;
    }
    const size_t length = size();
    const size_t n = other.size();
    if (pos > length) pos = length;
    if (length + n <= capacity()) {
        char* d = data();
        memmove(d + pos + n, d + pos, length - pos);
        memcpy(d + pos, other.c_str(), n);
        setSize(length + n);
        return;
    }
    const size_t grown = capacity() + capacity() / 2;
    const size_t newCapacity = length + n > grown ? length + n : grown;
    char* buffer = allocateBuffer(newCapacity);
    const char* d = c_str();
    memcpy(buffer, d, pos);
    memcpy(buffer + pos, other.c_str(), n);
    memcpy(buffer + pos + n, d + pos, length - pos);
    buffer[length + n] = '\0';
    release();
    setHeap(buffer, length + n, newCapacity);
}

void AString::append(const char* s) {
    if (s != nullptr) append(s, strlen(s));
}

void AString::append(const char* s, size_t n) {
    if (s == nullptr) return;
    const size_t length = size();
    if (length + n <= capacity()) {
        // s may lie inside this string's own content; moving is safe then.
        memmove(data() + length, s, n);
        setSize(length + n);
        return;
    }
    const size_t grown = capacity() + capacity() / 2;
    const size_t newCapacity = length + n > grown ? length + n : grown;
    char* buffer = allocateBuffer(newCapacity);
    memcpy(buffer, c_str(), length);
    memcpy(buffer + length, s, n);
    buffer[length + n] = '\0';
    release();
    setHeap(buffer, length + n, newCapacity);
}

}  // namespace velmora
