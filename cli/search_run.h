#pragma once

#include <cstdio>

#include "cli/search_request.h"
#include "engine/scan/search_state.h"

namespace tarnwick {

// Runs the search of `request` over GLOBALS::stop_search and GLOBALS::csen_search, then, with
// `request.all`, continues it (MORE) after each stop at the result limit until the end of the file
// or a stop request. Each page goes to `out` as it completes (the page text unchanged, or one JSON
// line per hit); after each run its status lines go to `err`, and so do the scan's own messages.
// `progressFd` >= 0 draws a progress bar there while a run goes on.
// Returns the exit status: 0 after the runs, 1 when a run failed or `out` could not be written,
// 2 for an invalid query (the scan's message is then the only output).
int runSearch(const SearchRequest& request, SearchState& state, std::FILE* out, std::FILE* err, int progressFd);

}  // namespace tarnwick
