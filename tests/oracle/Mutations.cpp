// SPDX-License-Identifier: Apache-2.0
// Every mutation works on the bytes of the elements as XmlIndex found them,
// so that it changes exactly what its description says.

#include "Mutations.h"

#include <string>
#include <utility>
#include <vector>

#include "XmlIndex.h"

namespace oracle {

namespace {

using velmora::bench::Random;

// Callers pass the element as indexed before the edit, so a report's place is that of the
// unmutated file.
std::string at(const IndexedElement& e) {
    return std::to_string(e.start.line) + ":" + std::to_string(e.start.column);
}

// name changed by one edit: a letter replaced, added, removed, or two
// neighbours swapped.
std::string oneEdit(const std::string& name, Random* random) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzAEIOU";
    std::string out = name;
    // Drawn before the kind of edit is known, because the fallbacks below and the last line need a
    // letter too. The "- 1" keeps the array's closing zero byte out of the draw.
    const char letter = kLetters[random->below(sizeof kLetters - 1)];
    switch (random->below(4)) {
        case 0:
            // An empty name has no letter to replace and falls through to the insertion, which
            // works at length 0.
            if (!out.empty()) {
                out[random->below(out.size())] = letter;
                break;
            }
            [[fallthrough]];
        case 1:
            // One more place than there are letters, so the new one can also go after the last.
            out.insert(random->below(out.size() + 1), 1, letter);
            break;
        case 2:
            // Erasing from a one-letter name would leave "<>", which is no tag, so such a name
            // grows instead.
            if (out.size() > 1) {
                out.erase(random->below(out.size()), 1);
                break;
            }
            out += letter;
            break;
        default:
            if (out.size() > 1) {
                const size_t i = random->below(out.size() - 1);
                std::swap(out[i], out[i + 1]);
            }
            break;
    }
    // Some edits change nothing: a letter replaced by itself, or the two "f" of "Buffer" swapped.
    // Appending the letter then makes sure that the result differs from name.
    return out == name ? name + letter : out;
}

// The offsets in index hold only for bytes as they stand here. Each mutation therefore edits a
// copy and leaves both members alone.
struct Context {
    std::string bytes;
    XmlIndex index;
    Random* random;
};

// Collects the fitting elements first and draws among them, so no draw is spent when none fits and
// the result is null. The pointer leads into c.index.elements and is good only as long as c is.
const IndexedElement* anyElement(const Context& c, bool closedOnly, bool withAttributes) {
    std::vector<const IndexedElement*> fit;
    for (const IndexedElement& e : c.index.elements) {
        // An element that was not closed still has 0 in endOffset and endEnd; an edit there would
        // hit the front of the file.
        if (closedOnly && !e.closed) continue;
        if (withAttributes && e.attributes.empty()) continue;
        fit.push_back(&e);
    }
    return fit.empty() ? nullptr : fit[c.random->below(fit.size())];
}

// Renames both tags alike, so that the file stays balanced and only the name is wrong; breakEndTag
// makes the unbalanced case.
Mutation renameElement(Context& c) {
    const IndexedElement* e = anyElement(c, true, false);
    if (e == nullptr) return {"nothing to rename", c.bytes};
    const std::string name = oneEdit(e->name, c.random);
    std::string out = c.bytes;
    // The later tag goes first, because a name of another length moves everything behind it. In
    // "<Limit></Limit>" the end tag is at 7 and its name at 9; with "Limt" put into the start tag
    // first, that name would already be at 8. The 2 and the 1 below step over "</" and "<".
    if (!e->empty) out.replace(e->endOffset + 2, e->name.size(), name);
    out.replace(e->startOffset + 1, e->name.size(), name);
    return {"rename element '" + e->name + "' to '" + name + "' at " + at(*e), out};
}

Mutation renameAttribute(Context& c) {
    const IndexedElement* e = anyElement(c, true, true);
    if (e == nullptr) return {"no attribute to rename", c.bytes};
    const IndexedAttribute& a = e->attributes[c.random->below(e->attributes.size())];
    // The index keeps only offsets for attributes, so the old name is read from the bytes.
    const std::string old = c.bytes.substr(a.nameOffset, a.nameLength);
    const std::string name = oneEdit(old, c.random);
    std::string out = c.bytes;
    out.replace(a.nameOffset, a.nameLength, name);
    return {"rename attribute '" + old + "' to '" + name + "' of the element at " + at(*e), out};
}

Mutation changeValue(Context& c) {
    // None of these holds a quote, "<" or "&", so the tag stays valid XML and only the value's
    // meaning changes.
    static const char* const kShapes[] = {"abc", "1-",  "8x",    "on",  "yes", " 4",     "10-1",
                                          "",    "0x1", "maybe", "1:2", "-5",  "4x4-2x2"};
    const IndexedElement* e = anyElement(c, true, true);
    if (e == nullptr) return {"no value to change", c.bytes};
    const IndexedAttribute& a = e->attributes[c.random->below(e->attributes.size())];
    const std::string value = c.random->pick(kShapes);
    std::string out = c.bytes;
    out.replace(a.valueOffset, a.valueLength, value);
    return {"value of '" + c.bytes.substr(a.nameOffset, a.nameLength) + "' at " + at(*e) +
                " becomes '" + value + "'",
            out};
}

Mutation dropOrDuplicate(Context& c, bool duplicate) {
    const IndexedElement* e = anyElement(c, true, false);
    // The root is refused: without it there is no document, and doubled it would give two roots,
    // which XML does not allow.
    if (e == nullptr || e->parent < 0) return {"no inner element", c.bytes};
    std::string out = c.bytes;
    // Runs from the start tag's "<" past the end tag's ">", children included. For an
    // empty-element tag endEnd equals startEnd, so it is just that tag.
    const std::string whole = c.bytes.substr(e->startOffset, e->endEnd - e->startOffset);
    if (duplicate) {
        out.insert(e->endEnd, whole);
    } else {
        out.erase(e->startOffset, whole.size());
    }
    return {(duplicate ? "duplicate '" : "drop '") + e->name + "' at " + at(*e), out};
}

Mutation breakEndTag(Context& c) {
    std::vector<const IndexedElement*> fit;
    for (const IndexedElement& e : c.index.elements) {
        // An empty-element tag has no end tag to damage; its endOffset already points at whatever
        // follows it.
        if (e.closed && !e.empty) fit.push_back(&e);
    }
    if (fit.empty()) return {"no end tag", c.bytes};
    const IndexedElement& e = *fit[c.random->below(fit.size())];
    std::string out = c.bytes;
    if (c.random->chance(50)) {
        // Only the end tag changes, and oneEdit returns a different name, so the two tags no
        // longer match.
        out.replace(e.endOffset + 2, e.name.size(), oneEdit(e.name, c.random));
        return {"end tag of '" + e.name + "' at " + at(e) + " renamed", out};
    }
    out.erase(e.endEnd - 1, 1);
    return {"end tag of '" + e.name + "' at " + at(e) + " loses its '>'", out};
}

Mutation includeMissing(Context& c) {
    std::vector<const IndexedElement*> fit;
    for (const IndexedElement& element : c.index.elements) {
        if (element.closed && !element.empty) fit.push_back(&element);
    }
    if (fit.empty()) return {"no element to include into", c.bytes};
    const IndexedElement* e = fit[c.random->below(fit.size())];
    std::string out = c.bytes;
    // startEnd is just past the start tag's ">", so the Include becomes the first child, ahead of
    // everything the element holds. After an empty-element tag it would land outside, hence the
    // filter above.
    out.insert(e->startEnd, "\n<Include href=\"media_codecs_absent.xml\"/>");
    return {"Include of a missing file inside '" + e->name + "' at " + at(*e), out};
}

Mutation wrapRun(Context& c) {
    static const char* const kWrappers[] = {"Disabled", "Legacy", "Off", "VendorBlock"};
    const IndexedElement* first = anyElement(c, true, false);
    if (first == nullptr || first->parent < 0) return {"no run to wrap", c.bytes};
    // Up to three siblings in a row, from first on.
    const IndexedElement* last = first;
    // Asks for one to three elements; the run is shorter when fewer siblings follow, and taken
    // holds the real number for the description.
    const size_t want = 1 + c.random->below(3);
    size_t taken = 1;
    for (const IndexedElement& e : c.index.elements) {
        if (taken == want) break;
        // Elements come in document order, so siblings turn up in turn. The parent test skips
        // those nested between them, and the offset test skips first itself and what stands before
        // it.
        if (e.parent == first->parent && e.startOffset >= last->endEnd && e.closed) {
            last = &e;
            ++taken;
        }
    }
    const std::string wrapper = c.random->pick(kWrappers);
    std::string out = c.bytes;
    // The closing tag goes in first: an opening "<Off>" would move last->endEnd on by 5 bytes.
    out.insert(last->endEnd, "</" + wrapper + ">");
    out.insert(first->startOffset, "<" + wrapper + ">");
    return {"wrap " + std::to_string(taken) + " element(s) from '" + first->name + "' at " +
                at(*first) + " in '" + wrapper + "'",
            out};
}

Mutation latinByte(Context& c) {
    const IndexedElement* e = anyElement(c, true, true);
    if (e == nullptr) return {"no value for a Latin-1 byte", c.bytes};
    const IndexedAttribute& a = e->attributes[c.random->below(e->attributes.size())];
    std::string out = c.bytes;
    // An empty value has no byte to draw, so the new one goes right between its quotes. Otherwise
    // it goes before an existing byte, which also keeps it inside them. In UTF-8, 0xE9 opens a
    // three-byte sequence and is malformed when an ASCII byte follows.
    out.insert(a.valueOffset + (a.valueLength == 0 ? 0 : c.random->below(a.valueLength)), "\xE9");
    return {"Latin-1 byte in a value at " + at(*e), out};
}

}  // namespace

Mutation mutate(const std::string& bytes, Random* random) {
    Context c{bytes, indexXml(bytes), random};
    // Eleven equal chances, of which renameElement has two, and a third when the file already
    // begins with the byte-order mark that case 9 would add.
    switch (random->below(11)) {
        case 0:
        case 1:
            return renameElement(c);
        case 2:
            return renameAttribute(c);
        case 3:
            return changeValue(c);
        case 4:
            return dropOrDuplicate(c, false);
        case 5:
            return dropOrDuplicate(c, true);
        case 6:
            return breakEndTag(c);
        case 7:
            return includeMissing(c);
        case 8:
            return wrapRun(c);
        case 9:
            // On a file shorter than three bytes compare looks at what is there and finds a
            // difference, so the mark is added.
            if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0)
                return {"byte-order mark", "\xEF\xBB\xBF" + bytes};
            return renameElement(c);
        default:
            return latinByte(c);
    }
}

}  // namespace oracle
