#pragma once

#include <array>

#include "engine/reader/decompressing_reader.h"

struct ZSTD_DCtx_s;

namespace tarnwick {

// zstd data of one frame or several (skippable frames included), decoded by libzstd. A frame whose
// window exceeds zstd's own default limit is refused, with the memory it needs.
class ZstdReader final : public DecompressingReader {
public:
    ZstdReader(FileDescriptor fd, std::string prefix);
    ~ZstdReader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;
    void nextStream() override { afterFrame_ = true; }

    ZSTD_DCtx_s* context_;
    bool afterFrame_ = false;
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
