#include "engine/reader/held_pieces.h"

#include <algorithm>

namespace tarnwick {

std::shared_ptr<HeldPiece> HeldPieces::claim(std::size_t index, std::size_t size, bool& decodeIt) {
    std::unique_lock lock(mutex_);
    const auto known =
        std::find_if(pieces_.begin(), pieces_.end(), [&](const auto& piece) { return piece->index == index; });
    if (known != pieces_.end()) {
        decodeIt = false;
        return *known;
    }
    // Room is made from the oldest pieces no cursor reads.
    for (auto at = pieces_.begin(); bytes_ + size > kCursorHeldMemory && at != pieces_.end();) {
        if ((*at)->ready && at->use_count() == 1) {
            bytes_ -= (*at)->size;
            at = pieces_.erase(at);
        } else {
            ++at;
        }
    }
    if (bytes_ + size > kCursorHeldMemory) return nullptr;
    auto piece = std::make_shared<HeldPiece>();
    piece->index = index;
    piece->size = size;
    // Under the lock, so that no other cursor claims the same piece meanwhile; the pages are
    // touched only as it is filled.
    piece->bytes = std::make_unique_for_overwrite<char[]>(size);
    bytes_ += size;
    pieces_.push_back(piece);
    decodeIt = true;
    return piece;
}

void HeldPieces::publish(HeldPiece& piece, bool sound) {
    {
        const std::lock_guard lock(mutex_);
        piece.ready = true;
        piece.sound = sound;
        if (!sound) {
            piece.bytes.reset();
            bytes_ -= piece.size;
            piece.size = 0;
        }
    }
    ready_.notify_all();
}

bool HeldPieces::await(const HeldPiece& piece) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return piece.ready; });
    return piece.sound;
}

}  // namespace tarnwick
