/*
 * Derives how a run ended from the flags and resume point it left in the state. Both functions
 * test damage first, so it outranks a stop and the limit.
 */
#include "engine/scan/run_end.h"

namespace tarnwick {

RunEnd runEnd(const SearchState& state, bool stopRequested) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (state.damaged.load(relaxed)) return RunEnd::Damaged;
    bool readToTheEnd = false;
    if (state.compressed.load(relaxed)) {
        // A compressed dump's size on disk says nothing of where its data ends.
        readToTheEnd = state.endOfData.load(relaxed);
    } else {
        const std::int64_t size = state.MagFileSize.load(relaxed);
        const std::int64_t resume =
            state.LastMFP.load(relaxed) + static_cast<std::int64_t>(state.LastMCI.load(relaxed));
        // A size below 0 never counts as read to the end; with size 500, a resume point of 300 +
        // 200 does.
        readToTheEnd = size >= 0 && resume >= size;
    }
    if (stopRequested && !readToTheEnd) return RunEnd::Stopped;
    if (state.autoStopped.load(relaxed)) return RunEnd::StoppedAtLimit;
    return RunEnd::Finished;
}

RunEnd collectionRunEnd(const SearchState& state) {
    constexpr auto relaxed = std::memory_order_relaxed;
    if (state.damaged.load(relaxed)) return RunEnd::Damaged;
    if (state.autoStopped.load(relaxed)) return RunEnd::StoppedAtLimit;
    // With neither damage nor limit, a missing endOfData can only mean a stop.
    return state.endOfData.load(relaxed) ? RunEnd::Finished : RunEnd::Stopped;
}

}  // namespace tarnwick
