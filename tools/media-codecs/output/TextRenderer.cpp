// SPDX-License-Identifier: Apache-2.0
// Text layout. Every block aligns its values in one column, so that a codec
// reads as a small table; empty texts are shown as "" so that they are not
// mistaken for missing ones. Every text from the files is escaped before it
// is laid out, and widths count the escaped text's characters.

#include "output/TextRenderer.h"

#include <algorithm>
#include <string>

#include "MediaCodecsXmlParser.h"
#include "check/Checker.h"
#include "check/Escape.h"

namespace mediacodecs {

namespace {

// Width of the header labels and of the group labels in a media type.
constexpr size_t kHeaderLabelWidth = 10;
constexpr size_t kGroupLabelWidth = 16;

// Pads text that is already escaped (or the tool's own).
std::string padded(const std::string& text, size_t width) {
    std::string out(text);
    const size_t size = displayWidth(out);
    if (size < width) out.append(width - size, ' ');
    return out;
}

// Widest key of the codec's limits and features, so that all its types
// share one value column.
size_t keyWidth(const CodecSnapshot& codec) {
    size_t width = 0;
    for (const TypeSnapshot& type : codec.types) {
        for (const Entry& e : type.limits)
            width = std::max(width, displayWidth(shownText(e.first)));
        for (const Entry& e : type.featureValues) {
            width = std::max(width, displayWidth(shownText(e.first)));
        }
        for (const auto& f : type.featureFlags) {
            width = std::max(width, displayWidth(shownText(f.first)));
        }
    }
    return width;
}

// One group of a type: the label on its first row only.
template <typename Rows, typename Value>
void renderGroup(const char* label, const Rows& rows, size_t width, Value value,
                 std::ostream& out) {
    bool first = true;
    for (const auto& row : rows) {
        out << "      " << padded(first ? label : "", kGroupLabelWidth)
            << padded(shownText(row.first), width + 2) << value(row.second) << '\n';
        first = false;
    }
}

void renderCodec(const CodecSnapshot& codec, std::ostream& out) {
    out << "  " << shownText(codec.name) << '\n';
    const size_t width = keyWidth(codec);
    if (codec.types.empty()) out << "    (no media types)\n";
    for (const TypeSnapshot& type : codec.types) {
        out << "    " << shownText(type.name) << '\n';
        if (type.limits.empty() && type.featureFlags.empty() && type.featureValues.empty()) {
            out << "      (no limits or features)\n";
        }
        renderGroup("limits", type.limits, width, shownText, out);
        renderGroup(
            "features", type.featureFlags, width,
            [](bool required) { return required ? "required" : "optional"; }, out);
        renderGroup("feature values", type.featureValues, width, shownText, out);
    }
    bool first = true;
    for (const std::string& quirk : codec.quirks) {
        out << "    " << padded(first ? "quirks" : "", kGroupLabelWidth + 2) << shownText(quirk)
            << '\n';
        first = false;
    }
}

void renderSection(const char* title, const std::vector<const CodecSnapshot*>& codecs,
                   bool encoders, std::ostream& out) {
    bool first = true;
    for (const CodecSnapshot* codec : codecs) {
        if (codec->isEncoder != encoders) continue;
        out << '\n';
        if (first) out << title << '\n';
        renderCodec(*codec, out);
        first = false;
    }
}

}  // namespace

void renderText(const Catalogue& catalogue, const std::vector<const CodecSnapshot*>& codecs,
                std::ostream& out) {
    size_t decoders = 0;
    for (const CodecSnapshot& codec : catalogue.codecs) decoders += codec.isEncoder ? 0 : 1;
    const size_t encoders = catalogue.codecs.size() - decoders;

    out << padded("root", kHeaderLabelWidth) << escapeText(catalogue.root) << '\n';
    out << padded("status", kHeaderLabelWidth) << describeStatus(catalogue.status);
    if (catalogue.mainListMissing) {
        out << ", " << missingMainListText(catalogue);
    } else if (catalogue.status != velmora::kStatusOk) {
        out << ", the main codec list failed and the codec map is empty";
    }
    out << '\n';
    // Each top-level file that stopped, in check's words: the main list's
    // failure, and a performance list or profiling results that lost their
    // later entries.
    for (const FileStop& stop : fileStops(catalogue)) {
        if (stop.which == velmora::ConfigFile::kMainList) {
            out << padded("failure", kHeaderLabelWidth) << escapeText(describeStop(stop)) << '\n';
            continue;
        }
        out << padded("stopped", kHeaderLabelWidth)
            << escapeText(describeStop(stop) + "; the later entries of " + stop.topLevelFile +
                          " are lost")
            << '\n';
    }
    out << padded("codecs", kHeaderLabelWidth) << countOf(decoders, "decoder") << ", "
        << countOf(encoders, "encoder");
    if (codecs.size() != catalogue.codecs.size()) out << ", " << codecs.size() << " shown";
    out << '\n';

    out << "\nSettings\n";
    if (catalogue.settings.empty()) out << "  (none)\n";
    size_t width = 0;
    for (const Entry& s : catalogue.settings)
        width = std::max(width, displayWidth(shownText(s.first)));
    for (const Entry& s : catalogue.settings) {
        out << "  " << padded(shownText(s.first), width + 2) << shownText(s.second) << '\n';
    }

    renderSection("Decoders", codecs, false, out);
    renderSection("Encoders", codecs, true, out);
}

}  // namespace mediacodecs
