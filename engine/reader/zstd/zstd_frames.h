#pragma once

#include <cstdint>
#include <optional>

namespace tarnwick {

// Where one frame of a zstd file lies and what it may decode to, read from its header and its
// block headers alone.
struct ZstdFrame {
    std::int64_t begin = 0;
    std::int64_t end = 0;  // one past its last byte (its checksum, when it has one)
    bool skippable = false;
    // Most bytes its blocks can decode to: the declared content size when the header gives one,
    // else every compressed block counted at the largest block size.
    std::uint64_t decodedBound = 0;
    std::uint64_t windowSize = 0;
    // The content size its header declares; -1 when it declares none.
    std::int64_t contentSize = -1;
};

// The frame (zstd or skippable) starting at `offset` of the file `fd` of `fileSize` bytes, read
// with pread. Nothing when the bytes there do not make a whole well-formed frame: no frame magic,
// a header or a block header the decoder would refuse, a window beyond `windowLimit`, or the end of
// the file inside the frame. Blocks' contents are not checked: only decoding finds their damage.
std::optional<ZstdFrame> zstdFrameAt(int fd, std::int64_t offset, std::int64_t fileSize, std::uint64_t windowLimit);

}  // namespace tarnwick
