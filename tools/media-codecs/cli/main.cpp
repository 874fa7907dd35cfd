// SPDX-License-Identifier: Apache-2.0
// media-codecs: the command line. It parses the arguments, routes the
// library's log and runs the subcommand (cli/Subcommands.h lists them and
// the exit statuses), inside the one handler of memory that runs out.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "VelmoraLog.h"
#include "cli/CommandLine.h"
#include "cli/Subcommands.h"
#include "output/Output.h"

namespace {

using mediacodecs::kExitTrouble;

// Parses the arguments and runs the subcommand, writing its output to out.
int run(int argc, char** argv, std::ostream& out) {
    const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
    const mediacodecs::Request request =
        mediacodecs::parseCommandLine(mediacodecs::tool(), words, out, std::cerr);
    switch (request.kind) {
        case mediacodecs::Request::Kind::kHelp:
        case mediacodecs::Request::Kind::kVersion:
            return 0;
        case mediacodecs::Request::Kind::kUsageError:
            return kExitTrouble;
        case mediacodecs::Request::Kind::kRun:
            break;
    }
    // By default the tool's own output stands alone.
    if (!request.parsed.has("--log")) velmora::setLogSink([](int, const char*, const char*) {});
    return request.parsed.command->run(request.parsed, out);
}

// Memory set aside at the start and given back the first time an
// allocation fails, so that what runs while the failure unwinds the stack
// (the small destructions of the values being built, the message) finds
// memory. The documents themselves are taken apart without allocating
// (JsonDismantle) or never built whole (JsonStream).
constexpr size_t kReserveSize = size_t{1} << 20;
std::vector<char>& reserve() {
    static std::vector<char> kept;
    return kept;
}

// Memory for the small allocations made once the heap has none left: the
// list a JSON value's destructor makes of its members before freeing them
// (a destructor cannot fail, so that allocation must not), the members of
// a value half built, the message. It is a static block the process holds
// from its start, so no limit takes it away; what is taken from it is not
// reused. Half of it serves the allocations of the ordinary course, the
// rest only while an exception unwinds the stack, so that the failure that
// ends the run always finds some.
constexpr size_t kArenaSize = size_t{1} << 20;
// The largest allocation served from it.
constexpr size_t kArenaBlockLimit = 4096;
alignas(std::max_align_t) unsigned char arena[kArenaSize];
std::atomic<size_t> arenaUsed{0};

void* fromArena(size_t size, size_t limit) noexcept {
    constexpr size_t kAlign = alignof(std::max_align_t);
    if (size > kArenaBlockLimit) return nullptr;
    const size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
    size_t used = arenaUsed.load(std::memory_order_relaxed);
    do {
        // used passes the half of the ordinary course once an unwinding
        // took from the rest.
        if (used > limit || rounded > limit - used) return nullptr;
    } while (!arenaUsed.compare_exchange_weak(used, used + rounded));
    return arena + used;
}

bool inArena(const void* p) noexcept {
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto begin = reinterpret_cast<uintptr_t>(arena);
    return at >= begin && at < begin + kArenaSize;
}

}  // namespace

// Every allocation of the tool: the heap's; when the heap has nothing, a
// small one the arena's; else the new handler's way.
void* operator new(size_t size) {
    const size_t n = size == 0 ? 1 : size;
    for (;;) {
        if (void* p = std::malloc(n)) return p;
        const bool unwinding = std::uncaught_exceptions() > 0;
        if (void* p = fromArena(n, unwinding ? kArenaSize : kArenaSize / 2)) {
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* p) noexcept {
    if (p != nullptr && !inArena(p)) std::free(p);
}

void operator delete(void* p, size_t /*size*/) noexcept {
    operator delete(p);
}

// The other forms go the same way, so that every block is allocated and
// freed by the same pair (the library allocates the XML parser's memory
// with the nothrow form; the sanitizers check that pairs match).
void* operator new[](size_t size) {
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete[](void* p) noexcept {
    operator delete(p);
}

void operator delete[](void* p, size_t /*size*/) noexcept {
    operator delete(p);
}

void operator delete(void* p, const std::nothrow_t& /*tag*/) noexcept {
    operator delete(p);
}

void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept {
    operator delete(p);
}

namespace {

// The new handler: releases the reserve, then fails the allocation that
// asked, which unwinds to main's handler.
void releaseReserveAndFail() {
    std::vector<char>().swap(reserve());
    throw std::bad_alloc();
}

// The last resort of memory that runs out where no handler can see it: a
// destructor that allocates while the stack unwinds, or an object built
// before main. It should never be reached, and says so apart from main's
// handler ("while unwinding"), so that the tests can tell the two apart;
// the exit status is the same trouble, never an abort.
[[noreturn]] void outOfMemoryAtTerminate() noexcept {
    bool outOfMemory = false;
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
            outOfMemory = false;
        }
    }
    fputs(outOfMemory ? "media-codecs: out of memory, and again while unwinding\n"
                      : "media-codecs: unexpected failure\n",
          stderr);
    _exit(kExitTrouble);
}

// Runs the subcommand with its output buffered, and writes the buffer out.
// Memory that runs out propagates to main's handler; the buffer, whose
// release allocates nothing, is built inside it too.
int runBuffered(int argc, char** argv) {
    mediacodecs::StandardOutput buffer;
    std::ostream out(&buffer);
    int status = kExitTrouble;
    try {
        status = run(argc, argv, out);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        std::cerr << "media-codecs: " << e.what() << '\n';
        status = kExitTrouble;
    } catch (...) {
        std::cerr << "media-codecs: unexpected failure\n";
        status = kExitTrouble;
    }
    const int error = buffer.finish();
    if (error == 0) return status;
    // A reader that went away (a pipe into head) needs no message.
    if (error != EPIPE) {
        std::cerr << "media-codecs: cannot write to standard output: " << strerror(error) << '\n';
    }
    return kExitTrouble;
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(outOfMemoryAtTerminate);
    try {
        reserve().resize(kReserveSize);
    } catch (const std::bad_alloc&) {
        fputs("media-codecs: out of memory\n", stderr);
        return kExitTrouble;
    }
    std::set_new_handler(releaseReserveAndFail);
    // A closed standard descriptor would be taken by the first file opened,
    // so output would land in a configuration file or nowhere.
    if (!mediacodecs::isOpenDescriptor(STDERR_FILENO)) {
        const int fd = open("/dev/null", O_WRONLY);
        if (fd > STDERR_FILENO) {
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
    }
    if (!mediacodecs::isOpenDescriptor(STDOUT_FILENO)) {
        fprintf(stderr, "media-codecs: cannot write to standard output: %s\n", strerror(EBADF));
        return kExitTrouble;
    }
    // Nothing escapes main: memory that runs out (in the tool, or in a load,
    // also where the library forgives it; in the output buffer or any other
    // allocation of the start) is the one message "out of memory"; any other
    // unexpected failure is named on standard error. Both count as trouble.
    try {
        return runBuffered(argc, argv);
    } catch (const std::bad_alloc&) {
        // Needs no allocation of its own.
        fputs("media-codecs: out of memory\n", stderr);
        return kExitTrouble;
    }
}
