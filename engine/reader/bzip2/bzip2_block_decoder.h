#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader/bzip2/bzip2_block.h"
#include "engine/reader/bzip2/bzip2_memory.h"

namespace tarnwick {

// A block takes tens of milliseconds on one thread, and a thread held up holds back every block
// after its own: many blocks in flight keep the other threads decoding meanwhile (the pieces'
// memory and count for ParallelDecodeReader).
inline constexpr std::size_t kBzip2PieceBudget = std::size_t{96} << 20;
inline constexpr unsigned kBzip2PiecesPerWorker = 4;

// Decodes each bzip2 block (Bzip2BlockFinder's pieces) through libbz2 as a stream of its own: the
// block shifted to a byte boundary behind a stream header, then an end magic with the block's CRC as
// the stream's, so that libbz2 checks the block's CRC. The CRC of each whole stream, made of its
// blocks' CRCs, is checked in file order.
class Bzip2BlockDecoder final : public PieceDecoder {
public:
    std::unique_ptr<PieceStream> open(const Piece& piece) const override;
    // Two pieces of one stream, when together they are not longer than a block can be.
    std::unique_ptr<Piece> join(const Piece& first, const Piece& second) const override;
    bool joins() const override { return true; }
    std::string inOrder(const Piece& piece) override;
    std::size_t streamMemory() const override { return kStreamMemory; }

private:
    // libbz2's tables for a level 9 block.
    static constexpr std::size_t kStreamMemory = 4 * 900'000 + 64 * 1024;
    // Kept for as many decodings as run at once: the decoding threads and a join on the reading one.
    mutable Bzip2Memory memory_{16 * kStreamMemory};
    // The CRC of the current stream's blocks so far (reading thread only).
    std::uint32_t streamCrc_ = 0;
};

// The one-block stream libbz2 decodes for `block`.
std::string bzip2BlockStream(const Bzip2Block& block);

}  // namespace tarnwick
