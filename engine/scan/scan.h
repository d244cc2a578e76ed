#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/order/hit_order.h"
#include "engine/order/sort_cursor.h"
#include "engine/pages/page_sink.h"
#include "engine/records/source.h"
#include "engine/render/hit_format.h"
#include "engine/render/magnet_link.h"
#include "engine/scan/scan_error.h"
#include "engine/scan/scan_inputs.h"
#include "engine/scan/scan_limits.h"
#include "engine/scan/scan_tuning.h"
#include "engine/scan/search_state.h"

namespace tarnwick {

// Runs one scan of `inputs.dumpPath` for `query`, handing its pages to `sink` (each hit's bytes
// made by `format`). Callable from any thread; never touches a window or a terminal.
// ResultCnt starts at 0. The run starts at offset 0, or at LastMFP + LastMCI when `resumeSearch`;
// its chunks lie on the grid G + k * chunkSize (kChunkSize unless `tuning` says otherwise), G being
// 0 or LastMFP. It ends
// - at the end of the data (a read failure counts as one; the last line is examined without its
//   line feed, unless damage ended the data and may have cut it): the resume point becomes the
//   end of the data read;
// - at the end of a full chunk when `*stop_search` is set and the sink does not go on (on a pipe or
//   FIFO also inside a chunk, where the examination of what has arrived stands): the resume point
//   names the first line not yet examined (also when it began in an earlier chunk), autoStopped
//   false;
// - when a hit would be the (kResultLimit + 1)-th of a page and the sink does not go on: it is not
//   emitted, autoStopped true, the resume point is that hit's line start.
// A resume point is stored as LastMFP (the largest grid offset not past it) and LastMCI (the rest).
// Each end hands the page to the sink first. Warnings about the data go to the sink too, as soon as
// the reader knows them. An order other than relevance reads the whole dump from its start whatever
// `resumeSearch` says; a source lacking its key, a filter the source cannot apply, or a cursor whose
// order or check (runCheck) is not this run's fail as BadRequest (nothing opened). Returns what
// went wrong, if anything: an invalid query (nothing opened, resume point unchanged), an unreadable
// dump, an archive of files or a resume point past the 64-bit range (nothing scanned), damaged
// compressed data or a frame that needs more memory than allowed, once the run has reached it (the
// hits before it handed over as the last page, `damaged`
// set), a runtime failure such as exhausted memory (the page dropped, ResultCnt 0).
std::optional<ScanError> runScan(std::string_view query, const ScanInputs& inputs, SearchState& state, PageSink& sink,
                                 const HitFormat& format, const ScanTuning& tuning = {});

// Counts the hits of the whole dump into MatchCnt in one scan, keeping none (see CountLedger).
std::optional<ScanError> runCount(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                  const ScanTuning& tuning = {});

// What a cursor is checked against: the query as given, the source, the categories, the case mode,
// the filter, the order and the dump (its path and size now).
std::uint64_t runCheck(std::string_view query, const ScanInputs& inputs);

// The window's run, ended at its first page: the page's hits made by `format`, or as HTML fragments
// with the cache address and magnet options of `inputs` when it is null.
struct PageOutcome {
    // The page; nothing when no hit was emitted.
    std::optional<std::string> page;
    std::optional<ScanError> error;
    // Warnings about the data, whole sentences (see PageSink::warning).
    std::vector<std::string> warnings;
    // A page of an order or of a collection: where the next page starts after a Limit page, where
    // this one started after a Stop page; nothing after the last page and for relevance pages.
    std::optional<SortCursor> resume;
};
PageOutcome runScanPage(std::string_view query, const ScanInputs& inputs, SearchState& state,
                        const ScanTuning& tuning = {}, const HitFormat* format = nullptr);

}  // namespace tarnwick
