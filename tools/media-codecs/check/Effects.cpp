// SPDX-License-Identifier: Apache-2.0
// What the load did with the element of each finding, told from what it
// did, never from the rule: the places where the load wrote to the
// catalogue (at the element's start tag, inside it, or in a file an Include
// inside it read) and the findings that stopped a top-level file. And the
// range at fault of each finding: the element's name, or an attribute's
// name or value, from the file as written.

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"
#include "check/Escape.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;

uint64_t keyOf(uint32_t line, uint32_t column) {
    return (static_cast<uint64_t>(line) << 32) | column;
}

// Whether the rule reports an element the load passed over.
bool passedOverElement(const Rule& rule) {
    for (const char* id : {"unknown-element", "misplaced-element", "element-in-include",
                           "section-ended-by-other-element"}) {
        if (strcmp(rule.id, id) == 0) return true;
    }
    return false;
}

class Classifier {
  public:
    explicit Classifier(CheckContext& context) : mContext(context) {}

    void run();

  private:
    // What the load read in a span of a file.
    struct Read {
        // Elements that wrote, by their places.
        size_t places = 0;
        // The codecs, settings and media types they wrote, in words.
        std::vector<std::string> names;
    };
    // The writes in file after the key first (at it too when withFirst)
    // and before last, and in the files that Include elements there read.
    Read readBetween(const std::string& file, uint64_t first, uint64_t last, bool withFirst,
                     int depth) const;
    void effectOf(CheckContext::Pending& p);
    void rangeOf(CheckContext::Pending& p);
    // The element at the finding's place, or the one around it.
    const SourceElement* elementOf(const CheckFinding& f, bool* exact);

    CheckContext& mContext;
    // Places of the findings that stopped a top-level file.
    std::set<std::string> mStopped;
};

Classifier::Read Classifier::readBetween(const std::string& file, uint64_t first, uint64_t last,
                                         bool withFirst, int depth) const {
    Read read;
    const Catalogue& catalogue = mContext.catalogue();
    const auto places = catalogue.writePlaces.find(file);
    const uint64_t from = withFirst ? first : first + 1;
    if (places != catalogue.writePlaces.end()) {
        const std::vector<uint64_t>& keys = places->second;
        const auto begin = std::lower_bound(keys.begin(), keys.end(), from);
        const auto end = std::lower_bound(begin, keys.end(), last);
        read.places = static_cast<size_t>(end - begin);
    }
    if (read.places > 0) {
        std::set<std::string> seen;
        for (const CatalogueWrite& w : catalogue.writes) {
            const uint64_t key = keyOf(w.line, w.column);
            if (w.file() != file || key < from || key >= last) continue;
            std::string name;
            if (w.kind == ChangeKind::kCodecCreated || w.kind == ChangeKind::kCodecUpdated) {
                name = "codec " + quoted(w.codec());
            } else if (w.kind == ChangeKind::kSettingCreated ||
                       w.kind == ChangeKind::kSettingReplaced) {
                name = "setting " + quoted(w.key);
            } else if (w.kind == ChangeKind::kTypeAdded) {
                name = "media type " + quoted(w.type());
            }
            if (!name.empty() && seen.insert(name).second) read.names.push_back(name);
        }
    }
    if (depth >= 16) return read;
    for (const Catalogue::Inclusion& include : catalogue.inclusions) {
        const uint64_t key = keyOf(include.line, include.column);
        if (include.file != file || key < from || key >= last) continue;
        const Read inner = readBetween(include.path, 0, UINT64_MAX, true, depth + 1);
        read.places += inner.places;
        for (const std::string& name : inner.names) {
            if (std::find(read.names.begin(), read.names.end(), name) == read.names.end()) {
                read.names.push_back(name);
            }
        }
    }
    return read;
}

const SourceElement* Classifier::elementOf(const CheckFinding& f, bool* exact) {
    const SourceFile& source = mContext.source().file(f.at.fullPath);
    const SourceElement* e = source.elementAt(f.at.line, f.at.column);
    *exact = e != nullptr;
    if (e != nullptr) return e;
    // An end tag at the place (a section ended by the root of an included
    // file): the element it ends.
    const uint64_t key = keyOf(f.at.line, f.at.column);
    for (const SourceElement& s : source.elements) {
        if (s.endKey == key && keyOf(s.line, s.column) != key) return &s;
    }
    return source.elementAround(f.at.line, f.at.column);
}

// "codec 'a', codec 'b' and 2 more elements": what was read, in words.
std::string readText(size_t places, const std::vector<std::string>& names) {
    constexpr size_t kNamed = 3;
    std::string out;
    const size_t named = std::min(names.size(), kNamed);
    for (size_t i = 0; i < named; ++i) {
        out += i == 0 ? "" : (i + 1 == named && names.size() <= kNamed ? " and " : ", ");
        out += names[i];
    }
    if (names.size() > kNamed) out += " and " + std::to_string(names.size() - kNamed) + " more";
    if (named == 0) out = countOf(places, "element") + " that wrote to the catalogue";
    return out;
}

