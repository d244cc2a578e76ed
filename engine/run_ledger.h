#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_sink.h"
#include "engine/scan_limits.h"
#include "engine/search_state.h"

namespace tarnwick {

class DumpReader;

// The bookkeeping of one run, whichever way its lines are examined: hits admitted in file order
// into ranking buckets, the result limit, the resume point, the end of the run and its pages.
// Lives on the thread that takes the hits in file order.
//
// Resume points lie on the run's grid of chunks, gridStart + k * chunkSize: a resume point is
// stored as LastMFP (the largest grid offset not past it) and LastMCI (the rest). A run resumed
// there reads the same grid, so a run that goes on past a page and a chain of resumed runs read
// the same chunks.
class RunLedger {
public:
    RunLedger(SearchState& state, PageSink& sink, std::size_t termCount, std::int64_t gridStart, std::int64_t chunkSize,
              const std::atomic<bool>* stop_search);

    // Called with each chunk's offset right after it is published, before it is examined.
    void setChunkHook(std::function<void(std::int64_t)> hook) { onChunk_ = std::move(hook); }
    // For compressed data: progress is then the share of the file on disk read so far.
    void setProgressSource(const DumpReader* reader) { progress_ = reader; }

    // The chunk at `chunkOffset` is next: publishes MagFilePos (and the compressed position).
    void chunkStarts(std::int64_t chunkOffset);

    // Takes a counted hit (score 1..termCount) with its page bytes; the page keeps its facts with
    // them. A hit past the result limit first hands over the page with the resume point at its line
    // (autoStopped); when the sink goes on, the hit opens the next page. False when the run has
    // ended: the hit is then not emitted.
    bool admit(const HitFacts& facts, std::string_view bytes);

    // A full chunk was examined up to `nextLine`, the first byte of the first line not yet
    // examined. On a stop request the page is handed over with the resume point there; false when
    // the run ends with it.
    bool fullChunkEnd(std::int64_t nextLine);

    // The data ended at offset `end` (every line before it examined): the run ends with the resume
    // point there, so resuming shows nothing again.
    void endOfData(std::int64_t end);

    // A failure ended the run: its page is dropped and ResultCnt is 0.
    void fail();

    bool ended() const { return ended_; }

private:
    // The next admitted hit would end the page at the result limit.
    bool pageFull() const { return state_.ResultCnt.load(std::memory_order_relaxed) >= kResultLimit; }
    void saveResume(std::int64_t lineStart, bool autoStopped);
    // MagFilePos, and for compressed data the bytes of the file read so far.
    void publishPosition();
    // Hands the page over; true when the run goes on with a new page.
    bool handOver(PageEnd end);

    SearchState& state_;
    PageSink& sink_;
    const std::int64_t gridStart_;
    const std::int64_t chunkSize_;
    const std::atomic<bool>* const stop_;
    std::function<void(std::int64_t)> onChunk_;
    const DumpReader* progress_ = nullptr;
    std::int64_t chunk_ = 0;
    // Bucket termCount - s holds the hits of score s.
    std::vector<PageBucket> buckets_;
    bool ended_ = false;
};

}  // namespace tarnwick

#include "engine/hit_format.h"

namespace tarnwick {

// Formats each hit it takes and admits it to the ledger at once; stops when the run has ended.
class LedgerHitOut final : public HitOut {
public:
    LedgerHitOut(RunLedger& ledger, const HitFormat& format) : ledger_(ledger), format_(format) {}
    bool take(std::int64_t lineStart, const FoundHit& hit) override {
        bytes_.clear();
        format_.append(hit, bytes_);
        return ledger_.admit(factsOf(lineStart, hit), bytes_);
    }

private:
    RunLedger& ledger_;
    const HitFormat& format_;
    std::string bytes_;
};

}  // namespace tarnwick
