// SPDX-License-Identifier: Apache-2.0
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace velmora {
namespace testing {
namespace {

// Serves the program's allocations from malloc and, while armed, numbers them so that a chosen one
// can be refused. Each form of new goes through allocate(), which asks nextAllocationFails()
// first; the throwing forms turn its null into std::bad_alloc. The state is atomic because
// allocations may come from several threads.
std::atomic<bool> gArmed{false};
std::atomic<bool> gFailLater{false};
std::atomic<bool> gFired{false};
std::atomic<uint64_t> gFailAt{0};
std::atomic<uint64_t> gCount{0};

bool nextAllocationFails() {
    if (!gArmed.load(std::memory_order_relaxed)) return false;
    // fetch_add returns the old value, so the first allocation is number 1. With failAt 3, two
    // succeed and the third fails; failLater refuses 4, 5 and so on as well.
    const uint64_t number = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t failAt = gFailAt.load(std::memory_order_relaxed);
    const bool fails =
        number == failAt || (number > failAt && gFailLater.load(std::memory_order_relaxed));
    if (fails) gFired.store(true, std::memory_order_relaxed);
    return fails;
}

void* allocate(std::size_t size) {
    if (nextAllocationFails()) return nullptr;
    // malloc(0) may return null, which the callers would take for a failure.
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

void FailingAllocator::arm(uint64_t failAt, bool failLater) {
    // Switched off while the other values are reset, and on again last.
    gArmed.store(false);
    gCount.store(0);
    gFired.store(false);
    gFailAt.store(failAt);
    gFailLater.store(failLater);
    gArmed.store(true);
}

void FailingAllocator::disarm() {
    // The count and the fired flag are kept, so both can be read after disarming.
    gArmed.store(false);
}

uint64_t FailingAllocator::count() {
    return gCount.load();
}

bool FailingAllocator::fired() {
    return gFired.load();
}

}  // namespace testing
}  // namespace velmora

using velmora::testing::allocate;

void* operator new(std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new[](std::size_t size) {
    void* p = allocate(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
