#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/order/hit_key.h"
#include "engine/order/sort_cursor.h"
#include "engine/records/source_format.h"
#include "engine/render/hit_format.h"

namespace tarnwick {

// Sees every counted hit of a search over several dumps, on whatever thread found it, before the
// gate's own tests: there a hit that cannot be on the page is known before its bytes are made.
class HitTally {
public:
    // What one thread that notes hits keeps of the tally's, so that its notes need no lock: made
    // by lane(), used by that thread alone, destroyed before the tally reads what was noted.
    class Lane {
    public:
        virtual ~Lane() = default;
        // Hands over the notes the lane holds back: before any hit noted through it is admitted.
        virtual void handOver() {}
    };

    virtual ~HitTally() = default;
    // A lane for a thread that notes hits; nothing when notes need none. With `holdBack`, the lane
    // may hold back notes of hits it let on until its handOver(), which its thread then calls.
    virtual std::unique_ptr<Lane> lane(bool /*holdBack*/) { return nullptr; }
    // Takes note of the hit of `rank`; whether it may still be on the page. Safe to call from
    // several threads at once, each with its own `lane` (or none).
    virtual bool note(const HitRank& rank, const FoundHit& hit, Lane* lane) = 0;
};

// What the examiners of a run, on whatever thread, ask of each counted hit before its bytes are
// made: its key, and whether the ledger can still keep it. Making a hit's bytes costs more than
// finding it; in an order over the whole dump most hits can be known to fall off the page first.
class HitGate {
public:
    enum class Bytes { All, Ranked, None };

    // Every hit's bytes: the relevance pages.
    HitGate() = default;
    // The hits after `after` that rank above the kept hits: a page of the best `keep` hits of `order`.
    HitGate(const SortOrder& order, std::optional<HitRank> after, std::size_t keep)
        : order_(order), after_(after), bytes_(Bytes::Ranked), keep_(keep) {}
    // The same for a search over several dumps: `tally` sees every hit first, and hits rank by
    // their source before their line.
    HitGate(const SortOrder& order, std::optional<HitRank> after, std::size_t keep, HitTally& tally)
        : order_(order), after_(after), bytes_(Bytes::Ranked), keep_(keep), tally_(&tally) {}
    // Bytes::None: no hit's bytes, for a count.
    explicit HitGate(Bytes bytes) : bytes_(bytes) {}

    // The hit's rank in the run's order.
    HitRank rankOf(const HitFacts& facts) const { return tarnwick::rankOf(facts, order_.key); }
    // The same read from the hit itself, only the order's key: enough to refuse it.
    HitRank rankOf(std::int64_t lineStart, const FoundHit& hit) const {
        HitFacts facts{lineStart, hit.score, {}};
        if (const std::optional<HitKey> key = hitKeyOf(order_.key)) {
            facts.keys.values[static_cast<std::size_t>(*key)] = readHitKey(sourceFormat(hit.source), hit.record, *key);
        }
        HitRank rank = rankOf(facts);
        if (tally_ != nullptr) rank.source = static_cast<std::uint8_t>(hit.source);
        return rank;
    }

    // Whether the tally, if any, lets the hit of `rank` on; call it once for every counted hit,
    // with the calling thread's lane (newLane) or none.
    bool tallied(const HitRank& rank, const FoundHit& hit, HitTally::Lane* lane = nullptr) const {
        return tally_ == nullptr || tally_->note(rank, hit, lane);
    }
    // A lane of the tally for a thread that calls tallied(); nothing without a tally. One that
    // holds back notes (HitTally::lane) is handed over before the hits it let on are admitted.
    std::unique_ptr<HitTally::Lane> newLane(bool holdBack = false) const {
        return tally_ != nullptr ? tally_->lane(holdBack) : nullptr;
    }
    // Hits of several dumps meet on the page: one examiner's own best hits tell nothing of it.
    bool collates() const { return tally_ != nullptr; }
    // The key the run orders by.
    SortKey key() const { return order_.key; }

    // Whether the hit may still enter the ledger's page. A hit refused here is counted, never kept.
    bool wantsBytes(const HitRank& rank) const {
        switch (bytes_) {
            case Bytes::All: return true;
            case Bytes::None: return false;
            case Bytes::Ranked: break;
        }
        if (!follows(rank)) return false;
        return keyMeasure(rank, order_.ascending) >= bar_.load(std::memory_order_relaxed);
    }

    // Every hit's bytes are wanted: the relevance pages.
    bool keepsEveryHit() const { return bytes_ == Bytes::All; }
    // No hit is kept, nor its facts read: a count.
    bool keepsNone() const { return bytes_ == Bytes::None; }
    // A page of an order: how many hits it holds, and whether its key ascends.
    std::size_t pageSize() const { return keep_; }
    bool ascending() const { return order_.ascending; }

    // Whether the hit lies after the page's cursor (every hit does on a page without one).
    bool follows(const HitRank& rank) const { return !after_ || ranksBefore(*after_, rank, order_.ascending); }

    // The ledger's kept hits now all measure at least `measure` (keyMeasure): it only ever rises.
    void raiseBar(KeyMeasure measure) { bar_.store(measure, std::memory_order_relaxed); }

private:
    SortOrder order_;
    std::optional<HitRank> after_;
    Bytes bytes_ = Bytes::All;
    std::size_t keep_ = 0;
    std::atomic<KeyMeasure> bar_{0};
    HitTally* tally_ = nullptr;
};

}  // namespace tarnwick
