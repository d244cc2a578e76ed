/*
 * Serves reads at any output offset by decoding the piece that covers it. start() sets up a piece
 * and, up to kHeldPieceLimit bytes, decodes it whole before a byte is given; readAt() then copies
 * from that buffer, or for a larger piece hands bytes out as they decode. Both work on position_
 * (how far decoding got), failed_ and holding_.
 */
#include "engine/reader/piece_cursor.h"

#include <cstring>

#include "engine/reader/held_piece.h"

namespace tarnwick {

void PieceCursor::start(std::int64_t at) {
    const std::size_t index = pieceAt(at);
    holding_ = false;
    open(index);
    const std::int64_t begin = outputBeginOf(index);
    const std::int64_t end = outputEndOf(index);
    if (failed_) {
        noteDamage(position_, -1);
        return;
    }
    const auto size = static_cast<std::size_t>(end - begin);
    if (size > kHeldPieceLimit) return;
    if (heldCapacity_ < size) {
        held_.reset();
        held_ = std::make_unique_for_overwrite<char[]>(size);
        heldCapacity_ = size;
    }
    while (!failed_ && position_ < end) {
        if (decode(held_.get() + (position_ - begin), static_cast<std::size_t>(end - position_)) == 0 && !failed_)
            break;
    }
    // Output that stops short of the piece's end counts as damage too.
    if (failed_ || position_ < end) {
        // Nothing of a damaged piece is given: the data ends where it begins.
        failed_ = true;
        position_ = begin;
        noteDamage(begin, -1);
        return;
    }
    holding_ = true;
}

std::size_t PieceCursor::readAt(char* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (at >= outputSize()) break;
        const std::int64_t pieceEnd = piece_ == kNoPiece ? 0 : outputEndOf(piece_);
        // Nothing comes after damage, not even the next piece's first byte after a failed check.
        if (piece_ != kNoPiece && failed_ && at >= position_ && at <= pieceEnd) break;
        const bool within = piece_ != kNoPiece && at < pieceEnd && at >= outputBeginOf(piece_);
        // A held piece can be read backwards as it is; a streamed one must start over for an
        // offset before position_, and so must a failed one for bytes before its damage.
        if (!within || failed_ || (!holding_ && at < position_)) start(at);
        if (failed_) break;
        if (holding_) {
            const std::int64_t begin = outputBeginOf(piece_);
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(size - done), outputEndOf(piece_) - at));
            std::memcpy(buffer + done, held_.get() + (at - begin), count);
            done += count;
            continue;
        }
        // The bytes before `at` are decoded into the buffer and dropped.
        while (!failed_ && position_ < at) {
            // With position_ 1000, at 5000 and 1500 bytes of room, calls that fill their request
            // take 1500, 1500 and 1000 bytes.
            decode(buffer + done, static_cast<std::size_t>(std::min<std::int64_t>(at - position_, size - done)));
        }
        if (!failed_) done += decode(buffer + done, size - done);
        if (failed_) {
            // Bytes of this streamed piece may already have been given, so its beginning is passed
            // along, where start() passes -1.
            noteDamage(position_, outputBeginOf(piece_));
            break;
        }
    }
    return done;
}

}  // namespace tarnwick
