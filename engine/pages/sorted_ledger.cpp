/*
 * Gathers one sorted page from the hits a scan feeds in, then hands it to the sink once. An
 * admitted hit is counted, checked against the start cursor, and then kept in a bounded heap or
 * dropped; refused hits arrive only as counts. A stop request or the end of the data leads to
 * handOver, while fail ends the run without a page. Once ended_ is set, later hits and end calls
 * are ignored.
 */
#include "engine/pages/sorted_ledger.h"

#include <algorithm>

namespace tarnwick {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

SortedLedger::SortedLedger(SearchState& state, PageSink& sink, const SortCursor& start,
                           const std::atomic<bool>* stop_search, std::size_t keep)
    : HitLedger(state, sink, stop_search), gate_(start.order, start.last, keep), start_(start), keep_(keep) {
    state_.endOfData.store(false, kRelaxed);
    state_.autoStopped.store(false, kRelaxed);
    state_.MatchCnt.store(0, kRelaxed);
    kept_.reserve(keep_);
    heap_.reserve(keep_);
}

bool SortedLedger::better(std::uint32_t a, std::uint32_t b) const {
    return ranksBefore(kept_[a].rank, kept_[b].rank, start_.order.ascending);
}

bool SortedLedger::admit(const HitFacts& facts, std::string_view bytes) {
    if (ended_) return false;
    state_.MatchCnt.fetch_add(1, kRelaxed);
    const HitRank rank = gate_.rankOf(facts);
    // A hit that does not follow the start cursor still counts in MatchCnt, but not as a
    // candidate, so it cannot make endOfData report more hits.
    if (!gate_.follows(rank)) return true;
    ++candidates_;
    if (keep_ == 0) return true;
    const auto worstOnTop = [this](std::uint32_t a, std::uint32_t b) { return better(a, b); };
    if (heap_.size() < keep_) {
        heap_.push_back(static_cast<std::uint32_t>(kept_.size()));
        kept_.push_back(Kept{facts, rank, std::string(bytes)});
        std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
    } else {
        if (!ranksBefore(rank, kept_[heap_.front()].rank, start_.order.ascending)) return true;
        // pop_heap moves the worst index to the back, and its slot in kept_ is overwritten in
        // place, so kept_ never outgrows keep_ and the other indexes stay valid.
        std::pop_heap(heap_.begin(), heap_.end(), worstOnTop);
        Kept& slot = kept_[heap_.back()];
        slot.facts = facts;
        slot.rank = rank;
        slot.bytes.assign(bytes);
        std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
    }
    // Only a full heap sets a bar: until then a hit after the cursor gets a place whatever its
    // rank.
    if (heap_.size() == keep_) gate_.raiseBar(keyMeasure(kept_[heap_.front()].rank, start_.order.ascending));
    state_.ResultCnt.store(static_cast<std::uint32_t>(heap_.size()), kRelaxed);
    return true;
}

void SortedLedger::admitRefused(std::uint64_t hits, std::uint64_t candidates) {
    if (ended_) return;
    state_.MatchCnt.fetch_add(hits, kRelaxed);
    candidates_ += candidates;
}

bool SortedLedger::fullChunkEnd(std::int64_t nextLine) {
    if (ended_) return false;
    if (!stopRequested()) return true;
    // Where the reading stopped: the run did not reach the end of the data.
    state_.LastMFP.store(nextLine, kRelaxed);
    state_.LastMCI.store(0, kRelaxed);
    handOver(PageEnd::Stop);
    return false;
}

void SortedLedger::endOfData(std::int64_t end) {
    if (ended_) return;
    // With keep_ at 100, 250 candidates leave 100 in the heap and give a Limit page; exactly 100
    // candidates give EndOfData.
    const bool more = candidates_ > heap_.size();
    // The whole dump was read, whether or not more pages follow: the end of the run says so.
    state_.LastMFP.store(end, kRelaxed);
    state_.LastMCI.store(0, kRelaxed);
    state_.endOfData.store(true, kRelaxed);
    handOver(more ? PageEnd::Limit : PageEnd::EndOfData);
}

void SortedLedger::fail() {
    ended_ = true;
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<Kept>().swap(kept_);
    heap_.clear();
    state_.ResultCnt.store(0, kRelaxed);
}

void SortedLedger::handOver(PageEnd end) {
    ended_ = true;
    std::vector<std::uint32_t> order = heap_;
    // The comparison that puts the worst hit on top of the heap sorts best first here, so
    // order.back() is the page's last hit.
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) { return better(a, b); });
    resume_ = start_;
    if (end == PageEnd::Limit && !order.empty()) resume_.last = kept_[order.back()].rank;
    page_.assign(1, PageBucket());
    // Must run before kept_ is emptied, since order holds only indexes into it.
    for (const std::uint32_t index : order) page_.front().append(kept_[index].facts, kept_[index].bytes);
    std::vector<Kept>().swap(kept_);
    heap_.clear();
    state_.ResultCnt.store(static_cast<std::uint32_t>(order.size()), kRelaxed);
    state_.autoStopped.store(end == PageEnd::Limit, kRelaxed);
    sink_.page(PageParts(page_, end == PageEnd::EndOfData ? nullptr : &resume_), end);
    page_.clear();
}

}  // namespace tarnwick
