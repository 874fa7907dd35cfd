// SPDX-License-Identifier: Apache-2.0
// AString: the media foundation's byte string with value semantics. Every
// name and value of the codec catalogue is one. Contents are arbitrary bytes
// without an embedded NUL; c_str() is always NUL-terminated.
//
// The object is 40 bytes. Up to 39 bytes of content are kept inside it, so
// that nearly every name, key and value of a catalogue costs no allocation
// of its own: codec names and the derived limit keys
// ("measured-frame-rate-1920x1080-range") are often 24 to 39 bytes long. A
// longer content lives in a heap buffer of its size rounded up to whole
// words (appending grows the buffer by half again, so that repeated appends
// stay linear). Comparisons read eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VelmoraExport.h"

namespace velmora {

class VELMORA_EXPORT AString {
  public:
    // Bytes of content kept inside the object, without a heap buffer.
    static constexpr size_t kInlineCapacity = 39;

    // An empty string.
    AString() noexcept { setEmpty(); }
    // A copy of the bytes up to the NUL; a null pointer gives the empty string.
    AString(const char* s) {  // NOLINT(google-explicit-constructor): used like a literal
        if (s != nullptr) {
            init(s, strlen(s));
        } else {
            setEmpty();
        }
    }
    // A copy of the first n bytes of s.
    AString(const char* s, size_t n) {
        if (s != nullptr) {
            init(s, n);
        } else {
            setEmpty();
        }
    }
    // The n bytes at a followed by the m bytes at b, such as a name and a
    // suffix joined into a key, at one allocation at most.
    AString(const char* a, size_t n, const char* b, size_t m) {
        const size_t total = n + m;
        if (total <= kInlineCapacity) {
            clearRep();
            copyInline(mRep.bytes, a, n);
            copyInline(mRep.bytes + n, b, m);
            mRep.bytes[total] = '\0';
            mRep.bytes[kLastByte] = static_cast<char>(kInlineCapacity - total);
        } else {
            initHeap(a, n, b, m);
        }
    }
    AString(const AString& other) {
        if (other.isInline()) {
            mRep = other.mRep;
        } else {
            initHeap(other.mRep.heap.data, other.mRep.heap.size);
        }
    }
    AString(AString&& other) noexcept : mRep(other.mRep) { other.setEmpty(); }
    AString& operator=(const AString& other) {
        if (isInline() && other.isInline()) {
            mRep = other.mRep;
        } else if (this != &other) {
            assign(other.c_str(), other.size());
        }
        return *this;
    }
    AString& operator=(AString&& other) noexcept {
        if (this != &other) {
            release();
            mRep = other.mRep;
            other.setEmpty();
        }
        return *this;
    }
    // Replaces the content with the text up to the NUL of s (none for a null
    // pointer), in the current buffer when it is large enough.
    AString& operator=(const char* s) {
        assign(s, s != nullptr ? strlen(s) : 0);
        return *this;
    }
    ~AString() { release(); }

    // The content, NUL-terminated; valid until the string is changed or destroyed.
    const char* c_str() const { return isInline() ? mRep.bytes : mRep.heap.data; }
    // Number of bytes.
    size_t size() const {
        return isInline() ? kInlineCapacity - static_cast<unsigned char>(mRep.bytes[kLastByte])
                          : mRep.heap.size;
    }
    bool empty() const { return size() == 0; }

    void clear();
    // Removes n bytes from position start on (clamped to the end).
    void erase(size_t start, size_t n);
    // Inserts other before position pos (clamped to the end).
    void insert(const AString& other, size_t pos);
    void append(const char* s);
    void append(const char* s, size_t n);
    void append(const AString& other) { append(other.c_str(), other.size()); }

    bool startsWith(const char* prefix) const {
        const size_t n = strlen(prefix);
        return n <= size() && memcmp(c_str(), prefix, n) == 0;
    }
    bool endsWith(const char* suffix) const {
        const size_t n = strlen(suffix);
        const size_t length = size();
        return n <= length && memcmp(c_str() + length - n, suffix, n) == 0;
    }

    bool operator==(const AString& other) const {
        const size_t n = size();
        if (n != other.size()) return false;
        const char* a = c_str();
        const char* b = other.c_str();
        for (size_t i = 0; i < n; i += 8) {
            const uint64_t diff = word(a + i) ^ word(b + i);
            if (diff != 0) return i + firstDifferentByte(diff) >= n;
        }
        return true;
    }
    bool operator!=(const AString& other) const { return !(*this == other); }
    // Byte-wise comparison of unsigned byte values, case-sensitive; a proper
    // prefix sorts before the longer string. This is the order of every map of
    // the catalogue.
    bool operator<(const AString& other) const { return compare(other) < 0; }
    // <0, 0 or >0 as this string sorts before, equal to or after other.
    int compare(const AString& other) const {
        // Eight bytes at a time up to the first byte that differs or ends
        // this content, without the sizes: a content holds no NUL, so its
        // terminating NUL sorts a proper prefix first. Catalogue keys share
        // long prefixes ("measured-frame-rate-"), and map descents compare
        // little else.
        const char* a = c_str();
        const char* b = other.c_str();
        for (size_t i = 0;; i += 8) {
            const uint64_t x = word(a + i);
            const uint64_t stop = (x ^ word(b + i)) | nulBytes(x);
            if (stop != 0) {
                const size_t at = i + firstDifferentByte(stop);
                const unsigned char c = static_cast<unsigned char>(a[at]);
                const unsigned char d = static_cast<unsigned char>(b[at]);
                return c == d ? 0 : (c < d ? -1 : 1);
            }
        }
    }

