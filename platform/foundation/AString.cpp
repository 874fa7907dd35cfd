#include "AString.h"

#include <cstring>

namespace velmora {

AString::AString(const char* s) {
    if (s != nullptr) mData.assign(s);
}

AString::AString(const char* s, size_t n) {
    if (s != nullptr) mData.assign(s, n);
}

void AString::erase(size_t start, size_t n) {
    if (start < mData.size()) mData.erase(start, n);
}

void AString::insert(const AString& other, size_t pos) {
    mData.insert(pos < mData.size() ? pos : mData.size(), other.mData);
}

void AString::append(const char* s) {
    if (s != nullptr) mData.append(s);
}

void AString::append(const char* s, size_t n) {
    if (s != nullptr) mData.append(s, n);
}

bool AString::startsWith(const char* prefix) const {
    const size_t n = strlen(prefix);
    return n <= mData.size() && memcmp(mData.data(), prefix, n) == 0;
}

bool AString::endsWith(const char* suffix) const {
    const size_t n = strlen(suffix);
    return n <= mData.size() && memcmp(mData.data() + mData.size() - n, suffix, n) == 0;
}

int AString::compare(const AString& other) const {
    // memcmp compares bytes as unsigned char values.
    const size_t n = mData.size() < other.mData.size() ? mData.size() : other.mData.size();
    const int c = memcmp(mData.data(), other.mData.data(), n);
    if (c != 0) return c;
    if (mData.size() == other.mData.size()) return 0;
    return mData.size() < other.mData.size() ? -1 : 1;
}

}  // namespace velmora
