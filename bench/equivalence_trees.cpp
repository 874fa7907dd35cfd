// SPDX-License-Identifier: Apache-2.0
// gen-equivalence-trees: writes the device trees on which bench/equivalence
// compares two builds of the library, one directory per tree, and a list of
// their roots.
//
//   gen-equivalence-trees [--seed N] [--random N] [--mutated N] [--fuzz DIR] OUTDIR
//
// The trees:
//   careful-NNNN, medium-NNNN, wild-NNNN
//                  random documents for all three top-level files and a few
//                  include files: random Setting, MediaCodec, Type, Quirk,
//                  Limit and Feature attribute sets (valid ones, valid ones
//                  with one change, and arbitrary ones), near-miss element
//                  and limit names, elements in the wrong section, good and
//                  bad includes (recursive ones too), boolean texts of every
//                  kind, values longer than a string's inline buffer,
//                  truncated files and stray bytes. A careful tree makes a
//                  fiftieth of a wild one's mistakes and a medium one a
//                  seventh, so that their loads get deep into the catalogue
//                  before anything fails.
//   mutated-NNNN   the benchmark's typical tree (a different seed each) with
//                  a few start tags changed: an element renamed, an attribute
//                  renamed, dropped, added or given another value, a Limit's
//                  attributes replaced, a tag dropped or repeated.
//   fuzz-NAME      each input of the fuzz corpus DIR, laid out as the fuzz
//                  target does, and fuzzmut-NAME-K, the same with mutations.
//   bench-typical, bench-large  the benchmark's own trees.
// The list OUTDIR/roots.txt names every root, one a line. The same options
// write the same bytes.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "Random.h"
#include "TreeGenerator.h"

namespace {

using velmora::bench::DeviceTree;
using velmora::bench::Random;
using velmora::bench::TreeFile;

// Texts are written into attribute values as they stand: the entity
// references among them are meant.
constexpr const char* kCodecNames[] = {
    "acme.video.decoder",
    "acme.video.encoder",
    "lumen.audio.decoder",
    "lumen.audio.encoder",
    "ortho.video.decoder.secure-and-tunnelled-playback",
    "",
    "Acme.video.decoder",
    "quill&amp;co.decoder",
};
// The codec, type and setting tables each mix short names, names too long for an inline buffer and
// an empty one. Generators usually append a counter to the drawn text, so a name seen in a tree is
// mostly one of these plus a suffix, such as video/x-acme-12.
constexpr const char* kTypeNames[] = {
    "video/x-acme",
    "video/x-acme-hd",
    "audio/x-lumen",
    "audio/x-lumen-surround-extended-layout",
    "",
};
constexpr const char* kSettingNames[] = {
    "render-queue-depth",
    "low-power-mode",
    "secure-session-limit",
    "a-setting-name-longer-than-the-inline-buffer",
    "",
};
// One pool serves every attribute that takes a free value, whatever the attribute means. A limit
// with the right attributes can therefore still carry a value of the wrong kind, such as a bitrate
// of "pixels".
constexpr const char* kValues[] = {
    "",
    "0",
    "1",
    "10",
    "1-10",
    "32000-640000",
    "pixels",
    "blocks",
    "Pixels",
    "pixel",
    "linear",
    "log",
    "1x1-4096x2304",
    "a-value-longer-than-the-thirty-nine-byte-inline-buffer",
    "a&amp;b",
    "&lt;x&gt;",
    "\xc3\xa9",
    "  spaced  ",
    "32000,44100,48000",
    "-",
    "8x8",
    "30",
    "1-2",
    "0-100",
    "0.5-2",
    "&#9;tab",
};
constexpr const char* kBooleans[] = {
    "true", "TRUE", "True", "yes", "Yes",   "YES",  "y",
    "Y",    "1",    "0",    "01",  "false", "no",   "",
    " 1",   "1 ",   "2",    "-1",  "tru",   "yess", "99999999999999999999999",
    "0x1",
};
// validLimit picks the attributes by comparing these exact texts. A name added here without a
// branch there would be written with nothing but its name attribute.
constexpr const char* kLimitNames[] = {
    "aspect-ratio",
    "bitrate",
    "block-count",
    "blocks-per-second",
    "complexity",
    "frame-rate",
    "quality",
    "size",
    "measured-blocks-per-second",
    "measured-frame-rate-320x240",
    "measured-frame-rate-1920x1080-and-beyond",
    "measured-frame-rate-",
    "channel-count",
    "concurrent-instances",
    "sample-rate",
    "alignment",
    "block-size",
};
// None of these matches a branch of validLimit, so an otherwise unchanged Limit with such a name
// carries the name attribute alone.
constexpr const char* kNearLimitNames[] = {
    "Bitrate",
    "bitrat",
    "bitrates",
    "size-",
    "siz",
    "sizes",
    "measured-frame-rate",
    "measured-frame-rat-",
    "Measured-frame-rate-1x1",
    "aspect-ratios",
    "aspect_ratio",
    "qualit",
    "qualityy",
    "complexity2",
    "channel-counts",
    "sample-rates",
    "alignmen",
    "block-sizes",
    "block",
    "blocks-per-secon",
    "measured-blocks-per-second2",
    "frame-rate-",
    "",
    "performance-point-1x1",
    "a",
    "a-very-long-limit-name-beyond-the-inline-buffer",
    "concurrent-instance",
    "sample-rat",
    "BLOCK-SIZE",
    "complexity-range",
    "max-channel-count",
};
constexpr const char* kLimitAttrs[] = {"name",    "min",   "max", "range", "value",
                                       "default", "scale", "in",  "ranges"};
// Some of these have a meaning on other elements, as type and update do on MediaCodec. Drawn
// there, they can repeat an attribute the tag already has, which is not well-formed XML.
constexpr const char* kUnknownAttrs[] = {"Max",  "minimum", "rangee", "values", "inn",
                                         "type", "update",  "x",      "href",   "Name"};
constexpr const char* kFeatureNames[] = {
    "adaptive-playback",
    "secure-playback",
    "tunneled-playback",
    "intra-refresh",
    "a-feature-name-longer-than-the-inline-buffer",
    "",
};
constexpr const char* kFeatureAttrs[] = {"name", "optional", "required", "value"};
constexpr const char* kQuirkNames[] = {"flush-drops-pending-frames", "needs-flush-before-stop", "",
                                       "a-quirk-name-longer-than-the-inline-buffer"};
constexpr const char* kIncludeNames[] = {"media_codecs_inc0.xml", "media_codecs_inc1.xml",
                                         "media_codecs_inc2.xml", "media_codecs_inc3.xml"};
constexpr const char* kBadHrefs[] = {
    "media_codecs_missing.xml",
    "media_codecs_inc0.XML",
    "../media_codecs_inc0.xml",
    "media_codecs_",
    "media_codecs_.xml",
    "inc0.xml",
    "media codecs.xml",
    "media_codecs_inc0.xml.bak",
    "",
    "media_codecs_inc0.xm",
    "/etc/media_codecs_inc0.xml",
};
constexpr const char* kNearElements[] = {
    "limit",    "Limits",     "LIMIT",       "Limi",        "Feature_",  "feature",
    "Features", "mediacodec", "MediaCodecs", "MediaCodec2", "Types",     "type",
    "Quirks",   "quirk",      "Setting2",    "setting",     "Settings2", "Decoder",
    "Encoder",  "decoders",   "Includes",    "include",     "Include2",  "T",
    "L",        "MediaCode",  "Typ",         "Featur",      "Quirk_",    "Limit-",
};
constexpr const char* kConfigDirs[] = {"odm/etc", "vendor/etc", "etc"};

// The kind of children to generate: kTop holds sections, kSettings holds Setting elements, kCodecs
// holds MediaCodec elements, kCodec holds what stands inside one, and kType holds limits and
// features.
enum class Context { kTop, kSettings, kCodecs, kCodec, kType };

// Appends one attribute with a leading space, so that results can be strung together directly
// behind an element name. The value is not escaped, so a double quote in it would end the
// attribute early.
void attr(std::string* out, const char* name, const char* value) {
    *out += ' ';
    *out += name;
    *out += "=\"";
    *out += value;
    *out += '"';
}

// Random documents. A careful document (noise 2) makes few mistakes, so
// that its load gets deep into the catalogue before anything fails; a wild
// one (noise 100) makes them everywhere. Names that a careful main list
// creates are what its update documents reopen.
class RandomDocument {
  public:
    // The caller's random source is shared, not copied, and must outlive this object. Draws made
    // here and by the caller form one sequence, so adding, removing or reordering a draw changes
    // everything generated after it for the same seed.
    RandomDocument(Random* random, unsigned noise) : mRandom(*random), mNoise(noise) {}

