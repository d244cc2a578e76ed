#include "engine/reader/pieces/held_pieces.h"

#include <algorithm>

namespace tarnwick {

std::shared_ptr<HeldPiece> HeldPieces::claim(std::size_t index, std::size_t size, std::size_t from, bool& decodeIt) {
    std::unique_lock lock(mutex_);
    const auto known =
        std::find_if(pieces_.begin(), pieces_.end(), [&](const auto& piece) { return piece->index == index; });
    if (known != pieces_.end()) {
        if ((*known)->from <= from || !(*known)->sound) {
            decodeIt = false;
            return *known;
        }
        // Only its tail is left: decoded again, whole.
        bytes_ -= (*known)->capacity;
        pieces_.erase(known);
    }
    for (auto spare = spares_.begin(); spare != spares_.end(); ++spare) {
        if (spare->capacity < size) continue;
        auto piece = std::make_shared<HeldPiece>();
        piece->index = index;
        piece->size = size;
        piece->bytes = std::move(spare->bytes);
        piece->capacity = spare->capacity;
        spares_.erase(spare);
        pieces_.push_back(piece);
        decodeIt = true;
        return piece;
    }
    // Spares too small go first.
    while (!spares_.empty() && bytes_ + size > kCursorHeldMemory) {
        bytes_ -= spares_.front().capacity;
        spares_.pop_front();
    }
    // Room is made from the oldest pieces no cursor reads: those whose last byte was read go,
    // then the others keep only their tail, then the tails go. A buffer large enough is taken
    // over, its pages already in place, and stays charged.
    std::unique_ptr<char[]> reused;
    std::size_t reusedCapacity = 0;
    for (int pass = 0; pass < 3 && bytes_ + size > kCursorHeldMemory && !reused; ++pass) {
        for (auto at = pieces_.begin(); at != pieces_.end() && bytes_ + size > kCursorHeldMemory && !reused;) {
            HeldPiece& old = **at;
            const bool ended = old.ended.load(std::memory_order_relaxed) || !old.sound;
            const bool whole = old.from == 0;
            if (!old.ready || at->use_count() != 1 || (pass == 0 && !ended) ||
                (pass == 1 && (!whole || old.size <= kTail))) {
                ++at;
                continue;
            }
            std::unique_ptr<char[]> freed = std::move(old.bytes);
            const std::size_t freedCapacity = old.capacity;
            bytes_ -= freedCapacity;
            if (pass == 1) {
                old.from = old.size - kTail;
                old.bytes = std::make_unique_for_overwrite<char[]>(kTail);
                std::copy_n(freed.get() + old.from, kTail, old.bytes.get());
                old.capacity = kTail;
                bytes_ += kTail;
                ++at;
            } else {
                at = pieces_.erase(at);
            }
            if (freedCapacity >= size) {
                reused = std::move(freed);
                reusedCapacity = freedCapacity;
                bytes_ += freedCapacity;
            }
        }
    }
    auto piece = std::make_shared<HeldPiece>();
    piece->index = index;
    piece->size = size;
    if (reused) {
        piece->bytes = std::move(reused);
        piece->capacity = reusedCapacity;
    } else {
        if (bytes_ + size > kCursorHeldMemory) return nullptr;
        // Under the lock, so that no other cursor claims the same piece meanwhile; the pages are
        // touched only as it is filled.
        piece->bytes = std::make_unique_for_overwrite<char[]>(size);
        piece->capacity = size;
        bytes_ += size;
    }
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
            bytes_ -= piece.capacity;
            piece.capacity = 0;
        }
    }
    ready_.notify_all();
}

void HeldPieces::release(std::shared_ptr<HeldPiece> piece) {
    const std::lock_guard lock(mutex_);
    // Held by the list and this cursor alone.
    if (piece == nullptr || piece->given.load(std::memory_order_relaxed) < piece->size || piece.use_count() != 2)
        return;
    const auto at = std::find(pieces_.begin(), pieces_.end(), piece);
    if (at == pieces_.end()) return;
    pieces_.erase(at);
    constexpr std::size_t kSpares = 2;
    if (spares_.size() < kSpares && piece->bytes) {
        spares_.push_back(Spare{std::move(piece->bytes), piece->capacity});
    } else {
        bytes_ -= piece->capacity;
    }
}

bool HeldPieces::await(const HeldPiece& piece) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return piece.ready; });
    return piece.sound;
}

}  // namespace tarnwick
