// SPDX-License-Identifier: Apache-2.0
// The observer keeps the stack of Include elements being read, so that a
// change in an included file is also found inside the Include element (and
// any element around it) that brought the file in.

#include "LoadRecord.h"

#include <map>

#include "MediaCodecsXmlParser.h"
#include "TestSupport.h"

namespace oracle {

namespace {

using velmora::LoadLocation;

// Loads a tree through the parser and writes down what the parser reports, event by event, then
// counts what it offers. recordLoad passes a Recorder to the parser, and its callbacks append to
// one shared LoadRecord; the same parser is then asked for settings, codecs, types and quirks.
// Catalogue changes are marked as changes, while messages, refusals, passed-over elements and
// Includes are kept for their place in load order.
class Recorder : public velmora::LoadObserver {
  public:
    explicit Recorder(LoadRecord* record) : mRecord(*record) {}

    // Clearing the stack keeps Includes left open by one top-level file from being charged to the
    // next.
    void onTopLevelFileStart(const velmora::TopLevelFileEvent& e) override {
        mTop = e.path != nullptr ? e.path : "";
        mIncludes.clear();
    }
    void onMessage(const velmora::LoadMessage& m) override { add(m.at, false); }
    void onRefusal(const velmora::LoadRefusal& r) override { add(r.at, false); }
    void onElementPassedOver(const velmora::PassedOverElement& e) override { add(e.at, false); }
    void onCatalogueChange(const velmora::CatalogueChange& c) override { add(c.at, true); }
    void onIncludedFileStart(const velmora::IncludedFile& f) override {
        // Recorded before the push, so the Include's own event does not list itself among the
        // places it came through.
        add(f.at, false);
        mIncludes.push_back(placeOf(f.at));
    }
    void onIncludedFileEnd(const velmora::IncludedFile&) override {
        // pop_back on an empty vector is undefined, hence the test.
        if (!mIncludes.empty()) mIncludes.pop_back();
    }

  private:
    static Place placeOf(const LoadLocation& at) {
        Place p;
        p.file = at.file != nullptr ? at.file : "";
        p.at.line = at.line;
        p.at.column = at.column;
        return p;
    }

    void add(const LoadLocation& at, bool change) {
        RecordedEvent e;
        // Taken before the push, so the sequence equals the event's index.
        e.sequence = mRecord.events.size();
        e.change = change;
        e.topLevelFile = at.topLevelFile != nullptr ? at.topLevelFile : mTop;
        e.place = placeOf(at);
        // Reversed, so the innermost Include comes first.
        e.includedFrom.assign(mIncludes.rbegin(), mIncludes.rend());
        mRecord.events.push_back(std::move(e));
    }

    LoadRecord& mRecord;
    std::string mTop;
    std::vector<Place> mIncludes;
};

}  // namespace

LoadRecord recordLoad(const std::string& root) {
    // The log lines of a mutated tree are many and expected.
    const velmora::testing::LogCapture quiet;
    LoadRecord record;
    // Declared before the parser, so it is destroyed after it.
    Recorder recorder(&record);
    const velmora::MediaCodecsXmlParser parser(root.c_str(), &recorder);
    std::map<velmora::AString, velmora::AString> settings;
    parser.getGlobalSettings(&settings);
    record.size.values += settings.size();
    std::vector<velmora::AString> names;
    parser.getCodecNames(&names);
    for (const velmora::AString& name : names) {
        velmora::CodecInfo info;
        // A name whose info cannot be had adds nothing to the counts.
        if (parser.getCodecInfo(name.c_str(), &info) != velmora::kStatusOk) continue;
        ++record.size.codecs;
        record.size.codecNames.emplace_back(name.c_str());
        record.size.types += info.types.size();
        for (const velmora::TypeInfo& type : info.types) {
            // A type with 3 limits, 1 feature value and 2 flags adds 6.
            record.size.values +=
                type.limitDetails.size() + type.featureValues.size() + type.featureFlags.size();
        }
        std::vector<velmora::AString> quirks;
        if (parser.getQuirks(name.c_str(), &quirks) == velmora::kStatusOk) {
            record.size.values += quirks.size();
        }
    }
    return record;
}

}  // namespace oracle
