// SPDX-License-Identifier: Apache-2.0
// The fixed files written, and shown as a unified diff. A file is written
// where it really lies, through every symbolic link on its path, so that the
// link stays and the file it names is fixed; the new bytes go to a temporary
// file beside it that takes the old one's owner, group and mode before it is
// renamed over it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dtl/dtl.hpp>
#include <map>
#include <memory>
#include <string_view>

#include "check/Escape.h"
#include "check/Fix.h"
#include "check/Source.h"

namespace mediacodecs {

namespace {

struct Target {
    const FixedFile* file = nullptr;
    // The path with every symbolic link resolved.
    std::string real;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    // The temporary file written, "" before.
    std::string temporary;
};

std::string because(const std::string& path, const char* what) {
    return path + ": " + what + ": " + strerror(errno);
}

// Where path really lies, and who owns it; a problem line, or "".
std::string locate(const FixedFile& file, Target* target) {
    struct FreeDeleter {
        void operator()(char* p) const { free(p); }
    };
    const std::unique_ptr<char, FreeDeleter> real(realpath(file.fullPath.c_str(), nullptr));
    if (!real) return because(file.fullPath, "cannot be resolved");
    target->real = real.get();
    struct stat st {};
    if (stat(target->real.c_str(), &st) != 0) return because(file.fullPath, "cannot be examined");
    if (!S_ISREG(st.st_mode)) return file.fullPath + ": is not a regular file; nothing written";
    if (st.st_nlink > 1) {
        // A rename would leave the other names with the old bytes.
        return file.fullPath + ": has " + std::to_string(st.st_nlink) +
               " hard links, which a rewrite would separate; nothing written";
    }
    std::string bytes;
    if (!readRegularFile(target->real, &bytes)) return because(file.fullPath, "cannot be read");
    if (bytes != file.before) {
        return file.fullPath + ": changed while it was being checked; nothing written";
    }
    target->owner = st.st_uid;
    target->group = st.st_gid;
    target->mode = st.st_mode & 07777;
    return "";
}

bool writeBytes(int fd, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Writes the temporary file of target beside it, with its owner, group and
// mode; a problem line, or "".
std::string writeTemporary(Target* target) {
    std::string name = target->real + ".fix-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return because(target->file->fullPath, "cannot be written");
    target->temporary = name;
    std::string problem;
    // The owner first: a change of owner may clear the set-id bits of the mode.
    if (fchown(fd, target->owner, target->group) != 0) {
        problem = because(target->file->fullPath, "cannot keep its owner and group");
    } else if (fchmod(fd, target->mode) != 0) {
        problem = because(target->file->fullPath, "cannot keep its mode");
    } else if (!writeBytes(fd, target->file->after) || fsync(fd) != 0) {
        problem = because(target->file->fullPath, "cannot be written");
    }
    if (close(fd) != 0 && problem.empty()) {
        problem = because(target->file->fullPath, "cannot be written");
    }
    return problem;
}

void removeTemporaries(const std::vector<Target>& targets) {
    for (const Target& t : targets) {
        if (!t.temporary.empty()) unlink(t.temporary.c_str());
    }
}

// The file's lines without their line feeds; *lastEnded tells whether the
// last one had one.
std::vector<std::string> linesOf(const std::string& text, bool* lastEnded) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            *lastEnded = false;
            return lines;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    *lastEnded = true;
    return lines;
}

// A line of a file as the diff shows it: as it stands where escapeText
// leaves it alone, tabs, backslashes and a CRLF line end's carriage return
// included, so that patch applies it; escaped otherwise.
std::string shownLine(const std::string& line) {
    std::string out;
    size_t from = 0;
    while (from <= line.size()) {
        size_t end = line.find_first_of("\t\\", from);
        if (end == std::string::npos) end = line.size();
        const bool lineEnd = end == line.size() && end > from && line[end - 1] == '\r';
        out += escapeText(std::string_view(line).substr(from, end - from - (lineEnd ? 1 : 0)));
        if (lineEnd) out += '\r';
        if (end < line.size()) out += line[end];
        from = end + 1;
    }
    return out;
}

// One line of the edit script: ' ', '-' or '+', and the 0-based line of the
// old and of the new file it stands at (or would stand before).
struct ScriptLine {
    char kind;
    size_t before;
    size_t after;
    const std::string* text;
};

std::vector<ScriptLine> editScript(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
    dtl::Diff<std::string, std::vector<std::string>> diff(a, b);
    diff.compose();
    std::vector<ScriptLine> script;
    size_t before = 0;
    size_t after = 0;
    for (const auto& element : diff.getSes().getSequence()) {
        const dtl::edit_t type = element.second.type;
        if (type == dtl::SES_COMMON) {
            script.push_back(ScriptLine{' ', before, after, &a[before]});
            ++before;
            ++after;
        } else if (type == dtl::SES_DELETE) {
            script.push_back(ScriptLine{'-', before, after, &a[before]});
            ++before;
        } else {
            script.push_back(ScriptLine{'+', before, after, &b[after]});
            ++after;
        }
    }
    return script;
}

constexpr size_t kContext = 3;

// The "@@ -a,b +c,d @@" header and lines of script[first, last).
void appendHunk(const std::vector<ScriptLine>& script, size_t first, size_t last,
                const bool ended[2], size_t sizes[2], std::string* out) {
    size_t count[2] = {0, 0};
    for (size_t i = first; i < last; ++i) {
        if (script[i].kind != '+') ++count[0];
        if (script[i].kind != '-') ++count[1];
    }
    const auto start = [&](size_t line, size_t n) {
        return std::to_string(n == 0 ? line : line + 1);
    };
    *out += "@@ -" + start(script[first].before, count[0]) + "," + std::to_string(count[0]) + " +" +
            start(script[first].after, count[1]) + "," + std::to_string(count[1]) + " @@\n";
    for (size_t i = first; i < last; ++i) {
        const ScriptLine& l = script[i];
        *out += l.kind + shownLine(*l.text) + "\n";
        const bool lastOld = l.kind != '+' && l.before + 1 == sizes[0] && !ended[0];
        const bool lastNew = l.kind != '-' && l.after + 1 == sizes[1] && !ended[1];
        if (lastOld || lastNew) *out += "\\ No newline at end of file\n";
    }
}

void appendFileDiff(const FixedFile& file, std::string* out) {
    bool ended[2] = {true, true};
    const std::vector<std::string> a = linesOf(file.before, &ended[0]);
    const std::vector<std::string> b = linesOf(file.after, &ended[1]);
    size_t sizes[2] = {a.size(), b.size()};
    const std::vector<ScriptLine> script = editScript(a, b);
    const std::string path = escapeText(
        file.devicePath.substr(!file.devicePath.empty() && file.devicePath[0] == '/' ? 1 : 0));
    *out += "--- a/" + path + "\n+++ b/" + path + "\n";
    size_t i = 0;
    while (i < script.size()) {
        while (i < script.size() && script[i].kind == ' ') ++i;
        if (i == script.size()) break;
        const size_t first = i >= kContext ? i - kContext : 0;
        // The hunk goes on while the next change is within twice the context.
        size_t last = i;
        for (size_t commons = 0; last < script.size(); ++last) {
            commons = script[last].kind == ' ' ? commons + 1 : 0;
            if (commons > 2 * kContext) break;
        }
        size_t end = std::min(last, script.size());
        while (end > i && script[end - 1].kind == ' ') --end;
        end = std::min(end + kContext, script.size());
        appendHunk(script, first, end, ended, sizes, out);
        i = end;
    }
}

}  // namespace

std::vector<std::string> writeFixes(const FixPlan& plan) {
    std::vector<std::string> problems;
    std::vector<Target> targets;
    std::map<std::string, const FixedFile*> byReal;
    for (const FixedFile& file : plan.files) {
        Target target;
        target.file = &file;
        std::string problem = locate(file, &target);
        const auto seen = byReal.emplace(target.real, &file);
        if (problem.empty() && !seen.second) {
            if (seen.first->second->after == file.after) continue;
            problem = file.fullPath + ": is also " + seen.first->second->fullPath +
                      ", fixed differently there; nothing written";
        }
        if (!problem.empty()) problems.push_back(std::move(problem));
        targets.push_back(std::move(target));
    }
    if (!problems.empty()) return problems;
    for (Target& target : targets) {
        std::string problem = writeTemporary(&target);
        if (!problem.empty()) {
            problems.push_back(std::move(problem));
            break;
        }
    }
    if (problems.empty()) {
        for (Target& target : targets) {
            if (rename(target.temporary.c_str(), target.real.c_str()) != 0) {
                problems.push_back(because(target.file->fullPath, "cannot be replaced"));
                break;
            }
            target.temporary.clear();
        }
    }
    removeTemporaries(targets);
    return problems;
}

std::string unifiedDiff(const FixPlan& plan) {
    std::vector<const FixedFile*> files;
    for (const FixedFile& file : plan.files) files.push_back(&file);
    std::sort(files.begin(), files.end(),
              [](const FixedFile* a, const FixedFile* b) { return a->devicePath < b->devicePath; });
    std::string out;
    for (const FixedFile* file : files) appendFileDiff(*file, &out);
    return out;
}

}  // namespace mediacodecs