void Classifier::effectOf(CheckContext::Pending& p) {
    CheckFinding& f = p.finding;
    if (f.effect == Effect::kConsequence) return;
    if (f.at.line == 0 || f.at.fullPath.empty()) {
        f.effect = Effect::kNone;
        return;
    }
    if (f.status != velmora::kStatusOk) {
        f.effect = Effect::kFileStopped;
        return;
    }
    bool exact = false;
    const SourceElement* e = elementOf(f, &exact);
    if (e != nullptr && mStopped.count(positionKey(f.at.fullPath, e->line, e->column)) != 0) {
        // A value checked on an element whose refusal stopped the file.
        f.effect = Effect::kFileStopped;
        return;
    }
    const uint64_t start = e != nullptr ? keyOf(e->line, e->column) : keyOf(f.at.line, 0);
    const uint64_t end = e != nullptr ? e->endKey : start + 1;
    if (passedOverElement(*f.rule)) {
        const Read inside = readBetween(f.at.fullPath, start, end, false, 0);
        if (inside.places == 0) {
            f.effect = Effect::kPassedOver;
            return;
        }
        f.effect = Effect::kPassedOverContentRead;
        f.unnecessary = false;
        // An end tag's words already say where what follows is read.
        if (strcmp(f.rule->id, "section-ended-by-other-element") != 0) {
            f.message += "; the element means nothing, but what is inside it is still read: " +
                         readText(inside.places, inside.names);
        }
        return;
    }
    const Read read = readBetween(f.at.fullPath, start, end, true, 0);
    if (read.places > 0) {
        f.effect = Effect::kRead;
    } else {
        f.effect = f.error() ? Effect::kRefused : Effect::kPassedOver;
    }
}

void Classifier::rangeOf(CheckContext::Pending& p) {
    CheckFinding& f = p.finding;
    if (f.at.line == 0 || f.at.fullPath.empty()) return;
    // Without a better range, the one character at the place.
    f.rangeLine = f.endLine = f.at.line;
    f.rangeColumn = f.at.column;
    f.endColumn = f.at.column + 1;
    const SourceFile& source = mContext.source().file(f.at.fullPath);
    const SourceElement* e = source.elementAt(f.at.line, f.at.column);
    ByteRange bytes;
    size_t from = 0;
    uint64_t fromKey = 0;
    if (e != nullptr && e->startName().length > 0) {
        bytes = e->startName();
        from = bytes.offset - 1;
        fromKey = keyOf(e->line, e->column);
        const SourceAttribute* a = p.culprit.empty() ? nullptr : e->attribute(p.culprit.c_str());
        if (a != nullptr && p.culpritValue && a->valueBytes().length > 0) {
            bytes = a->valueBytes();
        } else if (a != nullptr && a->nameBytes().length > 0) {
            bytes = a->nameBytes();
        }
    } else {
        // An end tag at the place: its name.
        const uint64_t key = keyOf(f.at.line, f.at.column);
        const auto ends = std::find_if(
            source.elements.begin(), source.elements.end(),
            [key](const SourceElement& s) { return s.endKey == key && s.endName().length > 0; });
        if (ends == source.elements.end()) return;
        bytes = ends->endName();
        from = bytes.offset - 2;
        fromKey = key;
    }
    const auto line = static_cast<uint32_t>(fromKey >> 32);
    const auto column = static_cast<uint32_t>(fromKey & 0xFFFFFFFFu);
    CheckContext::positionAfter(source, from, line, column, bytes.offset, &f.rangeLine,
                                &f.rangeColumn);
    CheckContext::positionAfter(source, bytes.offset, f.rangeLine, f.rangeColumn,
                                bytes.offset + bytes.length, &f.endLine, &f.endColumn);
}

void Classifier::run() {
    BlockList<CheckContext::Pending>& pending = mContext.pending();
    for (size_t i = 0; i < pending.size(); ++i) {
        const CheckFinding& f = pending[i].finding;
        if (f.status != velmora::kStatusOk && f.effect != Effect::kConsequence) {
            mStopped.insert(positionKey(f.at.fullPath, f.at.line, f.at.column));
        }
    }
    for (size_t i = 0; i < pending.size(); ++i) {
        effectOf(pending[i]);
        rangeOf(pending[i]);
    }
}

}  // namespace

const char* effectName(Effect effect) {
    switch (effect) {
        case Effect::kRead:
            return "read";
        case Effect::kPassedOver:
            return "passed-over";
        case Effect::kPassedOverContentRead:
            return "passed-over-content-read";
        case Effect::kRefused:
            return "refused";
        case Effect::kFileStopped:
            return "file-stopped";
        case Effect::kConsequence:
            return "consequence";
        case Effect::kNone:
            break;
    }
    return "none";
}

void classifyFindings(CheckContext& context) {
    Classifier(context).run();
}

}  // namespace mediacodecs
