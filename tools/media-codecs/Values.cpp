// SPDX-License-Identifier: Apache-2.0
#include "Values.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mediacodecs {

namespace {

// Checks the half-open span [from, to) and needs to <= s.size(). An empty span does not count as a
// number, and the callers rely on this to refuse a missing part: in "1920x" the height span runs
// from 5 to 5 and fails. Nothing is converted, so the digits may run to any length.
bool isDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// The shapes of single values.
enum class Shape {
    kInteger,  // 48000
    kNumber,   // 29.97 or 30
    kSize,     // 1920x1080
    kRatio,    // 16:9 (or a number)
};

// Splits at the first separator and wants digits alone on both sides. A second separator therefore
// lands in the right-hand part and fails: "1:2:3" leaves "2:3" to isDigits.
bool hasShape(const std::string& s, Shape shape) {
    const size_t n = s.size();
    switch (shape) {
        case Shape::kInteger:
            return isDigits(s, 0, n);
        case Shape::kNumber: {
            const size_t dot = s.find('.');
            // A number without a dot is tested whole. With a dot both sides need a digit, so
            // "29.97" passes while ".5" and "30." do not.
            return dot == std::string::npos ? isDigits(s, 0, n)
                                            : isDigits(s, 0, dot) && isDigits(s, dot + 1, n);
        }
        case Shape::kSize: {
            const size_t x = s.find('x');
            // A size has no one-part form, unlike a number or a ratio: "64" alone is refused.
            return x != std::string::npos && isDigits(s, 0, x) && isDigits(s, x + 1, n);
        }
        case Shape::kRatio:
            break;
    }
    // Only kRatio breaks out of the switch to get here; the other shapes have returned.
    const size_t colon = s.find(':');
    return colon == std::string::npos ? isDigits(s, 0, n)
                                      : isDigits(s, 0, colon) && isDigits(s, colon + 1, n);
}

// LOW-HIGH, or one value alone.
bool isRange(const std::string& s, Shape shape) {
    // No shape contains a dash, so the first one must be the divider: "64x64-1920x1080" gives two
    // sizes, and "1-2-3" fails on its second half, "2-3".
    const size_t dash = s.find('-');
    if (dash == std::string::npos) return hasShape(s, shape);
    return hasShape(s.substr(0, dash), shape) && hasShape(s.substr(dash + 1), shape);
}

// Comma-separated values or ranges.
bool isList(const std::string& s, Shape shape) {
    size_t from = 0;
    while (true) {
        const size_t comma = s.find(',', from);
        // An empty item reaches isRange as "" and fails, so an empty value, a doubled comma and a
        // trailing comma are all refused. After a trailing comma from equals s.size(), which
        // substr still accepts.
        if (!isRange(s.substr(from, comma == std::string::npos ? std::string::npos : comma - from),
                     shape)) {
            return false;
        }
        if (comma == std::string::npos) return true;
        from = comma + 1;
    }
}

// How many values the text may hold, where Shape says what each one looks like. limitValueProblem
// chooses hasShape, isRange or isList by it.
enum class Form { kValue, kRange, kList };

// The one table of limit values: the limitDetails key the load writes (a
// key ending in "-range" of the measured frame rates matches by prefix),
// the form and shape the codec framework reads, and the words for them.
struct ValueShape {
    const char* key;
    Form form;
    Shape shape;
    const char* words;
};

// Searched from the top, and the first matching entry decides. A key ending in a dash is a prefix;
// the others must equal the whole key.
const ValueShape kShapes[] = {
    {"size-range", Form::kRange, Shape::kSize, "a range of sizes such as 64x64-1920x1080"},
    {"alignment", Form::kValue, Shape::kSize, "a size such as 2x2"},
    {"block-size", Form::kValue, Shape::kSize, "a size such as 16x16"},
    {"block-count-range", Form::kRange, Shape::kInteger, "a range of numbers such as 1-8160"},
    {"blocks-per-second-range", Form::kRange, Shape::kInteger,
     "a range of numbers such as 1-489600"},
    {"measured-blocks-per-second-range", Form::kRange, Shape::kInteger,
     "a range of numbers such as 972000-1175040"},
    {"bitrate-range", Form::kRange, Shape::kInteger, "a range of numbers such as 1-40000000"},
    {"frame-rate-range", Form::kRange, Shape::kNumber, "a range of numbers such as 1-60"},
    {"measured-frame-rate-", Form::kRange, Shape::kNumber, "a range of numbers such as 120-155"},
    {"complexity-range", Form::kRange, Shape::kInteger, "a range of numbers such as 0-8"},
    {"complexity-default", Form::kValue, Shape::kInteger, "a number such as 4"},
    {"quality-range", Form::kRange, Shape::kInteger, "a range of numbers such as 0-100"},
    {"quality-default", Form::kValue, Shape::kInteger, "a number such as 80"},
    {"pixel-aspect-ratio-range", Form::kRange, Shape::kRatio, "a range of ratios such as 1:4-4:1"},
    {"block-aspect-ratio-range", Form::kRange, Shape::kRatio, "a range of ratios such as 1:8-8:1"},
    {"max-channel-count", Form::kValue, Shape::kInteger, "a number such as 2"},
    {"max-concurrent-instances", Form::kValue, Shape::kInteger, "a number such as 16"},
    {"sample-rate-ranges", Form::kList, Shape::kInteger,
     "a list of sample rates and ranges such as 8000,16000,44100-48000"},
};

// These are the names of limits, not the detail keys of kShapes: "bitrate" here, "bitrate-range"
// there. Neither table is derived from the other, so a new limit has to be entered in both.
const char* const kKnownLimits[] = {
    "aspect-ratio",
    "bitrate",
    "block-count",
    "blocks-per-second",
    "complexity",
    "frame-rate",
    "quality",
    "size",
    "measured-blocks-per-second",
    "channel-count",
    "concurrent-instances",
    "sample-rate",
    "alignment",
    "block-size",
};

// The measured frame rates are an open family, recognised by this prefix in isKnownLimit. They are
// therefore absent from kKnownLimits and from what knownLimitNames returns.
constexpr char kMeasuredFrameRate[] = "measured-frame-rate-";

}  // namespace

