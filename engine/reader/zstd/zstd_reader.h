#pragma once

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/zstd/zstd_decoder.h"

namespace tarnwick {

// zstd data of one frame or several (skippable frames included), decoded by libzstd. A frame whose
// window exceeds zstd's own default limit is refused, with the memory it needs. `afterFrame`: the data starts
// where a frame of the file ended.
class ZstdReader final : public DecompressingReader {
public:
    ZstdReader(FileDescriptor fd, std::string prefix, bool afterFrame = false);

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize, bool) override {
        return decoder_.decode(in, inSize, out, outSize);
    }
    void nextStream() override { decoder_.nextFrame(); }
    bool namesMoreThan(const unsigned char* in, std::size_t inSize, std::size_t limit) const override;

    ZstdDecoder decoder_;
};

}  // namespace tarnwick
