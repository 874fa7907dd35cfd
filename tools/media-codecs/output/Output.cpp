// SPDX-License-Identifier: Apache-2.0
// write(2) directly, so the errno of a failed write is the one reported.

#include "output/Output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mediacodecs {

namespace {

constexpr size_t kBufferSize = size_t{64} * 1024;

}  // namespace

StandardOutput::StandardOutput() : mBuffer(kBufferSize) {
    setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
}

StandardOutput::~StandardOutput() {
    // An error met here can no longer be reported, so a caller that wants to know calls finish()
    // before.
    drain();
}

bool StandardOutput::drain() {
    const char* at = pbase();
    const char* end = pptr();
    // A short write moves the start forward and the loop sends the rest. Once mError is set the
    // loop is skipped, so the first errno stays.
    while (mError == 0 && at < end) {
        const ssize_t written = write(STDOUT_FILENO, at, static_cast<size_t>(end - at));
        if (written < 0) {
            if (errno == EINTR) continue;
            mError = errno;
        } else {
            at += written;
        }
    }
    // The buffer is emptied even after an error, which drops the unwritten bytes but guarantees
    // room for the callers.
    setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
    return mError == 0;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
    drain();
    // An eof argument asks only for the flush, and not_eof() turns it into a value that does not
    // mean failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize StandardOutput::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        // drain() always frees the whole buffer, so room is above zero and each round makes
        // progress.
        if (pptr() == epptr()) drain();
        const std::streamsize room = epptr() - pptr();
        const std::streamsize chunk = n - done < room ? n - done : room;
        memcpy(pptr(), s + done, static_cast<size_t>(chunk));
        pbump(static_cast<int>(chunk));
        done += chunk;
    }
    return n;
}

int StandardOutput::sync() {
    return drain() ? 0 : -1;
}

int StandardOutput::finish() {
    drain();
    return mError;
}

bool isOpenDescriptor(int fd) {
    // Only EBADF means closed; another fcntl error still counts as open.
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace mediacodecs
