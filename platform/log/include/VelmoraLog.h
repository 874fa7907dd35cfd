// The platform log: one line per message, with a priority and a tag. The
// default sink writes "<letter>/<tag>: <message>" to standard error, with the
// letters V D I W E F for priorities 2 to 7. A process may install its own
// sink (tests capture lines, tools route them) with setLogSink.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>

#include "VelmoraExport.h"

namespace velmora {

// Log priorities in the platform's numbering.
enum LogPriority : int {
    kLogVerbose = 2,
    kLogDebug = 3,
    kLogInfo = 4,
    kLogWarn = 5,
    kLogError = 6,
    kLogFatal = 7,
};

// Receives every message, formatted once and whole. It may be called from any
// thread, also from several at once, and must not log itself.
using LogSink = std::function<void(int priority, const char* tag, const char* message)>;

// Installs sink for all later messages and returns the one it replaces; an
// empty function restores the default sink. Safe to call from any thread: a
// message being written meanwhile goes whole to either the old or the new
// sink.
VELMORA_EXPORT LogSink setLogSink(LogSink sink);

// Formats fmt with args, whole and of any length, into *out. Returns false,
// leaving *out unchanged, when the C library cannot apply the format. The log
// functions below format their messages with it.
VELMORA_EXPORT bool formatLogMessage(std::string* out, const char* fmt, va_list args);

// The default sink's line for one message, without the newline.
VELMORA_EXPORT void formatLogLine(int priority, const char* tag, const char* message,
                                  std::string* line);

}  // namespace velmora

extern "C" {

// Formats a printf-style message and hands it to the current sink. Returns
// the message length, or a negative number when formatting fails.
VELMORA_EXPORT int __velmora_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Writes the message at the fatal priority, with the failed condition, and
// ends the process. Never returns.
[[noreturn]] VELMORA_EXPORT void __velmora_log_assert(const char* cond, const char* tag,
                                                      const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
}
