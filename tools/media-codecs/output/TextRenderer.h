// SPDX-License-Identifier: Apache-2.0
// The terminal layout of a catalogue: a short header (root, load status,
// codec counts), the global settings, then the decoders and the encoders,
// each codec with its media types (limits, features, feature values) and its
// quirks, in aligned columns.
#pragma once

#include <ostream>
#include <vector>

#include "check/Catalogue.h"

namespace mediacodecs {

// Writes the catalogue with the given codecs (all of catalogue.codecs, or
// the ones the user named) to out.
void renderText(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                std::ostream& out);

}  // namespace mediacodecs
