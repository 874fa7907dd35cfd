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

void JsonDismantle::dismantle(Json& value) noexcept {
    if (Json::array_t* array = value.get_ptr<Json::array_t*>()) {
        for (Json& element : *array) dismantle(element);
        array->clear();
    } else if (Json::object_t* object = value.get_ptr<Json::object_t*>()) {
        for (auto& member : *object) dismantle(member.second);
        object->clear();
    }
}

void JsonStream::write(const std::string& text) {
    mOut << escapeJsonDocument(text);
}

void JsonStream::next() {
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    if (mLevels.empty()) return;
    Level& level = mLevels.back();
    mOut << (level.empty ? "\n" : ",\n") << std::string(2 * mLevels.size(), ' ');
    level.empty = false;
}

void JsonStream::begin(char bracket) {
    next();
    mOut << bracket;
    mLevels.push_back(Level{bracket == '{' ? '}' : ']', true});
}

void JsonStream::key(const std::string& name) {
    next();
    write(Json(name).dump(-1, ' ', false, Json::error_handler_t::replace));
    mOut << ": ";
    mAfterKey = true;
}

void JsonStream::value(const Json& value) {
    next();
    // The value laid out at the depth it stands at: its own lines indented
    // by the containers around it (a string's newlines are escaped, so
    // every newline of the dump starts a line of the layout).
    std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    const std::string indent(2 * mLevels.size(), ' ');
    if (!indent.empty() && text.find('\n') != std::string::npos) {
        std::string indented;
        indented.reserve(text.size() + text.size() / 8);
        for (const char c : text) {
            indented += c;
            if (c == '\n') indented += indent;
        }
        text.swap(indented);
    }
    write(text);
}

void JsonStream::end() {
    const Level level = mLevels.back();
    mLevels.pop_back();
    if (!level.empty) mOut << '\n' << std::string(2 * mLevels.size(), ' ');
    mOut << level.close;
    if (mLevels.empty()) mOut << '\n';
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
    const JsonDismantle listGuard(list);
    for (const CodecSnapshot* codec : codecs) list.push_back(codecJson(*codec));

    Json document{
        {"format", 1},
        {"root", catalogue.root},
        {"status", {{"code", catalogue.status}, {"name", velmora::statusName(catalogue.status)}}},
        {"failure", failureJson(catalogue)},
        {"files", filesJson(catalogue)},
        {"settings", entries(catalogue.settings)},
        {"error", std::move(error)},
        {"codecs", std::move(list)}};
    const JsonDismantle guard(document);
    writeJson(document, out);
}

}  // namespace mediacodecs
