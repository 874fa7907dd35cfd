// SPDX-License-Identifier: Apache-2.0
// The history comes from the load observer's catalogue changes, recorded
// only for the codec asked about (or for the settings), so a large tree
// costs no more memory than one codec's writes. The final values come from
// the catalogue's own queries after the load.

#include "cli/Explain.h"

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/Catalogue.h"
#include "check/Checker.h"
#include "check/EditDistance.h"
#include "check/Escape.h"
#include "cli/ExplainParts.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;
using velmora::ConfigFile;

std::string text(const char* s) {
    return s != nullptr ? std::string(s) : std::string();
}

class HistoryRecorder : public velmora::LoadObserver {
  public:
    explicit HistoryRecorder(const ExplainRequest& request) : mRequest(request) {}

    // The texts of the writes: declared first, so that it outlives them.
    TextPool texts;
    std::vector<Write> writes;
    // Every codec name created during the load, lost ones included.
    std::set<std::string> created;
    std::optional<Failure> mainListFailure;

    void onTopLevelFileStart(const velmora::TopLevelFileEvent& event) override {
        mCurrent = event.which;
    }
    // A top-level file whose load ran out of memory, which the library
    // forgives in the performance list and the profiling results.
    void onTopLevelFileEnd(const velmora::TopLevelFileEvent& event) override {
        if (event.status == velmora::kStatusNoMemory) outOfMemory = true;
    }
    bool outOfMemory = false;

    void onMessage(const velmora::LoadMessage& message) override {
        if (message.status != velmora::kStatusOk) {
            noteFailure(message.at, text(message.text));
        }
    }

    void onRefusal(const velmora::LoadRefusal& refusal) override {
        noteFailure(refusal.at,
                    "a " + text(refusal.element) + " element refused without a message");
    }

    void onCatalogueChange(const velmora::CatalogueChange& change) override {
        const bool setting = change.kind == ChangeKind::kSettingCreated ||
                             change.kind == ChangeKind::kSettingReplaced;
        if (change.kind == ChangeKind::kCodecCreated) created.insert(text(change.codec));
        if (mRequest.settings) {
            if (setting) record(change);
            return;
        }
        if (change.kind == ChangeKind::kCodecMapEmptied) {
            if (mAlive) record(change);
            mAlive = false;
            return;
        }
        if (setting || change.codec == nullptr || mRequest.codec != change.codec) return;
        if (change.kind == ChangeKind::kCodecCreated) mAlive = true;
        record(change);
    }

  private:
    void noteFailure(const velmora::LoadLocation& at, const std::string& message) {
        if (mCurrent != ConfigFile::kMainList || mainListFailure) return;
        mainListFailure = Failure{text(at.file), at.line, at.column, message};
    }

    void record(const velmora::CatalogueChange& change) {
        writes.push_back(catalogueWrite(change, mCurrent, texts));
    }

    const ExplainRequest& mRequest;
    ConfigFile mCurrent = ConfigFile::kMainList;
    // Whether the codec asked about exists at this point of the load.
    bool mAlive = false;
};

// "; the closest is 'a'" or "; the closest are 'a', 'b', 'c'", or "" for none.
std::string closestText(const std::vector<std::string>& closest) {
    if (closest.empty()) return "";
    std::string out = closest.size() == 1 ? "; the closest is " : "; the closest are ";
    for (size_t i = 0; i < closest.size(); ++i) {
        out += (i == 0 ? "'" : ", '") + escapeText(closest[i]) + "'";
    }
    return out;
}

// A Limit element stores its value under a key made from its name: "size"
// as "size-range", "channel-count" as "max-channel-count", "quality" as
// "quality-default", "quality-range" and "quality-scale", "aspect-ratio" as
// "pixel-aspect-ratio-range" or "block-aspect-ratio-range". The stored keys
// made so from key are what was meant; failing those, the closest keys.
// The keys meant by key, and how to say so: the stored keys made from it as
// a Limit's name, or else the closest keys.
struct KeySuggestion {
    std::vector<std::string> keys;
    std::string text;
};

KeySuggestion suggestKeys(const std::string& key, const std::vector<std::string>& keys) {
    const auto madeFrom = [&key](const std::string& candidate) {
        const auto startsWith = [&candidate](const std::string& start) {
            return candidate.compare(0, start.size(), start) == 0;
        };
        if (candidate == "max-" + key) return true;
        for (const char* prefix : {"pixel-", "block-"}) {
            if (candidate == prefix + key + "-range") return true;
        }
        if (!startsWith(key)) return false;
        const std::string suffix = candidate.substr(key.size());
        return suffix == "-range" || suffix == "-ranges" || suffix == "-default" ||
               suffix == "-scale";
    };
    KeySuggestion suggestion;
    for (const std::string& candidate : keys) {
        if (!key.empty() && madeFrom(candidate)) suggestion.keys.push_back(candidate);
    }
    if (suggestion.keys.empty()) {
        suggestion.keys = closestNames(key, keys);
        suggestion.text = closestText(suggestion.keys);
        return suggestion;
    }
    const std::vector<std::string>& stored = suggestion.keys;
    suggestion.text = "; a Limit named '" + escapeText(key) + "' is stored as ";
    for (size_t i = 0; i < stored.size(); ++i) {
        suggestion.text += (i == 0                   ? "'"
                            : i + 1 == stored.size() ? " and '"
                                                     : ", '") +
                           escapeText(stored[i]) + "'";
    }
    return suggestion;
}

