#pragma once

#include <array>
#include <cstddef>

#include "engine/reader/decompressing_reader.h"

struct ZSTD_DCtx_s;
struct ZSTD_outBuffer_s;

namespace tarnwick {

// libzstd decoding over frames one after another (skippable ones included), fed so that a fault
// loses no output: a call decodes at most one block, and takes no input while decoded bytes may
// still wait. Each frame gets a context of its own: how libzstd reports a damaged block depends on
// its buffers, which then depend on the frame alone, not on the frames decoded before it (on this
// thread or another). A frame whose window exceeds zstd's own default limit is refused
// (State::Refused), with the memory it needs.
class ZstdDecoder {
public:
    // `afterFrame`: the bytes given start where a frame ended (for the reason of bytes that are no
    // frame). `inPlace`: frames are decoded with decodeInPlace only.
    explicit ZstdDecoder(bool afterFrame = false, bool inPlace = false);
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // As DecompressingReader::decode; StreamEnd at the end of each frame.
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize);
    // As decode, straight into `buffer` of `capacity` bytes, which holds the frame's whole output,
    // from `pos` on: no window of the decoder's own, no copy out of it. Every call of a frame
    // passes the same buffer and capacity and the `pos` the last one left; a frame that would
    // pass the buffer's end fails as damaged.
    DecodeStep decodeInPlace(const unsigned char* in, std::size_t inSize, char* buffer, std::size_t capacity,
                             std::size_t pos);
    // Another frame follows the one that ended.
    void nextFrame() { afterFrame_ = true; }
    // Drops the current frame: the next call starts a frame.
    void restart();

private:
    DecodeStep decodeInto(const unsigned char* in, std::size_t inSize, ZSTD_outBuffer_s& output);

    // Null before a frame's first call.
    ZSTD_DCtx_s* context_ = nullptr;
    bool afterFrame_;
    const bool inPlace_;
    // Input bytes the decoder wants next; a frame starts with a header of at least this many.
    static constexpr std::size_t kFirstHint = 6;
    std::size_t hint_ = kFirstHint;
    // The last call filled the output: the decoder may hold more decoded bytes.
    bool flushing_ = false;
    // The first bytes of the current frame, to tell what a refused frame needs.
    std::array<unsigned char, 18> header_{};
    std::size_t headerSize_ = 0;
};

}  // namespace tarnwick
