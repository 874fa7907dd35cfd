// Taking the snapshot: one load through the root-directory constructor, then
// every query copied into plain standard types.

#include "Catalogue.h"

#include <cstring>
#include <map>

#include "MediaCodecsXmlParser.h"
#include "VelmoraLog.h"

namespace mediacodecs {

using velmora::AString;

// Runs one parser over a root directory and flattens its answers into strings, vectors and
// numbers, so the result holds nothing that refers back to the parser or its collector. The
// remaining functions interpret those plain values. devicePath strips the prefix that
// loadCatalogue computed, and classifyTopLevelFile recognises a top-level file by how its path
// ends. mainListFailure combines the load status, that classification and endedLoad to pick out
// one message.
const char kProfilingResultsPath[] = "/data/misc/media/media_codecs_profiling_results.xml";

namespace {

// Passing the length copies exactly size() bytes, whether or not a null byte is among them.
std::string str(const AString& s) {
    return std::string(s.c_str(), s.size());
}

// The length test has to come first: the subtraction is unsigned and would wrap for an s shorter
// than the suffix.
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

Catalogue loadCatalogue(const std::string& root) {
    Catalogue catalogue;
    catalogue.root = root;
    catalogue.prefix = root;
    // "/tmp/tree//" becomes "/tmp/tree" and "/" becomes "". The empty test guards back(), which is
    // undefined on an empty string.
    while (!catalogue.prefix.empty() && catalogue.prefix.back() == '/') {
        catalogue.prefix.pop_back();
    }

    // Declared before the parser, which is given its address, so it is destroyed after the parser.
    velmora::DiagnosticCollector collector;
    const velmora::MediaCodecsXmlParser parser(root.c_str(), &collector);
    catalogue.status = parser.initCheck();

    std::map<AString, AString> settings;
    parser.getGlobalSettings(&settings);
    for (const auto& setting : settings) {
        catalogue.settings.emplace_back(str(setting.first), str(setting.second));
    }

    std::vector<AString> names;
    parser.getCodecNames(&names);
    for (const AString& name : names) {
        velmora::CodecInfo info;
        // A name whose lookup fails is left out entirely instead of appearing as an empty codec.
        if (parser.getCodecInfo(name.c_str(), &info) != velmora::kStatusOk) continue;
        CodecSnapshot codec;
        codec.name = str(name);
        codec.isEncoder = info.isEncoder;
        for (const velmora::TypeInfo& type : info.types) {
            TypeSnapshot snapshot;
            snapshot.name = str(type.name);
            for (const auto& limit : type.limitDetails) {
                snapshot.limits.emplace_back(str(limit.first), str(limit.second));
            }
            for (const auto& feature : type.featureValues) {
                snapshot.featureValues.emplace_back(str(feature.first), str(feature.second));
            }
            for (const auto& feature : type.featureFlags) {
                snapshot.featureFlags.emplace_back(str(feature.first), feature.second);
            }
            codec.types.push_back(std::move(snapshot));
        }
        std::vector<AString> quirks;
        // A failed quirk lookup, by contrast, keeps the codec and leaves its quirk list empty.
        if (parser.getQuirks(name.c_str(), &quirks) == velmora::kStatusOk) {
            for (const AString& quirk : quirks) codec.quirks.push_back(str(quirk));
        }
        catalogue.codecs.push_back(std::move(codec));
    }

    for (const velmora::Diagnostic& d : collector.diagnostics()) {
        // The values are matched to the fields by position, so this list must follow the field
        // order of DiagnosticSnapshot.
        catalogue.diagnostics.push_back(DiagnosticSnapshot{d.priority, str(d.message), str(d.file),
                                                           d.line, d.column, str(d.topLevelFile)});
    }
    return catalogue;
}

std::string statusName(int32_t status) {
    switch (status) {
        case velmora::kStatusOk:
            return "OK";
        case velmora::kStatusNotLoaded:
            return "NOT_LOADED";
        case velmora::kStatusNotFound:
            return "NOT_FOUND";
        case velmora::kStatusInvalid:
            return "INVALID";
        case velmora::kStatusReadError:
            return "READ_ERROR";
        case velmora::kStatusMalformed:
            return "MALFORMED";
        case velmora::kStatusInternalError:
            return "INTERNAL_ERROR";
        default:
            return "UNKNOWN";
    }
}

std::string describeStatus(int32_t status) {
    return statusName(status) + " (" + std::to_string(status) + ")";
}

// With prefix "/tmp/dev", "/tmp/dev/etc/a.xml" gives "/etc/a.xml", while "/tmp/device/a.xml" stays
// whole because an "i", not a "/", follows the prefix. With an empty prefix the path comes back as
// it is.
std::string devicePath(const Catalogue& catalogue, const std::string& fullPath) {
    const std::string& prefix = catalogue.prefix;
    if (fullPath.compare(0, prefix.size(), prefix) == 0 && fullPath.size() > prefix.size() &&
        fullPath[prefix.size()] == '/') {
        return fullPath.substr(prefix.size());
    }
    return fullPath;
}

// The leading "/" in each suffix demands the whole file name, so "/etc/my_media_codecs.xml" is
// kOther. The profiling results must match their full device path, not just the name.
TopLevelFile classifyTopLevelFile(const std::string& fullPath) {
    if (endsWith(fullPath, "/media_codecs.xml")) return TopLevelFile::kMainList;
    if (endsWith(fullPath, "/media_codecs_performance.xml")) return TopLevelFile::kPerformanceList;
    if (endsWith(fullPath, kProfilingResultsPath)) return TopLevelFile::kProfilingResults;
    return TopLevelFile::kOther;
}

bool endedLoad(const DiagnosticSnapshot& diagnostic) {
    static const char kUnableToOpen[] = "unable to open media codecs configuration xml file: ";
    // sizeof counts the terminating null, hence the - 1. The test relies on the exact wording of
    // the message, so the two must change together.
    return diagnostic.priority >= velmora::kLogError ||
           diagnostic.message.compare(0, sizeof kUnableToOpen - 1, kUnableToOpen) == 0;
}

// The result points into catalogue.diagnostics, so it is valid only while the catalogue lives and
// that vector is unchanged.
const DiagnosticSnapshot* mainListFailure(const Catalogue& catalogue) {
    if (catalogue.status == velmora::kStatusOk) return nullptr;
    for (const DiagnosticSnapshot& d : catalogue.diagnostics) {
        if (classifyTopLevelFile(d.topLevelFile) == TopLevelFile::kMainList && endedLoad(d)) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace mediacodecs
