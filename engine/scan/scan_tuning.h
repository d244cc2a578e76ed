#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/reader/gzip/checkpoint_cache.h"
#include "engine/scan/scan_limits.h"

namespace tarnwick {

// Knobs of a scan that only tests and comparisons turn; the window and the tool keep the defaults.
// Whatever they say, every input gives the same pages, ResultCnt, autoStopped, MagFilePos and
// resume point: the plain examiner is the reference.
struct ScanTuning {
    // Bytes per chunk: the grid of MagFilePos, of stop checks and of resume points. At least 1.
    std::int64_t chunkSize = kChunkSize;
    // Called with each chunk's offset right after it is published in MagFilePos and before the
    // chunk is examined (a test may set the stop flag here to stop at the end of that chunk).
    std::function<void(std::int64_t chunkOffset)> onChunk;
    // How lines are examined: the reference byte-by-byte scan, or the fast scan on
    // ScanInputs::threads threads.
    enum class Examiner { Plain, Fast };
    Examiner examiner = Examiner::Fast;
    // Output bytes between two gzip checkpoints before thinning, and their cap (0: the dump's own).
    std::int64_t checkpointSpacing = CheckpointCache::kSpacing;
    std::size_t checkpointCap = 0;
    // Hits a collection page may log to count its torrents' listings without a second reading
    // (nothing: the engine's own bound; 0 always reads twice).
    std::optional<std::size_t> listingLogEntries;
    // Torrents a collection page may hold while it looks past those earlier pages showed (nothing:
    // kMaxPageRoom).
    std::optional<std::size_t> pageRoom;
};

}  // namespace tarnwick
