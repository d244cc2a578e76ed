#include "engine/pages/hit_ledger.h"

#include "engine/reader/dump_reader.h"

namespace tarnwick {

void HitLedger::chunkStarts(std::int64_t chunkOffset) {
    chunk_ = chunkOffset;
    publishPosition();
    if (onChunk_) onChunk_(chunkOffset);
}

void HitLedger::publishPosition() {
    state_.MagFilePos.store(chunk_, std::memory_order_relaxed);
    if (progress_ != nullptr) state_.CompressedPos.store(progress_->consumed(), std::memory_order_relaxed);
}

}  // namespace tarnwick
