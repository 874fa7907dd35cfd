// SPDX-License-Identifier: Apache-2.0
// The file is checked by expat first and then cut into its markup and
// text; the markup goes one to a line, the text that is not blank stays
// where it is and keeps the blanks around it, so that nothing the load
// reads changes.

#include "output/Formatter.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "check/Source.h"

namespace mediacodecs {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool allBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlank);
}

bool isUtf16(std::string_view bytes) {
    if (bytes.size() < 2) return false;
    const std::string_view two = bytes.substr(0, 2);
    return two == "\xFF\xFE" || two == "\xFE\xFF" || two == std::string_view("<\0", 2) ||
           two == std::string_view("\0<", 2);
}

// The first error expat finds in bytes, as "LINE:COLUMN: message", or "".
std::string wellFormedProblem(std::string_view bytes) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreate(nullptr), &XML_ParserFree);
    if (parser == nullptr) return "out of memory";
    if (parseInBlocks(parser.get(), bytes) == XML_STATUS_ERROR) {
        return std::to_string(XML_GetCurrentLineNumber(parser.get())) + ":" +
               std::to_string(XML_GetCurrentColumnNumber(parser.get()) + 1) + ": " +
               XML_ErrorString(XML_GetErrorCode(parser.get()));
    }
    return "";
}

struct Token {
    enum class Kind {
        // Character data, references included.
        kText,
        // A comment, processing instruction, CDATA section or declaration.
        kVerbatim,
        kStart,
        kEnd,
        kEmpty,
    };
    Kind kind;
    size_t begin;
    size_t end;
};

// Where the construct at i that ends with close ends; the end of the text
// when it never does (which expat has ruled out).
size_t endOf(std::string_view text, size_t i, std::string_view close) {
    const size_t at = text.find(close, i);
    return at == std::string_view::npos ? text.size() : at + close.size();
}

// The end of the document type declaration at i: its internal subset, with
// the quotes and comments in it, is stepped over.
size_t endOfDeclaration(std::string_view text, size_t i) {
    size_t depth = 0;
    for (size_t j = i + 2; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '"' || c == '\'') {
            j = endOf(text, j + 1, std::string_view(&c, 1)) - 1;
        } else if (text.compare(j, 4, "<!--") == 0) {
            j = endOf(text, j + 4, "-->") - 1;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']' && depth > 0) {
            --depth;
        } else if (c == '>' && depth == 0) {
            return j + 1;
        }
    }
    return text.size();
}

// The end of the start tag at i, whose attribute values may hold ">".
size_t endOfTag(std::string_view text, size_t i) {
    for (size_t j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '"' || c == '\'') {
            j = endOf(text, j + 1, std::string_view(&c, 1)) - 1;
        } else if (c == '>') {
            return j + 1;
        }
    }
    return text.size();
}

std::vector<Token> tokensOf(std::string_view text, size_t from) {
    std::vector<Token> tokens;
    size_t i = from;
    while (i < text.size()) {
        Token t{Token::Kind::kVerbatim, i, 0};
        if (text[i] != '<') {
            t.kind = Token::Kind::kText;
            t.end = std::min(text.find('<', i), text.size());
        } else if (text.compare(i, 4, "<!--") == 0) {
            t.end = endOf(text, i + 4, "-->");
        } else if (text.compare(i, 9, "<![CDATA[") == 0) {
            t.end = endOf(text, i + 9, "]]>");
        } else if (text.compare(i, 2, "<?") == 0) {
            t.end = endOf(text, i + 2, "?>");
        } else if (text.compare(i, 2, "<!") == 0) {
            t.end = endOfDeclaration(text, i);
        } else if (text.compare(i, 2, "</") == 0) {
            t.kind = Token::Kind::kEnd;
            t.end = endOf(text, i + 2, ">");
        } else {
            t.end = endOfTag(text, i);
            t.kind =
                t.end >= 2 && text[t.end - 2] == '/' ? Token::Kind::kEmpty : Token::Kind::kStart;
        }
        tokens.push_back(t);
        i = t.end;
    }
    return tokens;
}

// A tag's name and its attributes as written ("name=" and the quoted value).
struct TagParts {
    std::string_view name;
    std::vector<std::string> attributes;
};

