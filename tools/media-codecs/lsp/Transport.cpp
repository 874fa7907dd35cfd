// SPDX-License-Identifier: Apache-2.0

#include "lsp/Transport.h"

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>

namespace mediacodecs::lsp {

namespace {

// Cuts a byte stream into messages framed by Content-Length headers, and frames outgoing bodies
// the same way. MessageReader::next() drives the reading: readLine() collects header lines,
// parseLength() takes the size from one, and the body is then copied out or read past. Lines and
// bodies draw on one buffer, which fill() reloads from the ByteSource only once it is used up, so
// bytes that arrive beyond one message are kept for the next. After a framing error mLost stays
// set, and the following next() looks for a new header first.
bool startsWithNoCase(const std::string& s, const char* prefix) {
    const size_t n = strlen(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (tolower(static_cast<unsigned char>(s[i])) !=
            tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

constexpr char kLengthHeader[] = "content-length:";

// The value of a Content-Length header line: decimal digits between
// optional blanks; false when it is anything else or overflows.
bool parseLength(const std::string& line, size_t* length) {
    size_t i = strlen(kLengthHeader);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t digits = i;
    size_t value = 0;
    for (; i < line.size() && isdigit(static_cast<unsigned char>(line[i])) != 0; ++i) {
        const size_t digit = static_cast<size_t>(line[i] - '0');
        // Tests before multiplying, as size_t would wrap silently. Were the maximum 255, "256"
        // would stop at its last digit, since 25 > (255 - 6) / 10 = 24, while "255" would pass,
        // since 25 is not over (255 - 5) / 10 = 25.
        if (value > (static_cast<size_t>(-1) - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (i == digits) return false;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i != line.size()) return false;
    *length = value;
    return true;
}

}  // namespace

ByteSource::~ByteSource() = default;

void DescriptorSource::watch(std::function<bool()> alive, int intervalMs) {
    mAlive = std::move(alive);
    mIntervalMs = intervalMs;
}

size_t DescriptorSource::read(char* buffer, size_t size) {
    for (;;) {
        if (mAlive) {
            pollfd p{mFd, POLLIN, 0};
            const int polled = ::poll(&p, 1, mIntervalMs);
            if (polled < 0 && errno != EINTR) return 0;
            // A timeout or a signal is the moment to ask mAlive; any other poll error has already
            // ended the input.
            if (polled <= 0) {
                if (!mAlive()) return 0;
                continue;
            }
        }
        const ssize_t n = ::read(mFd, buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return 0;
    }
}

bool processRuns(long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    // Signal 0 sends nothing and only checks that the process exists. EPERM means it does, but
    // belongs to someone else.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // A zombie still answers kill(); its state in /proc tells it apart.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // Without a readable stat entry the answer of kill() stands.
    if (!std::getline(stat, line)) return true;
    // The command name stands in parentheses and may hold ")" itself, so the last one counts. In
    // "12 (a) b) Z 1" the state is two characters after it.
    const size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

bool DescriptorSource::ready() {
    pollfd p{mFd, POLLIN, 0};
    // A hangup or an error counts as ready too, since read() would not wait then either.
    return ::poll(&p, 1, 0) > 0;
}

size_t StringSource::read(char* buffer, size_t size) {
    // Finished and empty bursts are skipped here, because returning 0 for one would read as the
    // end of the input.
    while (mBurst < mBursts.size() && mPosition == mBursts[mBurst].size()) {
        ++mBurst;
        mPosition = 0;
    }
    if (mBurst == mBursts.size()) return 0;
    const std::string& burst = mBursts[mBurst];
    const size_t n = std::min(size, burst.size() - mPosition);
    std::copy_n(burst.data() + mPosition, n, buffer);
    mPosition += n;
    return n;
}

bool StringSource::ready() {
    // At the end of a burst that is not the last, the client pauses.
    return mBurst + 1 >= mBursts.size() || mPosition < mBursts[mBurst].size();
}

MessageReader::MessageReader(ByteSource& source, size_t maxBody)
    : mSource(source), mMaxBody(maxBody) {}

bool MessageReader::ready() {
    return mStart < mEnd || mEnded || mSource.ready();
}

bool MessageReader::fill() {
    if (mStart < mEnd) return true;
    if (mEnded) return false;
    mStart = 0;
    mEnd = mSource.read(mBuffer, sizeof mBuffer);
    // The end is remembered, so the source is not read again after it has once returned 0.
    if (mEnd == 0) mEnded = true;
    return mEnd > 0;
}

bool MessageReader::readLine(std::string* line, bool* tooLong) {
    line->clear();
    *tooLong = false;
    for (;;) {
        if (!fill()) return false;
        const char* begin = mBuffer + mStart;
        const auto* newline = static_cast<const char*>(memchr(begin, '\n', mEnd - mStart));
        const size_t take =
            newline != nullptr ? static_cast<size_t>(newline - begin) : mEnd - mStart;
        if (!*tooLong) {
            // The "\r" still counts here, since it is removed only at the end: 1023 characters and
            // "\r" fit, 1024 and "\r" do not. Once over the bound, the line is dropped but still
            // consumed up to its newline.
            if (line->size() + take > kMaxHeaderLine) {
                *tooLong = true;
                line->clear();
            } else {
                line->append(begin, take);
            }
        }
        mStart += take;
        if (newline != nullptr) {
            ++mStart;
            if (!line->empty() && line->back() == '\r') line->pop_back();
            return true;
        }
    }
}

bool MessageReader::resynchronise(std::string* line) {
    bool tooLong = false;
    while (readLine(line, &tooLong)) {
        if (tooLong) continue;
        // Lowering keeps the length, so an offset found in the copy fits the original line.
        std::string lowered(*line);
        for (char& c : lowered) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // The header may start in mid-line, because a body has no newline of its own. In
        // "{}Content-Length: 5" it is found at 2, and the "{}" is cut off.
        const size_t at = lowered.find(kLengthHeader);
        if (at != std::string::npos) {
            line->erase(0, at);
            return true;
        }
    }
    return false;
}

Frame MessageReader::next() {
    Frame frame;
    std::string line;
    bool tooLong = false;
    bool haveLine = false;
    if (mLost) {
        mLost = false;
        if (!resynchronise(&line)) return frame;
        haveLine = true;
    }

    bool haveLength = false;
    bool badLength = false;
    size_t length = 0;
    size_t lines = 0;
    std::string problem;
    for (;;) {
        // The frame still has its default kind, kEnd, so input that stops inside a header block
        // reports the end.
        if (!haveLine && !readLine(&line, &tooLong)) return frame;
        haveLine = false;
        if (tooLong) {
            problem = "a header line longer than " + std::to_string(kMaxHeaderLine) + " bytes";
            break;
        }
        if (line.empty()) {
            // Blank lines before a message are passed over.
            if (lines == 0) continue;
            break;
        }
        // The empty line that closes the block is handled above and not counted, so 32 header
        // lines pass and the 33rd is refused.
        if (++lines > kMaxHeaderLines) {
            problem = "more than " + std::to_string(kMaxHeaderLines) + " header lines";
            break;
        }
        if (startsWithNoCase(line, kLengthHeader)) {
            // When the header is repeated the last one decides, both for the length and for
            // whether it is valid.
            badLength = !parseLength(line, &length);
            haveLength = !badLength;
        } else if (line.find(':') == std::string::npos) {
            problem = "a header line without a colon";
            break;
        }
    }
    if (problem.empty() && badLength) problem = "a Content-Length that is not a number";
    if (problem.empty() && !haveLength) problem = "no Content-Length header";
    if (!problem.empty()) {
        frame.kind = Frame::Kind::kFramingError;
        frame.error = problem;
        // What follows the block cannot be told from a body of unknown size.
        mLost = true;
        return frame;
    }

    if (length > mMaxBody) {
        frame.kind = Frame::Kind::kTooLarge;
        frame.length = length;
        frame.limit = mMaxBody;
        size_t left = length;
        // The body is consumed in pieces of at most one buffer. The stream then stands at the next
        // header block, so mLost need not be set.
        while (left > 0 && fill()) {
            const size_t take = std::min(left, mEnd - mStart);
            mStart += take;
            left -= take;
        }
        if (left > 0) frame.kind = Frame::Kind::kEnd;
        return frame;
    }

    // Comes after the bound check, so a stated length cannot reserve more than mMaxBody.
    frame.body.reserve(length);
    // With a length of 0 the loop does not call fill(), so an empty message returns without
    // waiting for more input.
    while (frame.body.size() < length && fill()) {
        const size_t take = std::min(length - frame.body.size(), mEnd - mStart);
        frame.body.append(mBuffer + mStart, take);
        mStart += take;
    }
    if (frame.body.size() < length) {
        frame.body.clear();
        return frame;
    }
    frame.kind = Frame::Kind::kMessage;
    return frame;
}

std::string frameMessage(const std::string& body) {
    // The size is in bytes, not characters: a body of one two-byte UTF-8 character states 2.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace mediacodecs::lsp