    // Writes one top-level document. The codec, type and setting names collected so far stay in
    // the object between calls, so the main list has to be generated before the update documents
    // that are meant to reopen its names.
    std::string document(bool update) {
        mUpdate = update;
        std::string out = mRandom.chance(30) ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" : "";
        // The same text goes into the start and the end tag, so a misnamed root is still
        // well-formed and tests how the name is handled rather than the XML syntax.
        const char* root = noise(10) ? mRandom.pick(kNearElements) : "MediaCodecs";
        out += std::string("<") + root + ">\n";
        children(Context::kTop, 0, &out);
        out += std::string("</") + root + ">\n";
        return out;
    }

    // The children suit one randomly chosen context, while an Include can be written in any
    // context. Including a file thus often brings in elements that do not belong at that place.
    std::string includeFile() {
        mUpdate = noise(30);
        std::string out = "<Included>\n";
        const Context contexts[] = {Context::kTop, Context::kSettings, Context::kCodecs,
                                    Context::kCodec, Context::kType};
        children(mRandom.pick(contexts), 1, &out);
        out += "</Included>\n";
        return out;
    }

    // The attributes of one Limit: a valid set for its name, a valid set with
    // one change, or any set at all.
    std::string limitAttributes() {
        // The name is chosen before the attributes because validLimit depends on it.
        const char* name = noise(25) ? mRandom.pick(kNearLimitNames) : mRandom.pick(kLimitNames);
        std::vector<std::string> attrs;
        // Mode 0 is a valid set, 1 a valid set with one change, 2 an arbitrary set. At noise 100
        // about a third of the limits fall to each; at noise 2 the first draw succeeds for 132 of
        // 10000, so nearly all stay valid.
        const unsigned mode = noise(66) ? (mRandom.chance(50) ? 1 : 2) : 0;
        if (mode == 2) {
            for (const char* a : kLimitAttrs) {
                // At this point name gets a value from the general pool like the others. The next
                // step usually replaces it, which leaves about 9% of arbitrary sets with such a
                // stray name and about 1% with none.
                if (mRandom.chance(strcmp(a, "name") == 0 ? 90 : 22)) {
                    attrs.push_back(named(a, value()));
                }
            }
            if (mRandom.chance(90)) {
                // Most arbitrary sets still carry the limit's name.
                attrs.erase(std::remove_if(attrs.begin(), attrs.end(),
                                           [](const std::string& a) {
                                               // The entries come from named and so begin with a
                                               // space, which is why the six characters compared
                                               // include it. The leading space also keeps
                                               // attributes that merely end in "name" from
                                               // matching.
                                               return a.compare(0, 6, " name=") == 0;
                                           }),
                            attrs.end());
                attrs.push_back(named("name", name));
            }
        } else {
            attrs.push_back(named("name", name));
            validLimit(name, &attrs);
            if (mode == 1) {
                // The single change is a removal in 40% of cases, which may hit the name itself, a
                // further known attribute in about 51%, and an unknown one in about 9%. A further
                // known attribute may repeat one that is already there.
                if (!attrs.empty() && mRandom.chance(40)) {
                    attrs.erase(attrs.begin() + static_cast<long>(mRandom.below(attrs.size())));
                } else if (mRandom.chance(85)) {
                    attrs.push_back(named(mRandom.pick(kLimitAttrs), value()));
                } else {
                    attrs.push_back(named(mRandom.pick(kUnknownAttrs), value()));
                }
            }
        }
        // This draw is independent of the mode, so even a valid set can gain an unknown attribute.
        if (noise(3)) attrs.push_back(named(mRandom.pick(kUnknownAttrs), value()));
        return joined(&attrs);
    }

