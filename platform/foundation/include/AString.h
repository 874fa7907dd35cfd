// AString: the media foundation's byte string with value semantics. Every
// name and value of the codec catalogue is one. Contents are arbitrary bytes
// without an embedded NUL; c_str() is always NUL-terminated.
#pragma once

#include <cstddef>
#include <string>

#include "VelmoraExport.h"

namespace velmora {

class VELMORA_EXPORT AString {
  public:
    // An empty string.
    AString() = default;
    // A copy of the bytes up to the NUL; a null pointer gives the empty string.
    AString(const char* s);  // NOLINT(google-explicit-constructor): used like a literal
    // A copy of the first n bytes of s.
    AString(const char* s, size_t n);
    AString(const AString&) = default;
    AString(AString&&) noexcept = default;
    AString& operator=(const AString&) = default;
    AString& operator=(AString&&) noexcept = default;
    ~AString() = default;

    // The content, NUL-terminated; valid until the string is changed or destroyed.
    const char* c_str() const { return mData.c_str(); }
    // Number of bytes.
    size_t size() const { return mData.size(); }
    bool empty() const { return mData.empty(); }

    void clear() { mData.clear(); }
    // Removes n bytes from position start on (clamped to the end).
    void erase(size_t start, size_t n);
    // Inserts other before position pos (clamped to the end).
    void insert(const AString& other, size_t pos);
    void append(const char* s);
    void append(const char* s, size_t n);
    void append(const AString& other) { mData.append(other.mData); }

    bool startsWith(const char* prefix) const;
    bool endsWith(const char* suffix) const;

    bool operator==(const AString& other) const { return mData == other.mData; }
    bool operator!=(const AString& other) const { return mData != other.mData; }
    // Byte-wise comparison of unsigned byte values, case-sensitive; a proper
    // prefix sorts before the longer string. This is the order of every map of
    // the catalogue.
    bool operator<(const AString& other) const { return compare(other) < 0; }
    // <0, 0 or >0 as this string sorts before, equal to or after other.
    int compare(const AString& other) const;

  private:
    std::string mData;
};

}  // namespace velmora
