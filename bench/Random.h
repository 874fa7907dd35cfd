// SPDX-License-Identifier: Apache-2.0
// splitmix64: small, fast, and the same sequence on every platform, so that a
// seed names one tree everywhere. The benchmark's tree generator and the
// equivalence trees draw from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {
namespace bench {

class Random {
  public:
    explicit Random(uint64_t seed) : mState(seed) {}

    uint64_t next() {
        uint64_t z = (mState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    // Uniform in [lo, hi].
    uint64_t between(uint64_t lo, uint64_t hi) { return lo + next() % (hi - lo + 1); }
    bool chance(unsigned percent) { return next() % 100 < percent; }
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[next() % N];
    }

  private:
    uint64_t mState;
};

}  // namespace bench
}  // namespace velmora