    // Builds the attributes of one Feature. RandomDocument uses it for its own elements and
    // mutateOnce uses it to replace those of an existing tag.
    std::string featureAttributes() {
        std::vector<std::string> attrs;
        if (!noise(8)) attrs.push_back(named("name", mRandom.pick(kFeatureNames)));
        // A careful Feature names at most one of "optional" and "required".
        const size_t flag = noise(50) ? 2 : mRandom.below(2);
        for (const char* a : kFeatureAttrs) {
            if (strcmp(a, "name") == 0) continue;
            const bool isFlag = strcmp(a, "optional") == 0 || strcmp(a, "required") == 0;
            // Skips the flag that was not chosen. With flag 0, required gives true != false and is
            // skipped, while optional gives true != true and stays.
            if (isFlag && flag != 2 && (flag == 0) != (strcmp(a, "optional") == 0)) continue;
            // A permitted flag is still left out half the time, so features without either flag
            // occur at every noise level.
            if (mRandom.chance(isFlag ? 50 : 30)) {
                attrs.push_back(
                    named(a, strcmp(a, "value") == 0 ? value() : mRandom.pick(kBooleans)));
            }
        }
        if (noise(4)) attrs.push_back(named(mRandom.pick(kUnknownAttrs), "1"));
        return joined(&attrs);
    }

  private:
    // Draws a mistake that a wild document makes in percent of cases, scaled down by mNoise. For
    // noise(10), a wild document hits 1000 of 10000, a medium one 150 (1.5%) and a careful one 20
    // (0.2%).
    bool noise(unsigned percent) { return mRandom.below(10000) < percent * mNoise; }

    // Writes a random number of elements for context. It and element call each other, with depth
    // growing by one per nesting level.
    void children(Context context, int depth, std::string* out) {
        // Elements per context: a handful, a type's limits and features more.
        const size_t lo = context == Context::kType ? 2 : 1;
        const size_t hi = context == Context::kType ? 10 : context == Context::kCodec ? 5 : 6;
        // The depth limit is what ends the recursion: element may switch to any context, even back
        // to kTop, so the contexts alone set no bound. Below the limit a type gets 2 to 10
        // children, a codec 1 to 5 and the others 1 to 6.
        const size_t n = depth > 5 ? 0 : lo + mRandom.below(hi - lo + 1);
        for (size_t i = 0; i < n; ++i) element(context, depth, out);
    }

    // A fresh name, or (when reopening, or by mistake) one already used.
    std::string codecName(bool reopen) {
        // Reopening falls through to a new name when no codec has been recorded yet, as in an
        // update document of a tree without a main list.
        if ((reopen && !mCodecs.empty()) || (!reopen && noise(15) && !mCodecs.empty())) {
            const size_t i = mRandom.below(mCodecs.size());
            return mCodecs[i].first;
        }
        // Without the counter the name comes from a small table, so separate elements can end up
        // with the same one.
        if (noise(30)) return mRandom.pick(kCodecNames);
        // The counter is shared by codecs, types and settings and runs on across documents, so a
        // numbered name does not come up again by accident.
        std::string name = std::string(mRandom.pick(kCodecNames)) + "." + std::to_string(mNext++);
        return name;
    }

