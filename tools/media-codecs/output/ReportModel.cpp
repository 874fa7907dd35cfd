// SPDX-License-Identifier: Apache-2.0
#include "output/ReportModel.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace mediacodecs {

namespace {

// Boils each device's catalogue and check report down to flat entries and rule counts, merges them
// codec by codec, and totals the result. The output of summarizeDevice() goes to
// FleetMerger::add(), finish() turns the gathered state into a report, and summarize() counts over
// that report. A device is known by its index in the order of the add() calls, and the bit
// vectors, cells and differences share that index. finish() moves the gathered values out and
// clears the codec map, so it belongs after the last add().
void addEntries(const CodecSnapshot& codec, std::vector<ReportEntry>* out) {
    out->push_back({codec.name, "", "kind", "", codec.isEncoder ? "encoder" : "decoder"});
    for (const TypeSnapshot& type : codec.types) {
        // The value is the same wherever the type exists, so two devices can differ here only by
        // lacking the entry. Its type field stays empty so that it is compared among all devices
        // with the codec.
        out->push_back({codec.name, "", "type", type.name, "present"});
        for (const Entry& limit : type.limits) {
            out->push_back({codec.name, type.name, "limit", limit.first, limit.second});
        }
        for (const auto& flag : type.featureFlags) {
            out->push_back({codec.name, type.name, "featureFlag", flag.first,
                            flag.second ? "required" : "optional"});
        }
        for (const Entry& value : type.featureValues) {
            out->push_back({codec.name, type.name, "featureValue", value.first, value.second});
        }
    }
    std::string quirks;
    for (const std::string& quirk : codec.quirks) quirks += (quirks.empty() ? "" : ",") + quirk;
    // Pushed even when there are no quirks, so a device without them compares as "" instead of
    // lacking the entry.
    out->push_back({codec.name, "", "quirks", "", quirks});
}

std::vector<RuleCount> countRules(const CheckReport& report) {
    std::map<std::string, size_t> counts;
    for (const CheckFinding& finding : report.findings) {
        // Findings without a rule are left out of these counts.
        if (finding.rule != nullptr) ++counts[finding.rule->id];
    }
    std::vector<RuleCount> out;
    out.reserve(counts.size());
    for (const auto& count : counts) out.push_back({count.first, count.second});
    // The map yields rules by id, and a stable sort keeps that order among equal counts: a=1, b=3,
    // c=1 becomes b, a, c.
    std::stable_sort(out.begin(), out.end(),
                     [](const RuleCount& a, const RuleCount& b) { return a.count > b.count; });
    return out;
}

bool has(const std::vector<bool>& bits, size_t device) {
    // The vectors grow only as far as the last device set, so an index past the end means not set.
    return device < bits.size() && bits[device];
}

void set(std::vector<bool>* bits, size_t device) {
    if (bits->size() <= device) bits->resize(device + 1, false);
    (*bits)[device] = true;
}

size_t devicesIn(const std::vector<bool>& bits) {
    return static_cast<size_t>(std::count(bits.begin(), bits.end(), true));
}

}  // namespace

std::string deviceNameOf(const std::string& root) {
    std::filesystem::path path = std::filesystem::path(root).lexically_normal();
    // A trailing slash survives normalization as an empty file name: "trees/a/" becomes "trees/a",
    // named "a".
    if (!path.has_filename()) path = path.parent_path();
    // A relative root such as "." or "a/.." has no name of its own, so it is taken from the
    // absolute path.
    if (path.filename() == "." || path.filename() == ".." || path.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(root, error);
        if (!error) path = absolute.lexically_normal();
        if (!path.has_filename()) path = path.parent_path();
    }
    const std::string name = path.filename().string();
    // A root of "/" has no file name at all and is returned as given.
    return name.empty() ? root : name;
}

DeviceData summarizeDevice(const std::string& name, const Catalogue& catalogue,
                           const CheckReport& report) {
    DeviceData device;
    device.name = name;
    device.root = catalogue.root;
    device.status = catalogue.status;
    if (const Finding* failure = mainListFailure(catalogue)) device.failure = failure->message;
    device.errors = report.errors;
    device.warnings = report.warnings;
    device.rules = countRules(report);
    for (const CodecSnapshot& codec : catalogue.codecs) {
        device.codecs.emplace_back(codec.name, codec.isEncoder ? "encoder" : "decoder");
        addEntries(codec, &device.entries);
    }
    return device;
}

void FleetMerger::add(DeviceData device) {
    const size_t index = mDevices.size();
    mDevices.push_back(FleetDevice{device.name, device.root, device.status, device.failure,
                                   device.errors, device.warnings, device.codecs.size(),
                                   std::move(device.rules)});
    // This also creates the map node of each codec, which the lookup below relies on: every entry
    // must name a codec listed in device.codecs.
    for (const auto& codec : device.codecs) set(&mCodecs[codec.first].has, index);
    // A codec's entries come one after the other: one lookup a codec.
    Codec* codec = nullptr;
    const std::string* codecName = nullptr;
    for (ReportEntry& entry : device.entries) {
        if (codecName == nullptr || *codecName != entry.codec) {
            const auto found = mCodecs.find(entry.codec);
            codecName = &found->first;
            codec = &found->second;
        }
        // Must run before the key is moved into the EntryKey below.
        if (entry.kind == "type") set(&codec->typeHas[entry.key], index);
        Entry& e = codec->entries[EntryKey{std::move(entry.type), std::move(entry.kind),
                                           std::move(entry.key)}];
        // Bits are only ever set: no bits, no device had the entry yet.
        if (e.has.empty()) {
            e.referenceDevice = index;
            e.reference = std::move(entry.value);
        } else if (entry.value != e.reference) {
            e.differing[index] = std::move(entry.value);
        }
        // Counts a device once even if it repeats an entry, since differenceOf() compares this
        // number with the number of devices compared.
        if (!has(e.has, index)) ++e.devices;
        set(&e.has, index);
    }
}

