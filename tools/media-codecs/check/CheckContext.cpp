// SPDX-License-Identifier: Apache-2.0
// The list of findings of one check and the helpers every part of the
// check places and words them with.

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MediaCodecsXmlParser.h"
#include "check/CheckParts.h"

namespace mediacodecs {

namespace {

// Looks a rule up by its id and turns an unknown id into a std::logic_error, so a mistyped id
// stops the check instead of yielding a null rule.
const Rule& rule(const char* id) {
    const Rule* found = findRule(id);
    if (found == nullptr) throw std::logic_error(std::string("no rule ") + id);
    return *found;
}

}  // namespace

const char kNamingRule[] =
    "an included file is named media_codecs_NAME.xml with ASCII letters, digits, '.' and '_' "
    "only, and lies in the directory of the top-level file";

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

// Line and column are the last two numeric fields, so two different positions never share a key,
// even when the path itself contains ':'.
std::string positionKey(const std::string& file, uint32_t line, uint32_t column) {
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

// Keeps the trailing '/', so a file name can be appended directly: "/vendor/etc/a.xml" gives
// "/vendor/etc/". A path without a slash gives the empty string, which includableFiles reads as
// the current directory.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns bare names, not paths. A directory that cannot be opened gives an empty list, the same
// as one with no matching file.
std::vector<std::string> includableFiles(const std::string& directory) {
    std::vector<std::string> out;
    struct Closer {
        void operator()(DIR* d) const { closedir(d); }
    };
    const std::unique_ptr<DIR, Closer> dir(opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir) return out;
    while (const dirent* entry = readdir(dir.get())) {
        if (followsIncludeNamingRule(entry->d_name)) out.emplace_back(entry->d_name);
    }
    // readdir promises no order; sorting makes the result the same on every run.
    std::sort(out.begin(), out.end());
    return out;
}

CheckContext::LineColumns::LineColumns(const SourceFile& file) {
    const std::string& bytes = file.bytes;
    const size_t unit = unitBytes(file.units);
    // A byte-order mark is not counted: the first line starts after it.
    mStarts.push_back(byteOrderMarkLength(bytes));
    // Steps by whole code units, so a line end is only looked for at a unit boundary. mStarts
    // always holds at least the first line's start, which at() relies on.
    for (size_t i = mStarts[0]; i < bytes.size(); i += unit) {
        if (lineEndAt(bytes, i, file.units)) mStarts.push_back(i + unit);
    }
}

void CheckContext::LineColumns::at(const SourceFile& file, size_t offset, uint32_t* line,
                                   uint32_t* column) {
    const std::string& bytes = file.bytes;
    const size_t unit = unitBytes(file.units);
    // An offset beyond the file is taken as its end.
    offset = std::min(offset, bytes.size());
    // Also covers an offset inside the byte-order mark, for which the search below would find no
    // line start and the subtraction would wrap.
    if (offset <= mStarts[0]) {
        *line = 1;
        *column = 1;
        return;
    }
    // The last line start not after offset. With starts {0, 3} and offset 4, upper_bound returns
    // the end, index 2, so l is 1 and the reported line is 2.
    const auto l = static_cast<size_t>(std::upper_bound(mStarts.begin(), mStarts.end(), offset) -
                                       mStarts.begin() - 1);
    // Fixes come in load order, mostly further on: resume from the last one
    // on the same line, so that even one long line is counted once.
    size_t i = mStarts[l];
    uint32_t c = 1;
    if (l == mLastLine && mLastOffset <= offset) {
        i = mLastOffset;
        c = mLastColumn;
    }
    // Only units that start a character count, so one stored in several units advances the column
    // once.
    for (; i < offset; i += unit) {
        if (characterStartAt(bytes, i, file.units)) ++c;
    }
    mLastLine = l;
    mLastOffset = i;
    mLastColumn = c;
    *line = static_cast<uint32_t>(l + 1);
    *column = c;
}

// Files are read through the caller's index when one is given, otherwise through the context's
// own, built on the catalogue's overlay.
CheckContext::CheckContext(const Catalogue& catalogue, SourceIndex* sources)
    : mCatalogue(catalogue),
      mOwnSource(catalogue.overlay),
      mSource(sources != nullptr ? *sources : mOwnSource) {}

FindingPlace CheckContext::placeOf(const std::string& fullPath, uint32_t line,
                                   uint32_t column) const {
    FindingPlace p;
    const std::shared_ptr<TextPool>& texts = mCatalogue.texts;
    // Must come before the comparison with mLastPlace, whose path is empty until a first file is
    // placed. A finding without a file is shown at the root as given and has no full or device
    // path.
    if (fullPath.empty()) {
        p.file = keptText(texts, texts->intern(mCatalogue.root));
    } else if (fullPath == mLastPlace.fullPath.str()) {
        // Findings come file after file: the same three texts again.
        p = mLastPlace;
    } else {
        p.fullPath = keptText(texts, texts->intern(fullPath));
        p.file = p.fullPath;
        p.devicePath = keptText(texts, texts->intern(devicePath(mCatalogue, fullPath)));
        mLastPlace = p;
    }
    p.line = line;
    p.column = line == 0 ? 0 : column;
    return p;
}

// Hands the tags over and removes the entry, so a second call for the same index returns an empty
// list.
std::vector<CheckContext::TagPlace> CheckContext::takeInside(size_t index) {
    const auto found = mInside.find(index);
    if (found == mInside.end()) return {};
    std::vector<TagPlace> tags = std::move(found->second);
    mInside.erase(found);
    return tags;
}

SharedText CheckContext::pooled(const std::string& name) const {
    return mCatalogue.texts->intern(name);
}

SharedText CheckContext::pooled(const char* name) const {
    return mCatalogue.texts->intern(name);
}

// Unlike pooled(), the result shares ownership of the pool, so it stays valid after the catalogue
// is gone.
KeptText CheckContext::kept(const std::string& text) const {
    return keptText(mCatalogue.texts, mCatalogue.texts->intern(text));
}

CheckContext::Pending& CheckContext::add(const char* id, const std::string& fullPath, uint32_t line,
                                         uint32_t column, std::string message, int32_t status,
                                         const std::string& topLevelFile) {
    const Rule& r = rule(id);
    Pending pending;
    CheckFinding& f = pending.finding;
    f.rule = &r;
    // A failing status raises the finding to an error, except under a note rule: with status -22 a
    // note stays a note.
    f.severity = status != velmora::kStatusOk && r.severity != Severity::kNote ? Severity::kError
                                                                               : r.severity;
    f.at = placeOf(fullPath, line, column);
    f.message = std::move(message);
    f.unnecessary = r.unnecessary;
    f.status = status;
    // Only the device path is wanted here, hence position 0, 0.
    if (!topLevelFile.empty()) f.topLevelFile = placeOf(topLevelFile, 0, 0).devicePath;
    return mFindings.push_back(std::move(pending));
}

FindingFix CheckContext::fixOf(const std::string& fullPath, const ByteRange& bytes,
                               const std::string& replacement) {
    FindingFix fix;
    fix.fullPath = fullPath;
    fix.devicePath = devicePath(mCatalogue, fullPath);
    fix.offset = bytes.offset;
    fix.length = bytes.length;
    fix.replacement = replacement;
    const SourceFile& file = mSource.file(fullPath);
    // Line starts are computed once per file and kept, so later fixes in that file reuse them and
    // the column count at() left off at.
    auto lines = mLines.find(fullPath);
    if (lines == mLines.end()) lines = mLines.emplace(fullPath, LineColumns(file)).first;
    lines->second.at(file, bytes.offset, &fix.line, &fix.column);
    return fix;
}

// Counts on from a position already known, without the cached line starts. From offset 0 at 1:1 in
// "a\nb", offset 2 gives 2:1. An offset at or before from returns the starting position unchanged.
void CheckContext::positionAfter(const SourceFile& file, size_t from, uint32_t fromLine,
                                 uint32_t fromColumn, size_t offset, uint32_t* line,
                                 uint32_t* column) {
    const std::string& bytes = file.bytes;
    const size_t unit = unitBytes(file.units);
    uint32_t l = fromLine;
    uint32_t c = fromColumn;
    for (size_t i = from; i < offset && i < bytes.size(); i += unit) {
        if (lineEndAt(bytes, i, file.units)) {
            ++l;
            c = 1;
        } else if (characterStartAt(bytes, i, file.units)) {
            ++c;
        }
    }
    *line = l;
    *column = c;
}

// Returns 'D' or 'E' for the nearest enclosing Decoders or Encoders element, or 0 when there is
// none. When the file itself has none, the search goes on from the Include that read it, so an
// included codec gets the section around its Include.
char CheckContext::sectionOf(const std::string& file, uint32_t line, uint32_t column) {
    std::string path = file;
    uint32_t l = line;
    uint32_t c = column;
    // The bound ends the walk even if the recorded inclusions form a loop.
    for (int depth = 0; depth < 16; ++depth) {
        const SourceFile& source = mSource.file(path);
        const SourceElement* e = source.elementAt(l, c);
        while (e != nullptr) {
            if (e->name() == "Decoders") return 'D';
            if (e->name() == "Encoders") return 'E';
            e = e->parent == SourceElement::kNone ? nullptr : &source.elements[e->parent];
        }
        // A file included more than once is followed through its first inclusion in load order
        // only.
        const auto include =
            std::find_if(mCatalogue.inclusions.begin(), mCatalogue.inclusions.end(),
                         [&path](const Catalogue::Inclusion& i) { return i.path == path; });
        if (include == mCatalogue.inclusions.end()) break;
        path = include->file;
        l = include->line;
        c = include->column;
    }
    return 0;
}

// Empty when no outcome matches, or when the matching file was searched for in vain and so has no
// path.
std::string CheckContext::topLevelOf(const CatalogueWrite& change) const {
    for (const TopLevelOutcome& file : mCatalogue.topLevelFiles) {
        if (file.which == change.which()) return file.path;
    }
    return "";
}

}  // namespace mediacodecs
