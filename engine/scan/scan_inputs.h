#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "engine/order/hit_filter.h"
#include "engine/order/hit_order.h"
#include "engine/order/sort_cursor.h"
#include "engine/records/source.h"
#include "engine/render/magnet_link.h"

namespace tarnwick {

// What every run of one search reads, whichever dump it reads. The flags are read while the run
// goes on (`*csen_search` at every title test, `*stop_search` after every full chunk, and on a pipe
// also while it pauses); they must outlive it.
struct SearchChoice {
    std::array<bool, 10> cat_checked{};
    const std::atomic<bool>* stop_search = nullptr;
    const std::atomic<bool>* csen_search = nullptr;
    // Scheme and host of the torrent-cache service, without a trailing "/".
    std::string cacheBase;
    // What each result's magnet link carries besides the info hash.
    MagnetOptions magnet;
    // Threads that read and examine the units of the fast scan at once: 0 picks one per usable CPU
    // (scanThreadCount), 1 scans on the calling thread. The results never depend on it.
    unsigned threads = 0;
    // Folder where gzip checkpoints are kept, so that a later scan of the same gzip dump inflates
    // on every thread and a resume starts near its point; empty keeps none. Results never depend
    // on it.
    std::string checkpointFolder;
    // Records that fail these limits are no hits, as records outside the checked categories.
    HitFilter filter;
    // Relevance gives the plain pages. Any other order gives one page over the whole dump: the best
    // kResultLimit hits after ScanInputs::after (the order's start when nothing), see SortedLedger.
    SortOrder order;
    // A FIFO that no program has opened for writing yet is waited for, a stop request ending the
    // wait as a stop before the first byte (the tool, as `cat` waits); otherwise the run ends at
    // once with ScanError::Kind::NoWriter (the window, which never blocks on it).
    bool awaitWriter = false;

    bool operator==(const SearchChoice&) const = default;
};

// What one run reads besides the search state: the search's choices and the dump it reads.
struct ScanInputs : SearchChoice {
    Source source = Source::KAT;
    std::string dumpPath;
    std::optional<SortCursor> after;
    // Bytes of pieces a decompressor that decodes ahead may hold in flight (0: its own bound;
    // DumpOpenOptions::decodeAheadMemory): the dumps of a collection, read side by side, share one.
    std::size_t decodeAheadMemory = 0;

    bool operator==(const ScanInputs&) const = default;
};

// The inputs of a run of `choice` over `source`'s dump at `dumpPath`, from the order's start.
inline ScanInputs scanInputsFor(const SearchChoice& choice, Source source, std::string dumpPath) {
    ScanInputs inputs;
    static_cast<SearchChoice&>(inputs) = choice;
    inputs.source = source;
    inputs.dumpPath = std::move(dumpPath);
    return inputs;
}

}  // namespace tarnwick
