#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/reader/dump_reader.h"
#include "engine/reader/pieces/decode_notes.h"

namespace tarnwick {

// The index of the piece whose output holds `offset`, in pieces sorted by outputBegin, the first
// beginning at 0 and `offset` before the last one's outputEnd.
template <typename Piece>
std::size_t pieceHolding(const std::vector<Piece>& pieces, std::int64_t offset) {
    const auto after = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                        [](std::int64_t at, const Piece& piece) { return at < piece.outputBegin; });
    return static_cast<std::size_t>(after - pieces.begin()) - 1;
}

// One thread's decoding of a file of independent pieces (xz blocks, zstd frames of declared
// size, gzip spans): a read starts decoding at the start of the piece that holds its offset,
// unless it goes on where this cursor's last read ended (or later in the same piece), and ends
// early at damage, at the same byte whatever was read before. A piece of up to kHeldPieceLimit
// bytes is decoded whole, its check included, before any of its bytes is given, and none of it is
// given when it is damaged; a larger one is given as it decodes. A derived cursor opens and
// decodes its kind of piece; one whose check covers several pieces (a gzip member over its
// spans) holds none and tells by goesOn where that check ends the data.
class PieceCursor : public PositionalCursor {
public:
    // `notes`: those of the file, whose kCursorHeldMemory the held pieces take from. `heldLimit`:
    // the largest piece decoded whole before any of it is given (0: none is).
    explicit PieceCursor(std::shared_ptr<DecodeNotes> notes, std::size_t heldLimit = kHeldPieceLimit)
        : notes_(std::move(notes)), heldLimit_(heldLimit) {}
    ~PieceCursor() override = default;
    PieceCursor(const PieceCursor&) = delete;
    PieceCursor& operator=(const PieceCursor&) = delete;

    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) final;

protected:
    static constexpr std::size_t kNoPiece = static_cast<std::size_t>(-1);

    // The size of the whole output; the piece that holds `offset`; where piece `index`'s output
    // begins and ends.
    virtual std::int64_t outputSize() const = 0;
    virtual std::size_t pieceAt(std::int64_t offset) const = 0;
    virtual std::int64_t outputBeginOf(std::size_t index) const = 0;
    virtual std::int64_t outputEndOf(std::size_t index) const = 0;
    // Starts decoding piece `index` from its start: sets piece_ and position_, clears failed_
    // (sets it when the piece cannot even start).
    virtual void open(std::size_t index) = 0;
    // Decodes the next `size` bytes (at most to the piece's end) into `out`, advancing position_;
    // fewer on damage, with failed_ set.
    virtual std::size_t decode(char* out, std::size_t size) = 0;
    // Tells the reader that the data ends at `at` on the current piece's damage, and from where
    // the bytes given were not checked (-1: all were).
    virtual void noteDamage(std::int64_t at, std::int64_t uncheckedFrom) = 0;
    // False when the data ends at `at` for what no piece of this cursor shows (a check that covers
    // several pieces failed there or before); asked before bytes from `at` are read, at the end of
    // the data too.
    virtual bool goesOn(std::int64_t at) {
        (void)at;
        return true;
    }

    std::size_t piece_ = kNoPiece;
    // The output offset of the next byte decoded.
    std::int64_t position_ = 0;
    // The current piece is damaged at position_ (at its end: its check failed).
    bool failed_ = false;

private:
    // Opens the piece that holds `at` and, when it is small enough, decodes it whole (or finds it
    // decoded by another cursor), or checks it first when its memory is not free.
    void start(std::int64_t at);
    // Decodes the open piece to its end into `out` (its whole size) or, without `out`, into a
    // scratch buffer; false when it is damaged.
    bool decodeWhole(char* out, std::int64_t begin, std::int64_t end);

    std::shared_ptr<DecodeNotes> notes_;
    const std::size_t heldLimit_;
    // The current piece's whole output, checked, when it is held.
    std::shared_ptr<HeldPiece> held_;
    // The current piece was checked by a decoding of its own before this one.
    bool checked_ = false;
    std::unique_ptr<char[]> scratch_;
};

}  // namespace tarnwick
