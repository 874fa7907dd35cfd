// SPDX-License-Identifier: Apache-2.0
#include "TreeGenerator.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <utility>

#include "Random.h"

namespace velmora {
namespace bench {

namespace {

// Builds a device tree of codec XML files in memory from a seed and a byte target, and can write
// it to disk. generateDeviceTree runs one Generator, whose single random stream decides names,
// types, limits and features, so an added or moved draw changes what is drawn after it. The
// include files are made first, then the main list, the performance list and the profiling
// results, because the last two refer to codecs and setting names gathered on the way. The tree's
// counts rise as the elements are written, so a new kind of element must update them too.
constexpr const char* kVendors[] = {"acme",  "lumen", "corvid", "tessel",
                                    "orrin", "quill", "brask",  "velder"};
// This list and the audio one must both hold eight names, since newCodec wraps its index with % 8.
constexpr const char* kVideoFamilies[] = {"kestrel", "heron", "osprey", "wren",
                                          "plover",  "tern",  "shrike", "merlin"};
constexpr const char* kAudioFamilies[] = {"marl",  "loam",   "flint", "chalk",
                                          "shale", "basalt", "tuff",  "gneiss"};
constexpr const char* kVariants[] = {"secure", "lowlat", "hq", "sw", "hw", "tunnel", "lite"};
// writeCodec indexes this list with % 6, so its length and that number go together.
constexpr const char* kQuirks[] = {"needs-input-copy",  "flush-before-eos", "drops-first-frame",
                                   "output-aligned-64", "slow-reconfigure", "no-eos-timestamp"};
constexpr const char* kMaxSizes[] = {"1920x1088", "2048x1152", "3840x2160", "4096x2304",
                                     "7680x4320"};
constexpr const char* kBlockSizes[] = {"8x8", "16x16", "32x32"};
// writeMeasured picks a run of neighbours from these eight; its bounds assume that length.
constexpr const char* kMeasuredSizes[] = {"176x144", "320x240",  "352x288",   "640x360",
                                          "720x480", "1280x720", "1920x1080", "3840x2160"};
constexpr const char* kSampleRates[] = {
    "8000,11025,16000,22050,32000,44100,48000",
    "7350,8000,11025,12000,16000,22050,24000,32000,44100,48000,64000,88200,96000",
    "8000-48000",
    "16000,24000,48000",
};
constexpr const char* kRateModes[] = {"VBR,CBR", "VBR,CBR,CQ", "CQ"};

// Include files aim at this many bytes each.
constexpr size_t kIncludeFileBytes = 64 * 1024;

// What must be remembered of a codec once its XML is written, so that later files can update it by
// the same name and types.
struct CodecModel {
    std::string name;
    bool encoder = false;
    bool video = false;
    std::vector<std::string> types;
};

// The value is copied without escaping, so it must hold no double quote, ampersand or less-than
// sign. The leading space separates it from whatever stands before.
void appendAttr(std::string* out, const char* name, const std::string& value) {
    out->push_back(' ');
    out->append(name);
    out->append("=\"");
    out->append(value);
    out->push_back('"');
}

std::string num(uint64_t n) {
    return std::to_string(n);
}

// Meant for one run: names, codecs and settings pile up in the members, and the tree it fills
// belongs to the caller. The file-building methods depend on each other through those members, so
// run fixes their order.
class Generator {
  public:
    Generator(uint64_t seed, DeviceTree* tree) : mRandom(seed), mSeed(seed), mTree(tree) {}

    void run(size_t targetBytes);

  private:
    std::string newCodecName(const char* vendor, bool video, const char* family, bool encoder);
    CodecModel newCodec(bool video, bool encoder);
    void writeLimit(std::string* out, const char* indent, const char* name,
                    std::initializer_list<std::pair<const char*, std::string>> attrs);
    void writeTypeBody(std::string* out, const char* indent, const CodecModel& codec,
                       const std::string& type);
    void writeCodec(std::string* out, const CodecModel& codec);
    std::string includeFile(bool video, size_t budget);
    void writeMeasured(std::string* out, const char* indent);
    void writeCodecUpdate(std::string* out, const CodecModel& codec);
    std::string performanceList();
    std::string profilingResults();
    std::string mainList(const std::vector<std::string>& includes);
    void addFile(const std::string& devicePath, std::string content);

