// SPDX-License-Identifier: Apache-2.0
// JSON rendering through nlohmann::ordered_json, which keeps members in the
// order they are added, so the document's layout is the documented one.

#include "output/JsonRenderer.h"

#include "MediaCodecsXmlParser.h"
#include "check/Checker.h"
#include "check/Escape.h"

namespace mediacodecs {

namespace {

// Every value of the document is built in place (see streamMember).

void putEntries(const std::vector<Entry>& list, Json& object) {
    // Starting from an empty object makes an empty list come out as {}, since a default Json would
    // print as null.
    object = Json::object();
    // A name that occurs twice keeps the place of its first entry and takes the value of its last,
    // because operator[] finds the member already there.
    for (const Entry& e : list) object[e.first] = e.second;
}

void putType(const TypeSnapshot& type, Json& object) {
    object = Json::object();
    object["name"] = type.name;
    putEntries(type.limits, object["limits"]);
    // ordered_json holds its members in a vector, so adding one can move the others. The reference
    // flags is therefore filled completely before featureValues is added below.
    Json& flags = object["featureFlags"] = Json::object();
    for (const auto& f : type.featureFlags) flags[f.first] = f.second ? "required" : "optional";
    putEntries(type.featureValues, object["featureValues"]);
}

void putCodec(const CodecSnapshot& codec, Json& object) {
    object = Json::object();
    object["name"] = codec.name;
    object["kind"] = codec.isEncoder ? "encoder" : "decoder";
    // As with flags in putType, this reference is good only until object gets its next member, so
    // the types are finished before quirks is added.
    Json& types = object["types"] = Json::array();
    for (const TypeSnapshot& type : codec.types) {
        // A null placeholder goes in first and is then filled where it stands, so the type is
        // built inside the guarded tree and not in a temporary that would be destroyed with its
        // members.
        types.push_back(nullptr);
        putType(type, types.back());
    }
    Json& quirks = object["quirks"] = Json::array();
    for (const std::string& quirk : codec.quirks) quirks.push_back(quirk);
}

// How each top-level file ended, so that a consumer can tell that measured
// entries are missing although the main list loaded.
void putFiles(const Catalogue& catalogue, Json& array) {
    array = Json::array();
    for (const TopLevelOutcome& file : catalogue.topLevelFiles) {
        // A file that was not found is no failure, whatever its status says, so it gets the
        // outcome notFound and a null consequence.
        const bool failed = !file.notFound && file.status != velmora::kStatusOk;
        array.push_back(Json::object());
        // The reference holds for this round only, because the next push_back may move the
        // elements.
        Json& object = array.back();
        object["file"] = file.path.empty() ? Json() : Json(devicePath(catalogue, file.path));
        object["role"] = roleName(file.which);
        putStatus(file.status, object["status"]);
        object["outcome"] = file.notFound ? "notFound" : failed ? "failed" : "loaded";
        // Set for each file so that the member is there even when nothing was lost; only a failed
        // file replaces the null.
        object["consequence"] = nullptr;
        if (failed) {
            object["consequence"] = file.codecMapEmptied ? "codecMapEmptied" : "laterEntriesLost";
        }
    }
}

void putError(const std::vector<std::string>& unknownCodecs, Json& value) {
    // The value stays null when every codec asked for was found, which is how a consumer tells the
    // two cases apart.
    value = nullptr;
    if (unknownCodecs.empty()) return;
    value = Json::object();
    value["message"] = unknownCodecs.size() == 1 ? "no codec of this name in the catalogue"
                                                 : "no codecs of these names in the catalogue";
    Json& names = value["unknownCodecs"] = Json::array();
    for (const std::string& name : unknownCodecs) names.push_back(name);
}

}  // namespace

void putStatus(int32_t status, Json& object) {
    object = Json::object();
    object["code"] = status;
    object["name"] = velmora::statusName(status);
}

const char* roleName(velmora::ConfigFile which) {
    // kProfilingResults leaves the switch for the return after it, which also gives a name to a
    // value outside the enumerators, so the result is never null.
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

void putFailure(const Catalogue& catalogue, Json& value) {
    value = nullptr;
    for (const FileStop& stop : fileStops(catalogue)) {
        // Stops of the other top-level files are passed over here and show only in "files". The
        // first stop of the main list wins, and without one the value stays null.
        if (stop.which != velmora::ConfigFile::kMainList) continue;
        value = Json::object();
        // A stop without a device path is reported under the top-level file it belongs to.
        value["file"] = stop.at.devicePath.empty() ? stop.topLevelFile : stop.at.devicePath;
        value["line"] = stop.at.line;
        value["column"] = stop.at.column;
        value["message"] = stop.message;
        return;
    }
}

void writeJson(const Json& document, std::ostream& out) {
    // With ensure_ascii false, characters beyond ASCII leave dump() as themselves, and
    // escapeJsonDocument then escapes the ones that must not appear raw. The default error handler
    // would throw on bad UTF-8 instead of replacing it.
    out << escapeJsonDocument(document.dump(2, ' ', false, Json::error_handler_t::replace)) << '\n';
}

void JsonDismantle::dismantle(Json& value) noexcept {
    // get_ptr returns null when the value holds another type, so scalars match neither branch and
    // are left as they are.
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
    // A value after its key takes no comma or line break. Clearing the flag here lets the next key
    // get its separator again.
    if (mAfterKey) {
        mAfterKey = false;
        return;
    }
    // The outermost value stands in no container, so nothing goes before it.
    if (mLevels.empty()) return;
    Level& level = mLevels.back();
    // The first element only breaks the line, and later ones put a comma before the break. With
    // one container open, the second member is preceded by a comma, a newline and two spaces.
    mOut << (level.empty ? "\n" : ",\n") << std::string(2 * mLevels.size(), ' ');
    level.empty = false;
}

void JsonStream::begin(char bracket) {
    // The separator belongs to the enclosing container, so it is written before the new level is
    // pushed; afterwards the bracket would be indented one level too deep.
    next();
    mOut << bracket;
    mLevels.push_back(Level{bracket == '{' ? '}' : ']', true});
}

void JsonStream::key(const std::string& name) {
    next();
    // Dumping the name as a JSON string supplies the quotes and the escapes.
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
    // The first line needs no indentation, as next() or the key has already placed it. At depth 1,
    // an object dumped as "{", "  "a": 1", "}" gets its member at four spaces and its closing
    // brace at two.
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
    // Each end() needs an open container, as back() on an empty vector is undefined. The level is
    // copied because pop_back() destroys the original.
    const Level level = mLevels.back();
    mLevels.pop_back();
    // The level is already popped, so the bracket lines up with the line that opened the
    // container. An empty container closes at once, as {} or [].
    if (!level.empty) mOut << '\n' << std::string(2 * mLevels.size(), ' ');
    mOut << level.close;
    if (mLevels.empty()) mOut << '\n';
}

void renderJson(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                const std::vector<std::string>& unknownCodecs, std::ostream& out) {
    // Streamed member by member and codec by codec: the whole catalogue is
    // never one JSON value.
    JsonStream json(out);
    json.beginObject();
    json.member("format", 1);
    json.member("root", catalogue.root);
    streamMember(json, "status", [&](Json& v) { putStatus(catalogue.status, v); });
    streamMember(json, "failure", [&](Json& v) { putFailure(catalogue, v); });
    streamMember(json, "files", [&](Json& v) { putFiles(catalogue, v); });
    streamMember(json, "settings", [&](Json& v) { putEntries(catalogue.settings, v); });
    streamMember(json, "error", [&](Json& v) { putError(unknownCodecs, v); });
    // The array is opened by hand, unlike the members above, so that each codec can be built,
    // written and taken apart before the next one is begun.
    json.key("codecs");
    json.beginArray();
    for (const CodecSnapshot* codec : codecs) {
        streamValue(json, [&](Json& v) { putCodec(*codec, v); });
    }
    json.end();
    json.end();
}

}  // namespace mediacodecs
