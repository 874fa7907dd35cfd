// SPDX-License-Identifier: Apache-2.0
// The fleet report: what the devices of many trees have in common and where
// they differ. Each tree's load and check is boiled down to a DeviceData at
// once (its codecs and their entries, its findings counted by rule), and the
// FleetMerger folds the devices in, one after the other in the order of the
// command line, keeping of each entry only the first device's value (the
// reference) and the values that differ from it: the report holds what the
// page shows, not every tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "check/Catalogue.h"
#include "check/Checker.h"

namespace mediacodecs {

// One entry of a codec, as compared between devices.
struct ReportEntry {
    std::string codec;
    // "" for an entry of the codec itself (its kind, a media type, its
    // quirks).
    std::string type;
    // "kind", "type", "quirks", "limit", "featureFlag" or "featureValue".
    std::string kind;
    // The limit's or feature's key, the media type's name; "" for kind and
    // quirks.
    std::string key;
    std::string value;
};

struct RuleCount {
    std::string rule;
    size_t count = 0;
};

// What one tree contributes to the report.
struct DeviceData {
    std::string name;
    std::string root;
    int32_t status = 0;
    // The message that ended the main list, or "".
    std::string failure;
    size_t errors = 0;
    size_t warnings = 0;
    // Every rule with findings, the most frequent first (then by id).
    std::vector<RuleCount> rules;
    // Codec name to "decoder" or "encoder", in catalogue order.
    std::vector<std::pair<std::string, std::string>> codecs;
    std::vector<ReportEntry> entries;
};

// Boils a tree's load (with codecs) and check down to what the report needs.
DeviceData summarizeDevice(const std::string& name, const Catalogue& catalogue,
                           const CheckReport& report);

// The name of a device whose tree is root: the root's directory name.
std::string deviceNameOf(const std::string& root);

struct FleetDevice {
    std::string name;
    std::string root;
    int32_t status = 0;
    std::string failure;
    size_t errors = 0;
    size_t warnings = 0;
    size_t codecs = 0;
    std::vector<RuleCount> rules;
};

// A value of another device than the reference's; nullopt when the device
// has the codec (and the media type) but not the entry.
struct FleetValue {
    size_t device = 0;
    std::optional<std::string> value;
};

// An entry whose value is not the same on every device that has its codec
// (and media type).
struct FleetDifference {
    std::string type;
    std::string kind;
    std::string key;
    // The first device that has the entry, and its value.
    size_t referenceDevice = 0;
    std::string reference;
    // The devices that differ from the reference, in device order.
    std::vector<FleetValue> others;
    // The devices the entry is compared on: those with the codec (and the
    // media type), by index.
    std::vector<bool> compared;
};

enum class FleetCell {
    kAbsent,
    kPresent,
    // Present, with an entry that differs from the reference.
    kDiffers,
};

struct FleetCodec {
    std::string name;
    // One cell a device.
    std::vector<FleetCell> cells;
    std::vector<FleetDifference> differences;
};

struct FleetReport {
    std::vector<FleetDevice> devices;
    // By name.
    std::vector<FleetCodec> codecs;
};

// The counts at the top of the report.
struct FleetSummary {
    size_t devices = 0;
    size_t codecs = 0;
    // Present on every device, with the same entries everywhere.
    size_t codecsAlike = 0;
    // Absent from some device.
    size_t codecsMissingSomewhere = 0;
    // With an entry that differs between devices.
    size_t codecsDiffering = 0;
    size_t devicesWithErrors = 0;
    size_t errors = 0;
    size_t warnings = 0;
};

FleetSummary summarize(const FleetReport& report);

// "present", "absent", "differs".
const char* cellName(FleetCell cell);

// Folds devices into a report. add() takes the devices in their order;
// only the reference value of each entry and the values that differ from it
// are kept.
class FleetMerger {
  public:
    void add(DeviceData device);
    FleetReport finish();

  private:
    struct Entry {
        size_t referenceDevice = 0;
        std::string reference;
        // Devices with the entry, by index, and how many.
        std::vector<bool> has;
        size_t devices = 0;
        std::map<size_t, std::string> differing;
    };
    // (type, kind, key).
    using EntryKey = std::tuple<std::string, std::string, std::string>;
    struct Codec {
        std::vector<bool> has;
        // Devices with each media type.
        std::map<std::string, std::vector<bool>> typeHas;
        std::map<EntryKey, Entry> entries;
    };

    // The entry's difference among the devices compared (comparedCount of
    // them), or nullopt when they all have the reference's value.
    static std::optional<FleetDifference> differenceOf(const EntryKey& key, Entry& entry,
                                                       const std::vector<bool>& compared,
                                                       size_t comparedCount);

    std::vector<FleetDevice> mDevices;
    std::map<std::string, Codec> mCodecs;
};

}  // namespace mediacodecs
