#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/order/hit_gate.h"
#include "engine/order/hit_key.h"
#include "engine/pages/page_sink.h"
#include "engine/records/hit_facts.h"
#include "engine/scan/search_state.h"

namespace tarnwick {

class CoreShare;
class DumpReader;

// The bookkeeping of one run, whichever way its lines are examined: takes the counted hits in file
// order and decides the run's pages, its resume point and its end. Lives on the thread that takes
// the hits in file order; only gate() is read from other threads.
class HitLedger {
public:
    HitLedger(SearchState& state, PageSink& sink, const std::atomic<bool>* stop_search)
        : state_(state), sink_(sink), stop_(stop_search) {}
    virtual ~HitLedger() = default;
    HitLedger(const HitLedger&) = delete;
    HitLedger& operator=(const HitLedger&) = delete;

    // Called with each chunk's offset right after it is published, before it is examined.
    void setChunkHook(std::function<void(std::int64_t)> hook) { onChunk_ = std::move(hook); }
    // For compressed data: progress is then the share of the file on disk read so far.
    void setProgressSource(const DumpReader* reader) { progress_ = reader; }

    // The chunk at `chunkOffset` is next: publishes MagFilePos (and the compressed position).
    void chunkStarts(std::int64_t chunkOffset);

    // Asked before a hit's bytes are made.
    virtual const HitGate& gate() const = 0;
    // The cores this run shares with the other runs of its search (see CoreShare); none when it
    // has its threads to itself.
    virtual CoreShare* coreShare() const { return nullptr; }

    // Takes a counted hit (score 1..termCount) that the gate wanted, with its page bytes; the page
    // keeps its facts with them. False when the run has ended: the hit is then not taken.
    virtual bool admit(const HitFacts& facts, std::string_view bytes) = 0;

    // Takes `hits` counted hits that the gate refused, `candidates` of them after the page's
    // cursor, in one call: refused hits are never kept, so only their number counts.
    virtual void admitRefused(std::uint64_t hits, std::uint64_t candidates) = 0;

    // A full chunk was examined up to `nextLine`, the first byte of the first line not yet
    // examined: the place to act on a stop request. False when the run ends with it.
    virtual bool fullChunkEnd(std::int64_t nextLine) = 0;

    // The data ended at offset `end`, every line before it examined: the run ends.
    virtual void endOfData(std::int64_t end) = 0;

    // A failure ended the run: its page is dropped and ResultCnt is 0.
    virtual void fail() = 0;

    virtual bool ended() const = 0;

protected:
    bool stopRequested() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }
    // MagFilePos, and for compressed data the bytes of the file read so far.
    void publishPosition();
    std::int64_t chunk() const { return chunk_; }

    SearchState& state_;
    PageSink& sink_;
    const std::atomic<bool>* const stop_;

private:
    std::function<void(std::int64_t)> onChunk_;
    const DumpReader* progress_ = nullptr;
    std::int64_t chunk_ = 0;
};

}  // namespace tarnwick

#include <string>

#include "engine/render/hit_format.h"

namespace tarnwick {

// Admits each hit it takes to the ledger at once, its bytes made only when the gate wants them;
// stops when the run has ended.
class LedgerHitOut final : public HitOut {
public:
    LedgerHitOut(HitLedger& ledger, const HitFormat& format)
        : ledger_(ledger), format_(format), lane_(ledger.gate().newLane()) {}
    bool take(std::int64_t lineStart, const FoundHit& hit) override {
        const HitGate& gate = ledger_.gate();
        if (gate.keepsNone()) {
            ledger_.admitRefused(1, 0);
            return !ledger_.ended();
        }
        const HitRank rank = gate.rankOf(lineStart, hit);
        if (!gate.tallied(rank, hit, lane_.get()) || !gate.wantsBytes(rank)) {
            ledger_.admitRefused(1, gate.follows(rank) ? 1 : 0);
            return !ledger_.ended();
        }
        completeHit(hit);
        const HitFacts facts = factsOf(lineStart, hit);
        bytes_.clear();
        format_.append(hit, bytes_);
        return ledger_.admit(facts, bytes_);
    }

private:
    HitLedger& ledger_;
    const HitFormat& format_;
    const std::unique_ptr<HitTally::Lane> lane_;
    std::string bytes_;
};

}  // namespace tarnwick
