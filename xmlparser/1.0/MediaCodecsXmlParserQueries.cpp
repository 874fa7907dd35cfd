// SPDX-License-Identifier: Apache-2.0
// The catalogue's queries, the status names, and where each element name
// means something.

#include <array>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "MediaCodecsXmlParserInternal.h"
#include "VelmoraLog.h"

namespace velmora {

const char* statusName(status_t status) {
    switch (status) {
        case kStatusOk:
            return "OK";
        case kStatusNotLoaded:
            return "NOT_LOADED";
        case kStatusNotFound:
            return "NOT_FOUND";
        case kStatusInvalid:
            return "INVALID";
        case kStatusReadError:
            return "READ_ERROR";
        case kStatusMalformed:
            return "MALFORMED";
        case kStatusNoMemory:
            return "NO_MEMORY";
        case kStatusInternalError:
            return "INTERNAL_ERROR";
        default:
            return "UNKNOWN";
    }
}

uint32_t MediaCodecsXmlParser::sectionsWhereMeaningful(const char* name) {
    return homesOf(classifyElement(name));
}

const char* const* MediaCodecsXmlParser::elementsMeaningfulIn(Section section) {
    // One list a section, drawn from the table of elements,
    // in the table's order; the unused slots stay null and end each list.
    using List = std::array<const char*, kElementCount + 1>;
    static const std::array<List, kSectionInclude + 1> kLists = [] {
        std::array<List, kSectionInclude + 1> lists{};
        for (size_t s = 0; s < lists.size(); ++s) {
            size_t n = 0;
            for (const ElementRow& row : kElements) {
                if ((row.homes & (1u << s)) != 0) lists[s][n++] = row.name;
            }
        }
        return lists;
    }();
    return kLists[section <= kSectionInclude ? section : kSectionInclude].data();
}

const char* const* MediaCodecsXmlParser::attributesRecognizedBy(const char* name) {
    switch (classifyElement(name)) {
        case ElementName::kInclude:
            return attribute::kInclude;
        case ElementName::kSetting:
            return attribute::kSetting;
        case ElementName::kMediaCodec:
            return attribute::kMediaCodec;
        case ElementName::kType:
            return attribute::kType;
        case ElementName::kQuirk:
            return attribute::kQuirk;
        case ElementName::kLimit:
            return attribute::kLimit;
        case ElementName::kFeature:
            return attribute::kFeature;
        case ElementName::kSettings:
        case ElementName::kDecoders:
        case ElementName::kEncoders:
        case ElementName::kOther:
            break;
    }
    return attribute::kNone;
}

// ---------------------------------------------------------------------------
// Queries

// Each query makes its copy aside and hands it over only when it is whole, so
// that without memory the caller's object stays as it was.

void MediaCodecsXmlParser::getGlobalSettings(std::map<AString, AString>* settings) const {
    try {
        std::map<AString, AString> copy(globalSettings);
        settings->swap(copy);
    } catch (...) {
        // Out of memory: *settings as it was.
    }
}

namespace {

void logCodecNotFound(const char* name) noexcept {
    try {
        __velmora_log_print(kLogError, kTag, "Codec not found with name '%s'", name);
    } catch (...) {
        // The answer is the same whether the sink took the message or not.
    }
}

}  // namespace

status_t MediaCodecsXmlParser::getCodecInfo(const char* name, CodecInfo* info) const {
    try {
        const auto it = codecs.find(AString(name));
        if (it == codecs.end()) {
            logCodecNotFound(name);
            return kStatusNotFound;
        }
        CodecInfo copy(it->second);
        *info = std::move(copy);
        return kStatusOk;
    } catch (...) {
        return kStatusNoMemory;
    }
}

status_t MediaCodecsXmlParser::getQuirks(const char* name, std::vector<AString>* out) const {
    try {
        const auto it = quirks.find(AString(name));
        if (it == quirks.end()) {
            logCodecNotFound(name);
            return kStatusNotFound;
        }
        std::vector<AString> copy(it->second);
        out->swap(copy);
        return kStatusOk;
    } catch (...) {
        return kStatusNoMemory;
    }
}

status_t MediaCodecsXmlParser::getCodecNames(std::vector<AString>* names) const {
    try {
        std::vector<AString> copy;
        copy.reserve(codecs.size());
        for (const auto& entry : codecs) copy.push_back(entry.first);
        names->swap(copy);
        return kStatusOk;
    } catch (...) {
        return kStatusNoMemory;
    }
}

}  // namespace velmora
