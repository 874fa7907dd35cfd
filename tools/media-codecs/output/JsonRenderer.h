// SPDX-License-Identifier: Apache-2.0
// The JSON form of a catalogue, one document with a fixed shape (version 1):
//
//   {
//     "format": 1,
//     "root": "<root as given>",
//     "status": {"code": 0, "name": "OK"},
//     "failure": null | {"file": "<device path>", "line": 12, "column": 5,
//                        "message": "<text>"},
//     "files": [{"file": "<device path>" | null, "role": "mainList" |
//                "performanceList" | "profilingResults",
//                "status": {"code": 0, "name": "OK"},
//                "outcome": "loaded" | "failed" | "notFound",
//                "consequence": null | "codecMapEmptied" | "laterEntriesLost"}, ...],
//     "settings": {"<name>": "<value>", ...},
//     "error": null | {"message": "<text>", "unknownCodecs": ["<name>", ...]},
//     "codecs": [
//       {"name": "<codec>", "kind": "decoder" | "encoder",
//        "types": [{"name": "<media type>",
//                   "limits": {"<key>": "<value>", ...},
//                   "featureFlags": {"<feature>": "required" | "optional", ...},
//                   "featureValues": {"<feature>": "<value>", ...}}, ...],
//        "quirks": ["<quirk>", ...]}, ...
//     ]
//   }
//
// Objects keep catalogue order (sorted by name); every member is always
// present, empty when there is nothing to say. "failure" is the message that
// ended the main list's load, when there is one; "files" how each
// top-level file ended, in load order; "error" names the codecs
// asked for that the catalogue does not have ("codecs" then holds the
// others).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "check/Catalogue.h"

namespace mediacodecs {

// Members keep the order in which they are added.
using Json = nlohmann::ordered_json;

// The JSON name of a top-level file: "mainList", "performanceList" or
// "profilingResults".
const char* roleName(velmora::ConfigFile which);

// Writes the document for the given codecs to out, indented, with a final
// newline. unknownCodecs are the names asked for that the catalogue lacks.
void renderJson(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                const std::vector<std::string>& unknownCodecs, std::ostream& out);

// Sets object to {"code": status, "name": its name}. Built in place, as
// putFailure.
void putStatus(int32_t status, Json& object);

// Sets value to the message that ended the main list, {"file", "line",
// "column", "message"} with the file as a device path, or to null. Built
// in place, member by member: value belongs to a guarded document.
void putFailure(const Catalogue& catalogue, Json& value);

// Writes a document indented by two spaces with a final newline. Text that
// is not UTF-8 is replaced by U+FFFD; DEL, C1 controls and the characters
// that break or reorder lines are escaped as well (see Escape.h).
void writeJson(const Json& document, std::ostream& out);

// Takes a document apart from its leaves up when it goes out of scope:
// each container is emptied once its children are, so that what is left to
// destroy are scalars and empty containers, whose destruction allocates
// nothing. The JSON library's own destructor of a container moves its
// children onto a vector it reserves: an allocation in a destructor, which
// ends the process when memory that ran out unwinds through a big document.
// One guard on the root of every document a command builds.
class JsonDismantle {
  public:
    explicit JsonDismantle(Json& document) : mDocument(document) {}
    ~JsonDismantle() { dismantle(mDocument); }
    JsonDismantle(const JsonDismantle&) = delete;
    JsonDismantle& operator=(const JsonDismantle&) = delete;

    // Empties value's containers bottom-up (recursion as deep as the
    // document, no heap).
    static void dismantle(Json& value) noexcept;

  private:
    Json& mDocument;
};

// Writes one document as writeJson() lays it out, piece by piece, so that
// a document of a million findings is never one tree nor one string: open
// the containers, write each member or element as a small value, close.
class JsonStream {
  public:
    explicit JsonStream(std::ostream& out) : mOut(out) {}

    // A container as the next value (after key() in an object).
    void beginObject() { begin('{'); }
    void beginArray() { begin('['); }
    // The key of the next member of the object open.
    void key(const std::string& name);
    // A complete value as the next element or member.
    void value(const Json& value);
    void member(const std::string& name, const Json& v) {
        key(name);
        value(v);
    }
    // Closes the container open innermost; after the outermost, the final
    // newline.
    void end();

  private:
    void begin(char bracket);
    // The separator and the indentation before the next element or key.
    void next();
    void write(const std::string& text);

    std::ostream& mOut;
    struct Level {
        char close;
        bool empty;
    };
    std::vector<Level> mLevels;
    // Whether a key was just written, so the value follows on its line.
    bool mAfterKey = false;
};

// A streamed document's values are built in place, member by member, inside
// a value that a JsonDismantle guards, never from an initializer list: a
// JSON container destroyed while it still holds members allocates (its
// destructor lists them first), and an initializer list leaves a temporary
// pair of each member behind. Memory that runs out while such a value is
// built then fails the run instead of ending the process.

// Writes the element whose value put(Json&) builds, taken apart after.
template <typename Put>
void streamValue(JsonStream& json, const Put& put) {
    Json value;
    const JsonDismantle guard(value);
    put(value);
    json.value(value);
}

// Writes the member whose value put(Json&) builds, taken apart after; the
// key only once the value is whole.
template <typename Put>
void streamMember(JsonStream& json, const std::string& name, const Put& put) {
    Json value;
    const JsonDismantle guard(value);
    put(value);
    json.member(name, value);
}

}  // namespace mediacodecs
