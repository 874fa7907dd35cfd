// SPDX-License-Identifier: Apache-2.0
#include "check/Rules.h"

#include <iterator>

namespace mediacodecs {

namespace {

// Holds the table of the rules a check can report and the functions that look rules up and turn
// them into text. Callers get pointers into the one table, either the whole array with its length
// or a single row found by its id, and hand a row back to learn its position, whether it can be
// disabled, or its wording. The table is const and filled with literals, so the functions share no
// state that changes and may be called in any order. A row's address is its identity here: its
// position is worked out from that address, so rows should be passed on by reference or pointer,
// not copied.
constexpr Severity E = Severity::kError;
// The severity in a row decides whether the rule can be disabled, not the group the row stands in:
// unknown-limit is listed among the errors but carries W, so canBeDisabled is true for it.
constexpr Severity W = Severity::kWarning;
// One row uses this, lost-with-stopped-file. It is neither an error nor a warning, so
// canBeDisabled refuses it just as it refuses the errors.
constexpr Severity N = Severity::kNote;
// Whether the rule's findings may carry a certain fix.
constexpr bool FIX = true;
// The rows are filled by position, and this flag stands right after another bool, the one for
// findings without effect. Named values here and a bare true or false there keep the two apart;
// swapped, they would still compile and quietly change both meanings.
constexpr bool NO_FIX = false;

// clang-format off
const Rule kRules[] = {
    // Errors: the load refused an element, which ends the top-level file.
    {"unknown-attribute", E, false, FIX,
     "An attribute the element does not take.",
     "The load refuses the whole element and reads nothing more of the top-level file it "
     "belongs to (in the main codec list, every codec is dropped).",
     "<Setting name=\"render-queue-depth\" vlaue=\"4\"/>",
     "<Setting name=\"render-queue-depth\" value=\"4\"/>"},
    {"missing-attribute", E, false, NO_FIX,
     "An element without an attribute it needs.",
     "Setting needs name and value; MediaCodec, Type, Quirk, Limit and Feature need name; "
     "Include needs href. The load refuses the element and stops the top-level file.",
     "<Quirk/>",
     "<Quirk name=\"needs-output-warmup\"/>"},
    {"setting-defined-twice", E, false, NO_FIX,
     "A setting defined again without update=\"true\".",
     "A later file may replace a setting only by saying so; otherwise the load refuses the "
     "Setting and stops the top-level file.",
     "<Setting name=\"performance-profile\" value=\"lab-measured\"/>",
     "<Setting name=\"performance-profile\" value=\"lab-measured\" update=\"true\"/>"},
    {"setting-not-defined", E, false, NO_FIX,
     "update=\"true\" on a setting that is not defined.",
     "Only an existing setting can be updated; a misspelt name is the usual cause.",
     "<Setting name=\"performance-profil\" value=\"x\" update=\"true\"/>",
     "<Setting name=\"performance-profile\" value=\"x\" update=\"true\"/>"},
    {"codec-defined-twice", E, false, NO_FIX,
     "A codec defined again without update=\"true\".",
     "A MediaCodec element without update creates its codec and is refused when the codec "
     "exists; the performance list and the profiling results change codecs with update.",
     "<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\">",
     "<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\" update=\"true\">"},
    {"codec-not-defined", E, false, NO_FIX,
     "update=\"true\" on a codec that is not defined.",
     "Only an existing codec can be updated; a misspelt codec name is the usual cause.",
     "<MediaCodec name=\"acme.video.decodr\" update=\"true\">",
     "<MediaCodec name=\"acme.video.decoder\" update=\"true\">"},
    {"type-defined-twice", E, false, NO_FIX,
     "A media type defined again in a codec that is being created.",
     "Inside a MediaCodec without update every Type creates its media type, and one the codec "
     "already has (also through the MediaCodec's own type attribute) is refused.",
     "<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"><Type name=\"video/x-acme\">",
     "<MediaCodec name=\"acme.video.decoder\"><Type name=\"video/x-acme\">"},
    {"type-not-defined", E, false, NO_FIX,
     "An update of a media type the codec does not have.",
     "Inside a MediaCodec with update every Type (and the type attribute) must name a media "
     "type the codec already has.",
     "<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme-hd\" update=\"true\">",
     "<MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\" update=\"true\">"},
    {"invalid-limit", E, false, NO_FIX,
     "A Limit whose attributes do not fit its kind.",
     "Range limits take a range (range, value, or min and max), quality and complexity a "
     "default, aspect-ratio an in of pixels or blocks; channel-count and concurrent-instances "
     "take max, sample-rate ranges, alignment and block-size value. Anything else refuses the "
     "Limit.",
     "<Limit name=\"channel-count\" min=\"1\" max=\"8\"/>",
     "<Limit name=\"channel-count\" max=\"8\"/>"},
    {"unknown-limit", W, false, NO_FIX,
     "A limit name the load does not know.",
     "Alone, the Limit is ignored (a warning); with attributes besides name it is refused (an "
     "error).",
     "<Limit name=\"bitrat\" range=\"1-10000000\"/>",
     "<Limit name=\"bitrate\" range=\"1-10000000\"/>"},
    {"feature-optional-and-required", E, false, NO_FIX,
     "A Feature both optional and required, or neither.",
     "optional and required say the same thing the other way round; when both are given they "
     "must disagree, or the Feature is refused.",
     "<Feature name=\"adaptive-playback\" optional=\"true\" required=\"true\"/>",
     "<Feature name=\"adaptive-playback\" required=\"true\"/>"},
    {"invalid-include-name", E, false, FIX,
     "An Include whose file name breaks the naming rule.",
     "An included file is named media_codecs_*.xml, of ASCII letters, digits, '.' and '_' only, "
     "and lies in the directory of the top-level file; any other name is refused.",
     "<Include href=\"media_codecs_profiling-video.xml\"/>",
     "<Include href=\"media_codecs_profiling_video.xml\"/>"},
    {"include-cycle", E, false, NO_FIX,
     "A file that includes itself, directly or through others.",
     "The load refuses an Include of a file that is being read.",
     "<Include href=\"media_codecs_video.xml\"/> in media_codecs_video.xml",
     "Remove the Include."},
    {"include-limit", E, false, NO_FIX,
     "Includes nested too deep, or too many included files.",
     "The load bounds how deep includes nest and how many files one top-level file includes.",
     "A chain of includes that never ends.",
     "Include each file once, from the file that needs it."},
    {"open-failure", E, false, FIX,
     "A configuration file that cannot be opened.",
     "An included file that is missing or unreadable stops the top-level file at its Include.",
     "<Include href=\"media_codecs_vidoe.xml\"/>",
     "<Include href=\"media_codecs_video.xml\"/>"},
    {"malformed-xml", E, false, NO_FIX,
     "A file that is not well-formed XML.",
     "The load stops reading at the syntax error.",
     "<Limit name=\"size\" range=\"1x1-8x8\">",
     "<Limit name=\"size\" range=\"1x1-8x8\"/>"},
    {"read-failure", E, false, NO_FIX,
     "A file that could not be read to its end, or another failure of the load itself.",
     "Whatever follows the failure in the top-level file is lost.",
     "A file on a failing disk.",
     "Check the file system; run the check again."},
    {"missing-main-list", E, false, NO_FIX,
     "No main codec list in any configuration directory.",
     "Without media_codecs.xml the catalogue has no codecs of its own.",
     "A tree without odm/etc, vendor/etc or etc/media_codecs.xml.",
     "Add vendor/etc/media_codecs.xml."},
    {"no-codecs", E, false, NO_FIX,
     "A load that ends without a single codec.",
     "A device without codecs plays nothing; usually a misspelt Decoders or Encoders element "
     "made the load pass over every codec.",
     "<Decoder><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/></Decoder>",
     "<Decoders><MediaCodec name=\"acme.video.decoder\" type=\"video/x-acme\"/></Decoders>"},
    // Notes: what followed from an error above, counted with that error.
    {"lost-with-stopped-file", N, false, NO_FIX,
     "An update of what a top-level file that stopped would have defined.",
     "When a top-level file stops (a malformed main list, an Include that cannot be read, an "
     "include loop), the codecs and settings it would have defined are missing, and a later "
     "update of one of them is refused too, which stops that file as well. The update is not "
     "at fault: it is a note on the failure that stopped the first file, and is not counted.",
     "<MediaCodec name=\"acme.video.decoder\" update=\"true\"> after the main list stopped at a "
     "missing Include",
     "Mend the failure that stopped the main codec list."},
    // Warnings: the load went on, but passed something over or will misread it.
    {"unknown-element", W, true, FIX,
     "An element name that means nothing anywhere.",
     "The load passes over the element itself; an element inside it that belongs in the section "
     "around it is still read (a MediaCodec inside an unknown element in Decoders is still a "
     "codec), the others are passed over with it.",
     "<Limt name=\"bitrate\" range=\"1-10000000\"/>",
     "<Limit name=\"bitrate\" range=\"1-10000000\"/>"},
    {"misplaced-element", W, true, NO_FIX,
     "An element where it means nothing.",
     "A known element outside the section it belongs in is passed over; an element inside it "
     "that belongs in the section around it is still read, the others are passed over with it.",
     "<Type name=\"video/x-acme\"><Quirk name=\"needs-output-warmup\"/></Type>",
     "<Type name=\"video/x-acme\"/><Quirk name=\"needs-output-warmup\"/>"},
    {"element-in-include", W, true, NO_FIX,
     "An element inside an Include element.",
     "The content of an Include element means nothing except further Include elements.",
     "<Include href=\"media_codecs_video.xml\"><Settings/></Include>",
     "<Include href=\"media_codecs_video.xml\"/><Settings/>"},
    {"section-ended-by-other-element", W, false, NO_FIX,
     "An end tag that ends a section another element opened.",
     "End tags are matched by name: an inner element of the same name, or the root element of an "
     "included file, ends the outer section, and what follows is read elsewhere.",
     "<Decoders><Include href=\"media_codecs_video.xml\"/> with a file whose root is Decoders",
     "Give the included file another root element, such as Included."},
    {"attribute-without-effect", W, true, NO_FIX,
     "An attribute the load accepts and drops.",
     "ranges on a range limit, and optional or required on a Feature with a value, change "
     "nothing: the reader is misled about what the file says.",
     "<Feature name=\"bitrate-modes\" value=\"VBR,CBR\" required=\"true\"/>",
     "<Feature name=\"bitrate-modes\" value=\"VBR,CBR\"/>"},
    {"type-update-contradicts-codec", W, false, NO_FIX,
     "A Type whose update says the opposite of its MediaCodec.",
     "Whether a Type creates or updates its media type follows the enclosing MediaCodec's "
     "update; a Type update that disagrees is not obeyed.",
     "<MediaCodec name=\"acme.video.decoder\"><Type name=\"video/x-acme\" update=\"true\"/>",
     "<MediaCodec name=\"acme.video.decoder\"><Type name=\"video/x-acme\"/>"},
    {"dtd-default", W, false, NO_FIX,
     "An attribute the DTD supplies, not the file.",
     "A default in the document's DTD is read as if written, which the file does not show.",
     "<!ATTLIST Setting update CDATA \"true\">",
     "Write update=\"true\" on the Setting elements that mean it."},
    {"skipped-entity", W, false, NO_FIX,
     "An entity reference that is not expanded.",
     "An undeclared or external entity is dropped, also inside an attribute value, which then "
     "reads differently from what was meant.",
     "<MediaCodec name=\"acme.&brand;.decoder\">",
     "<MediaCodec name=\"acme.video.decoder\">"},
    {"ignored-text", W, true, NO_FIX,
     "Text content, which means nothing in these files.",
     "Everything is said in attributes; text is passed over.",
     "<Setting name=\"render-queue-depth\" value=\"4\">4</Setting>",
     "<Setting name=\"render-queue-depth\" value=\"4\"/>"},
    {"invalid-boolean", W, false, NO_FIX,
     "A boolean attribute whose value is no boolean.",
     "true, yes and y (in any case) and numbers other than 0 are true; everything else is "
     "read as false, whatever it looks like.",
     "<Feature name=\"tunneled-playback\" optional=\"maybe\"/>",
     "<Feature name=\"tunneled-playback\" optional=\"true\"/>"},
    {"invalid-limit-value", W, false, NO_FIX,
     "A limit value without the shape of its limit.",
     "The load stores limit values as written; the codec framework reads numbers, WIDTHxHEIGHT "
     "sizes, RATIO:RATIO aspect ratios, LOW-HIGH ranges and comma-separated lists of sample "
     "rates later, and cannot read anything else. A min above its max, a range whose low end "
     "is above its high end and a default outside its range are read, but mean nothing. "
     "Values are checked as written, also on an element the load refused.",
     "<Limit name=\"bitrate\" range=\"abc\"/>",
     "<Limit name=\"bitrate\" range=\"1-10000000\"/>"},
    {"name-with-blanks", W, false, NO_FIX,
     "A name or media type that starts or ends with a blank.",
     "The load keeps the blanks as part of the name: a media type ' video/x-acme' is another "
     "one than 'video/x-acme', and a codec or setting named so is not found by its name.",
     "<Type name=\"video/x-acme \"/>",
     "<Type name=\"video/x-acme\"/>"},
    {"no-active-type", W, false, NO_FIX,
     "A Limit or Feature that applies to no media type.",
     "Directly in a MediaCodec, a Limit or Feature applies to the codec's first (or chosen) "
     "type, and is ignored when there is none or after a Type element has ended.",
     "<MediaCodec name=\"acme.video.decoder\"><Type name=\"video/x-acme\"/><Limit name=\"size\" "
     "range=\"1x1-8x8\"/>",
     "Move the Limit into the Type element."},
    {"unused-suppression", W, true, FIX,
     "A suppression comment that suppresses nothing.",
     "A media-codecs: disable comment must name warning rules whose findings it covers; one "
     "naming an error rule (errors cannot be suppressed), an unknown rule, or a warning that "
     "is not there any more only misleads the reader. Delete it.",
     "<!-- media-codecs: disable-next-line unknown-element; fixed long ago -->",
     "(the comment deleted)"},
};
// clang-format on

}  // namespace

// Gives out the table itself, not a copy, so the pointer stays valid as long as the program runs
// and must not be freed. The count is written without a check, so it must point at a real size_t.
// Valid positions run from 0 to count - 1; with the 34 rows above the last is 33,
// unused-suppression.
const Rule* allRules(size_t* count) {
    *count = std::size(kRules);
    // The array decays to a pointer to its first row and loses its length on the way, which is why
    // the length travels separately through count.
    return kRules;
}

// Searches the rows from the top and compares the whole id, case included: "unknown-limit" finds
// its row, "Unknown-Limit" and "unknown" find none. No row has an empty id, so an empty string
// gives nullptr as well. Should two rows ever share an id, the first would hide the second, so ids
// must stay unique.
const Rule* findRule(const std::string& id) {
    // The loop variable has to be a reference. With a copy, the address returned below would point
    // at a local that is gone after the return, and ruleIndex could not work with it.
    for (const Rule& rule : kRules) {
        if (id == rule.id) return &rule;
    }
    // An id that matches no row is an ordinary outcome, not a failure, so callers that take ids
    // from outside must test for nullptr before they use the result.
    return nullptr;
}

// Takes a row of this table only, such as one reached through allRules or findRule. The result
// changes when a row is inserted above, so it is a position within one build of the table; the id
// is the name that lasts.
size_t ruleIndex(const Rule& rule) {
    // Subtracting the pointers counts whole rows, not bytes: the row of unknown-limit is nine rows
    // past the first, so it yields 9, and allRules()[9] is that row again. The subtraction is
    // defined only inside one array; for a copied Rule the result would be meaningless.
    return static_cast<size_t>(&rule - kRules);
}

// Reads the row's own flag and nothing else. Severity plays no part: unknown-attribute is an error
// and unknown-element a warning, and both have it set.
bool hasCertainFix(const Rule& rule) {
    return rule.certainFix;
}

// Tests for equality with the warning severity rather than for "not an error", so that a note is
// held back too. A severity added later would also count as one that cannot be disabled until this
// line says otherwise.
bool canBeDisabled(const Rule& rule) {
    return rule.severity == Severity::kWarning;
}

// Returns a string literal, so the caller neither frees it nor needs to copy it. ruleDocumentation
// puts this word into its first line.
const char* severityName(Severity severity) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a severity is added.
    switch (severity) {
        case Severity::kError:
            return "error";
        case Severity::kWarning:
            return "warning";
        case Severity::kNote:
            // Leaves the switch for the return after it, which also gives a value outside the
            // enumeration a defined result, where running off the end of the function would not.
            break;
    }
    return "note";
}

