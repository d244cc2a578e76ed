#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/scan.h"
#include "engine/scan_tuning.h"

namespace tarnwick {

// The scan with runScan's contract and, for every input, the plain scan's page, ResultCnt,
// autoStopped, MagFilePos and resume point. Chunks are read with pread into a bounded pool of
// buffers and examined on `threads` threads (0: one per core, at most kMaxScanThreads; 1: the
// calling thread alone), their hits merged in file order; only lines whose bytes hold a query term
// are split. Memory stays bounded by the pool whatever the dump's size. A path that is not a
// regular file is left to the plain scan. `*csen_search` is read when a thread starts examining a
// chunk (and for each line that a chunk end cuts), so a change during the run applies from the
// chunks examined after it.
std::optional<std::string> runFastScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                       ScanMessages& messages, const ScanTuning& tuning, unsigned threads);

// The same run, also returning the emitted hits in page order.
ScanOutcome runFastScanCollect(std::string_view query, const ScanInputs& inputs, SearchState& state,
                               ScanMessages& messages, const ScanTuning& tuning, unsigned threads);

// Upper bound of the automatic thread count; each thread keeps about one chunk buffer in use.
inline constexpr unsigned kMaxScanThreads = 8;

// Upper bound of a requested thread count, which keeps the pool under 200 MB of buffers.
inline constexpr unsigned kMaxRequestedThreads = 16;

// The number of examining threads a run with `threads` requested uses.
unsigned scanThreadCount(unsigned threads);

}  // namespace tarnwick