std::optional<FleetDifference> FleetMerger::differenceOf(const EntryKey& key, Entry& entry,
                                                         const std::vector<bool>& compared,
                                                         size_t comparedCount) {
    // The common case first: every device compared has the entry, with the
    // reference's value.
    if (entry.differing.empty() && entry.devices == comparedCount) return std::nullopt;
    FleetDifference difference{std::get<0>(key), std::get<1>(key),
                               std::get<2>(key), entry.referenceDevice,
                               entry.reference,  {},
                               compared};
    // With compared 1,1,0,1, reference device 0, the entry missing on 1 and "x" on 3, others
    // becomes device 1 with nullopt and device 3 with "x". Device 2 is not compared, and a device
    // with the reference's value adds nothing.
    for (size_t d = 0; d < compared.size(); ++d) {
        if (!compared[d] || d == entry.referenceDevice) continue;
        if (!has(entry.has, d)) {
            difference.others.push_back(FleetValue{d, std::nullopt});
        } else if (entry.differing.count(d) != 0) {
            // Moves the value out of the merger, so an entry can be turned into a difference only
            // once.
            difference.others.push_back(FleetValue{d, std::move(entry.differing[d])});
        }
    }
    // Reached when the differing values belong only to skipped devices, such as the reference
    // device repeating the entry with another value.
    if (difference.others.empty()) return std::nullopt;
    return difference;
}

FleetReport FleetMerger::finish() {
    FleetReport report;
    const size_t count = mDevices.size();
    for (auto& named : mCodecs) {
        Codec& codec = named.second;
        FleetCodec out;
        out.name = named.first;
        out.cells.assign(count, FleetCell::kAbsent);
        // Compared among the devices that have the codec, and for an entry
        // of a media type, that media type.
        std::vector<bool> withCodec(count, false);
        // Brings the bits to one per device, as codec.has may end before the last devices.
        for (size_t d = 0; d < count; ++d) withCodec[d] = has(codec.has, d);
        for (size_t d = 0; d < count; ++d) {
            if (withCodec[d]) out.cells[d] = FleetCell::kPresent;
        }
        const size_t codecCount = devicesIn(withCodec);
        std::map<std::string, std::pair<std::vector<bool>, size_t>> withType;
        for (const auto& type : codec.typeHas) {
            std::vector<bool> bits(count, false);
            for (size_t d = 0; d < count; ++d) bits[d] = withCodec[d] && has(type.second, d);
            const size_t n = devicesIn(bits);
            withType.emplace(type.first, std::make_pair(std::move(bits), n));
        }
        for (auto& keyed : codec.entries) {
            const std::string& type = std::get<0>(keyed.first);
            // If three devices have a codec but only two have a type, that type's limits are
            // compared on those two. The third shows up once, through the "type" entry, not again
            // for each limit.
            const auto typed = type.empty() ? withType.end() : withType.find(type);
            const bool ofType = typed != withType.end();
            std::optional<FleetDifference> difference =
                differenceOf(keyed.first, keyed.second, ofType ? typed->second.first : withCodec,
                             ofType ? typed->second.second : codecCount);
            if (!difference) continue;
            for (const FleetValue& other : difference->others) {
                // Only devices from others are marked, so the reference device stays kPresent
                // unless another entry marks it. An absent cell is never overwritten, because
                // others holds only compared devices, which have the codec.
                out.cells[other.device] = FleetCell::kDiffers;
            }
            out.differences.push_back(std::move(*difference));
        }
        report.codecs.push_back(std::move(out));
    }
    report.devices = std::move(mDevices);
    mCodecs.clear();
    return report;
}

FleetSummary summarize(const FleetReport& report) {
    FleetSummary summary;
    summary.devices = report.devices.size();
    summary.codecs = report.codecs.size();
    for (const FleetCodec& codec : report.codecs) {
        const bool missing = std::find(codec.cells.begin(), codec.cells.end(),
                                       FleetCell::kAbsent) != codec.cells.end();
        summary.codecsMissingSomewhere += missing ? 1 : 0;
        summary.codecsDiffering += codec.differences.empty() ? 0 : 1;
        // A codec absent on one device and differing between others adds to both counts above, so
        // the three counts can exceed the number of codecs.
        summary.codecsAlike += !missing && codec.differences.empty() ? 1 : 0;
    }
    for (const FleetDevice& device : report.devices) {
        summary.devicesWithErrors += device.errors > 0 ? 1 : 0;
        summary.errors += device.errors;
        summary.warnings += device.warnings;
    }
    return summary;
}

const char* cellName(FleetCell cell) {
    switch (cell) {
        case FleetCell::kAbsent:
            return "absent";
        case FleetCell::kPresent:
            return "present";
        case FleetCell::kDiffers:
            // Leaves the switch for the shared return, so every path returns a string.
            break;
    }
    return "differs";
}

}  // namespace mediacodecs