// The id is appended as it is, without escaping. That works because ids are lower-case letters and
// hyphens, and it ties the link to the manual: renaming an id here without renaming its heading
// there leaves the link pointing at no section. For unknown-limit the fragment is
// "#unknown-limit".
std::string ruleHelpUri(const Rule& rule) {
    return std::string(kManualUri) + "#" + rule.id;
}

// Builds plain text in three parts: a heading line, the summary and description set off by blank
// lines, then the wrong and right examples. For unknown-element the heading reads "unknown-element
// (warning, can be disabled, certain fix)", for malformed-xml "malformed-xml (error, cannot be
// disabled)". A missing fix is shown by leaving the words out. Each text field of the row must be
// non-null, since it is appended as a C string.
std::string ruleDocumentation(const Rule& rule) {
    // The conversion to std::string comes first because two C strings cannot be added with +. The
    // conditionals need their parentheses, as + binds tighter than ?: and would otherwise take the
    // text so far into the condition.
    std::string text = std::string(rule.id) + " (" + severityName(rule.severity) +
                       (canBeDisabled(rule) ? ", can be disabled" : ", cannot be disabled") +
                       (hasCertainFix(rule) ? ", certain fix" : "") + ")\n";
    text += std::string(rule.summary) + "\n\n" + rule.description + "\n\n";
    // Both texts are printed as they stand and need not be XML: for include-cycle the right side
    // is the sentence "Remove the Include."
    text += std::string("Wrong: ") + rule.example + "\nRight: " + rule.fix + "\n";
    return text;
}

// Differs from ruleDocumentation in more than markup: the id, the severity and the two remarks on
// disabling and fixing are left out, so whoever shows this text has to supply them if they are
// wanted.
std::string ruleMarkdown(const Rule& rule) {
    // The row's texts go in unescaped. Inside the fences the angle brackets of the examples are
    // shown literally, and the line break before each closing fence is needed because a fence must
    // start its own line. An example that itself held a line of three backticks would end its
    // block early.
    return std::string("**") + rule.summary + "**\n\n" + rule.description +
           "\n\nWrong:\n\n```xml\n" + rule.example + "\n```\n\nRight:\n\n```xml\n" + rule.fix +
           "\n```\n";
}

}  // namespace mediacodecs