    // One element meant for context; now and then one meant for another
    // context, a near-miss name, or an include.
    void element(Context context, int depth, std::string* out) {
        // Two spaces per level, with the root's children at depth 0 indented by two.
        const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
        *out += indent;
        if (mRandom.chance(3)) *out += "<!-- a comment -->";
        // A misnamed element is always a self-closing leaf, so it never hides other elements
        // inside it.
        if (noise(6)) {
            const char* name = mRandom.pick(kNearElements);
            *out += std::string("<") + name;
            if (mRandom.chance(50)) attr(out, "name", mRandom.pick(kLimitNames));
            *out += "/>\n";
            return;
        }
        // The fixed one percent does not depend on the noise, so careful trees include files too.
        // The noise part adds up to three percent more.
        if (mRandom.chance(1) || noise(3)) {
            include(out);
            return;
        }
        // The switch applies to this element and, through the recursion, to its children; the
        // siblings keep the caller's context. The draw may also return the context that was
        // already set.
        if (noise(10)) {
            const Context any[] = {Context::kTop, Context::kSettings, Context::kCodecs,
                                   Context::kCodec, Context::kType};
            context = mRandom.pick(any);
        }
        switch (context) {
            case Context::kTop: {
                // Decoders and Encoders take the same children, so about two sections in three
                // hold codecs.
                const unsigned which = static_cast<unsigned>(mRandom.below(3));
                const char* name = which == 0 ? "Settings" : which == 1 ? "Decoders" : "Encoders";
                *out += std::string("<") + name + ">\n";
                children(which == 0 ? Context::kSettings : Context::kCodecs, depth + 1, out);
                *out += indent + "</" + name + ">\n";
                return;
            }
            case Context::kSettings: {
                *out += "<Setting";
                std::string name = mRandom.pick(kSettingNames);
                // Only an update document reopens settings, and only when an earlier one was
                // recorded; otherwise the element declares a setting of its own.
                const bool reopen = mUpdate && !mSettings.empty() && !noise(20);
                if (reopen) {
                    name = mSettings[mRandom.below(mSettings.size())];
                } else if (!noise(30)) {
                    // Only numbered names are recorded for reopening. A bare table name stays out
                    // of mSettings, but it can recur by being drawn again.
                    name += "." + std::to_string(mNext++);
                    mSettings.push_back(name);
                }
                if (!noise(10)) attr(out, "name", name.c_str());
                if (!noise(15)) attr(out, "value", value());
                // A reopening element normally says update="true". In the noisy case the text
                // comes from kBooleans, which can turn the intended update into something else.
                if (reopen) {
                    attr(out, "update", noise(20) ? mRandom.pick(kBooleans) : "true");
                } else if (noise(20)) {
                    attr(out, "update", mRandom.pick(kBooleans));
                }
                if (noise(4)) attr(out, mRandom.pick(kUnknownAttrs), "1");
                *out += "/>\n";
                return;
            }
            case Context::kCodecs: {
                *out += "<MediaCodec";
                std::vector<std::string> attrs;
                const bool reopen = mUpdate && !noise(20);
                const std::string name = codecName(reopen);
                // The size of the list stands for "not found" until the search below finds the
                // name.
                size_t codec = mCodecs.size();
                for (size_t i = 0; i < mCodecs.size(); ++i) {
                    if (mCodecs[i].first == name) codec = i;
                }
                // The name is recorded even if the element is then written without its name
                // attribute, so a later document can try to reopen a codec that was never declared
                // under it.
                if (codec == mCodecs.size()) mCodecs.emplace_back(name, std::vector<std::string>());
                // This has to be set before typeName is called below, because typeName reads and
                // extends the type list of the codec at this index. An index stays valid when
                // mCodecs grows, where a pointer might not.
                mCodec = codec;
                if (!noise(8)) attrs.push_back(named("name", name.c_str()));
                // The noise draw selects the rate: a wild document writes the attribute in about
                // 74% of cases (0.4 * 50 + 0.6 * 90), a careful one in nearly 90%.
                if (mRandom.chance(noise(40) ? 50 : 90)) {
                    attrs.push_back(named("type", typeName(reopen).c_str()));
                }
                if (reopen) {
                    attrs.push_back(named("update", noise(20) ? mRandom.pick(kBooleans) : "true"));
                } else if (noise(25)) {
                    attrs.push_back(named("update", mRandom.pick(kBooleans)));
                }
                if (noise(4)) attrs.push_back(named(mRandom.pick(kUnknownAttrs), "x"));
                *out += joined(&attrs) + ">\n";
                const bool saved = mReopen;
                // Type elements among the children read this to choose between existing and new
                // type names. The old value is put back afterwards because a MediaCodec element
                // can be nested in another one by a context switch.
                mReopen = reopen;
                children(Context::kCodec, depth + 1, out);
                mReopen = saved;
                *out += indent + "</MediaCodec>\n";
                return;
            }
            case Context::kCodec:
            case Context::kType: {
                // One draw splits the range. In a codec, 0-24 gives a Type, 25-37 a Quirk, 38-74 a
                // Limit and 75-99 a Feature. In a type the first two do not apply, so 0-74 gives a
                // Limit.
                const unsigned which = static_cast<unsigned>(mRandom.below(100));
                if (context == Context::kCodec && which < 25) {
                    *out += "<Type";
                    if (!noise(8)) attr(out, "name", typeName(mReopen).c_str());
                    // This does not depend on the noise: about a fifth of the Type elements carry
                    // an update attribute even in careful trees.
                    if (mRandom.chance(20)) attr(out, "update", mRandom.pick(kBooleans));
                    if (noise(4)) attr(out, mRandom.pick(kUnknownAttrs), "x");
                    *out += ">\n";
                    children(Context::kType, depth + 1, out);
                    *out += indent + "</Type>\n";
                } else if (context == Context::kCodec && which < 38) {
                    *out += "<Quirk";
                    if (!noise(10)) attr(out, "name", mRandom.pick(kQuirkNames));
                    if (noise(5)) attr(out, mRandom.pick(kUnknownAttrs), "x");
                    *out += "/>\n";
                } else if (which < 75) {
                    *out += "<Limit" + limitAttributes();
                    closeLeaf(Context::kType, depth, indent, "Limit", out);
                } else {
                    *out += "<Feature" + featureAttributes();
                    closeLeaf(Context::kType, depth, indent, "Feature", out);
                }
                return;
            }
        }
    }

