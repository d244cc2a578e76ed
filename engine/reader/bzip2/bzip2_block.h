#pragma once

#include <cstdint>

#include "engine/reader/pieces/piece_decoding.h"

namespace tarnwick {

// The bzip2 format as the parallel decoder sees it: a stream is "BZh" and a level digit, blocks that
// each start with kBzip2BlockMagic and their CRC, then kBzip2EndMagic, the stream's CRC and padding
// to a byte. Neither magic is byte-aligned, and either may also occur inside a block's data.
inline constexpr std::uint64_t kBzip2BlockMagic = 0x314159265359;
inline constexpr std::uint64_t kBzip2EndMagic = 0x177245385090;
inline constexpr int kBzip2MagicBits = 48;

// Most bits a block of `level` can take: every symbol of a full block at the longest code (20
// bits), with the tables and headers. A candidate further from the last block start is no block.
constexpr std::uint64_t bzip2MaxBlockBits(int level) {
    return static_cast<std::uint64_t>(level) * 100'000 * 20 + 200'000;
}

inline constexpr const char* kBzip2DataError = "data integrity error (CRC mismatch or invalid data)";

// One bzip2 block, from its magic up to where the next block or the stream's end begins.
struct Bzip2Block : Piece {
    // The bit of input[0] (0 = most significant) where the block's magic starts.
    int firstBit = 0;
    // The block's length in bits, magic included.
    std::uint64_t bits = 0;
    // The stream's level digit, 1 to 9.
    int level = 9;
    // The CRC stored after the magic.
    std::uint32_t blockCrc = 0;
    // The stream's end follows the block, with this stored CRC.
    bool endsStream = false;
    std::uint32_t streamCrc = 0;
    // The input ends within or right after the block, without a stream end.
    bool atInputEnd = false;
    // No block: an empty stream, which only moves consumed() on.
    bool empty = false;
};

}  // namespace tarnwick