// The main list's failure in check's words, not the log's: the tree is
// loaded again as check loads it, only when its main list failed.
void inCheckWords(const std::string& root, std::optional<Failure>* failure) {
    for (const FileStop& stop : fileStops(loadCatalogue(root, checkLoadOptions()))) {
        if (stop.which != ConfigFile::kMainList || stop.at.line == 0) continue;
        *failure = Failure{stop.at.fullPath, stop.at.line, stop.at.column, stop.message};
        return;
    }
}

}  // namespace

std::string unknownCodecProblem(const std::string& name, const std::string& root,
                                const std::vector<std::string>& closest) {
    return "no codec named '" + escapeText(name) + "' in the catalogue of " + escapeText(root) +
           (closest.empty() ? "; it has no codecs" : closestText(closest));
}

int runExplain(const ExplainRequest& request, std::ostream& out, std::ostream& err) {
    std::string prefix = request.root;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();

    HistoryRecorder recorder(request);
    const velmora::MediaCodecsXmlParser parser(request.root.c_str(), &recorder);
    const int32_t status = unlessOutOfMemory(parser.initCheck());
    // A history with writes missing for lack of memory is not one to show.
    if (recorder.outOfMemory) throw std::bad_alloc();
    if (recorder.mainListFailure) inCheckWords(request.root, &recorder.mainListFailure);
    Json document{{"format", 1},
                  {"root", request.root},
                  {"status", {{"code", status}, {"name", velmora::statusName(status)}}},
                  {"failure", failureJson(prefix, recorder.mainListFailure, status)}};
    const JsonDismantle guard(document);

    if (request.settings) {
        const std::vector<ExplainedSetting> settings = explainSettings(parser, recorder.writes);
        if (!request.json) {
            renderSettingsText(settings, out);
            return 0;
        }
        document["settings"] = settingsJson(settings, prefix);
        document["error"] = nullptr;
        writeJson(document, out);
        return 0;
    }

    const ExplainedCodec codec = explainCodec(parser, request.codec, recorder.writes);
    std::string problem;
    Json error = nullptr;
    if (!codec.inCatalogue && codec.writes.empty()) {
        const std::vector<velmora::AString> names = codecNamesOf(parser);
        std::set<std::string> known = recorder.created;
        for (const velmora::AString& name : names) known.insert(str(name));
        const std::vector<std::string> closest =
            closestNames(request.codec, std::vector<std::string>(known.begin(), known.end()));
        problem = unknownCodecProblem(request.codec, request.root, closest);
        error = Json{{"message", "no codec of this name"}, {"closest", closest}};
    } else if (!request.type.empty() &&
               std::none_of(codec.types.begin(), codec.types.end(),
                            [&](const ExplainedType& t) { return t.name == request.type; })) {
        std::vector<std::string> types;
        for (const ExplainedType& type : codec.types) types.push_back(type.name);
        const std::vector<std::string> closest = closestNames(request.type, types);
        problem = "codec '" + escapeText(request.codec) + "' has no media type '" +
                  escapeText(request.type) + "'" + closestText(closest);
        error = Json{{"message", "no media type of this name"}, {"closest", closest}};
    } else if (!request.key.empty()) {
        std::vector<std::string> keys;
        for (const ExplainedType& type : codec.types) {
            if (type.name != request.type) continue;
            for (const Explained& entry : type.entries) keys.push_back(entry.key);
        }
        if (std::find(keys.begin(), keys.end(), request.key) == keys.end()) {
            const KeySuggestion suggestion = suggestKeys(request.key, keys);
            problem = "media type '" + escapeText(request.type) + "' of codec '" +
                      escapeText(request.codec) + "' has no limit or feature '" +
                      escapeText(request.key) + "'" + suggestion.text;
            error =
                Json{{"message", "no limit or feature of this name"}, {"closest", suggestion.keys}};
        }
    }
    if (!problem.empty()) err << "media-codecs: " << problem << '\n';

    if (request.json) {
        document["codec"] =
            problem.empty() ? codecJson(codec, request, prefix, recorder.mainListFailure) : Json();
        document["error"] = std::move(error);
        writeJson(document, out);
    } else if (problem.empty()) {
        renderCodecText(codec, request, recorder.mainListFailure, out);
    }
    return problem.empty() && codec.inCatalogue ? 0 : 1;
}

}  // namespace mediacodecs