    // A type of the current codec: a fresh one, or one it has when reopening
    // (or by mistake).
    std::string typeName(bool reopen) {
        // Null when no codec has been generated yet, for instance for a Type that stands outside
        // any MediaCodec. The name is then always a new one and is not recorded.
        std::vector<std::string>* types =
            mCodec < mCodecs.size() ? &mCodecs[mCodec].second : nullptr;
        // When reopening, a wild document takes an existing type in 80% of cases and a careful one
        // in 99.6%. For a codec being declared, the reuse is the mistake and happens in at most
        // 15%.
        if (types != nullptr && !types->empty() && (reopen ? !noise(20) : noise(15))) {
            return (*types)[mRandom.below(types->size())];
        }
        std::string name = mRandom.pick(kTypeNames);
        if (!noise(30)) name += "-" + std::to_string(mNext++);
        if (types != nullptr) types->push_back(name);
        return name;
    }

    // Now and then a leaf element gets children of its own.
    void closeLeaf(Context context, int depth, const std::string& indent, const char* name,
                   std::string* out) {
        // The rate is fixed, so careful trees contain such leaves as well. Near the depth limit
        // the element is written open but may stay empty.
        if (mRandom.chance(3)) {
            *out += ">\n";
            children(context, depth + 1, out);
            *out += indent + "</" + name + ">\n";
        } else {
            *out += "/>\n";
        }
    }

    // Writes an Include element. The file it names may itself hold an Include of any of the four
    // files, which is how chains and cycles arise.
    void include(std::string* out) {
        *out += "<Include";
        if (!noise(8)) {
            attr(out, "href", noise(20) ? mRandom.pick(kBadHrefs) : mRandom.pick(kIncludeNames));
        }
        if (noise(4)) attr(out, mRandom.pick(kUnknownAttrs), "x");
        *out += "/>\n";
    }

    // Returns one attribute as text with its leading space, which joined and the name test in
    // limitAttributes rely on.
    std::string named(const char* name, const char* value) {
        std::string a;
        attr(&a, name, value);
        return a;
    }

    // The attributes in a random order, as one text.
    std::string joined(std::vector<std::string>* items) {
        // A Fisher-Yates shuffle from the back: position i - 1 is swapped with one of the
        // positions 0 to i - 1, itself included. It reorders the caller's list in place.
        for (size_t i = items->size(); i > 1; --i) {
            std::swap((*items)[i - 1], (*items)[mRandom.below(i)]);
        }
        std::string out;
        for (const std::string& a : *items) out += a;
        return out;
    }

    const char* value() { return mRandom.pick(kValues); }

    // Appends the attributes that suit the limit's name; the caller has already added the name
    // itself. Only the choice of attributes is valid here, since most values come from the general
    // pool.
    void validLimit(const char* name, std::vector<std::string>* attrs) {
        const std::string n(name);
        const bool range = n == "aspect-ratio" || n == "bitrate" || n == "block-count" ||
                           n == "blocks-per-second" || n == "complexity" || n == "frame-rate" ||
                           n == "quality" || n == "size" || n == "measured-blocks-per-second" ||
                           n.compare(0, 20, "measured-frame-rate-") == 0;
        if (range) {
            // A range can be written in three forms: as one range text, as a single value, or as a
            // min and max pair. One form is chosen per limit, and in the pair min may be the
            // larger.
            switch (mRandom.below(3)) {
                case 0:
                    attrs->push_back(named("range", value()));
                    break;
                case 1:
                    attrs->push_back(named("value", value()));
                    break;
                default:
                    attrs->push_back(named("min", value()));
                    attrs->push_back(named("max", value()));
                    break;
            }
            if (n == "quality" || n == "complexity") attrs->push_back(named("default", value()));
            if (n == "quality" && mRandom.chance(50)) attrs->push_back(named("scale", value()));
            if (n == "aspect-ratio") {
                const char* in = mRandom.chance(50) ? "pixels" : "blocks";
                attrs->push_back(named("in", noise(15) ? value() : in));
            }
            // This extra attribute is added at every noise level, so a small share of the range
            // limits in careful trees have it too.
            if (mRandom.chance(10)) attrs->push_back(named("ranges", value()));
        } else if (n == "channel-count" || n == "concurrent-instances") {
            attrs->push_back(named("max", value()));
        } else if (n == "sample-rate") {
            attrs->push_back(named("ranges", value()));
        } else if (n == "alignment" || n == "block-size") {
            attrs->push_back(named("value", value()));
        }
    }

