// SPDX-License-Identifier: Apache-2.0
#include "RefBase.h"

namespace velmora {

RefBase::~RefBase() = default;

void RefBase::incStrong(const void* /*id*/) const {
    mStrong.fetch_add(1, std::memory_order_relaxed);
}

void RefBase::decStrong(const void* /*id*/) const {
    // fetch_sub returns the old count, so 1 marks the last reference; acq_rel lets the destructor
    // see other holders' writes.
    if (mStrong.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

}  // namespace velmora
