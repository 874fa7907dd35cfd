// JSON rendering through nlohmann::ordered_json, which keeps members in the
// order they are added, so the document's layout is the documented one.

#include "JsonRenderer.h"

#include <nlohmann/json.hpp>

namespace mediacodecs {

namespace {

using Json = nlohmann::ordered_json;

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

}  // namespace

void renderJson(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                std::ostream& out) {
    Json failure = nullptr;
    if (const Finding* d = mainListFailure(catalogue)) {
        failure = Json{{"file", devicePath(catalogue, d->file)},
                       {"line", d->line},
                       {"column", d->column},
                       {"message", d->message}};
    }
    Json list = Json::array();
    for (const CodecSnapshot* codec : codecs) list.push_back(codecJson(*codec));

    const Json document{
        {"format", 1},
        {"root", catalogue.root},
        {"status", {{"code", catalogue.status}, {"name", velmora::statusName(catalogue.status)}}},
        {"failure", std::move(failure)},
        {"settings", entries(catalogue.settings)},
        {"codecs", std::move(list)}};
    out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace mediacodecs
