// SPDX-License-Identifier: Apache-2.0
// Allocation failure on demand. A program that links FailingAllocator.cpp
// has its global operator new and delete replaced (the plain and the nothrow
// forms, single and array, with sized delete): every allocation of the
// program goes through them, the library's and expat's included, and while
// the allocator is armed one chosen allocation fails, as std::bad_alloc or
// as the null of the nothrow form. The blocks come from malloc, so the
// address sanitizer still sees every leak.
#pragma once

#include <cstdint>

namespace velmora {
namespace testing {

struct FailingAllocator {
    // From now on, the allocation numbered failAt (1 for the next one) fails;
    // with failLater, every allocation after it fails as well. Counting
    // starts again at each call.
    static void arm(uint64_t failAt, bool failLater = false);
    // No allocation fails any more; the count stops.
    static void disarm();
    // Allocations counted since the last arm().
    static uint64_t count();
    // Whether an allocation has failed since the last arm().
    static bool fired();
};

}  // namespace testing
}  // namespace velmora
