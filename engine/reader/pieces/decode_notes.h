#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/reader/pieces/held_pieces.h"

namespace tarnwick {

// Most memory the decoders of all cursors of a positional decompressor may hold together (16
// threads on the 8 MiB dictionary of xz -6); with more cursors they take turns (DecoderPool).
inline constexpr std::uint64_t kCursorDecoderMemory = std::uint64_t{144} << 20;

// What the cursors of a positional decompressor tell its reader, from any thread: the first
// damage in output order (every cursor meets the same damage at the same place, so the first is
// the one a reading in order meets) and the furthest compressed byte taken.
class DecodeNotes {
public:
    // The output ends at `at` on damage, for `reason`; `uncheckedFrom` as DumpReader's.
    void noteDamage(std::int64_t at, std::string reason, std::int64_t uncheckedFrom = -1) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (at >= damageAt_) return;
        damageAt_ = at;
        damage_ = std::move(reason);
        uncheckedFrom_ = uncheckedFrom;
    }
    std::string damage() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return damage_;
    }
    // Where the first damage ends the output; INT64_MAX while there is none.
    std::int64_t damageAt() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return damageAt_;
    }
    std::int64_t uncheckedFrom() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return uncheckedFrom_;
    }
    void noteConsumed(std::int64_t at) {
        std::int64_t seen = consumed_.load(std::memory_order_relaxed);
        while (seen < at && !consumed_.compare_exchange_weak(seen, at, std::memory_order_relaxed)) {}
    }
    std::int64_t consumed() const { return consumed_.load(std::memory_order_relaxed); }
    // The pieces the cursors hold.
    HeldPieces& held() { return held_; }

private:
    mutable std::mutex mutex_;
    std::int64_t damageAt_ = INT64_MAX;
    std::string damage_;
    std::int64_t uncheckedFrom_ = -1;
    std::atomic<std::int64_t> consumed_{0};
    HeldPieces held_;
};

}  // namespace tarnwick
