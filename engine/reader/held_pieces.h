#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/reader/held_piece.h"

namespace tarnwick {

// Most memory the held pieces of one positional decompressor take together: 16 threads on xz
// -T0's blocks. A cursor that finds it taken decodes its piece twice instead, first to check it,
// so the bytes given and where the data ends stay those of one thread.
inline constexpr std::size_t kCursorHeldMemory = std::size_t{384} << 20;

// One piece's whole output, decoded and checked by one cursor and read by any.
struct HeldPiece {
    std::size_t index = 0;
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    // Set under HeldPieces' mutex once the decoding cursor is done with it.
    bool ready = false;
    bool sound = false;
};

// The pieces the cursors of one file hold, shared: the scan reads a piece's first bytes on the
// thread that read the piece before it too, and a piece decoded whole for them must not be decoded
// twice. Kept while a cursor reads them, and after that while kCursorHeldMemory has room.
class HeldPieces {
public:
    // Piece `index` of `size` bytes. `decodeIt` set: a new one, for this cursor to fill and
    // publish; otherwise one another cursor fills or filled (await it). Null when its memory is not free.
    std::shared_ptr<HeldPiece> claim(std::size_t index, std::size_t size, bool& decodeIt);
    // Tells the cursors waiting for `piece` that it is filled; a damaged one lets its memory go.
    void publish(HeldPiece& piece, bool sound);
    // Waits until `piece` is filled; true when it is sound.
    bool await(const HeldPiece& piece);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    // In the order they were claimed.
    std::deque<std::shared_ptr<HeldPiece>> pieces_;
    std::size_t bytes_ = 0;
};

}  // namespace tarnwick
