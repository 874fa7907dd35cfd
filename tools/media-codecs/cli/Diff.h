// SPDX-License-Identifier: Apache-2.0
// The difference between the catalogues of two device trees: load status,
// global settings and codecs (added, removed, changed down to each type,
// limit, feature and quirk), in catalogue order, as a list of changes that
// the text and JSON forms both print one to one.
//
// Text form, one change a line, then one summary line:
//
//   ~ status: OK (0) -> INVALID (-22)
//   + setting NAME = VALUE          - setting NAME = VALUE
//   ~ setting NAME: OLD -> NEW
//   + codec NAME (decoder)          - codec NAME (encoder)
//   ~ codec NAME: decoder -> encoder
//   + codec NAME type TYPE          - codec NAME type TYPE
//   ~ codec NAME types: A, B -> B, A
//   + codec NAME type TYPE limit KEY = VALUE
//   ~ codec NAME type TYPE limit KEY: OLD -> NEW
//   + codec NAME type TYPE feature FEATURE (required)
//   ~ codec NAME type TYPE feature FEATURE: optional -> required
//   + codec NAME type TYPE feature value FEATURE = VALUE
//   + codec NAME quirk QUIRK        - codec NAME quirk QUIRK
//   ~ codec NAME quirks: A, B -> B, A
//
// An added or removed codec or type is one change; its contents are what
// show prints. Before the changes, each top-level file that stopped on
// either side is reported with check's finding where it stopped; an entry
// that side lacks because the file that wrote it on the other side stopped
// before it ends in "(lost where FILE stopped)".
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"

namespace mediacodecs {

struct Change {
    enum class Op { kAdded, kRemoved, kChanged };
    // What the change is about.
    enum class Subject {
        kStatus,
        kSetting,
        kCodec,
        // A decoder became an encoder or the other way round.
        kCodecKind,
        kType,
        // The same types in another order.
        kTypeOrder,
        kLimit,
        kFeatureFlag,
        kFeatureValue,
        kQuirk,
        // The same quirks in another order.
        kQuirkOrder,
    };
    Op op = Op::kChanged;
    Subject subject = Subject::kStatus;
    // The codec concerned; none for the status and settings.
    std::optional<std::string> codec;
    // The media type concerned; none above type level.
    std::optional<std::string> type;
    // The setting, limit key, feature or quirk; none for the others.
    std::optional<std::string> name;
    // Value before and after, where the subject has one on that side: for
    // the status its description ("OK (0)"), for a codec and a codec kind
    // "decoder" or "encoder", for a feature "required" or "optional", for an
    // order the names joined by ", ". Types and quirks have none.
    std::optional<std::string> oldValue;
    std::optional<std::string> newValue;
    // For an entry on one side only because a top-level file of the other
    // side stopped before writing it: that file's stop.
    std::optional<FileStop> lostWhere;
};

// Every change from a to b, in catalogue order.
std::vector<Change> diffCatalogues(const Catalogue& a, const Catalogue& b);

// Writes the text form and returns nothing; the caller decides the status
// (0 same, 1 different).
void renderDiffText(const Catalogue& a, const Catalogue& b, const std::vector<Change>& changes,
                    std::ostream& out);

// Writes one JSON document:
//   {"format": 1,
//    "a": {"root": "...", "status": {"code": 0, "name": "OK"}, "failure": null | {...}},
//    "b": {...},
//    "same": true | false,
//    "changes": [{"change": "added" | "removed" | "changed",
//                 "subject": "status" | "setting" | "codec" | "codecKind" | "type" |
//                            "typeOrder" | "limit" | "featureFlag" | "featureValue" |
//                            "quirk" | "quirkOrder",
//                 "codec": "..." | null, "type": "..." | null, "name": "..." | null,
//                 "old": "..." | null, "new": "..." | null}, ...]}
// "failure" has the shape of show --json's.
void renderDiffJson(const Catalogue& a, const Catalogue& b, const std::vector<Change>& changes,
                    std::ostream& out);

}  // namespace mediacodecs
