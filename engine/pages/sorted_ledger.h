#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/order/sort_cursor.h"
#include "engine/pages/hit_ledger.h"
#include "engine/scan/scan_limits.h"

namespace tarnwick {

// One page of an order other than relevance, over the whole dump: keeps only the best `keep` hits
// after the cursor it starts from (a heap, worst on top), so memory does not grow with the number of
// hits. The page is handed over at the end of the data, best first:
// - as a Limit page with the cursor of its last hit (autoStopped) when more hits follow it;
// - as EndOfData when none does;
// - on a stop request, as a Stop page of the best hits read so far, whose cursor is the one the
//   page started from: resuming there shows the whole page.
// MatchCnt counts every hit, ResultCnt the hits kept.
class SortedLedger final : public HitLedger {
public:
    SortedLedger(SearchState& state, PageSink& sink, const SortCursor& start, const std::atomic<bool>* stop_search,
                 std::size_t keep = kResultLimit);

    const HitGate& gate() const override { return gate_; }
    bool admit(const HitFacts& facts, std::string_view bytes) override;
    void admitRefused(std::uint64_t hits, std::uint64_t candidates) override;
    bool fullChunkEnd(std::int64_t nextLine) override;
    void endOfData(std::int64_t end) override;
    void fail() override;
    bool ended() const override { return ended_; }

private:
    struct Kept {
        HitFacts facts;
        HitRank rank;
        std::string bytes;
    };
    // Orders the heap of indexes into kept_ so that the worst hit is on top.
    bool better(std::uint32_t a, std::uint32_t b) const;
    void handOver(PageEnd end);

    HitGate gate_;
    const SortCursor start_;
    const std::size_t keep_;
    std::vector<Kept> kept_;
    std::vector<std::uint32_t> heap_;
    // Hits after the start cursor, kept or not.
    std::uint64_t candidates_ = 0;
    std::vector<PageBucket> page_;
    SortCursor resume_;
    bool ended_ = false;
};

}  // namespace tarnwick
