// SPDX-License-Identifier: Apache-2.0
// QUILLSTREAM_UNDER_SANITIZER is 1 in a build with an address or thread
// sanitizer, whichever compiler tells it: g++ by __SANITIZE_ADDRESS__ and
// __SANITIZE_THREAD__, clang by __has_feature. Their runtimes reserve more
// address space than any address-space limit of a test allows, and take
// allocations out of the hands of a failing allocator.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLSTREAM_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLSTREAM_UNDER_SANITIZER 1
#endif
#endif
