#include "engine/pages/run_ledger.h"

namespace tarnwick {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

RunLedger::RunLedger(SearchState& state, PageSink& sink, std::size_t termCount, std::int64_t gridStart,
                     std::int64_t chunkSize, const std::atomic<bool>* stop_search)
    : HitLedger(state, sink, stop_search),
      gridStart_(gridStart),
      chunkSize_(chunkSize < 1 ? 1 : chunkSize),
      buckets_(termCount) {}

bool RunLedger::admit(const HitFacts& facts, std::string_view bytes) {
    if (ended_) return false;
    if (pageFull()) {
        saveResume(facts.lineStart, true);
        if (!handOver(PageEnd::Limit)) return false;
    }
    state_.ResultCnt.fetch_add(1, kRelaxed);
    buckets_[buckets_.size() - static_cast<std::size_t>(facts.score)].append(facts, bytes);
    return true;
}

bool RunLedger::fullChunkEnd(std::int64_t nextLine) {
    if (ended_) return false;
    if (!stopRequested()) return true;
    saveResume(nextLine, false);
    for (;;) {
        if (!handOver(PageEnd::Stop)) return false;
        // A resumed run reads again from the chunk at the resume point and looks for a stop at the
        // end of each chunk it reads: going on from inside a cut line, a stop already requested
        // again ends the page at once, where it stood.
        if (nextLine >= chunk() + chunkSize_ || !stopRequested()) return true;
    }
}

void RunLedger::endOfData(std::int64_t end) {
    if (ended_) return;
    saveResume(end, false);
    state_.endOfData.store(true, kRelaxed);
    handOver(PageEnd::EndOfData);
}

void RunLedger::fail() {
    ended_ = true;
    for (PageBucket& bucket : buckets_) bucket.release();
    state_.ResultCnt.store(0, kRelaxed);
}

void RunLedger::saveResume(std::int64_t lineStart, bool autoStopped) {
    // Data that ends before the grid's start (a resume point past the end) resumes at the grid.
    if (lineStart < gridStart_) lineStart = gridStart_;
    const std::int64_t chunkOffset = gridStart_ + (lineStart - gridStart_) / chunkSize_ * chunkSize_;
    state_.LastMFP.store(chunkOffset, kRelaxed);
    state_.LastMCI.store(static_cast<std::uint32_t>(lineStart - chunkOffset), kRelaxed);
    state_.autoStopped.store(autoStopped, kRelaxed);
}

bool RunLedger::handOver(PageEnd end) {
    const bool goOn = sink_.page(PageParts(buckets_), end) && end != PageEnd::EndOfData;
    for (PageBucket& bucket : buckets_) bucket.release();
    if (!goOn) {
        ended_ = true;
        return false;
    }
    // The next page starts as a resumed run would.
    state_.ResultCnt.store(0, kRelaxed);
    state_.autoStopped.store(false, kRelaxed);
    publishPosition();
    return true;
}

}  // namespace tarnwick
