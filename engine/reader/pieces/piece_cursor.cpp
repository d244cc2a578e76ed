#include "engine/reader/pieces/piece_cursor.h"

#include <cstring>

#include "engine/reader/pieces/held_piece.h"

namespace tarnwick {

namespace {
constexpr std::size_t kScratch = std::size_t{1} << 20;
}  // namespace

bool PieceCursor::decodeWhole(char* out, std::int64_t begin, std::int64_t end) {
    if (out == nullptr && !scratch_) scratch_ = std::make_unique_for_overwrite<char[]>(kScratch);
    while (!failed_ && position_ < end) {
        const auto want = static_cast<std::size_t>(end - position_);
        const std::size_t made =
            out != nullptr ? decode(out + (position_ - begin), want) : decode(scratch_.get(), std::min(want, kScratch));
        if (made == 0 && !failed_) break;
    }
    return !failed_ && position_ == end;
}

void PieceCursor::start(std::int64_t at) {
    const std::size_t index = pieceAt(at);
    const std::int64_t begin = outputBeginOf(index);
    const std::int64_t end = outputEndOf(index);
    const auto size = static_cast<std::size_t>(end - begin);
    notes_->held().release(std::move(held_));
    held_.reset();
    checked_ = false;
    bool decodeIt = true;
    std::shared_ptr<HeldPiece> piece =
        size <= heldLimit_ ? notes_->held().claim(index, size, static_cast<std::size_t>(at - begin), decodeIt)
                           : nullptr;
    bool sound = true;
    if (decodeIt) {
        open(index);
        if (failed_) {
            noteDamage(position_, -1);
            if (piece != nullptr) notes_->held().publish(*piece, false);
            return;
        }
        if (size > heldLimit_) return;
        try {
            sound = decodeWhole(piece != nullptr ? piece->bytes.get() : nullptr, begin, end);
        } catch (...) {
            if (piece != nullptr) notes_->held().publish(*piece, false);
            throw;
        }
        // Nothing of a damaged piece is given: the data ends where it begins.
        if (!sound) noteDamage(begin, -1);
        if (piece != nullptr) notes_->held().publish(*piece, sound);
    } else {
        sound = notes_->held().await(*piece);
    }
    piece_ = index;
    if (!sound) {
        failed_ = true;
        position_ = begin;
        return;
    }
    failed_ = false;
    if (piece != nullptr) {
        held_ = std::move(piece);
        position_ = end;
        return;
    }
    // Checked: decoded again as it is read.
    open(index);
    checked_ = true;
    if (failed_) noteDamage(position_, -1);
}

std::size_t PieceCursor::readAt(char* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (!goesOn(at) || at >= outputSize()) break;
        const std::int64_t pieceEnd = piece_ == kNoPiece ? 0 : outputEndOf(piece_);
        // Nothing comes after damage, not even the next piece's first byte after a failed check.
        if (piece_ != kNoPiece && failed_ && at >= position_ && at <= pieceEnd) break;
        const bool within = piece_ != kNoPiece && at < pieceEnd &&
                            at >= outputBeginOf(piece_) + static_cast<std::int64_t>(held_ ? held_->from : 0);
        if (!within || failed_ || (held_ == nullptr && at < position_)) start(at);
        if (failed_) break;
        if (held_ != nullptr) {
            const std::int64_t begin = outputBeginOf(piece_);
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(size - done), outputEndOf(piece_) - at));
            std::memcpy(buffer + done, held_->bytes.get() + (at - begin - static_cast<std::int64_t>(held_->from)),
                        count);
            held_->given.fetch_add(count, std::memory_order_relaxed);
            done += count;
            const std::int64_t left = outputEndOf(piece_) - (at + static_cast<std::int64_t>(count));
            if (left == 0) held_->ended.store(true, std::memory_order_relaxed);
            // Near its end the piece is let go: the scan reads what is left of it (the unit that
            // crosses into the next piece) on another cursor, this one may wait long before its next
            // read, and the piece's room is then another's. A read of it again claims it again.
            if (left < static_cast<std::int64_t>(HeldPieces::kTail)) {
                notes_->held().release(std::move(held_));
                held_.reset();
            }
            continue;
        }
        // The bytes before `at` are decoded into the buffer and dropped.
        while (!failed_ && position_ < at) {
            decode(buffer + done, static_cast<std::size_t>(std::min<std::int64_t>(at - position_, size - done)));
        }
        if (!failed_) done += decode(buffer + done, size - done);
        if (failed_) {
            noteDamage(position_, checked_ ? -1 : outputBeginOf(piece_));
            break;
        }
    }
    return done;
}

}  // namespace tarnwick