// Three words count as true in upper or lower case; any other text must be a decimal number other
// than zero. So "YES" and "007" are true, while "0", "1x" and "on" are false.
bool readsAsTrue(const std::string& text) {
    const char* s = text.c_str();
    if (strcasecmp(s, "true") == 0 || strcasecmp(s, "yes") == 0 || strcasecmp(s, "y") == 0) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(s, &end, 10);
    // *end turns down text after the number. A number too large for the type comes back from
    // strtoul as ULONG_MAX, which is not zero and so still reads as true.
    return *s != '\0' && *end == '\0' && value != 0;
}

// Asks whether the text is a way of writing a boolean, not which one: "no" and "0" pass here and
// are false to readsAsTrue.
bool isBooleanSpelling(const std::string& text) {
    for (const char* word : {"true", "yes", "y", "false", "no", "n"}) {
        if (strcasecmp(text.c_str(), word) == 0) return true;
    }
    return isDigits(text, 0, text.size());
}

std::vector<std::string> knownLimitNames() {
    std::vector<std::string> out(std::begin(kKnownLimits), std::end(kKnownLimits));
    return out;
}

bool isKnownLimit(const std::string& name) {
    if (name.compare(0, strlen(kMeasuredFrameRate), kMeasuredFrameRate) == 0) return true;
    for (const char* known : kKnownLimits) {
        if (name == known) return true;
    }
    return false;
}

// Returns an empty string when the value fits or the key has no entry in kShapes, otherwise the
// words for what was expected: "alignment" with "2" gives "a size such as 2x2".
std::string limitValueProblem(const std::string& key, const std::string& value) {
    for (const ValueShape& shape : kShapes) {
        const std::string k = shape.key;
        // For a prefix entry the key must also end in "-range", six characters:
        // "measured-frame-rate-1280x720-range" matches. The length test comes before key.size() -
        // 6, which would wrap round on a shorter key.
        const bool matches = k.back() == '-' ? key.compare(0, k.size(), k) == 0 && key.size() > 6 &&
                                                   key.compare(key.size() - 6, 6, "-range") == 0
                                             : key == k;
        if (!matches) continue;
        bool ok = false;
        switch (shape.form) {
            case Form::kValue:
                ok = hasShape(value, shape.shape);
                break;
            case Form::kRange:
                ok = isRange(value, shape.shape);
                break;
            case Form::kList:
                ok = isList(value, shape.shape);
                break;
        }
        return ok ? "" : shape.words;
    }
    return "";
}

}  // namespace mediacodecs
