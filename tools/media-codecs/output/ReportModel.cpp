// SPDX-License-Identifier: Apache-2.0
#include "output/ReportModel.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace mediacodecs {

namespace {

void addEntries(const CodecSnapshot& codec, std::vector<ReportEntry>* out) {
    out->push_back({codec.name, "", "kind", "", codec.isEncoder ? "encoder" : "decoder"});
    for (const TypeSnapshot& type : codec.types) {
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
    out->push_back({codec.name, "", "quirks", "", quirks});
}

std::vector<RuleCount> countRules(const CheckReport& report) {
    std::map<std::string, size_t> counts;
    for (const CheckFinding& finding : report.findings) {
        if (finding.rule != nullptr) ++counts[finding.rule->id];
    }
    std::vector<RuleCount> out;
    out.reserve(counts.size());
    for (const auto& count : counts) out.push_back({count.first, count.second});
    std::stable_sort(out.begin(), out.end(),
                     [](const RuleCount& a, const RuleCount& b) { return a.count > b.count; });
    return out;
}

bool has(const std::vector<bool>& bits, size_t device) {
    return device < bits.size() && bits[device];
}

void set(std::vector<bool>* bits, size_t device) {
    if (bits->size() <= device) bits->resize(device + 1, false);
    (*bits)[device] = true;
}

}  // namespace

std::string deviceNameOf(const std::string& root) {
    std::filesystem::path path = std::filesystem::path(root).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    if (path.filename() == "." || path.filename() == ".." || path.empty()) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(root, error);
        if (!error) path = absolute.lexically_normal();
        if (!path.has_filename()) path = path.parent_path();
    }
    const std::string name = path.filename().string();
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
    for (const auto& codec : device.codecs) set(&mCodecs[codec.first].has, index);
    for (ReportEntry& entry : device.entries) {
        Codec& codec = mCodecs[entry.codec];
        if (entry.kind == "type") set(&codec.typeHas[entry.key], index);
        Entry& e = codec.entries[EntryKey{entry.type, entry.kind, entry.key}];
        if (!std::any_of(e.has.begin(), e.has.end(), [](bool b) { return b; })) {
            e.referenceDevice = index;
            e.reference = entry.value;
        } else if (entry.value != e.reference) {
            e.differing[index] = std::move(entry.value);
        }
        set(&e.has, index);
    }
}

FleetReport FleetMerger::finish() {
    FleetReport report;
    const size_t count = mDevices.size();
    for (auto& named : mCodecs) {
        Codec& codec = named.second;
        FleetCodec out;
        out.name = named.first;
        out.cells.assign(count, FleetCell::kAbsent);
        for (size_t d = 0; d < count; ++d) {
            if (has(codec.has, d)) out.cells[d] = FleetCell::kPresent;
        }
        for (auto& keyed : codec.entries) {
            const std::string& type = std::get<0>(keyed.first);
            Entry& entry = keyed.second;
            FleetDifference difference{type,
                                       std::get<1>(keyed.first),
                                       std::get<2>(keyed.first),
                                       entry.referenceDevice,
                                       entry.reference,
                                       {},
                                       {}};
            difference.compared.assign(count, false);
            for (size_t d = 0; d < count; ++d) {
                // Compared among the devices that have the codec, and for an
                // entry of a media type, that media type.
                const bool compared =
                    has(codec.has, d) && (type.empty() || has(codec.typeHas[type], d));
                if (!compared) continue;
                difference.compared[d] = true;
                if (d == entry.referenceDevice) continue;
                if (!has(entry.has, d)) {
                    difference.others.push_back(FleetValue{d, std::nullopt});
                } else if (entry.differing.count(d) != 0) {
                    difference.others.push_back(FleetValue{d, std::move(entry.differing[d])});
                }
            }
            if (difference.others.empty()) continue;
            for (const FleetValue& other : difference.others) {
                out.cells[other.device] = FleetCell::kDiffers;
            }
            out.differences.push_back(std::move(difference));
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
            break;
    }
    return "differs";
}

}  // namespace mediacodecs
