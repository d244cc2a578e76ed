#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dump_record.h"
#include "search_state.h"
#include "source.h"

namespace tarnwick {

// Bytes read per chunk: the unit of progress, of stop requests and of resume points.
inline constexpr std::int64_t kChunkSize = 10'000'000;
// A run emits at most this many hits.
inline constexpr std::uint32_t kResultLimit = 1000;

// Where the scan sends its messages ("Invalid search query!", failure texts). `showError` may block
// until the user has acknowledged the message; the run ends only after it returns.
class ScanMessages {
public:
    virtual ~ScanMessages() = default;
    virtual void showError(const std::string& text) = 0;
};

// What one run reads besides the search state. The flags are read while the run goes on
// (`*csen_search` at every title test, `*stop_search` after every full chunk); they must outlive it.
struct ScanInputs {
    Source source = Source::KAT;
    std::string dumpPath;
    std::array<bool, 10> cat_checked{};
    const std::atomic<bool>* stop_search = nullptr;
    const std::atomic<bool>* csen_search = nullptr;
    // Scheme and host of the torrent-cache service, without a trailing "/".
    std::string cacheBase;
    // Threads that examine chunks at once: 0 picks one per core (bounded), 1 scans on the calling
    // thread. The results never depend on it.
    unsigned threads = 0;
};

// Runs one scan of `inputs.dumpPath` for `query`. Returns the result page (the ranked fragments)
// when at least one hit was emitted, nothing otherwise (no hit, invalid query, failure).
// Callable from any thread; never touches a window.
// ResultCnt starts at 0. The run starts at offset 0, or at LastMFP + LastMCI when `resumeSearch`;
// its chunks lie on the grid G + k * kChunkSize, G being 0 or LastMFP. It ends
// - at the end of the file (a read failure counts as one; the last line is examined without its line
//   feed): the resume point becomes the end of the data read;
// - at the end of a full chunk when `*stop_search` is set: the resume point names the first line not
//   yet examined (also when it began in an earlier chunk), autoStopped false;
// - at once when a hit would be the (kResultLimit + 1)-th: it is not emitted, autoStopped true, the
//   resume point is that hit's line start.
// A resume point is stored as LastMFP (the largest grid offset not past it) and LastMCI (the rest).
// An invalid query shows "Invalid search query!" and opens nothing; a dump that cannot be opened ends
// the run with no result and no message; a runtime failure (exhausted memory) shows its own text and
// ends the run with ResultCnt 0 and no result. Only those messages reach `messages`.
std::optional<std::string> runScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                   ScanMessages& messages);

// One emitted hit, for callers that print records rather than the page.
struct RankedHit {
    int score = 0;
    Source source = Source::KAT;
    // The line's raw slots as split: plain title, BIT category not yet rewritten.
    DumpRecord record;
    std::string plainTitle;
    // The hit's fragment as it stands in the page.
    std::string fragment;
};

// A run's page together with its hits in page order (best score first, then file order).
struct ScanOutcome {
    std::optional<std::string> page;
    std::vector<RankedHit> hits;
};

// The same run as runScan, also returning the emitted hits; `page` is what runScan returns.
ScanOutcome runScanCollect(std::string_view query, const ScanInputs& inputs, SearchState& state,
                           ScanMessages& messages);

}  // namespace tarnwick