TagParts partsOf(std::string_view tag) {
    TagParts parts;
    size_t i = tag[1] == '/' ? 2 : 1;
    const size_t nameBegin = i;
    while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
    parts.name = tag.substr(nameBegin, i - nameBegin);
    for (;;) {
        while (i < tag.size() && isBlank(tag[i])) ++i;
        if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
        const size_t attributeBegin = i;
        while (i < tag.size() && !isBlank(tag[i]) && tag[i] != '=') ++i;
        std::string attribute(tag.substr(attributeBegin, i - attributeBegin));
        while (i < tag.size() && (isBlank(tag[i]) || tag[i] == '=')) ++i;
        if (i >= tag.size()) break;
        const char quote = tag[i];
        const size_t close = std::min(tag.find(quote, i + 1), tag.size() - 1);
        attribute += "=";
        attribute += tag.substr(i, close + 1 - i);
        parts.attributes.push_back(std::move(attribute));
        i = close + 1;
    }
    return parts;
}

class Layout {
  public:
    Layout(std::string_view text, const FormatOptions& options) : mText(text), mOptions(options) {
        const size_t newline = text.find('\n');
        if (newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r') {
            mLineEnd = "\r\n";
        }
    }

    std::string run(size_t from) {
        mOut.append(mText.substr(0, from));
        for (const Token& token : tokensOf(mText, from)) {
            if (token.kind == Token::Kind::kText) {
                text(token);
            } else {
                markup(token);
            }
        }
        // The file ends with one line end where its end is formatted.
        const bool endFormatted = mGap
                                      ? !mFirst && inRange(mGapBegin)
                                      : !mFirst && !mAfterText && mOptions.rangeEnd >= mText.size();
        if (endFormatted) {
            mOut += mLineEnd;
        } else if (mGap) {
            mOut.append(mText.substr(mGapBegin, mGapEnd - mGapBegin));
        }
        return std::move(mOut);
    }

  private:
    bool inRange(size_t at) const { return at >= mOptions.rangeBegin && at < mOptions.rangeEnd; }

    std::string indentation(int depth) const {
        const size_t levels = static_cast<size_t>(std::max(depth, 0));
        return mOptions.indent == 0 ? std::string(levels, '\t')
                                    : std::string(levels * mOptions.indent, ' ');
    }

    void text(const Token& token) {
        const std::string_view bytes = mText.substr(token.begin, token.end - token.begin);
        if (allBlank(bytes)) {
            mGap = true;
            mGapBegin = token.begin;
            mGapEnd = token.end;
            return;
        }
        // Text that is not blank stays as written, blanks around it too.
        mOut.append(bytes);
        mAfterText = true;
        mFirst = false;
    }

    void markup(const Token& token) {
        if (token.kind == Token::Kind::kEnd) mDepth = std::max(mDepth - 1, 0);
        const bool formatted = inRange(token.begin);
        if (mGap && (!formatted || mAfterText)) {
            mOut.append(mText.substr(mGapBegin, mGapEnd - mGapBegin));
        } else if (!mFirst && !mAfterText && formatted) {
            mOut += mLineEnd + indentation(mDepth);
        }
        const std::string_view bytes = mText.substr(token.begin, token.end - token.begin);
        if (formatted && token.kind != Token::Kind::kVerbatim) {
            tag(token.kind, bytes);
        } else {
            mOut.append(bytes);
        }
        if (token.kind == Token::Kind::kStart) ++mDepth;
        mGap = false;
        mAfterText = false;
        mFirst = false;
    }

    void tag(Token::Kind kind, std::string_view bytes) {
        const TagParts parts = partsOf(bytes);
        mOut += kind == Token::Kind::kEnd ? "</" : "<";
        mOut.append(parts.name);
        const bool split = mOptions.splitAttributes && parts.attributes.size() > 1;
        for (const std::string& attribute : parts.attributes) {
            mOut += split ? mLineEnd + indentation(mDepth + 2) : " ";
            mOut += attribute;
        }
        mOut += kind == Token::Kind::kEmpty ? "/>" : ">";
    }

    std::string_view mText;
    const FormatOptions& mOptions;
    std::string mLineEnd = "\n";
    std::string mOut;
    int mDepth = 0;
    // Nothing written yet but the byte-order mark.
    bool mFirst = true;
    // The last thing written was text that is not blank.
    bool mAfterText = false;
    // Blank text read and not yet written: bytes [mGapBegin, mGapEnd).
    bool mGap = false;
    size_t mGapBegin = 0;
    size_t mGapEnd = 0;
};

}  // namespace

FormatResult formatDocument(std::string_view bytes, const FormatOptions& options) {
    FormatResult result;
    if (isUtf16(bytes)) {
        result.problem = "the file is in UTF-16, which is not formatted";
        return result;
    }
    result.problem = wellFormedProblem(bytes);
    if (!result.problem.empty()) return result;
    const size_t from = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    result.text = Layout(bytes, options).run(from);
    result.formatted = true;
    return result;
}

}  // namespace mediacodecs
