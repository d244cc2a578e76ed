#pragma once

#include <cstdint>
#include <functional>

#include "engine/scan.h"

namespace tarnwick {

// Internal knobs of a scan, for tests and comparisons; the public runScan always uses the defaults.
struct ScanTuning {
    // Bytes per chunk: the grid of MagFilePos, of stop checks and of resume points. At least 1.
    std::int64_t chunkSize = kChunkSize;
    // Called with each chunk's file offset right after it is published in MagFilePos and before the
    // chunk is examined (a test may set the stop flag here to stop at the end of that chunk).
    std::function<void(std::int64_t chunkOffset)> onChunk;
};

}  // namespace tarnwick
