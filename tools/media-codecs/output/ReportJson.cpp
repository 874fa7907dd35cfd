// SPDX-License-Identifier: Apache-2.0
// The fleet report as JSON:
//   {"format": 1, "summary": {...}, "devices": [...], "codecs": [...]}
// (the manual describes each member).
#include <nlohmann/json.hpp>

#include "MediaCodecsXmlParser.h"
#include "check/Escape.h"
#include "output/JsonRenderer.h"
#include "output/ReportWriters.h"

namespace mediacodecs {

namespace {

using Json = nlohmann::ordered_json;

Json textOrNull(const std::string& text) {
    // An empty text becomes null, so a consumer tests for null and does not meet an empty string
    // in these members.
    return text.empty() ? Json(nullptr) : Json(text);
}

Json deviceJson(const FleetDevice& device) {
    // Made an array explicitly, so that a device without findings gets [] and not null.
    Json rules = Json::array();
    for (const RuleCount& rule : device.rules) {
        // A list of pairs that each begin with a string becomes an object. As rules is an array,
        // it is appended as one element, such as {"rule": "x", "count": 2}.
        rules.push_back({{"rule", rule.rule}, {"count", rule.count}});
    }
    return {{"name", device.name},
            {"root", device.root},
            {"status", {{"code", device.status}, {"name", velmora::statusName(device.status)}}},
            {"failure", textOrNull(device.failure)},
            {"codecs", device.codecs},
            {"errors", device.errors},
            {"warnings", device.warnings},
            {"rules", rules}};
}

Json differenceJson(const FleetDifference& difference) {
    Json others = Json::array();
    for (const FleetValue& other : difference.others) {
        // The device is given by number, like referenceDevice below. A null value means that the
        // device lacks the entry.
        others.push_back({{"device", other.device},
                          {"value", other.value ? Json(*other.value) : Json(nullptr)}});
    }
    return {{"type", textOrNull(difference.type)}, {"kind", difference.kind},
            {"key", textOrNull(difference.key)},   {"referenceDevice", difference.referenceDevice},
            {"reference", difference.reference},   {"others", others}};
}

Json codecJson(const FleetCodec& codec) {
    Json cells = Json::array();
    // One name a cell, in the order of codec.cells, so the position in the array says which device
    // is meant.
    for (const FleetCell cell : codec.cells) cells.push_back(cellName(cell));
    Json differences = Json::array();
    for (const FleetDifference& difference : codec.differences) {
        differences.push_back(differenceJson(difference));
    }
    return {{"name", codec.name}, {"cells", cells}, {"differences", differences}};
}

}  // namespace

void renderReportJson(const FleetReport& report, std::ostream& out) {
    const FleetSummary summary = summarize(report);
    Json head = {{"format", 1},
                 {"summary",
                  {{"devices", summary.devices},
                   {"codecs", summary.codecs},
                   {"codecsAlike", summary.codecsAlike},
                   {"codecsMissingSomewhere", summary.codecsMissingSomewhere},
                   {"codecsDiffering", summary.codecsDiffering},
                   {"devicesWithErrors", summary.devicesWithErrors},
                   {"errors", summary.errors},
                   {"warnings", summary.warnings}}}};
    const JsonDismantle headGuard(head);
    Json devices = Json::array();
    // The assignment to head below copies the array, so there are two trees to take apart and each
    // needs its own guard.
    const JsonDismantle devicesGuard(devices);
    for (const FleetDevice& device : report.devices) devices.push_back(deviceJson(device));
    head["devices"] = devices;
    // The head, then the codecs one a line as they are written: a fleet's
    // codecs never stand in memory twice over.
    std::string text = head.dump(2, ' ', false, Json::error_handler_t::replace);
    // An indented dump of an object with members ends in a newline and a closing brace. Cutting
    // these two characters leaves the object open, so that "codecs" can follow as its last member.
    text.resize(text.size() - 2);
    out << escapeJsonDocument(text) << ",\n  \"codecs\": [";
    // The first codec follows the bracket without a comma, and each later one is preceded by one.
    // With no codecs the array holds only white space, which is still valid JSON.
    const char* separator = "\n    ";
    for (const FleetCodec& codec : report.codecs) {
        // An indent of -1 puts the codec on a single line, and its tree is a temporary gone before
        // the next codec is built.
        out << separator
            << escapeJsonDocument(
                   codecJson(codec).dump(-1, ' ', false, Json::error_handler_t::replace));
        separator = ",\n    ";
    }
    // Closes the array and then the outer object, whose own brace was cut from the head above.
    out << "\n  ]\n}\n";
}

}  // namespace mediacodecs