    Random& mRandom;
    // Percent of the full mistake rate.
    unsigned mNoise;
    // Set at the start of each document or include file; it decides whether codecs and settings
    // reopen recorded names.
    bool mUpdate = false;
    // Whether the enclosing MediaCodec element reopens its codec.
    bool mReopen = false;
    // Codec names used so far, each with its type names; the current one.
    std::vector<std::pair<std::string, std::vector<std::string>>> mCodecs;
    // An index into mCodecs. It lies past the end while the list is empty, and typeName checks for
    // that.
    size_t mCodec = 0;
    // Holds the numbered names only, in the order of their creation.
    std::vector<std::string> mSettings;
    size_t mNext = 0;
};

// Damages a file now and then: cut short, or a stray byte.
void damage(Random* random, std::string* content) {
    if (content->empty()) return;
    if (random->chance(3)) content->resize(random->below(content->size()));
    if (random->chance(2)) {
        // A stray < or & breaks the markup, a quote or > can move the end of a value or tag, the
        // two control characters are not allowed in XML 1.0, and 0xff never occurs in UTF-8.
        const char strays[] = {'<', '&', '\0', '\x01', '"', '>', '\xff'};
        (*content)[random->below(content->size())] = random->pick(strays);
    }
}

// Builds one tree from one seed. All documents come from the same RandomDocument, in the order
// main list, performance list, profiling results, includes, so that the later ones can refer to
// names from the earlier ones.
DeviceTree randomTree(uint64_t seed, unsigned noise) {
    Random random(seed);
    RandomDocument doc(&random, noise);
    DeviceTree tree;
    std::vector<std::string> dirs;
    auto add = [&](const std::string& path, std::string content) {
        // The content arrives by value, so copies of one include file in several directories are
        // damaged independently. Wild trees pass every file to damage; the others pass about one
        // in five, without which few of them would stay intact.
        if (noise == 100 || random.chance(20)) damage(&random, &content);
        tree.files.push_back(TreeFile{path, std::move(content)});
    };
    // About 7% of the trees get no main list at all, which covers loads where that file is
    // missing.
    if (random.chance(93)) {
        const std::string dir = random.pick(kConfigDirs);
        dirs.push_back(dir);
        if (random.chance(3)) {
            // A directory of that name is no regular file: the search goes on.
            add(dir + "/media_codecs.xml/placeholder", "");
            const std::string other = random.pick(kConfigDirs);
            // If the same directory is drawn again, no file is added, because the path cannot be a
            // directory and a regular file at once.
            if (other != dir) {
                dirs.push_back(other);
                add(other + "/media_codecs.xml", doc.document(false));
            }
        } else {
            add(dir + "/media_codecs.xml", doc.document(false));
        }
        // A second main list in another directory shows which one the search takes. That directory
        // is not added to dirs, so it receives include files only if another top-level file put it
        // there.
        if (random.chance(10)) {
            const std::string other = random.pick(kConfigDirs);
            if (other != dir) add(other + "/media_codecs.xml", doc.document(false));
        }
    }
    if (random.chance(70)) {
        const std::string dir = random.pick(kConfigDirs);
        dirs.push_back(dir);
        add(dir + "/media_codecs_performance.xml", doc.document(true));
    }
    if (random.chance(65)) {
        dirs.push_back("data/misc/media");
        add("data/misc/media/media_codecs_profiling_results.xml", doc.document(true));
    } else if (random.chance(8)) {
        // The profiling results path is opened without a search, so a
        // directory there opens and then fails to read.
        add("data/misc/media/media_codecs_profiling_results.xml/placeholder", "");
    }
    // Two top-level files can share a directory. Without removing the repeats, each include file
    // would be added twice under one path; sorting comes first because unique only drops
    // neighbours that are equal.
    std::sort(dirs.begin(), dirs.end());
    dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
    for (const char* name : kIncludeNames) {
        // Leaving a file out makes correctly spelled hrefs point at nothing. At noise 2 the test
        // is false, so a careful tree has all four in each recorded directory.
        if (noise > 2 && random.chance(15)) continue;
        // Generated once per name, so each directory starts from the same text whichever top-level
        // file leads to it.
        const std::string content = doc.includeFile();
        for (const std::string& dir : dirs) add(dir + "/" + name, content);
    }
    return tree;
}

// A start tag of a document: where it stands, its name and attributes.
struct Tag {
    // begin and end are offsets into the scanned text and hold only until that text is changed.
    size_t begin = 0;
    size_t end = 0;  // one past '>'
    std::string name;
    // A list rather than a map, so that the order and any repeated names survive being read and
    // written back.
    std::vector<std::pair<std::string, std::string>> attrs;
    bool selfClosing = false;
};

// The start tags of a document as this project's generators write them
// (attribute values in double quotes); anything else is skipped.
std::vector<Tag> startTags(const std::string& text) {
    std::vector<Tag> tags;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        // Requiring a letter after the < passes over end tags, comments and the XML declaration.
        if (at + 1 >= text.size() || !isalpha(static_cast<unsigned char>(text[at + 1]))) continue;
        Tag tag;
        tag.begin = at;
        size_t p = at + 1;
        while (p < text.size() && !isspace(static_cast<unsigned char>(text[p])) && text[p] != '/' &&
               text[p] != '>') {
            ++p;
        }
        tag.name = text.substr(at + 1, p - at - 1);
        // Stays false when the text ends before the tag does, as in a truncated file, and the
        // incomplete tag is then left out of the result.
        bool ok = false;
        while (p < text.size()) {
            while (p < text.size() && isspace(static_cast<unsigned char>(text[p]))) ++p;
            if (p >= text.size()) break;
            if (text[p] == '>') {
                tag.end = p + 1;
                ok = true;
                break;
            }
            if (text.compare(p, 2, "/>") == 0) {
                tag.end = p + 2;
                tag.selfClosing = true;
                ok = true;
                break;
            }
            const size_t eq = text.find("=\"", p);
            if (eq == std::string::npos) break;
            const size_t close = text.find('"', eq + 2);
            if (close == std::string::npos) break;
            // For min="1" this stores min and 1, the 2 skipping the equals sign and the opening
            // quote. Entity references stay undecoded, so writeTag can put the value back as it
            // was.
            tag.attrs.emplace_back(text.substr(p, eq - p), text.substr(eq + 2, close - eq - 2));
            p = close + 1;
        }
        if (ok) tags.push_back(std::move(tag));
    }
    return tags;
}

