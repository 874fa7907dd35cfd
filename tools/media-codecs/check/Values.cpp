// SPDX-License-Identifier: Apache-2.0
#include "check/Values.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace mediacodecs {

namespace {

// The empty string is refused, so a part missing on either side of a separator ("16-", "1920x",
// ".5") fails every shape built on this. The test is on ASCII digits alone: signs and blanks fail
// too, and the length is not limited.
bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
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

// Whether s is digits, or digits, separator, digits.
bool isDigitsAround(std::string_view s, char separator, bool separatorRequired) {
    // Splits at the first separator; a second one stays in the tail, where isDigits refuses it:
    // "1.2.3" becomes "1" and "2.3" and fails.
    const size_t at = s.find(separator);
    if (at == std::string_view::npos) return !separatorRequired && isDigits(s);
    return isDigits(s.substr(0, at)) && isDigits(s.substr(at + 1));
}

bool hasShape(std::string_view s, Shape shape) {
    switch (shape) {
        case Shape::kInteger:
            return isDigits(s);
        case Shape::kNumber:
            return isDigitsAround(s, '.', false);
        case Shape::kSize:
            return isDigitsAround(s, 'x', true);
        // The last enumerator leaves the switch for the shared return, so each path returns a
        // value without a default label.
        case Shape::kRatio:
            break;
    }
    return isDigitsAround(s, ':', false);
}

// LOW-HIGH, or one value alone.
bool isRange(std::string_view s, Shape shape) {
    // The first dash splits the range, so "1-2-3" fails on its tail "2-3" and "-5" on its empty
    // low end. The order of the ends is not looked at here; backwardsRange does that.
    const size_t dash = s.find('-');
    if (dash == std::string_view::npos) return hasShape(s, shape);
    return hasShape(s.substr(0, dash), shape) && hasShape(s.substr(dash + 1), shape);
}

// Comma-separated values or ranges.
bool isList(std::string_view s, Shape shape) {
    for (;;) {
        const size_t comma = s.find(',');
        // With no comma left, substr takes the whole rest, so the last item is tested before the
        // loop ends. "8000," leaves an empty last item, which no shape accepts, and an empty list
        // fails the same way.
        if (!isRange(s.substr(0, comma), shape)) return false;
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

enum class Form { kValue, kRange, kList };

// The one table of limit values: the limitDetails key the load writes (a
// key ending in "-range" of the measured frame rates matches by prefix),
// the form and shape the codec framework reads, and the words for them.
struct ValueShape {
    std::string_view key;
    Form form;
    Shape shape;
    // Worded to follow "which is not" in the findings of ValueChecks.cpp, so each entry starts
    // with an article.
    const char* words;
};

constexpr ValueShape kShapes[] = {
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

// Names as a Limit element gives them, not the keys they are stored under; limitKeyOf maps one to
// the other. A name added here gets the key NAME-range unless limitKeyOf treats it apart, and its
// values go unchecked until kShapes has a row for that key.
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

// The same text as the family row in kShapes; the two must change together, or names accepted here
// would find no row for their key.
constexpr char kMeasuredFrameRate[] = "measured-frame-rate-";

// The words meant as a boolean, in any letter case; decimal digits alone
// are the other spelling.
constexpr std::string_view kBooleanWords[] = {"true", "yes", "y", "false", "no", "n"};

// The regular expressions of the shapes, as the shape functions above read.
std::string shapePattern(Shape shape) {
    // Must accept the same texts as hasShape. No pattern has a "|" outside parentheses, which lets
    // rangePattern and formPattern append to it without grouping it first.
    switch (shape) {
        case Shape::kInteger:
            return "[0-9]+";
        case Shape::kNumber:
            return "[0-9]+(\\.[0-9]+)?";
        case Shape::kSize:
            return "[0-9]+x[0-9]+";
        case Shape::kRatio:
            break;
    }
    return "[0-9]+(:[0-9]+)?";
}

std::string rangePattern(Shape shape) {
    const std::string one = shapePattern(shape);
    return one + "(-" + one + ")?";
}

std::string formPattern(Form form, Shape shape) {
    switch (form) {
        case Form::kValue:
            return shapePattern(shape);
        case Form::kRange:
            return rangePattern(shape);
        case Form::kList:
            break;
    }
    const std::string range = rangePattern(shape);
    return range + "(," + range + ")*";
}

// Alternatives joined with "|", each once, in the order met.
void addAlternative(const std::string& pattern, std::vector<std::string>* alternatives) {
    if (std::find(alternatives->begin(), alternatives->end(), pattern) == alternatives->end()) {
        alternatives->push_back(pattern);
    }
}

std::string joined(const std::vector<std::string>& alternatives) {
    // A single alternative is returned bare; several are each put in parentheses, as in
    // "([0-9]+x[0-9]+)|([0-9]+)".
    if (alternatives.size() == 1) return alternatives.front();
    std::string out;
    for (const std::string& alternative : alternatives) {
        out += (out.empty() ? "(" : "|(") + alternative + ")";
    }
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    // The length is compared first because the subtraction would wrap around for a shorter s and
    // substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The table row of key, or nullptr.
const ValueShape* shapeOf(std::string_view key) {
    constexpr std::string_view kRangeSuffix = "-range";
    // "measured-frame-rate-320x240-range" matches the family row by its start and its "-range"
    // end; the other rows need the exact key. The family's size test keeps the suffix subtraction
    // from wrapping.
    for (const ValueShape& shape : kShapes) {
        const std::string_view k = shape.key;
        if (k.size() > key.size()) continue;
        // A key ending in '-' names a family: the measured frame rates of
        // each size, all of them ranges.
        const bool matches =
            k.back() == '-' ? key.size() > kRangeSuffix.size() && key.substr(0, k.size()) == k &&
                                  key.substr(key.size() - kRangeSuffix.size()) == kRangeSuffix
                            : key == k;
        if (matches) return &shape;
    }
    return nullptr;
}

double numberOf(std::string_view s) {
    // strtod needs a terminated string, and s is usually a slice of a longer value, hence the
    // copy. A double also takes digit strings too long for an integer type, at the cost of
    // precision.
    return strtod(std::string(s).c_str(), nullptr);
}

// Whether a is above b, both of shape: a size when its width or height is.
bool above(std::string_view a, std::string_view b, Shape shape) {
    // A text without the separator gets 1 as its second number, so the ratio "2" compares as 2:1.
    const auto split = [](std::string_view s, char separator, double* first, double* second) {
        const size_t at = s.find(separator);
        *first = numberOf(s.substr(0, at));
        *second = at == std::string_view::npos ? 1 : numberOf(s.substr(at + 1));
    };
    double a1 = 0;
    double a2 = 0;
    double b1 = 0;
    double b2 = 0;
    switch (shape) {
        case Shape::kSize:
            split(a, 'x', &a1, &a2);
            split(b, 'x', &b1, &b2);
            // One larger dimension is enough: 1920x1080 is above 1080x1920, and the reverse holds
            // as well, so a range between those two counts as backwards either way round.
            return a1 > b1 || a2 > b2;
        case Shape::kRatio:
            split(a, ':', &a1, &a2);
            split(b, ':', &b1, &b2);
            // A ratio with a zero second number is not ordered, which also avoids dividing by it.
            // For 1:4-4:1 this compares 0.25 with 4.
            return a2 != 0 && b2 != 0 && a1 / a2 > b1 / b2;
        case Shape::kInteger:
        case Shape::kNumber:
            break;
    }
    return numberOf(a) > numberOf(b);
}

}  // namespace

// Sets *low and *high just when it returns true. Both are views into value, so the caller must
// keep that text alive while it uses them.
bool backwardsRange(std::string_view key, std::string_view value, std::string_view* low,
                    std::string_view* high) {
    const ValueShape* shape = shapeOf(key);
    // Malformed values are turned away first, so the loop below can split at commas and dashes
    // knowing that both ends of a range are well shaped.
    if (shape == nullptr || shape->form == Form::kValue ||
        limitValueProblem(key, value) != nullptr) {
        return false;
    }
    // Stops at the first backwards range of a list. In "8000,48000-44100" the first item has no
    // dash and is passed over; the second gives low "48000" and high "44100", in the order
    // written.
    for (;;) {
        const size_t comma = value.find(',');
        const std::string_view range = value.substr(0, comma);
        const size_t dash = range.find('-');
        if (dash != std::string_view::npos &&
            above(range.substr(0, dash), range.substr(dash + 1), shape->shape)) {
            *low = range.substr(0, dash);
            *high = range.substr(dash + 1);
            return true;
        }
        if (comma == std::string_view::npos) return false;
        value.remove_prefix(comma + 1);
    }
}

// Both ends belong to the range: 8 is inside "0-8", 9 is outside. Anything but plain digits, or a
// range without a dash, yields false, meaning no verdict rather than inside.
bool outsideRange(std::string_view value, std::string_view range) {
    const size_t dash = range.find('-');
    if (!isDigits(value) || dash == std::string_view::npos || !isDigits(range.substr(0, dash)) ||
        !isDigits(range.substr(dash + 1))) {
        return false;
    }
    const double v = numberOf(value);
    return v < numberOf(range.substr(0, dash)) || v > numberOf(range.substr(dash + 1));
}

std::string limitKeyOf(const std::string& name, const std::string& in) {
    if (name == "aspect-ratio") {
        // An aspect ratio has one key for pixels and one for blocks; any other "in" gives "", on
        // which checkRefusedLimit stops.
        return in == "pixels"   ? "pixel-aspect-ratio-range"
               : in == "blocks" ? "block-aspect-ratio-range"
                                : "";
    }
    // These special names have to come before the last line: isKnownLimit accepts them too, and
    // "channel-count-range" would match no row of kShapes.
    if (name == "channel-count" || name == "concurrent-instances") return "max-" + name;
    if (name == "sample-rate") return "sample-rate-ranges";
    if (name == "alignment" || name == "block-size") return name;
    // The measured frame rates pass here by prefix: "measured-frame-rate-320x240" becomes
    // "measured-frame-rate-320x240-range", which shapeOf finds through the family row.
    return isKnownLimit(name) ? name + "-range" : "";
}

bool hasStrayBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // Emptiness is tested first because front and back are undefined on an empty view. Blanks
    // inside the text do not count.
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

bool readsAsTrue(const std::string& text) {
    const char* s = text.c_str();
    if (strcasecmp(s, "true") == 0 || strcasecmp(s, "yes") == 0 || strcasecmp(s, "y") == 0) {
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = strtoul(s, &end, 10);
    // The whole text must be consumed: "2" is true, "0" and "1x" are false. strtoul skips leading
    // blanks and takes a sign, so " 1" reads as true although isBooleanSpelling refuses it. A
    // number too large comes back as the maximum, hence true.
    return *s != '\0' && *end == '\0' && value != 0;
}

bool isBooleanSpelling(std::string_view text) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (const std::string_view word : kBooleanWords) {
        // The sizes must agree before std::equal runs, since it reads as many characters of word
        // as text has. Only text is lowered, so kBooleanWords must stay in lower case.
        if (text.size() == word.size() &&
            std::equal(text.begin(), text.end(), word.begin(),
                       [&](char a, char b) { return lower(a) == b; })) {
            return true;
        }
    }
    return isDigits(text);
}

std::vector<std::string> knownLimitNames() {
    // The measured frame rates are left out, being an open family that isKnownLimit recognises by
    // prefix.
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

// nullptr means either that the value fits or that the key has no row, so a key the table lacks is
// never reported. An empty value fails for any key with a row. The words returned are string
// literals, which callers need not copy or free.
const char* limitValueProblem(std::string_view key, std::string_view value) {
    const ValueShape* shape = shapeOf(key);
    if (shape == nullptr) return nullptr;
    bool ok = false;
    switch (shape->form) {
        case Form::kValue:
            ok = hasShape(value, shape->shape);
            break;
        case Form::kRange:
            ok = isRange(value, shape->shape);
            break;
        case Form::kList:
            ok = isList(value, shape->shape);
            break;
    }
    return ok ? nullptr : shape->words;
}

std::string booleanPattern() {
    std::vector<std::string> alternatives;
    for (const std::string_view word : kBooleanWords) {
        std::string any;
        for (const char c : word) {
            // Each letter becomes a two-letter class, "no" giving "[Nn][Oo]". The arithmetic
            // relies on the words being lower-case ASCII letters.
            any += std::string("[") + static_cast<char>(c - 'a' + 'A') + c + "]";
        }
        alternatives.push_back(any);
    }
    std::string out;
    for (const std::string& alternative : alternatives) out += alternative + "|";
    // Digits come last, after the trailing "|". The alternatives are neither grouped nor anchored,
    // so a larger pattern that embeds them must add its own parentheses.
    return out + shapePattern(Shape::kInteger);
}

std::string limitAttributePattern(std::string_view attribute) {
    // Each attribute gathers the shapes of the keys it can fill: min, max
    // and value the ends of ranges and the single values, range the
    // ranges, ranges the lists, default the keys ending in "-default".
    std::vector<std::string> alternatives;
    for (const ValueShape& shape : kShapes) {
        const bool isDefault = endsWith(shape.key, "-default");
        if (attribute == "min" || attribute == "max" || attribute == "value") {
            // Shapes repeat across rows and are kept once, in table order: size, integer, number,
            // ratio.
            if (shape.form != Form::kList) addAlternative(shapePattern(shape.shape), &alternatives);
        } else if (attribute == "range") {
            if (shape.form == Form::kRange)
                addAlternative(rangePattern(shape.shape), &alternatives);
        } else if (attribute == "ranges") {
            if (shape.form == Form::kList)
                addAlternative(formPattern(shape.form, shape.shape), &alternatives);
        } else if (attribute == "default") {
            // Both default rows hold integers, so they collapse into one alternative and the
            // result is the bare "[0-9]+".
            if (isDefault) addAlternative(shapePattern(shape.shape), &alternatives);
        }
    }
    // An attribute not named above gathers nothing and gets an empty string, which callers must
    // tell apart from a pattern.
    return alternatives.empty() ? std::string() : joined(alternatives);
}

}  // namespace mediacodecs
