#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/reader/pieces/held_piece.h"

namespace tarnwick {

// Most memory the held pieces of one positional decompressor take together: 16 threads on xz
// -T0's blocks. A cursor that finds it taken decodes its piece twice instead, first to check it,
// so the bytes given and where the data ends stay those of one thread.
inline constexpr std::size_t kCursorHeldMemory = std::size_t{480} << 20;

// One piece's whole output, decoded and checked by one cursor and read by any.
struct HeldPiece {
    std::size_t index = 0;
    // The piece's bytes from `from` on: all of them, or only its tail once room was made.
    std::unique_ptr<char[]> bytes;
    std::size_t from = 0;
    std::size_t size = 0;
    // What `bytes` holds room for, charged to kCursorHeldMemory.
    std::size_t capacity = 0;
    // Set under HeldPieces' mutex once the decoding cursor is done with it.
    bool ready = false;
    bool sound = false;
    // Its last byte was read: the read that crosses into the next piece is done, and it goes
    // first when room is made.
    std::atomic<bool> ended{false};
    // Bytes of it given so far: once as many as it holds, no cursor is likely to read it again.
    std::atomic<std::size_t> given{0};
};

// The pieces the cursors of one file hold, shared: the scan reads a piece's first bytes on the
// thread that read the piece before it too, and a piece decoded whole for them must not be decoded
// twice. Kept while a cursor reads them, and after that while kCursorHeldMemory has room.
class HeldPieces {
public:
    // What is kept of a piece whose last byte was not read yet when its room is needed: the bytes
    // the read that crosses into the next piece takes, at most one unit of the scan.
    static constexpr std::size_t kTail = std::size_t{2} << 20;

    // Piece `index` of `size` bytes, holding at least its bytes from `from` on. `decodeIt` set: a
    // new one, for this cursor to fill whole and publish; otherwise one another cursor fills or
    // filled (await it). Null when its memory is not free.
    std::shared_ptr<HeldPiece> claim(std::size_t index, std::size_t size, std::size_t from, bool& decodeIt);
    // Tells the cursors waiting for `piece` that it is filled; a damaged one lets its memory go.
    void publish(HeldPiece& piece, bool sound);
    // Waits until `piece` is filled; true when it is sound.
    bool await(const HeldPiece& piece);
    // A cursor is done with `piece`: one whose every byte was given and that no other cursor reads
    // goes at once, its buffer kept for the next piece.
    void release(std::shared_ptr<HeldPiece> piece);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    // In the order they were claimed.
    std::deque<std::shared_ptr<HeldPiece>> pieces_;
    // Buffers of pieces that went, for the next ones; charged as the pieces are.
    struct Spare {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
    };
    std::deque<Spare> spares_;
    std::size_t bytes_ = 0;
};

}  // namespace tarnwick
