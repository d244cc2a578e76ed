#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/reader/compressed_input.h"
#include "engine/reader/dump_reader.h"

namespace tarnwick {

// Most memory a decoder may hold for its window or dictionary; a file asking for more is reported
// as damaged, so that a search stays within its memory budget. 80 MiB admits xz -9 (65 MiB).
inline constexpr std::uint64_t kDecoderMemoryLimit = 80ull << 20;

// What one call of a decoder did.
struct DecodeStep {
    enum class State { Going, StreamEnd, Failed };
    std::size_t taken = 0;     // input bytes consumed
    std::size_t produced = 0;  // output bytes written
    State state = State::Going;
    std::string reason;  // for Failed: why, as a short readable text
};

// The part every decompressing reader shares: feeds the input to the decoder, decompresses straight
// into the caller's buffer, goes on across concatenated streams, and turns a truncated stream,
// trailing garbage or a decoder error into the end of the data with damage() set.
class DecompressingReader : public DumpReader {
public:
    DecompressingReader(FileDescriptor fd, std::string prefix) : input_(std::move(fd), std::move(prefix)) {}

    std::size_t read(char* buffer, std::size_t size) final;
    std::int64_t consumed() const final { return input_.consumed(); }
    std::string damage() const final { return damage_; }
    void interrupt() final { input_.interrupt(); }
    bool compressed() const final { return true; }

protected:
    // Decodes from [in, in + inSize) into [out, out + outSize) (outSize > 0). `inputEnded` says no
    // input follows what is given (a decoder that must be told to finish uses it).
    virtual DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                              bool inputEnded) = 0;
    // Prepares the decoder for another stream after a StreamEnd, when input follows.
    virtual void nextStream() {}
    // Ends the data at once (a decoder that could not be set up).
    void fail(std::string reason);

private:
    CompressedInput input_;
    std::string damage_;
    bool ended_ = false;
    bool inputEnded_ = false;
    // The last stream ended and no byte of a next one was given to the decoder yet.
    bool atBoundary_ = false;
    // The last call filled the output: the decoder may hold more without needing input.
    bool pending_ = false;
};

}  // namespace tarnwick
