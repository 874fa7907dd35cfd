// SPDX-License-Identifier: Apache-2.0
// The tool's standard output: a buffered stream over descriptor 1 that
// remembers the first write error instead of losing it, so that a full disk
// or a closed descriptor ends the run with a message and a failure status
// rather than with truncated output and success.
#pragma once

#include <streambuf>
#include <vector>

namespace mediacodecs {

class StandardOutput : public std::streambuf {
  public:
    StandardOutput();
    ~StandardOutput() override;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Writes what is buffered. Returns 0, or the errno of the first write
    // that failed (every write after it is dropped).
    int finish();

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool drain();

    std::vector<char> mBuffer;
    int mError = 0;
};

// Whether descriptor fd is open. A closed standard descriptor is taken by
// the next file the process opens, so the tool checks before it opens any.
bool isOpenDescriptor(int fd);

}  // namespace mediacodecs
