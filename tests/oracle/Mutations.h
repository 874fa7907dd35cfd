// SPDX-License-Identifier: Apache-2.0
// Single random mutations of a configuration file, the mistakes people make
// by hand: a name one edit off, a value of another shape, an element
// dropped or doubled, a broken end tag, an Include of a file that is not
// there, a run of elements wrapped in an element that means nothing, a
// byte-order mark, a Latin-1 byte.
#pragma once

#include <string>

#include "Random.h"

namespace oracle {

struct Mutation {
    // What was done, for the report of a failing seed ("rename element
    // 'Limit' to 'Limt' at 12:9").
    std::string description;
    std::string bytes;
};

// One mutation of bytes, chosen by random; the bytes unchanged (and a
// description saying so) when the file has nothing the chosen kind needs.
Mutation mutate(const std::string& bytes, velmora::bench::Random* random);

}  // namespace oracle
