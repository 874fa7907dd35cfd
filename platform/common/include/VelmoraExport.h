// SPDX-License-Identifier: Apache-2.0
// Symbol visibility for the platform layer and the parser library. The
// library is built with hidden visibility; only what carries VELMORA_EXPORT is
// part of its binary interface.
#pragma once

#if defined(VELMORA_BUILDING_LIBRARY)
#define VELMORA_EXPORT __attribute__((visibility("default")))
#else
#define VELMORA_EXPORT
#endif
