#include "engine/reader/piece_cursor.h"

namespace tarnwick {

std::size_t PieceCursor::readAt(char* buffer, std::size_t size, std::int64_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (at >= outputSize()) break;
        const std::int64_t pieceEnd = piece_ == kNoPiece ? 0 : outputEndOf(piece_);
        // Nothing comes after damage, not even the next piece's first byte after a failed check.
        if (piece_ != kNoPiece && failed_ && at >= position_ && at <= pieceEnd) break;
        if (piece_ == kNoPiece || failed_ || at < position_ || at >= pieceEnd) open(pieceAt(at));
        // The bytes before `at` are decoded into the buffer and dropped.
        while (!failed_ && position_ < at) {
            decode(buffer + done, static_cast<std::size_t>(std::min<std::int64_t>(at - position_, size - done)));
        }
        if (failed_) break;
        done += decode(buffer + done, size - done);
        if (failed_) break;
    }
    return done;
}

}  // namespace tarnwick
