// SPDX-License-Identifier: Apache-2.0
// The replacements of one file are applied from its last byte to its first,
// so that each offset still points at the bytes the check saw; the new text
// goes to a temporary file beside the old one, which then takes its place
// with the old one's permissions.

#include "check/Fix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "check/Source.h"

namespace mediacodecs {

namespace {

struct Pending {
    const FindingFix* fix;
    const CheckFinding* finding;
};

// Writes bytes to path through a temporary file renamed over it; errno set
// on failure.
bool writeAll(const std::string& path, const std::string& bytes, mode_t mode) {
    const std::string temporary = path + ".fix-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    size_t written = 0;
    bool ok = fchmod(fd, mode) == 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        written += static_cast<size_t>(n);
    }
    ok = close(fd) == 0 && ok;
    if (ok && rename(name.data(), path.c_str()) == 0) return true;
    const int error = errno;
    unlink(name.data());
    errno = error;
    return false;
}

}  // namespace

FixOutcome applyFixes(const CheckReport& report) {
    FixOutcome outcome;
    std::map<std::string, std::vector<Pending>> byFile;
    for (const CheckFinding& f : report.findings) {
        for (const FindingFix& fix : f.fixes) byFile[fix.fullPath].push_back(Pending{&fix, &f});
    }
    for (auto& file : byFile) {
        const std::string& path = file.first;
        std::vector<Pending>& fixes = file.second;
        std::sort(fixes.begin(), fixes.end(),
                  [](const Pending& a, const Pending& b) { return a.fix->offset > b.fix->offset; });
        std::string bytes;
        unsigned mode = 0644;
        if (!readRegularFile(path, &bytes, &mode)) {
            outcome.problems.push_back(path + ": cannot be read: " + strerror(errno));
            continue;
        }
        std::string fixed = bytes;
        bool fits = true;
        size_t limit = bytes.size();
        std::vector<std::string> lines;
        for (const Pending& p : fixes) {
            const FindingFix& fix = *p.fix;
            // Two fixes of the same bytes (a finding given twice) are one.
            if (fix.offset + fix.length > limit) {
                fits = fix.offset + fix.length <= bytes.size() && fix.offset >= limit;
                if (!fits) break;
                continue;
            }
            limit = fix.offset;
            const std::string old = bytes.substr(fix.offset, fix.length);
            fixed.replace(fix.offset, fix.length, fix.replacement);
            lines.push_back(p.finding->at.file + ":" + std::to_string(fix.line) + ":" +
                            std::to_string(fix.column) + ": fixed: '" + old + "' -> '" +
                            fix.replacement + "' [" + p.finding->rule->id + "]");
        }
        if (!fits) {
            outcome.problems.push_back(path + ": the fixes overlap; nothing written");
            continue;
        }
        if (!writeAll(path, fixed, mode)) {
            outcome.problems.push_back(path + ": cannot be written: " + strerror(errno));
            continue;
        }
        // In file order.
        outcome.applied.insert(outcome.applied.end(), lines.rbegin(), lines.rend());
    }
    return outcome;
}

}  // namespace mediacodecs