// The inverse of startTags for one tag, except that the white space between attributes becomes a
// single space.
std::string writeTag(const Tag& tag) {
    std::string out = "<" + tag.name;
    for (const auto& a : tag.attrs) attr(&out, a.first.c_str(), a.second.c_str());
    out += tag.selfClosing ? "/>" : ">";
    return out;
}

// Changes one start tag of one file.
void mutateOnce(Random* random, RandomDocument* doc, DeviceTree* tree) {
    if (tree->files.empty()) return;
    // A reference, so the replacement at the end changes the tree's own file.
    std::string& text = tree->files[random->below(tree->files.size())].content;
    // The text is scanned anew on each call because an earlier change may have shifted the offsets
    // of all the tags behind it.
    std::vector<Tag> tags = startTags(text);
    if (tags.empty()) return;
    Tag tag = tags[random->below(tags.size())];
    const size_t begin = tag.begin;
    const size_t end = tag.end;
    std::string replacement;
    switch (random->below(9)) {
        case 0:  // element renamed; an open tag's end tag keeps the old name
            tag.name = random->pick(kNearElements);
            replacement = writeTag(tag);
            break;
        case 1:  // attribute renamed
            if (!tag.attrs.empty()) {
                const char* names[] = {"name",     "min",    "max",  "range",  "value",
                                       "default",  "scale",  "in",   "ranges", "optional",
                                       "required", "update", "type", "href",   "Name"};
                // The new name is drawn without looking at the tag's other attributes, so it may
                // repeat one of them or even equal the old name.
                tag.attrs[random->below(tag.attrs.size())].first = random->pick(names);
            }
            replacement = writeTag(tag);
            break;
        case 2:  // attribute dropped
            if (!tag.attrs.empty()) {
                tag.attrs.erase(tag.attrs.begin() +
                                static_cast<long>(random->below(tag.attrs.size())));
            }
            replacement = writeTag(tag);
            break;
        case 3:  // attribute added
            tag.attrs.emplace_back(random->pick(kLimitAttrs), random->pick(kValues));
            replacement = writeTag(tag);
            break;
        case 4:  // another value
            if (!tag.attrs.empty()) {
                auto& a = tag.attrs[random->below(tag.attrs.size())];
                // About 30% become a boolean text, 35% another value from the pool, and 35% the
                // old value with a pool value appended, so that 30 can become 3010.
                a.second = random->chance(30)   ? random->pick(kBooleans)
                           : random->chance(50) ? random->pick(kValues)
                                                : a.second + random->pick(kValues);
            }
            replacement = writeTag(tag);
            break;
        case 5:  // a Limit's or Feature's attributes replaced
            // The generated attribute text begins with its own space, or is empty, so it can
            // follow the element name directly. Other elements gain an update attribute instead.
            if (tag.name == "Limit" || tag.name == "Feature") {
                replacement =
                    "<" + tag.name +
                    (tag.name == "Limit" ? doc->limitAttributes() : doc->featureAttributes()) +
                    (tag.selfClosing ? "/>" : ">");
            } else {
                tag.attrs.emplace_back("update", random->pick(kBooleans));
                replacement = writeTag(tag);
            }
            break;
        case 6:  // dropped (leaves only)
            // An open tag is written back unchanged, since dropping it alone would leave its end
            // tag without a partner.
            replacement = tag.selfClosing ? "" : writeTag(tag);
            break;
        case 7:  // repeated (leaves only)
            replacement = writeTag(tag) + (tag.selfClosing ? writeTag(tag) : "");
            break;
        default:  // update flipped
            // Only the exact text "true" becomes "false"; any other text, such as "yes" or "0",
            // becomes "true".
            for (auto& a : tag.attrs) {
                if (a.first == "update") a.second = a.second == "true" ? "false" : "true";
            }
            if (tag.name == "MediaCodec" || tag.name == "Setting") {
                tag.attrs.emplace_back("update", random->pick(kBooleans));
            }
            replacement = writeTag(tag);
            break;
    }
    text.replace(begin, end - begin, replacement);
}

// Applies one to four changes to the tree in place. The RandomDocument serves only as a source of
// Limit and Feature attributes, at the full mistake rate; no documents are generated from it.
void mutate(uint64_t seed, DeviceTree* tree) {
    Random random(seed);
    RandomDocument doc(&random, 100);
    const size_t n = 1 + random.below(4);
    for (size_t i = 0; i < n; ++i) mutateOnce(&random, &doc, tree);
}

// Reads the whole file in binary mode, so that fuzz inputs keep every byte. The result is false
// only when the file cannot be opened, and *out is then left alone.
bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    *out = buffer.str();
    return true;
}

