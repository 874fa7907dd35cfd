// SPDX-License-Identifier: Apache-2.0
// Each effect's promise, checked on the changes the observer recorded: a
// change belongs to an element when it, or an Include element it came
// through, stands at the element's start tag or between its start and end
// tags in the element's file.

#include "Effects.h"

#include <algorithm>
#include <map>

#include "ToolRunner.h"

namespace oracle {

namespace {

using Json = nlohmann::json;
using velmora::testing::readFile;

// Holds the findings of one JSON document against the events recorded from one load and turns each
// broken promise into a line of text. checkEffects builds an EffectCheck for a single run, which
// takes the findings in document order; one() sorts them by effect, and the checks for an element,
// a stopped file or a consequence add to a shared failure list. An XML file is indexed when first
// needed and its index kept for the rest of the run. A line or column that is absent or not a
// number keeps Position's default, and a line of 0 counts as no place.
Position positionOf(const Json& f) {
    Position p;
    if (f.contains("line") && f.at("line").is_number()) p.line = f.at("line").get<uint32_t>();
    if (f.contains("column") && f.at("column").is_number()) {
        p.column = f.at("column").get<uint32_t>();
    }
    return p;
}

// dump() keeps JSON quotes, so a "read" finding of rule r at 3:5 in /a.xml gives: /a.xml:3:5 [r]
// effect "read". A missing effect prints as null, and a missing or non-string file as (tree).
std::string describe(const Json& f) {
    const Position p = positionOf(f);
    return (f.value("file", Json()).is_string() ? f.at("file").get<std::string>() : "(tree)") +
           ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + " [" +
           f.value("rule", "") + "] effect " + f.value("effect", Json()).dump();
}

// The effects of the findings of one JSON document held against the load.
class EffectCheck {
  public:
    EffectCheck(const std::string& root, const LoadRecord& record) : mRoot(root), mRecord(record) {}

    // Moves the failure list out, so an EffectCheck serves one run. at() throws when the document
    // has no "findings".
    std::vector<std::string> run(const Json& doc) {
        for (const Json& f : doc.at("findings")) one(f, doc);
        return std::move(mFailures);
    }

  private:
    // References into a std::map survive later insertions, so a caller may keep the returned index
    // while other files are added.
    const XmlIndex& index(const std::string& fullPath) {
        const auto found = mIndexes.find(fullPath);
        if (found != mIndexes.end()) return found->second;
        return mIndexes.emplace(fullPath, indexXml(readFile(fullPath))).first->second;
    }

    // Both ends are exclusive: with a start of 3:5 and an end of 9:5, 3:6 is inside, 3:5 and 9:5
    // are not. An element that was never closed reaches to the end of its file; a closed empty one
    // has no inside.
    static bool inside(const IndexedElement& e, const Place& p, const std::string& file) {
        if (p.file != file || !(e.start < p.at)) return false;
        return !e.closed || (!e.empty && p.at < e.end);
    }
    static bool atStart(const IndexedElement& e, const Place& p, const std::string& file) {
        return p.file == file && p.at == e.start;
    }
    // Tests the event's own place first, then the Include elements it came through, so a change in
    // an included file also counts for the element around the Include.
    template <typename Predicate>
    static bool anyPlace(const RecordedEvent& e, Predicate predicate) {
        if (predicate(e.place)) return true;
        for (const Place& p : e.includedFrom) {
            if (predicate(p)) return true;
        }
        return false;
    }
    // Counts events, not places: a change whose own place and Include both match adds one.
    template <typename Predicate>
    size_t changes(Predicate predicate) const {
        size_t n = 0;
        for (const RecordedEvent& e : mRecord.events) {
            if (e.change && anyPlace(e, predicate)) ++n;
        }
        return n;
    }

    void one(const Json& f, const Json& doc) {
        const std::string where = describe(f);
        if (!f.contains("effect") || !f.at("effect").is_string()) {
            fail(where + ": no \"effect\" member");
            return;
        }
        const std::string effect = f.at("effect");
        const Position p = positionOf(f);
        // Both a line and a file name are needed, since the place is looked up in that file's
        // index.
        const bool located = p.line != 0 && f.value("file", Json()).is_string();
        if (effect == "none") {
            if (located) fail(where + ": effect none on a finding with a line");
            return;
        }
        // Taken before the test for a line, because a consequence is judged by its cause and not
        // by its own place.
        if (effect == "consequence") {
            consequence(f, doc, where);
            return;
        }
        if (!located) {
            fail(where + ": a finding without a line must have effect none");
            return;
        }
        // A bad "end" is reported without leaving, so the same finding can still fail its effect's
        // check.
        end(f, p, where);
        const std::string file = mRoot + f.at("file").get<std::string>();
        // Handled before the element lookup: the place where reading stopped need not be one where
        // elementAt finds an element.
        if (effect == "file-stopped") {
            fileStopped(f, file, p, where);
            return;
        }
        const XmlIndex& x = index(file);
        const long found = x.elementAt(p);
        if (found < 0) {
            fail(where + ": no element stands there");
            return;
        }
        element(x.elements[static_cast<size_t>(found)], file, effect, where);
    }

    void end(const Json& f, const Position& p, const std::string& where) {
        if (!f.contains("end") || !f.at("end").is_object()) {
            fail(where + ": no \"end\" member");
            return;
        }
        const Position e = positionOf(f.at("end"));
        // An end equal to the start is accepted.
        if (e < p) fail(where + ": \"end\" lies before the start");
    }

