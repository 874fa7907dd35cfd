// SPDX-License-Identifier: Apache-2.0
// The protocol's framing: each message is a header block of "Name: value"
// lines, each ended by "\r\n", then an empty line, then a body of exactly
// Content-Length bytes (a JSON text in UTF-8).
//
// The reader never holds more than one body, and never one over its bound:
// a message that states a larger Content-Length is read past in small
// pieces and reported as too large. A header block it cannot read (no
// Content-Length, a malformed line, a header line or block out of bounds)
// is reported as a framing error, and the reader then passes over input
// up to the next "Content-Length:", where a new message starts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mediacodecs::lsp {

// Where the reader takes its bytes from.
class ByteSource {
  public:
    virtual ~ByteSource();
    // Reads up to size bytes into buffer and returns how many; 0 at the end
    // of the input. May block until input arrives.
    virtual size_t read(char* buffer, size_t size) = 0;
    // Whether read() would return at once (input is waiting, or the input
    // has ended).
    virtual bool ready() = 0;
};

// A file descriptor, such as standard input.
class DescriptorSource : public ByteSource {
  public:
    explicit DescriptorSource(int fd) : mFd(fd) {}
    // While read() waits for input, asks alive every intervalMs
    // milliseconds whether to go on waiting; once it answers false, read()
    // returns 0 as at the end of the input. Called on the reading thread.
    void watch(std::function<bool()> alive, int intervalMs);
    size_t read(char* buffer, size_t size) override;
    bool ready() override;

  private:
    int mFd;
    std::function<bool()> mAlive;
    int mIntervalMs = -1;
};

// Whether the process pid still runs: it exists and is not a zombie whose
// parent has yet to reap it.
bool processRuns(long pid);

// Bytes held in memory (tests, the fuzz target), in bursts: between two
// bursts the source is not ready once, as a client that pauses.
class StringSource : public ByteSource {
  public:
    explicit StringSource(std::string bytes) : mBursts{std::move(bytes)} {}
    explicit StringSource(std::vector<std::string> bursts) : mBursts(std::move(bursts)) {}
    size_t read(char* buffer, size_t size) override;
    bool ready() override;

  private:
    std::vector<std::string> mBursts;
    size_t mBurst = 0;
    size_t mPosition = 0;
};

// What the reader found next.
struct Frame {
    enum class Kind {
        // A message: body holds it.
        kMessage,
        // A header block that could not be read; error says why.
        kFramingError,
        // A message whose Content-Length (length) is over the bound; its
        // body was read past, not kept.
        kTooLarge,
        // The input ended (a message cut short is dropped).
        kEnd,
    };
    Kind kind = Kind::kEnd;
    std::string body;
    std::string error;
    // kTooLarge: the stated length, and the bound it is over.
    size_t length = 0;
    size_t limit = 0;
};

class MessageReader {
  public:
    // Bodies up to maxBody bytes are read whole.
    MessageReader(ByteSource& source, size_t maxBody);

    Frame next();
    // Whether next() would return without waiting for input.
    bool ready();

    // Longest header line, and most header lines in one block.
    static constexpr size_t kMaxHeaderLine = 1024;
    static constexpr size_t kMaxHeaderLines = 32;

  private:
    // Fills the buffer when it is used up; false at the end of input.
    bool fill();
    // Reads one line ending in "\n" (the "\r" before it removed) into line;
    // false at the end of input or when the line is longer than allowed
    // (the rest of it is then passed over).
    bool readLine(std::string* line, bool* tooLong);
    // Passes over input up to the next "Content-Length:" and leaves the
    // rest of its line in *line; false at the end of input.
    bool resynchronise(std::string* line);

    ByteSource& mSource;
    size_t mMaxBody;
    char mBuffer[4096];
    size_t mStart = 0;
    size_t mEnd = 0;
    bool mEnded = false;
    bool mLost = false;
};

// body framed as one message, ready to write.
std::string frameMessage(const std::string& body);

}  // namespace mediacodecs::lsp