// FNV-1a: a seed from a file name that every build computes alike.
uint64_t nameHash(const std::string& name) {
    uint64_t h = 0xcbf29ce484222325ULL;
    // The cast makes bytes from 0x80 up hash alike whether char is signed or not, and the unsigned
    // product wraps at 64 bits by definition.
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

// A fuzz input as the fuzz target lays it out.
DeviceTree fuzzTree(const std::string& data) {
    DeviceTree tree;
    velmora::fuzz::splitInput(
        reinterpret_cast<const uint8_t*>(data.data()), data.size(),
        [&](size_t part, const uint8_t* bytes, size_t length) {
            // The length is passed explicitly, so zero bytes inside a part are kept.
            const std::string content(reinterpret_cast<const char*>(bytes), length);
            tree.files.push_back(TreeFile{velmora::fuzz::kPartPaths[part], content});
            // An include part is stored under two paths with the same content.
            if (velmora::fuzz::isIncludePart(part)) {
                tree.files.push_back(TreeFile{velmora::fuzz::includeCopyPath(part), content});
            }
        });
    return tree;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1;
    size_t randomCount = 2000;
    size_t mutatedCount = 300;
    std::string fuzzDir;
    int arg = 1;
    // Options are read as pairs of name and value, and the first argument without a leading --
    // ends them, so they all have to stand before OUTDIR.
    for (; arg + 1 < argc && strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        if (strcmp(argv[arg], "--seed") == 0) {
            seed = strtoull(argv[arg + 1], nullptr, 10);
        } else if (strcmp(argv[arg], "--random") == 0) {
            randomCount = strtoull(argv[arg + 1], nullptr, 10);
        } else if (strcmp(argv[arg], "--mutated") == 0) {
            mutatedCount = strtoull(argv[arg + 1], nullptr, 10);
        } else if (strcmp(argv[arg], "--fuzz") == 0) {
            fuzzDir = argv[arg + 1];
        } else {
            // At least two arguments are left here, so the count check after the loop fails and
            // the usage text is printed.
            break;
        }
    }
    if (argc - arg != 1) {
        fprintf(stderr,
                "usage: gen-equivalence-trees [--seed N] [--random N] [--mutated N] [--fuzz DIR] "
                "OUTDIR\n");
        return 2;
    }
    const std::string out = argv[arg];
    std::vector<std::string> roots;
    std::string error;
    // Writes one tree and records its root once that has succeeded. A failure ends the program
    // with status 1 before roots.txt is written at the end of main.
    auto write = [&](const std::string& label, const DeviceTree& tree) {
        const std::string root = out + "/" + label;
        if (!velmora::bench::writeDeviceTree(tree, root, &error)) {
            fprintf(stderr, "gen-equivalence-trees: %s\n", error.c_str());
            exit(1);
        }
        roots.push_back(root);
    };
    char label[64];
    for (size_t i = 0; i < randomCount; ++i) {
        static const char* const kKinds[] = {"careful", "medium", "wild"};
        static const unsigned kNoise[] = {2, 15, 100};
        // The kinds take turns and share a number per round: i = 7 gives medium-0002. With the
        // default of 2000 there are 667 careful, 667 medium and 666 wild trees.
        snprintf(label, sizeof label, "%s-%04zu", kKinds[i % 3], i / 3);
        // Each tree has its own seed, so its content does not depend on how many trees are
        // written. The factor keeps neighbouring values of --seed from sharing trees unless the
        // count exceeds 1000003.
        write(label, randomTree(seed * 1000003 + i, kNoise[i % 3]));
    }
    const size_t typicalBytes = velmora::bench::treeSizeBytes(velmora::bench::TreeSize::kTypical);
    for (size_t i = 0; i < mutatedCount; ++i) {
        snprintf(label, sizeof label, "mutated-%04zu", i);
        DeviceTree tree = velmora::bench::generateDeviceTree(seed * 7919 + i, typicalBytes);
        mutate(seed * 104729 + i, &tree);
        write(label, tree);
    }
    if (!fuzzDir.empty()) {
        std::vector<std::string> inputs;
        for (const auto& entry : std::filesystem::directory_iterator(fuzzDir)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path().filename().string());
        }
        // A directory iterator promises no order, so the names are sorted to make the list come
        // out the same on each run.
        std::sort(inputs.begin(), inputs.end());
        for (const std::string& name : inputs) {
            std::string data;
            // An input that cannot be opened is left out without a message, together with its
            // mutated variants.
            if (!readFile(fuzzDir + "/" + name, &data)) continue;
            write("fuzz-" + name, fuzzTree(data));
            for (size_t k = 0; k < 8; ++k) {
                // mutate works in place, so each variant starts from a newly built tree instead of
                // piling its changes on those of the one before.
                DeviceTree tree = fuzzTree(data);
                // The seed depends on the option, the variant and the input's name, not on its
                // position. Adding or removing other corpus files therefore leaves the mutations
                // of this one as they were.
                mutate(seed * 31 + k * 1009 + nameHash(name) % 100003, &tree);
                write("fuzzmut-" + name + "-" + std::to_string(k), tree);
            }
        }
    }
    // These two trees use the benchmark's fixed seed and ignore --seed, so they are the same in
    // every run.
    write("bench-typical",
          velmora::bench::generateDeviceTree(velmora::bench::kDefaultSeed, typicalBytes));
    write("bench-large", velmora::bench::generateDeviceTree(
                             velmora::bench::kDefaultSeed,
                             velmora::bench::treeSizeBytes(velmora::bench::TreeSize::kLarge)));

    std::ofstream list(out + "/roots.txt");
    // The roots begin with OUTDIR as it was given, so a relative OUTDIR yields a list that has to
    // be read from the same working directory.
    for (const std::string& root : roots) list << root << "\n";
    printf("%zu trees in %s\n", roots.size(), out.c_str());
    return 0;
}