    void element(const IndexedElement& e, const std::string& file, const std::string& effect,
                 const std::string& where) {
        // The three predicates split an element into its start tag (at), what lies between the
        // tags (in), and both together (within).
        const auto within = [&](const Place& p) {
            return atStart(e, p, file) || inside(e, p, file);
        };
        const auto at = [&](const Place& p) { return atStart(e, p, file); };
        const auto in = [&](const Place& p) { return inside(e, p, file); };
        const std::string element = " ('" + e.name + "' at " + std::to_string(e.start.line) + ":" +
                                    std::to_string(e.start.column) + ")";
        if (effect == "read") {
            if (changes(within) == 0) fail(where + ": said read, changed nothing" + element);
        } else if (effect == "passed-over") {
            if (changes(within) != 0) {
                fail(where + ": said passed over, made " + std::to_string(changes(within)) +
                     " changes" + element);
            }
        } else if (effect == "passed-over-content-read") {
            // Two separate tests, so one finding can yield two failures: a change at the start tag
            // and none inside.
            if (changes(at) != 0)
                fail(where + ": said passed over, changed at its start tag" + element);
            if (changes(in) == 0)
                fail(where + ": said its content is read, nothing inside changed" + element);
        } else if (effect == "refused") {
            // Changes inside a refused element are not counted here; the promise covers its start
            // tag alone.
            if (changes(at) != 0)
                fail(where + ": said refused, changed at its start tag" + element);
        } else {
            fail(where + ": unknown effect");
        }
    }

    // Nothing of the top-level file is read after the place that stopped it.
    // That place in load order is the last event at the finding's place, or
    // at the start tag that holds it (a file included twice is read twice,
    // and only the second reading stopped); failing both, the first event
    // at or after the place.
    size_t stopOf(const std::string& top, const std::string& file, const Position& p) {
        const XmlIndex& x = index(file);
        const long tag = x.startTagAt(p);
        const Position start = tag < 0 ? p : x.elements[static_cast<size_t>(tag)].start;
        // Sequences are indexes into the events, so the event count can never be a real one and
        // stands for "no event found".
        const size_t none = mRecord.events.size();
        size_t last = none;
        size_t first = none;
        for (const RecordedEvent& e : mRecord.events) {
            if (e.topLevelFile != top || e.place.file != file) continue;
            // Overwritten on each match, so the latest wins: events 4 and 9 at the same place give
            // 9. For a finding at 12:20 within a start tag at 12:5, events at either position
            // match.
            if (e.place.at == p || e.place.at == start) last = e.sequence;
            if (p <= e.place.at) first = std::min(first, e.sequence);
        }
        return last != none ? last : first;
    }

    void fileStopped(const Json& f, const std::string& file, const Position& p,
                     const std::string& where) {
        if (!f.value("topLevelFile", Json()).is_string()) {
            fail(where + ": file-stopped without a topLevelFile");
            return;
        }
        const std::string top = mRoot + f.at("topLevelFile").get<std::string>();
        // top must equal the recorded topLevelFile as a string, which is why the root is put
        // before the device path.
        const size_t stop = stopOf(top, file, p);
        for (const RecordedEvent& e : mRecord.events) {
            // The emptying of the codec map follows a stopped main list, at
            // no element: it is what stopping does, not a read.
            if (!e.change || e.topLevelFile != top || e.place.at.line == 0) continue;
            // Without an event there, nothing further down the file.
            const bool after =
                stop < mRecord.events.size()
                    ? e.sequence > stop
                    : anyPlace(e, [&](const Place& q) { return q.file == file && p < q.at; });
            if (after) {
                fail(where + ": said the file stopped, but a change at " + e.place.file + ":" +
                     std::to_string(e.place.at.line) + ":" + std::to_string(e.place.at.column) +
                     " came after");
                // The first late change is enough; one finding gives at most one such failure.
                return;
            }
        }
    }

    void consequence(const Json& f, const Json& doc, const std::string& where) {
        if (!f.contains("cause") || !f.at("cause").is_object()) {
            fail(where + ": a consequence without a \"cause\"");
            return;
        }
        const Json& cause = f.at("cause");
        for (const Json& g : doc.at("findings")) {
            // Members are compared as JSON with null for an absent one, so a member missing on
            // both sides matches. The effect is read from the finding g, not from the cause.
            if (g.value("file", Json()) == cause.value("file", Json()) &&
                g.value("line", Json()) == cause.value("line", Json()) &&
                g.value("column", Json()) == cause.value("column", Json()) &&
                g.value("rule", Json()) == cause.value("rule", Json()) &&
                g.value("effect", Json()) == "file-stopped") {
                return;
            }
        }
        fail(where + ": its cause " + cause.dump() + " is no file-stopped finding");
    }

    void fail(const std::string& why) { mFailures.push_back(why); }

    // Both are references: the root and the record must outlive the check.
    const std::string& mRoot;
    const LoadRecord& mRecord;
    std::vector<std::string> mFailures;
    std::map<std::string, XmlIndex> mIndexes;
};

}  // namespace

std::vector<std::string> checkEffects(const std::string& root, const LoadRecord& record,
                                      const nlohmann::json& doc) {
    return EffectCheck(root, record).run(doc);
}

}  // namespace oracle
