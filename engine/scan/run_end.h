#pragma once

#include "engine/scan/search_state.h"

namespace tarnwick {

// How a run ended, as the window's status and the tool's status lines report it.
enum class RunEnd {
    // It read to the end of the data.
    Finished,
    // A stop request ended it with data left: it can be resumed.
    Stopped,
    // It stopped itself at the result limit: it can be continued.
    StoppedAtLimit,
    // It reached damaged compressed data: the hits before the damage are all there is.
    Damaged,
};

// The end of the run that left `state`, `stopRequested` being the stop request as it stands after
// the run. A stop that came too late to be acted on counts as no stop: the run read to the end of
// its data (for compressed data as the scan says, for a regular file by its resume point against
// MagFileSize; a stream has no end to compare with, so a stop request always counts there).
RunEnd runEnd(const SearchState& state, bool stopRequested);

// The end of a page over several dumps, which says itself how it ended: a page handed over whole
// counts as such whenever the stop request came.
RunEnd collectionRunEnd(const SearchState& state);

}  // namespace tarnwick
