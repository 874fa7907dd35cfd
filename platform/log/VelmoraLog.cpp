#include "VelmoraLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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

void writeDefault(int priority, const char* tag, const char* message) {
    std::string line;
    formatLogLine(priority, tag, message, &line);
    line.push_back('\n');
    // One fwrite per line keeps lines from different threads whole.
    fwrite(line.data(), 1, line.size(), stderr);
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

}  // namespace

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

void formatLogLine(int priority, const char* tag, const char* message, std::string* line) {
    static const char kLetters[] = "VDIWEF";
    const char letter =
        (priority >= kLogVerbose && priority <= kLogFatal) ? kLetters[priority - kLogVerbose] : '?';
    line->clear();
    line->push_back(letter);
    line->push_back('/');
    line->append(tag != nullptr ? tag : "");
    line->append(": ");
    line->append(message != nullptr ? message : "");
}

}  // namespace velmora

extern "C" int __velmora_log_print(int prio, const char* tag, const char* fmt, ...) {
    std::string message;
    va_list args;
    va_start(args, fmt);
    const bool ok = velmora::formatLogMessage(&message, fmt, args);
    va_end(args);
    if (!ok) return -1;
    velmora::dispatch(prio, tag, message.c_str());
    return static_cast<int>(message.size());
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
