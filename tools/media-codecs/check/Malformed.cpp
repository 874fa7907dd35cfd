// SPDX-License-Identifier: Apache-2.0
// A file that is not well-formed XML, in our words: one sentence for each
// kind of syntax error the XML parser finds, read again from the file as
// written: the byte and the encoding of an encoding error, and the start
// tag that a mismatched end tag should have closed.

#include <expat.h>

#include <cstdio>
#include <string>

#include "check/CheckParts.h"

namespace mediacodecs {

namespace {

// The length of the UTF-8 sequence at offset, or 0 when it is none.
size_t utf8Length(const std::string& bytes, size_t offset) {
    // Gives 0 for an index past the end, so a sequence cut off by the end of the file fails the
    // continuation test below instead of reading outside the string.
    const auto at = [&bytes](size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const unsigned lead = at(offset);
    size_t length = 0;
    if (lead < 0x80) return 1;
    // Leads that match none of these ranges keep length 0, so the loop does not run and the result
    // is 0. 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only begin overlong forms,
    // and 0xF5 upwards lies beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    // A following byte must have the form 10xxxxxx. E2 82 AC passes, since 0x82 and 0xAC both mask
    // to 0x80, and gives 3; E9 20 fails, since 0x20 masks to 0, and gives 0.
    for (size_t i = 1; i < length; ++i) {
        if ((at(offset + i) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// The name at offset: what follows up to a blank or a tag delimiter.
std::string nameAt(const std::string& bytes, size_t offset) {
    // The offset may equal the size, which gives an empty name, but must not exceed it: substr
    // throws then.
    size_t end = offset;
    while (end < bytes.size() &&
           std::string(" \t\r\n/>=<\"'").find(bytes[end]) == std::string::npos) {
        ++end;
    }
    return bytes.substr(offset, end - offset);
}

// Our sentence for an XML parser's error code.
std::string sentenceFor(int code) {
    // The sentences have no capital and no full stop because malformedXml appends a clause to
    // them. Codes that call for the same correction share one sentence.
    switch (static_cast<XML_Error>(code)) {
        case XML_ERROR_SYNTAX:
            return "the markup here is not XML";
        case XML_ERROR_NO_ELEMENTS:
            return "the file ends before its root element is closed (or has no root element)";
        case XML_ERROR_INVALID_TOKEN:
            return "a character that cannot stand here in XML";
        case XML_ERROR_UNCLOSED_TOKEN:
            return "a tag, comment or reference that is not closed before the file ends";
        case XML_ERROR_PARTIAL_CHAR:
            return "the file ends inside a character";
        case XML_ERROR_DUPLICATE_ATTRIBUTE:
            return "an attribute given twice in one tag";
        case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
            return "markup or text after the end of the root element";
        case XML_ERROR_UNDEFINED_ENTITY:
        case XML_ERROR_PARAM_ENTITY_REF:
            return "a reference to an entity that is not declared";
        case XML_ERROR_RECURSIVE_ENTITY_REF:
            return "an entity that refers to itself";
        case XML_ERROR_BAD_CHAR_REF:
            return "a character reference to a character XML does not allow";
        case XML_ERROR_BINARY_ENTITY_REF:
        case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
            return "a reference to an entity that cannot stand here";
        case XML_ERROR_MISPLACED_XML_PI:
            return "an XML declaration that is not at the very start of the file";
        case XML_ERROR_UNKNOWN_ENCODING:
            return "the XML declaration names an encoding the XML parser does not know";
        case XML_ERROR_INCORRECT_ENCODING:
            return "the encoding the XML declaration names does not fit the file's bytes";
        case XML_ERROR_UNCLOSED_CDATA_SECTION:
            return "a CDATA section that is not closed";
        case XML_ERROR_XML_DECL:
        case XML_ERROR_TEXT_DECL:
            return "an XML declaration that is not written as XML requires";
        case XML_ERROR_PUBLICID:
            return "a public identifier with a character it cannot hold";
        case XML_ERROR_RESERVED_PREFIX_XML:
        case XML_ERROR_RESERVED_PREFIX_XMLNS:
        case XML_ERROR_RESERVED_NAMESPACE_URI:
            return "a reserved name prefix used as XML forbids";
        default:
            break;
    }
    // A code without a sentence above is told in Expat's own words.
    return std::string("the XML parser stops here: ") +
           XML_ErrorString(static_cast<XML_Error>(code));
}

}  // namespace

// Starts from the general sentence for the error code and replaces it in two cases where the bytes
// tell more: an invalid token that is really an encoding error, and a mismatched end tag. One
// finding is added either way, and the mismatch also gets a note at the start tag.
void malformedXml(CheckContext& context, const Finding& f) {
    const SourceFile& source = context.source().file(f.file);
    const std::string& bytes = source.bytes;
    // With no error code recorded for the file there is no kind of error to name, so the plain
    // sentence stands.
    std::string sentence =
        source.error != 0 ? sentenceFor(source.error) : "the file is not well-formed XML";
    // An index outside the element list means that no open element is known; the null pointer then
    // keeps the general sentence for a mismatch and leaves out the note.
    const SourceElement* open =
        source.errorOpen < source.elements.size() ? &source.elements[source.errorOpen] : nullptr;
    const size_t at = source.errorOffset;
    const std::string& declared = source.declaredEncoding;
    const bool utf8 = declared.empty() || declared == "UTF-8" || declared == "utf-8";
    // Expat uses this code both for a misplaced character and for bytes that do not decode. Only
    // the second is an encoding error: a stray '<' has length 1 here and keeps the general
    // sentence. The bounds test comes before bytes[at] is read.
    if (source.error == XML_ERROR_INVALID_TOKEN && at < bytes.size() && utf8 &&
        utf8Length(bytes, at) == 0) {
        // Four characters and the terminator fit. Without the cast a negative char would be
        // sign-extended, and 0xE9 would print as 0xFFFFFFE9.
        char byte[8];
        snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[at]));
        sentence = std::string("byte ") + byte + " is not UTF-8, the encoding " +
                   (declared.empty() ? "assumed for a file that declares none"
                                     : "the file declares (" + declared + ")") +
                   "; save the file as UTF-8, or declare the encoding it is written in";
    } else if (source.error == XML_ERROR_TAG_MISMATCH && open != nullptr) {
        // Accepts an offset at the "</" as well as one at the name after it: if "</b>" begins at
        // 10, an offset of 10 is moved to 12, and an offset of 12 is used as it is.
        const size_t name = bytes.compare(at, 2, "</") == 0 ? at + 2 : at;
        sentence = "end tag '" + nameAt(bytes, name) + "' does not close the open element '" +
                   open->name() + "'";
    }
    CheckContext::Pending& p =
        context.add("malformed-xml", f, sentence + "; nothing after this point is read");
    // The condition is tested again because the note belongs to the finding, which exists only
    // once add has returned.
    if (source.error == XML_ERROR_TAG_MISMATCH && open != nullptr) {
        p.finding.notes.push_back(
            FindingNote{context.placeOf(f.file, open->line, open->column),
                        keptText("'" + open->name() + "' is opened here; end it with '/>' or '</" +
                                 open->name() + ">'")});
    }
}

}  // namespace mediacodecs
