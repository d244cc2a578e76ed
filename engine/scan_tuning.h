#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/scan_limits.h"

namespace tarnwick {

// Internal knobs of a scan, for tests and comparisons; the public runScan always uses the defaults.
struct ScanTuning {
    // Bytes per chunk: the grid of MagFilePos, of stop checks and of resume points. At least 1.
    std::int64_t chunkSize = kChunkSize;
    // Called with each chunk's offset right after it is published in MagFilePos and before the
    // chunk is examined (a test may set the stop flag here to stop at the end of that chunk).
    std::function<void(std::int64_t chunkOffset)> onChunk;
    // How lines are examined: the reference byte-by-byte scan, or the fast scan on `threads`
    // threads (0: one per core, bounded). Both give the same results.
    enum class Examiner { Plain, Fast };
    Examiner examiner = Examiner::Fast;
    unsigned threads = 0;
    // Output bytes between two gzip checkpoints before thinning, and their cap (0: the dump's own).
    std::int64_t checkpointSpacing = std::int64_t{4} << 20;
    std::size_t checkpointCap = 0;
};

}  // namespace tarnwick

#include <optional>
#include <string_view>

#include "engine/scan.h"

namespace tarnwick {

// runScan with the knobs above. Whatever the examiner and thread count, every input gives the same
// pages, ResultCnt, autoStopped, MagFilePos and resume point: the plain examiner is the reference.
std::optional<ScanError> runScanTuned(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                      PageSink& sink, const HitFormat& format, const ScanTuning& tuning);

}  // namespace tarnwick

namespace tarnwick {

// One page under the knobs, ended at the first page as the window's run is; each hit's bytes made
// by `format`, or the HTML fragment with the cache address of `inputs` when null.
PageOutcome runPageTuned(std::string_view query, const ScanInputs& inputs, SearchState& state, const ScanTuning& tuning,
                         const HitFormat* format = nullptr);

}  // namespace tarnwick
