// SPDX-License-Identifier: Apache-2.0
#include "VelmoraLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace velmora {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

// The installed sink; null means the default one. Held by shared_ptr so that a
// message being written keeps its sink alive while another thread replaces it.
std::shared_ptr<LogSink>& sinkSlot() {
    static std::shared_ptr<LogSink> slot;
    return slot;
}

char priorityLetter(int priority) {
    static const char kLetters[] = "VDIWEF";
    return (priority >= kLogVerbose && priority <= kLogFatal) ? kLetters[priority - kLogVerbose]
                                                              : '?';
}

// Length of the valid UTF-8 sequence of two to four bytes at s, or 0.
size_t utf8SequenceLength(const unsigned char* s) {
    const auto continuation = [](unsigned char c) { return (c & 0xc0) == 0x80; };
    const unsigned char c = s[0];
    if (c >= 0xc2 && c <= 0xdf) return continuation(s[1]) ? 2 : 0;
    if (c >= 0xe0 && c <= 0xef) {
        // No overlong form (E0 80-9F) and no surrogate (ED A0-BF).
        const unsigned char low = c == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = c == 0xed ? 0x9f : 0xbf;
        return s[1] >= low && s[1] <= high && continuation(s[2]) ? 3 : 0;
    }
    if (c >= 0xf0 && c <= 0xf4) {
        // No overlong form (F0 80-8F) and nothing above U+10FFFF (F4 90-BF).
        const unsigned char low = c == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = c == 0xf4 ? 0x8f : 0xbf;
        return s[1] >= low && s[1] <= high && continuation(s[2]) && continuation(s[3]) ? 4 : 0;
    }
    return 0;
}

// Collects one line in a fixed buffer and writes it out in as few pieces as
// its length needs, while the caller holds the file's lock.
class LineWriter {
  public:
    explicit LineWriter(FILE* file) : mFile(file) {}
    void put(const char* s, size_t n) {
        if (mUsed + n > sizeof mBuffer) flush();
        memcpy(mBuffer + mUsed, s, n);
        mUsed += n;
    }
    void put(char c) { put(&c, 1); }
    // Appends text with the escapes of writeDefaultLogLine.
    void putEscaped(const char* text) {
        static const char kHex[] = "0123456789abcdef";
        const auto* s = reinterpret_cast<const unsigned char*>(text);
        while (*s != '\0') {
            const unsigned char c = *s;
            if (c >= 0x20 && c < 0x7f) {
                if (c == '\\') {
                    put("\\\\", 2);
                } else {
                    put(static_cast<char>(c));
                }
                ++s;
                continue;
            }
            if (c == '\n' || c == '\r' || c == '\t') {
                const char escape[2] = {'\\', c == '\n' ? 'n' : (c == '\r' ? 'r' : 't')};
                put(escape, 2);
                ++s;
                continue;
            }
            const size_t length = c >= 0x80 ? utf8SequenceLength(s) : 0;
            if (length == 0) {
                // C0 controls, DEL and bytes outside valid UTF-8.
                const char escape[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xf]};
                put(escape, 4);
                ++s;
                continue;
            }
            unsigned codePoint = 0;
            if (length == 2) {
                codePoint = ((c & 0x1fu) << 6) | (s[1] & 0x3fu);
            } else if (length == 3) {
                codePoint = ((c & 0x0fu) << 12) | ((s[1] & 0x3fu) << 6) | (s[2] & 0x3fu);
            }
            const bool control = (codePoint >= 0x80 && codePoint <= 0x9f) ||
                                 (codePoint >= 0x202a && codePoint <= 0x202e) ||
                                 (codePoint >= 0x2066 && codePoint <= 0x2069);
            if (control) {
                const char escape[6] = {'\\',
                                        'u',
                                        kHex[(codePoint >> 12) & 0xf],
                                        kHex[(codePoint >> 8) & 0xf],
                                        kHex[(codePoint >> 4) & 0xf],
                                        kHex[codePoint & 0xf]};
                put(escape, 6);
            } else {
                put(reinterpret_cast<const char*>(s), length);
            }
            s += length;
        }
    }
    void flush() {
        if (mUsed > 0) fwrite_unlocked(mBuffer, 1, mUsed, mFile);
        mUsed = 0;
    }

  private:
    FILE* mFile;
    size_t mUsed = 0;
    char mBuffer[1024];
};

void writeDefault(int priority, const char* tag, const char* message) {
    writeDefaultLogLine(priority, tag, message, stderr);
}

void dispatch(int priority, const char* tag, const char* message) {
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        (*sink)(priority, tag, message);
    } else {
        writeDefault(priority, tag, message);
    }
}

// Formats fmt with args and hands the text to the sink: from the stack when
// it fits there, so that a short message needs no allocation. Returns the
// length, or -1 when formatting fails.
int formatAndDispatch(int priority, const char* tag, const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return -1;
    if (static_cast<size_t>(n) < sizeof small) {
        dispatch(priority, tag, small);
        return n;
    }
    std::string message(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&message[0], message.size(), fmt, args);
    message.resize(static_cast<size_t>(n));
    dispatch(priority, tag, message.c_str());
    return n;
}

}  // namespace

bool formatLogMessage(std::string* out, const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < sizeof small) {
        out->assign(small, static_cast<size_t>(n));
        return true;
    }
    out->resize(static_cast<size_t>(n) + 1);
    vsnprintf(&(*out)[0], out->size(), fmt, args);
    out->resize(static_cast<size_t>(n));
    return true;
}

LogSink setLogSink(LogSink sink) {
    std::shared_ptr<LogSink> next;
    if (sink) next = std::make_shared<LogSink>(std::move(sink));
    std::shared_ptr<LogSink> previous;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        previous = std::move(sinkSlot());
        sinkSlot() = std::move(next);
    }
    return previous ? *previous : LogSink();
}

void formatLogLine(int priority, const char* tag, const char* message, std::string* line) {
    line->clear();
    line->push_back(priorityLetter(priority));
    line->push_back('/');
    line->append(tag != nullptr ? tag : "");
    line->append(": ");
    line->append(message != nullptr ? message : "");
}

void writeDefaultLogLine(int priority, const char* tag, const char* message, FILE* file) {
    flockfile(file);
    LineWriter line(file);
    line.put(priorityLetter(priority));
    line.put('/');
    line.putEscaped(tag != nullptr ? tag : "");
    line.put(": ", 2);
    line.putEscaped(message != nullptr ? message : "");
    line.put('\n');
    line.flush();
    funlockfile(file);
}

}  // namespace velmora

extern "C" int __velmora_log_print(int prio, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = -1;
    try {
        n = velmora::formatAndDispatch(prio, tag, fmt, args);
    } catch (...) {
        // A sink that throws, or a long message without memory: the caller
        // learns of it.
        va_end(args);
        throw;
    }
    va_end(args);
    return n;
}

extern "C" void __velmora_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
    std::string message;
    va_list args;
    va_start(args, fmt);
    if (!velmora::formatLogMessage(&message, fmt, args)) message = "(unformattable message)";
    va_end(args);
    if (cond != nullptr) {
        message.append(" (");
        message.append(cond);
        message.append(")");
    }
    velmora::dispatch(velmora::kLogFatal, tag, message.c_str());
    abort();
}
