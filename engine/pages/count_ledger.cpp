#include "engine/pages/count_ledger.h"

#include <vector>

namespace tarnwick {

CountLedger::CountLedger(SearchState& state, PageSink& sink, const std::atomic<bool>* stop_search)
    : HitLedger(state, sink, stop_search) {
    state_.MatchCnt.store(0, std::memory_order_relaxed);
    state_.endOfData.store(false, std::memory_order_relaxed);
}

bool CountLedger::admit(const HitFacts&, std::string_view) {
    if (ended_) return false;
    state_.MatchCnt.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void CountLedger::admitRefused(std::uint64_t hits, std::uint64_t) {
    if (!ended_) state_.MatchCnt.fetch_add(hits, std::memory_order_relaxed);
}

bool CountLedger::fullChunkEnd(std::int64_t nextLine) {
    if (ended_) return false;
    if (!stopRequested()) return true;
    state_.LastMFP.store(nextLine, std::memory_order_relaxed);
    state_.LastMCI.store(0, std::memory_order_relaxed);
    handOver(PageEnd::Stop);
    return false;
}

void CountLedger::endOfData(std::int64_t end) {
    if (ended_) return;
    state_.LastMFP.store(end, std::memory_order_relaxed);
    state_.LastMCI.store(0, std::memory_order_relaxed);
    state_.endOfData.store(true, std::memory_order_relaxed);
    handOver(PageEnd::EndOfData);
}

void CountLedger::handOver(PageEnd end) {
    ended_ = true;
    std::vector<PageBucket> none;
    sink_.page(PageParts(none), end);
}

}  // namespace tarnwick