    Random mRandom;
    uint64_t mSeed;
    DeviceTree* mTree;
    // Every codec name handed out so far, over all files of the tree.
    std::set<std::string> mNames;
    // In order of creation: audio includes, video includes, then the main list's own decoders. The
    // update files walk it in that order.
    std::vector<CodecModel> mCodecs;
    // Filled by mainList; profilingResults reads the first one and so must come later.
    std::vector<std::string> mSettingNames;
};

std::string Generator::newCodecName(const char* vendor, bool video, const char* family,
                                    bool encoder) {
    std::string base = std::string(vendor) + (video ? ".video." : ".audio.") + family +
                       (encoder ? ".encoder" : ".decoder");
    if (mRandom.chance(40)) {
        base.push_back('.');
        base.append(mRandom.pick(kVariants));
    }
    std::string name = base;
    // insert reports false for a name already taken, and the loop then tries the next number. A
    // second acme.audio.marl.decoder becomes acme.audio.marl.decoder.2, a third ends in .3. The
    // loop ends with the name already recorded.
    for (unsigned serial = 2; !mNames.insert(name).second; ++serial) {
        name = base + "." + num(serial);
    }
    return name;
}

CodecModel Generator::newCodec(bool video, bool encoder) {
    CodecModel codec;
    codec.video = video;
    codec.encoder = encoder;
    const char* vendor = mRandom.pick(kVendors);
    const auto& families = video ? kVideoFamilies : kAudioFamilies;
    // One to four distinct media types; most codecs handle one.
    const uint64_t roll = mRandom.between(0, 99);
    // Of the hundred rolls, 60 give one type, 20 give two, 12 give three and 8 give four.
    const size_t count = roll < 60 ? 1 : roll < 80 ? 2 : roll < 92 ? 3 : 4;
    const size_t first = mRandom.between(0, 7);
    for (size_t i = 0; i < count; ++i) {
        // Three and eight share no factor, so the steps cannot meet again within four types.
        // Starting at 6, the indices are 6, 1, 4 and 7.
        codec.types.push_back(std::string(video ? "video/x-" : "audio/x-") +
                              families[(first + i * 3) % 8]);
    }
    // The name carries the family of the first type, whatever other types the codec has.
    codec.name = newCodecName(vendor, video, families[first], encoder);
    return codec;
}

void Generator::writeLimit(std::string* out, const char* indent, const char* name,
                           std::initializer_list<std::pair<const char*, std::string>> attrs) {
    out->append(indent);
    out->append("<Limit");
    appendAttr(out, "name", name);
    for (const auto& attr : attrs) appendAttr(out, attr.first, attr.second);
    out->append(" />\n");
    ++mTree->counts.limits;
}

// Writes the limits and features of one type, chosen by whether the codec is video and whether it
// encodes. The type's name plays no part, so each type of a codec gets a body drawn afresh from
// the same rules.
void Generator::writeTypeBody(std::string* out, const char* indent, const CodecModel& codec,
                              const std::string& /*type*/) {
    Random& r = mRandom;
    // A null attr writes a Feature with a name only, and value is then ignored.
    auto feature = [&](const char* name, const char* attr, const std::string& value) {
        out->append(indent);
        out->append("<Feature");
        appendAttr(out, "name", name);
        if (attr != nullptr) appendAttr(out, attr, value);
        out->append(" />\n");
        ++mTree->counts.features;
    };

    if (codec.video) {
        // Doubling keeps both minimum sides even, from 2 to 64.
        writeLimit(out, indent, "size",
                   {{"min", num(r.between(1, 32) * 2) + "x" + num(r.between(1, 32) * 2)},
                    {"max", r.pick(kMaxSizes)}});
        writeLimit(out, indent, "alignment", {{"value", r.chance(70) ? "2x2" : "16x16"}});
        writeLimit(out, indent, "block-size", {{"value", r.pick(kBlockSizes)}});
        writeLimit(out, indent, "block-count", {{"range", "1-" + num(r.between(8160, 130560))}});
        // One body in five states the limit as min and max instead of a range, so that both
        // spellings occur in the tree. The audio bitrate below does the same.
        if (r.chance(20)) {
            writeLimit(out, indent, "blocks-per-second",
                       {{"min", "1"}, {"max", num(r.between(244800, 7833600))}});
        } else {
            writeLimit(out, indent, "blocks-per-second",
                       {{"range", "1-" + num(r.between(244800, 7833600))}});
        }
        writeLimit(out, indent, "bitrate", {{"range", "1-" + num(r.between(10, 200) * 1000000)}});
        if (r.chance(60)) {
            writeLimit(out, indent, "frame-rate", {{"range", "1-" + num(r.between(30, 960))}});
        }
        if (r.chance(30)) {
            writeLimit(out, indent, "concurrent-instances", {{"max", num(r.between(1, 32))}});
        }
        if (codec.encoder) {
            if (r.chance(50)) {
                writeLimit(
                    out, indent, "quality",
                    {{"range", "0-100"}, {"default", num(r.between(50, 95))}, {"scale", "linear"}});
            } else {
                // The default is at most 50 and the upper end at least 50, so the default always
                // lies within the range. The complexity limits keep to the same rule with 4 for
                // video and 5 for audio.
                writeLimit(out, indent, "quality",
                           {{"range", "0-" + num(r.between(50, 100))},
                            {"default", num(r.between(10, 50))}});
            }
            if (r.chance(40)) {
                writeLimit(
                    out, indent, "complexity",
                    {{"range", "0-" + num(r.between(4, 10))}, {"default", num(r.between(0, 4))}});
            }
            if (r.chance(10)) {
                writeLimit(out, indent, "aspect-ratio",
                           {{"range", "1:4-4:1"}, {"in", r.chance(50) ? "pixels" : "blocks"}});
            }
            // Half of these carry optional="true"; the others have no attribute, and the last
            // argument goes unused.
            feature("intra-refresh", r.chance(50) ? "optional" : nullptr, "true");
            feature("rate-modes", "value", r.pick(kRateModes));
            if (r.chance(30)) feature("temporal-layers", "value", "1-" + num(r.between(2, 4)));
        } else {
            if (r.chance(50)) feature("adaptive-resize", nullptr, "");
            if (r.chance(25)) feature("secure-path", "required", "true");
            if (r.chance(25)) feature("tunnel-render", "optional", "true");
            if (r.chance(15)) feature("partial-frames", "required", "false");
        }
    } else {
        // pick returns a reference into the temporary array made from the braces. num reads it
        // within the same expression, before the array is gone.
        writeLimit(out, indent, "channel-count", {{"max", num(r.pick({1, 2, 6, 8}))}});
        writeLimit(out, indent, "sample-rate", {{"ranges", r.pick(kSampleRates)}});
        if (r.chance(20)) {
            writeLimit(
                out, indent, "bitrate",
                {{"min", num(r.between(6, 32) * 1000)}, {"max", num(r.between(64, 510) * 1000)}});
        } else {
            // The low end stops at 32000 and the high end starts at 64000, so the range cannot be
            // inverted.
            writeLimit(
                out, indent, "bitrate",
                {{"range", num(r.between(6, 32) * 1000) + "-" + num(r.between(64, 510) * 1000)}});
        }
        if (codec.encoder) {
            writeLimit(
                out, indent, "complexity",
                {{"range", "0-" + num(r.between(5, 10))}, {"default", num(r.between(0, 5))}});
            if (r.chance(30)) {
                writeLimit(out, indent, "quality",
                           {{"range", "0-" + num(r.between(50, 100))},
                            {"default", num(r.between(10, 50))}});
            }
            feature("bitrate-modes", "value", r.pick(kRateModes));
        } else if (r.chance(40)) {
            feature("level-control", nullptr, "");
        }
    }
}

void Generator::writeCodec(std::string* out, const CodecModel& codec) {
    Random& r = mRandom;
    // A codec with one type always names it on the MediaCodec element. With several, half of them
    // do so, and the others put each type in a Type element.
    const bool firstByAttribute = codec.types.size() == 1 || r.chance(50);
    out->append("        <MediaCodec");
    appendAttr(out, "name", codec.name);
    if (firstByAttribute) appendAttr(out, "type", codec.types[0]);
    out->append(" >\n");
    // About three codecs in five get no quirk, the rest one to three.
    const uint64_t quirks = r.between(0, 100) < 60 ? 0 : r.between(1, 3);
    for (uint64_t i = 0; i < quirks; ++i) {
        out->append("            <Quirk");
        // The quirks follow from the length of the name and take no draw. Consecutive indices keep
        // up to three of them distinct: a name of 23 characters starts at 5 and goes on with 0 and
        // 1.
        appendAttr(out, "name", kQuirks[(codec.name.size() + i) % 6]);
        out->append(" />\n");
        ++mTree->counts.quirks;
    }
    // Index of the first type that still needs a Type element of its own.
    size_t next = 0;
    if (firstByAttribute) {
        // The first type's limits stand directly in the MediaCodec element.
        writeTypeBody(out, "            ", codec, codec.types[0]);
        next = 1;
    }
    for (; next < codec.types.size(); ++next) {
        out->append("            <Type");
        appendAttr(out, "name", codec.types[next]);
        out->append(" >\n");
        writeTypeBody(out, "                ", codec, codec.types[next]);
        out->append("            </Type>\n");
    }
    out->append("        </MediaCodec>\n");
    ++mTree->counts.codecs;
    mTree->counts.types += codec.types.size();
}

// Adds codecs until their text reaches budget, so the result exceeds it by part of the last codec
// and by the surrounding tags. Decoders and encoders are drawn mixed but collected apart, because
// the file groups them. A budget of zero gives a valid file without codecs.
std::string Generator::includeFile(bool video, size_t budget) {
    std::string decoders;
    std::string encoders;
    while (decoders.size() + encoders.size() < budget) {
        const bool encoder = mRandom.chance(40);
        CodecModel codec = newCodec(video, encoder);
        writeCodec(encoder ? &encoders : &decoders, codec);
        // Moved only after writeCodec has used it; the update files need it later.
        mCodecs.push_back(std::move(codec));
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    out.append(video ? "<!-- Video codecs of the generated device. -->\n"
                     : "<!-- Audio codecs of the generated device. -->\n");
    out.append("<Included>\n    <Decoders>\n");
    out.append(decoders);
    out.append("    </Decoders>\n    <Encoders>\n");
    out.append(encoders);
    out.append("    </Encoders>\n</Included>\n");
    return out;
}

void Generator::writeMeasured(std::string* out, const char* indent) {
    const size_t count = mRandom.between(3, 6);
    // Keeps the run of sizes inside the table: six sizes may start at 0 to 2, three at 0 to 5.
    const size_t first = mRandom.between(0, 8 - count);
    for (size_t i = first; i < first + count; ++i) {
        const uint64_t low = mRandom.between(20, 900);
        // The temporary name lives until writeLimit returns. The upper end is low plus at least 5,
        // so the range always rises.
        writeLimit(out, indent, (std::string("measured-frame-rate-") + kMeasuredSizes[i]).c_str(),
                   {{"range", num(low) + "-" + num(low + mRandom.between(5, 120))}});
    }
}

// Writes an entry marked update="true" that repeats the name and types of a codec generated
// earlier. Only measured frame rates go into it, and it raises codecUpdates, not the codec or type
// counts.
void Generator::writeCodecUpdate(std::string* out, const CodecModel& codec) {
    ++mTree->counts.codecUpdates;
    // With a single type the second test is skipped and takes no draw, and the short form is used.
    // Codecs with more types use it in 30 percent of cases and then update just one of them.
    if (codec.types.size() == 1 || mRandom.chance(30)) {
        // Updates one type, named on the MediaCodec element.
        out->append("        <MediaCodec");
        appendAttr(out, "name", codec.name);
        appendAttr(out, "type", codec.types[mRandom.between(0, codec.types.size() - 1)]);
        appendAttr(out, "update", "true");
        out->append(" >\n");
        writeMeasured(out, "            ");
    } else {
        out->append("        <MediaCodec");
        appendAttr(out, "name", codec.name);
        appendAttr(out, "update", "true");
        out->append(" >\n");
        for (const std::string& type : codec.types) {
            out->append("            <Type");
            appendAttr(out, "name", type);
            out->append(" >\n");
            writeMeasured(out, "                ");
            out->append("            </Type>\n");
        }
    }
    out->append("        </MediaCodec>\n");
}

std::string Generator::performanceList() {
    std::string decoders;
    std::string encoders;
    for (const CodecModel& codec : mCodecs) {
        // Audio codecs have no measured frame rates and are left out, so this list grows with the
        // video codecs alone.
        if (codec.video) writeCodecUpdate(codec.encoder ? &encoders : &decoders, codec);
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    out.append("<!-- Measured frame rates of the generated device's video codecs. -->\n");
    out.append("<MediaCodecs>\n    <Encoders>\n");
    out.append(encoders);
    out.append("    </Encoders>\n    <Decoders>\n");
    out.append(decoders);
    out.append("    </Decoders>\n</MediaCodecs>\n");
    return out;
}

std::string Generator::profilingResults() {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    out.append("<!-- Results of the device's own codec profiling run. -->\n");
    out.append("<MediaCodecs>\n    <Settings>\n        <Setting");
    // A setting that the main list does not have, with the seed as its value.
    appendAttr(&out, "name", "quillstream-profiling-stamp");
    appendAttr(&out, "value", num(mSeed));
    out.append(" />\n        <Setting");
    // Names a setting that the main list already has, so mainList must have run; otherwise the
    // vector would be empty.
    appendAttr(&out, "name", mSettingNames[0]);
    appendAttr(&out, "value", num(mRandom.between(1, 64)));
    appendAttr(&out, "update", "true");
    out.append(" />\n    </Settings>\n    <Decoders>\n");
    // Only the stamp is a new setting; the other changes an existing one.
    mTree->counts.settings += 1;
    size_t updated = 0;
    for (const CodecModel& codec : mCodecs) {
        if (!codec.video || codec.encoder) continue;
        writeCodecUpdate(&out, codec);
        // Stops after eight video decoders, so this file stays small however large the tree is.
        if (++updated == 8) break;
    }
    out.append("    </Decoders>\n</MediaCodecs>\n");
    return out;
}

std::string Generator::mainList(const std::vector<std::string>& includes) {
    static const char* const kSettings[][2] = {
        {"max-video-instances", "16"},   {"secure-buffer-kb", "8192"},
        {"low-ram-profile", "false"},    {"max-decoder-pixels", "8912896"},
        {"prefer-tunnel-render", "yes"}, {"encoder-input-buffers", "12"},
        {"audio-offload", "true"},       {"vendor-stamp", "3.2.0"},
    };
    std::string settings;
    // Drawn once, so all settings share one prefix, as in acme-max-video-instances.
    const char* vendor = mRandom.pick(kVendors);
    for (const auto& setting : kSettings) {
        std::string name = std::string(vendor) + "-" + setting[0];
        settings.append("        <Setting");
        appendAttr(&settings, "name", name);
        appendAttr(&settings, "value", setting[1]);
        settings.append(" />\n");
        mSettingNames.push_back(std::move(name));
        ++mTree->counts.settings;
    }

    std::string decoders;
    // Three decoders stand in the main list itself, so it holds codecs as well as includes.
    // Joining mCodecs here also brings them into the performance list.
    for (int i = 0; i < 3; ++i) {
        CodecModel codec = newCodec(true, false);
        writeCodec(&decoders, codec);
        mCodecs.push_back(std::move(codec));
    }

    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    out.append("<!-- Media codec list of a generated device tree (seed " + num(mSeed) + "). -->\n");
    out.append("<MediaCodecs>\n    <Settings>\n");
    out.append(settings);
    out.append("    </Settings>\n");
    for (const std::string& include : includes) {
        // The href is a bare file name, which works because run puts the includes in the main
        // list's directory.
        out.append("    <Include");
        appendAttr(&out, "href", include);
        out.append(" />\n");
        ++mTree->counts.includes;
    }
    out.append("    <Decoders>\n");
    out.append(decoders);
    out.append("    </Decoders>\n</MediaCodecs>\n");
    return out;
}

void Generator::addFile(const std::string& devicePath, std::string content) {
    // Paths carry no leading slash; writeDeviceTree puts the root and a slash in front.
    mTree->files.push_back(TreeFile{devicePath, std::move(content)});
    ++mTree->counts.files;
}

void Generator::run(size_t targetBytes) {
    // Shares of the whole: audio files, video files; the performance list
    // follows from the number of video codecs (about 0.6 of the video files).
    const size_t audioBytes = targetBytes * 22 / 100;
    // Multiplying first keeps the fraction from being lost: 102400 bytes give 46080 here and 22528
    // for audio.
    const size_t videoBytes = targetBytes * 45 / 100;

    struct Include {
        std::string name;
        std::string content;
    };
    std::vector<Include> includes;
    for (const bool video : {false, true}) {
        const size_t budget = video ? videoBytes : audioBytes;
        // Rounds to the nearest number of files, with at least one. At 2 MiB the video share is
        // 943718 bytes, which makes 14 files of 67408 bytes each.
        const size_t count =
            std::max<size_t>(1, (budget + kIncludeFileBytes / 2) / kIncludeFileBytes);
        for (size_t i = 0; i < count; ++i) {
            std::string name = video ? "media_codecs_video" : "media_codecs_audio";
            // A lone file keeps the plain name; several are numbered from _001.
            if (count > 1) {
                char serial[16];
                snprintf(serial, sizeof serial, "_%03zu", i + 1);
                name.append(serial);
            }
            name.append(".xml");
            includes.push_back(Include{name, includeFile(video, budget / count)});
        }
    }

    std::vector<std::string> names;
    for (const Include& include : includes) names.push_back(include.name);
    // Comes after the includes, whose names it lists, and before the performance and profiling
    // files, which need its decoders and setting names.
    addFile("vendor/etc/media_codecs.xml", mainList(names));
    for (Include& include : includes) {
        addFile("vendor/etc/" + include.name, std::move(include.content));
    }
    addFile("vendor/etc/media_codecs_performance.xml", performanceList());
    addFile("data/misc/media/media_codecs_profiling_results.xml", profilingResults());
}

// Creates each leading part of path in turn, then path itself. The search starts at index 1 so
// that an absolute path does not begin with an empty prefix: /tmp/t/etc gives /tmp, /tmp/t and
// /tmp/t/etc. A part that exists already is accepted.
bool makeDirectories(const std::string& path, std::string* error) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot create " + prefix + ": " + strerror(errno);
            return false;
        }
        // Tested after mkdir because the last round, with no slash left, creates the full path.
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

const char* treeSizeName(TreeSize size) {
    switch (size) {
        case TreeSize::kTypical:
            return "typical";
        case TreeSize::kLarge:
            return "large";
        case TreeSize::kHuge:
            return "huge";
    }
    return "?";
}

// Compares with treeSizeName, so the spelling is kept in one place; a new size must also join the
// list below. Case matters, and size is left untouched when nothing matches.
bool parseTreeSize(const char* text, TreeSize* size) {
    for (TreeSize s : {TreeSize::kTypical, TreeSize::kLarge, TreeSize::kHuge}) {
        if (strcmp(text, treeSizeName(s)) == 0) {
            *size = s;
            return true;
        }
    }
    return false;
}

// Targets for generateDeviceTree, not exact sizes: the shares in run and the overshoot of each
// include file move the real total.
size_t treeSizeBytes(TreeSize size) {
    switch (size) {
        case TreeSize::kTypical:
            return 100 * 1024;
        case TreeSize::kLarge:
            return 2 * 1024 * 1024;
        case TreeSize::kHuge:
            return 32 * 1024 * 1024;
    }
    return 0;
}

size_t DeviceTree::totalBytes() const {
    size_t total = 0;
    for (const TreeFile& file : files) total += file.content.size();
    return total;
}

DeviceTree generateDeviceTree(uint64_t seed, size_t targetBytes) {
    DeviceTree tree;
    // The temporary Generator writes straight into tree through its pointer and is gone before the
    // tree is returned.
    Generator(seed, &tree).run(targetBytes);
    return tree;
}

// Writes the files in order and stops at the first failure, leaving those already written in
// place. Existing files are overwritten, but others below root are not removed.
bool writeDeviceTree(const DeviceTree& tree, const std::string& root, std::string* error) {
    for (const TreeFile& file : tree.files) {
        const std::string path = root + "/" + file.devicePath;
        if (!makeDirectories(path.substr(0, path.rfind('/')), error)) return false;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
        // Closing flushes the buffer, so the single test below catches a failed open, write or
        // flush.
        out.close();
        if (!out) {
            *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

size_t bytesOnDisk(const std::string& root) {
    namespace fs = std::filesystem;
    std::error_code ec;
    size_t total = 0;
    // Errors land in ec instead of being thrown, and one in the walk ends it with the sum so far.
    // A root that cannot be opened gives 0.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) total += static_cast<size_t>(it->file_size(ec));
    }
    return total;
}

}  // namespace bench
}  // namespace velmora
