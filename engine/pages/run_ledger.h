#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pages/hit_ledger.h"
#include "engine/pages/page_sink.h"
#include "engine/scan/scan_limits.h"
#include "engine/scan/search_state.h"

namespace tarnwick {

// The relevance pages: hits admitted in file order into ranking buckets, the result limit, the
// resume point, the end of the run and its pages.
//
// Resume points lie on the run's grid of chunks, gridStart + k * chunkSize: a resume point is
// stored as LastMFP (the largest grid offset not past it) and LastMCI (the rest). A run resumed
// there reads the same grid, so a run that goes on past a page and a chain of resumed runs read
// the same chunks.
class RunLedger final : public HitLedger {
public:
    RunLedger(SearchState& state, PageSink& sink, std::size_t termCount, std::int64_t gridStart, std::int64_t chunkSize,
              const std::atomic<bool>* stop_search);

    const HitGate& gate() const override { return gate_; }

    // A hit past the result limit first hands over the page with the resume point at its line
    // (autoStopped); when the sink goes on, the hit opens the next page.
    bool admit(const HitFacts& facts, std::string_view bytes) override;

    // On a stop request the page is handed over with the resume point at `nextLine`.
    // The relevance gate refuses nothing.
    void admitRefused(std::uint64_t, std::uint64_t) override {}
    bool fullChunkEnd(std::int64_t nextLine) override;

    // The resume point becomes `end`, so resuming shows nothing again.
    void endOfData(std::int64_t end) override;

    void fail() override;

    bool ended() const override { return ended_; }

private:
    // The next admitted hit would end the page at the result limit.
    bool pageFull() const { return state_.ResultCnt.load(std::memory_order_relaxed) >= kResultLimit; }
    void saveResume(std::int64_t lineStart, bool autoStopped);
    // Hands the page over; true when the run goes on with a new page.
    bool handOver(PageEnd end);

    const HitGate gate_;
    const std::int64_t gridStart_;
    const std::int64_t chunkSize_;
    // Bucket termCount - s holds the hits of score s.
    std::vector<PageBucket> buckets_;
    bool ended_ = false;
};

}  // namespace tarnwick