  private:
    static constexpr size_t kObjectSize = kInlineCapacity + 1;
    static constexpr size_t kLastByte = kInlineCapacity;
    // The last byte of a heap string; an inline string keeps it below 0x80.
    static constexpr unsigned char kHeapMark = 0x80;
    static_assert(sizeof(size_t) == 8, "the layout takes 64-bit words");

    struct Heap {
        char* data;
        size_t size;
        // Bytes of content the buffer holds (without the NUL).
        size_t capacity;
    };
    // An inline string keeps its content in bytes, then a NUL, and in the
    // last byte the room left (kInlineCapacity - size); at full size that
    // byte is 0 and is the content's NUL. A heap string keeps heap in the
    // first three words and kHeapMark in the last byte.
    union Rep {
        Heap heap;
        char bytes[kObjectSize];
        uint64_t words[kObjectSize / 8];
    };
    static_assert(sizeof(Heap) < kLastByte, "the last byte lies past the heap words");
    // Writes every byte of the representation, so that copying it as a whole
    // never reads an indeterminate byte.
    void clearRep() {
        for (uint64_t& w : mRep.words) w = 0;
    }
    // Makes this a heap string of the buffer.
    void setHeap(char* buffer, size_t size, size_t capacity) {
        clearRep();
        mRep.heap = Heap{buffer, size, capacity};
        mRep.bytes[kLastByte] = static_cast<char>(kHeapMark);
    }

    // The eight bytes at p. Every content can be read this way in whole words
    // up to the word that holds its NUL: an inline content lies in the
    // object, and a heap buffer is allocated in whole words (with the
    // bytes past the NUL set). Bytes past the NUL are never looked at: the
    // callers stop at the first difference or NUL.
    static uint64_t word(const char* p) {
        uint64_t w;
        memcpy(&w, p, sizeof w);
        return w;
    }
    // Copies n bytes (at most kInlineCapacity) from s into the inline buffer
    // at d, where d + n lies within the object, in word moves and a last
    // overlapping one instead of a call: a name or value is copied on every
    // catalogue entry. No byte outside [s, s + n) is read.
    // g++ 12 loses the bound on n when ThreadSanitizer instruments the
    // two-piece constructor and warns of a store past the buffer that no path
    // can make (n + m never exceeds kInlineCapacity there).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    static void copyInline(char* d, const char* s, size_t n) {
        if (n >= 8) {
            uint64_t tail;
            memcpy(&tail, s + n - 8, 8);
            for (size_t i = 0; i + 8 < n; i += 8) {
                uint64_t w;
                memcpy(&w, s + i, 8);
                memcpy(d + i, &w, 8);
            }
            memcpy(d + n - 8, &tail, 8);
        } else if (n >= 4) {
            uint32_t head, tail;
            memcpy(&head, s, 4);
            memcpy(&tail, s + n - 4, 4);
            memcpy(d, &head, 4);
            memcpy(d + n - 4, &tail, 4);
        } else if (n > 0) {
            d[0] = s[0];
            d[n / 2] = s[n / 2];
            d[n - 1] = s[n - 1];
        }
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The word compares find the first byte in memory order from the lowest
    // set bit of a word, and nulBytes lets a borrow run only towards later
    // bytes: both take the first byte in memory to be the word's least
    // significant one, as on a little-endian machine.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                  "the word-at-a-time compares take little-endian words");
    // Index of the first byte (in memory order) with a bit set in mask.
    static size_t firstDifferentByte(uint64_t mask) {
        return static_cast<size_t>(__builtin_ctzll(mask)) >> 3;
    }
    // The high bit of the first NUL byte of w (in memory order) and of none
    // before it; bytes after it may be marked too.
    static uint64_t nulBytes(uint64_t w) {
        return (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
    }
    bool isInline() const {
        return static_cast<unsigned char>(mRep.bytes[kLastByte]) < kHeapMark;
    }
    size_t capacity() const {
        return isInline() ? kInlineCapacity : mRep.heap.capacity;
    }
    char* data() {
        return isInline() ? mRep.bytes : mRep.heap.data;
    }
    // Every byte of the representation is written, so that copying it as a
    // whole never reads an indeterminate byte.
    void setEmpty() {
        clearRep();
        mRep.bytes[kLastByte] = static_cast<char>(kInlineCapacity);
    }
    // Sets the size of the current buffer and writes the NUL after it.
    void setSize(size_t n) {
        if (isInline()) {
            mRep.bytes[n] = '\0';
            mRep.bytes[kLastByte] = static_cast<char>(kInlineCapacity - n);
        } else {
            mRep.heap.size = n;
            mRep.heap.data[n] = '\0';
        }
    }
    // Makes this (uninitialised) object a copy of n bytes at s.
    void init(const char* s, size_t n) {
        if (n <= kInlineCapacity) {
            clearRep();
            copyInline(mRep.bytes, s, n);
            mRep.bytes[n] = '\0';
            mRep.bytes[kLastByte] = static_cast<char>(kInlineCapacity - n);
        } else {
            initHeap(s, n);
        }
    }
    void initHeap(const char* s, size_t n);
    void initHeap(const char* a, size_t n, const char* b, size_t m);
    // Replaces the content with n bytes at s, which lie outside this string.
    void assign(const char* s, size_t n);
    void release() {
        if (!isInline()) freeHeap();
    }
    void freeHeap();

    Rep mRep;
};

static_assert(sizeof(AString) == 40, "AString is five words");

}  // namespace velmora
