// SPDX-License-Identifier: Apache-2.0
// JSON rendering through nlohmann::ordered_json, which keeps members in the
// order they are added, so the document's layout is the documented one.

#include "output/JsonRenderer.h"

#include "MediaCodecsXmlParser.h"
#include "check/Checker.h"
#include "check/Escape.h"

namespace mediacodecs {

namespace {

Json entries(const std::vector<Entry>& list) {
    Json object = Json::object();
    for (const Entry& e : list) object[e.first] = e.second;
    return object;
}

Json codecJson(const CodecSnapshot& codec) {
    Json types = Json::array();
    for (const TypeSnapshot& type : codec.types) {
        Json flags = Json::object();
        for (const auto& f : type.featureFlags) flags[f.first] = f.second ? "required" : "optional";
        types.push_back(Json{{"name", type.name},
                             {"limits", entries(type.limits)},
                             {"featureFlags", std::move(flags)},
                             {"featureValues", entries(type.featureValues)}});
    }
    return Json{{"name", codec.name},
                {"kind", codec.isEncoder ? "encoder" : "decoder"},
                {"types", std::move(types)},
                {"quirks", codec.quirks}};
}

// How each top-level file ended, so that a consumer can tell that measured
// entries are missing although the main list loaded.
Json filesJson(const Catalogue& catalogue) {
    Json files = Json::array();
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        const bool failed = !file.notFound && file.status != velmora::kStatusOk;
        Json consequence = nullptr;
        if (failed) consequence = file.codecMapEmptied ? "codecMapEmptied" : "laterEntriesLost";
        files.push_back(
            Json{{"file", file.path.empty() ? Json() : Json(devicePath(catalogue, file.path))},
                 {"role", roleName(file.which)},
                 {"status", {{"code", file.status}, {"name", velmora::statusName(file.status)}}},
                 {"outcome", file.notFound ? "notFound"
                             : failed      ? "failed"
                                           : "loaded"},
                 {"consequence", std::move(consequence)}});
    }
    return files;
}

}  // namespace

const char* roleName(velmora::ConfigFile which) {
    switch (which) {
        case velmora::ConfigFile::kMainList:
            return "mainList";
        case velmora::ConfigFile::kPerformanceList:
            return "performanceList";
        case velmora::ConfigFile::kProfilingResults:
            break;
    }
    return "profilingResults";
}

Json failureJson(const Catalogue& catalogue) {
    for (const FileStop& stop : fileStops(catalogue)) {
        if (stop.which != velmora::ConfigFile::kMainList) continue;
        return Json{{"file", stop.at.devicePath.empty() ? stop.topLevelFile : stop.at.devicePath},
                    {"line", stop.at.line},
                    {"column", stop.at.column},
                    {"message", stop.message}};
    }
    return nullptr;
}

void writeJson(const Json& document, std::ostream& out) {
    out << escapeJsonDocument(document.dump(2, ' ', false, Json::error_handler_t::replace)) << '\n';
}

void renderJson(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                const std::vector<std::string>& unknownCodecs, std::ostream& out) {
    Json error = nullptr;
    if (!unknownCodecs.empty()) {
        error = Json{
            {"message", unknownCodecs.size() == 1 ? "no codec of this name in the catalogue"
                                                  : "no codecs of these names in the catalogue"},
            {"unknownCodecs", unknownCodecs}};
    }
    Json list = Json::array();
    for (const CodecSnapshot* codec : codecs) list.push_back(codecJson(*codec));

    const Json document{
        {"format", 1},
        {"root", catalogue.root},
        {"status", {{"code", catalogue.status}, {"name", velmora::statusName(catalogue.status)}}},
        {"failure", failureJson(catalogue)},
        {"files", filesJson(catalogue)},
        {"settings", entries(catalogue.settings)},
        {"error", std::move(error)},
        {"codecs", std::move(list)}};
    writeJson(document, out);
}

}  // namespace mediacodecs
