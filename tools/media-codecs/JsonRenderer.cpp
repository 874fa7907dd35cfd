// JSON rendering through nlohmann::ordered_json, which keeps members in the
// order they are added, so the document's layout is the documented one.

#include "JsonRenderer.h"

#include "Escape.h"

namespace mediacodecs {

namespace {

// Builds the JSON document for a chosen set of codecs and writes it in one go. renderJson gathers
// the parts from codecJson, failureJson and entries, then passes the finished value to writeJson,
// which does the serialising. Absent parts appear as null, so the top-level members are the same
// on success and failure.
Json entries(const std::vector<Entry>& list) {
    Json object = Json::object();
    // Assignment by key means a repeated name keeps its first position but takes the last value.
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

Json failureJson(const Catalogue& catalogue) {
    const Finding* d = mainListFailure(catalogue);
    // The null pointer converts to a JSON null.
    if (d == nullptr) return nullptr;
    return Json{{"file", devicePath(catalogue, d->file)},
                {"line", d->line},
                {"column", d->column},
                {"message", d->message}};
}

void writeJson(const Json& document, std::ostream& out) {
    // With the replace handler, invalid UTF-8 becomes U+FFFD; the default handler would throw. The
    // false leaves non-ASCII characters unescaped at this stage.
    out << escapeJsonDocument(document.dump(2, ' ', false, Json::error_handler_t::replace)) << '\n';
}

void renderJson(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                const std::vector<std::string>& unknownCodecs, std::ostream& out) {
    // Stays null when every requested name was found. Unknown names do not suppress the codecs
    // passed in, which are still listed.
    Json error = nullptr;
    if (!unknownCodecs.empty()) {
        error = Json{
            {"message", unknownCodecs.size() == 1 ? "no codec of this name in the catalogue"
                                                  : "no codecs of these names in the catalogue"},
            {"unknownCodecs", unknownCodecs}};
    }
    Json list = Json::array();
    // Codecs are written in the order given, and each pointer must be non-null.
    for (const CodecSnapshot* codec : codecs) list.push_back(codecJson(*codec));

    const Json document{
        {"format", 1},
        {"root", catalogue.root},
        {"status", {{"code", catalogue.status}, {"name", velmora::statusName(catalogue.status)}}},
        {"failure", failureJson(catalogue)},
        {"settings", entries(catalogue.settings)},
        {"error", std::move(error)},
        {"codecs", std::move(list)}};
    writeJson(document, out);
}

}  // namespace mediacodecs
