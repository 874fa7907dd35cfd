// SPDX-License-Identifier: Apache-2.0
// The text form of explain: one entry a line, each write an indented line
// below it, as cli/Explain.h shows.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check/Escape.h"
#include "cli/ExplainParts.h"

namespace mediacodecs {

namespace {

using velmora::ChangeKind;
using velmora::ConfigFile;

std::string location(const std::string& file, uint32_t line, uint32_t column) {
    std::string out = escapeText(file);
    if (line != 0) out += ':' + std::to_string(line) + ':' + std::to_string(column);
    return out;
}

// "(changed by the performance list)" when a write came from a file other
// than the main list.
std::string changedBy(const std::vector<const Write*>& writes) {
    bool performance = false;
    bool profiling = false;
    for (const Write* write : writes) {
        performance = performance || write->which() == ConfigFile::kPerformanceList;
        profiling = profiling || write->which() == ConfigFile::kProfilingResults;
    }
    if (performance && profiling) {
        return " (changed by the performance list and the profiling results)";
    }
    if (performance) return " (changed by the performance list)";
    if (profiling) return " (changed by the profiling results)";
    return "";
}

class TextWriter {
  public:
    TextWriter(const std::optional<Failure>& failure, std::ostream& out)
        : mFailure(failure), mOut(out) {}

    void writes(const std::vector<const Write*>& list, std::optional<Group> group) {
        for (const Write* write : list) line(*write, group);
    }

    // onTypeLine: the write stands under its type's line, where a codec's
    // creation is the addition of its first type.
    void line(const Write& write, std::optional<Group> group, bool onTypeLine = false) {
        const auto value = [&](const std::optional<std::string>& v) {
            return shownText(group ? valueText(*group, v.value_or("")) : v.value_or(""));
        };
        std::string where = location(write.file(), write.line, write.column);
        std::string action;
        switch (write.kind) {
            case ChangeKind::kCodecCreated:
                action = std::string("created as ") +
                         (write.value == std::string("encoder") ? "an encoder" : "a decoder");
                break;
            case ChangeKind::kCodecUpdated:
                action = "updated";
                break;
            case ChangeKind::kCodecKindChanged:
                action = std::string("made ") +
                         (write.value == std::string("encoder") ? "an encoder" : "a decoder") +
                         " by its type " + shownText(write.key.str());
                break;
            case ChangeKind::kQuirksCleared:
                action = "quirks left by an earlier top-level file cleared (" +
                         write.oldValue.value_or("") + ")";
                break;
            case ChangeKind::kCodecMapEmptied:
                if (mFailure) {
                    where = location(mFailure->file, mFailure->line, mFailure->column);
                    action = "lost: the main codec list failed here (" +
                             escapeText(mFailure->message) + ") and the codec map was emptied";
                } else {
                    action = "lost: the main codec list failed and the codec map was emptied";
                }
                break;
            case ChangeKind::kTypeAdded:
            case ChangeKind::kQuirkAdded:
                action = "added";
                break;
            default:
                action = "wrote " + value(write.value);
                if (write.oldValue) action += ", replaced " + value(write.oldValue);
        }
        if (write.kind == ChangeKind::kCodecCreated && onTypeLine) action = "added";
        if (write.which() != ConfigFile::kMainList && write.kind != ChangeKind::kCodecMapEmptied) {
            action += std::string(" (") + fileRole(write.which()) + ")";
        }
        mOut << "  " << where << ": " << action << '\n';
    }

  private:
    const std::optional<Failure>& mFailure;
    std::ostream& mOut;
};

const char* groupLabel(Group group) {
    switch (group) {
        case Group::kLimit:
            return "limit";
        case Group::kFeatureFlag:
            return "feature";
        case Group::kFeatureValue:
            break;
    }
    return "feature value";
}

}  // namespace

void renderCodecText(const ExplainedCodec& codec, const ExplainRequest& request,
                     const std::optional<Failure>& failure, std::ostream& out) {
    TextWriter writer(failure, out);
    out << "codec " << shownText(codec.name) << ": " << (codec.isEncoder ? "encoder" : "decoder");
    if (!codec.inCatalogue) out << ", not in the catalogue";
    // Reopening a codec changes nothing by itself; what the reopening
    // element wrote shows under its entries.
    std::vector<const Write*> changes;
    for (const Write* write : codec.writes) {
        if (write->kind != ChangeKind::kCodecUpdated) changes.push_back(write);
    }
    out << changedBy(changes) << '\n';
    writer.writes(codec.writes, std::nullopt);
    for (const ExplainedType& type : codec.types) {
        if (!request.type.empty() && type.name != request.type) continue;
        if (request.key.empty()) {
            out << "type " << shownText(type.name)
                << (type.inCatalogue ? "" : " (not in the catalogue)") << changedBy(type.writes)
                << '\n';
            for (const Write* write : type.writes) writer.line(*write, std::nullopt, true);
        }
        for (const Explained& entry : type.entries) {
            if (!request.key.empty() && entry.key != request.key) continue;
            out << groupLabel(entry.group) << ' ' << shownText(type.name) << ' '
                << shownText(entry.key);
            if (entry.value) {
                out << " = " << shownText(valueText(entry.group, *entry.value));
            } else {
                out << " (not in the catalogue)";
            }
            out << changedBy(entry.writes) << '\n';
            writer.writes(entry.writes, entry.group);
        }
    }
    if (!request.type.empty()) return;
    for (const ExplainedQuirk& quirk : codec.quirks) {
        out << "quirk " << shownText(quirk.name);
        if (quirk.count == 0) out << " (not in the catalogue)";
        if (quirk.count > 1) out << " (" << quirk.count << " times)";
        out << changedBy(quirk.writes) << '\n';
        writer.writes(quirk.writes, std::nullopt);
    }
}

void renderSettingsText(const std::vector<ExplainedSetting>& settings, std::ostream& out) {
    const std::optional<Failure> none;
    TextWriter writer(none, out);
    if (settings.empty()) out << "no settings\n";
    for (const ExplainedSetting& setting : settings) {
        out << "setting " << shownText(setting.name);
        if (setting.value) {
            out << " = " << shownText(*setting.value);
        } else {
            out << " (not in the catalogue)";
        }
        out << changedBy(setting.writes) << '\n';
        writer.writes(setting.writes, std::nullopt);
    }
}

}  // namespace mediacodecs
