// SPDX-License-Identifier: Apache-2.0
// The platform log: one line per message, with a priority and a tag. The
// default sink writes "<letter>/<tag>: <message>" to standard error, with the
// letters V D I W E F for priorities 2 to 7, and escapes whatever in the text
// could end the line or move the terminal's cursor (see writeDefaultLogLine).
// A process may install its own sink (tests capture lines, tools route them)
// with setLogSink; such a sink receives the message text unchanged.
#pragma once

#include <cstdarg>
#include <cstdio>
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
// thread, also from several at once, and must not log itself. It must not
// throw: an exception it throws anyway reaches the caller of
// __velmora_log_print (the parser then ends the file it is reading, as after
// a failed allocation).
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

// "<letter>/<tag>: <message>" for one message, with the text unchanged and
// without the newline.
VELMORA_EXPORT void formatLogLine(int priority, const char* tag, const char* message,
                                  std::string* line);

// What the default sink does with one message: writes formatLogLine's line
// and a newline to file as one line, with the tag and text escaped: "\\" for
// a backslash; "\n", "\r" and "\t"; "\xHH" for every other C0 control, for
// DEL and for a byte that is not part of valid UTF-8; "\uHHHH" for the C1
// controls U+0080 to U+009F and the bidirectional controls U+202A to U+202E
// and U+2066 to U+2069. Allocates nothing and never throws; other threads'
// writes to file do not break into the line.
VELMORA_EXPORT void writeDefaultLogLine(int priority, const char* tag, const char* message,
                                        FILE* file);

}  // namespace velmora

extern "C" {

// Formats a printf-style message and hands it to the current sink. Returns
// the message length, or a negative number when formatting fails. A message
// under 512 bytes costs no allocation; a longer one may throw std::bad_alloc,
// and an exception from the sink passes through.
VELMORA_EXPORT int __velmora_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Writes the message at the fatal priority, with the failed condition, and
// ends the process. Never returns.
[[noreturn]] VELMORA_EXPORT void __velmora_log_assert(const char* cond, const char* tag,
                                                      const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
}
