// SPDX-License-Identifier: Apache-2.0
// Stable fingerprints of findings: what a baseline, SARIF's
// partialFingerprints and GitLab's code quality report match findings by
// from one run to the next. A fingerprint is made of what identifies the
// finding in the tree, never of where it stands nor of its words:
//
//   the rule, the device path of its file, the path of elements to it from
//   the root element, each named with its identifying attribute (name, or
//   href for an Include), the entity reference it is about, and how many
//   findings with all of that came before it in the report.
//
// So lines added or removed elsewhere in the file, a finding reworded, or a
// finding of another file keep it; moving the element into another codec,
// or renaming what it names, change it.
#pragma once

#include <string>
#include <vector>

#include "check/Checker.h"
#include "check/Source.h"

namespace mediacodecs {

struct Fingerprint {
    // 16 lowercase hexadecimal digits.
    std::string hash;
    // What it was made of, for a reader of the baseline: the element path
    // as MediaCodecs/Decoders/MediaCodec[name=x]/Limit[name=y] (an entity
    // as &name; after it, a repeated one as #2), escaped as text output is.
    std::string element;
};

// The fingerprints of report's findings, in their order; sources reads the
// files as the load did (the report's own index, or a new one).
std::vector<Fingerprint> fingerprintsOf(const CheckReport& report, SourceIndex& sources);

}  // namespace mediacodecs
