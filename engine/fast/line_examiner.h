#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fast/line_view.h"
#include "engine/fast/needle_search.h"
#include "engine/fast/own_best.h"
#include "engine/order/hit_filter.h"
#include "engine/order/hit_gate.h"
#include "engine/query/query.h"
#include "engine/records/dump_record.h"
#include "engine/records/record_take.h"
#include "engine/records/source.h"
#include "engine/records/source_format.h"
#include "engine/render/hit_format.h"

namespace tarnwick {

// A counted hit found ahead of the merge, its bytes held in the owning ChunkHits::bytes.
struct ChunkHit {
    HitFacts facts;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The counted hits of one stretch of a dump, in file order.
struct ChunkHits {
    std::vector<ChunkHit> hits;
    std::string bytes;
    // Hits the gate refused, only counted: the ledger never keeps them, so their place in file
    // order does not matter. `refusedCandidates` of them lie after the page's cursor.
    std::uint64_t refused = 0;
    std::uint64_t refusedCandidates = 0;

    void clear() {
        hits.clear();
        bytes.clear();
        refused = 0;
        refusedCandidates = 0;
    }
};

// What every examiner of one run reads; built once, shared read-only between threads.
struct ExamineContext {
    Source source = Source::KAT;
    std::array<bool, 10> cat_checked{};
    HitFilter filter;
    const QueryTerms& terms;
    const HitFormat& format;

    // The search terms that can occur in a title (no line feed), for each case mode.
    NeedleSet exactNeedles{{}, true};
    NeedleSet foldedNeedles{{}, false};
    // A quoted source: some term holds a separator, so quote bytes dropped around it hide it from
    // the needles.
    bool everyLine = false;
    // Most hits of the run are never made into bytes (an order over the whole dump, a count): titles
    // are highlighted only for hits that are.
    bool deferTitles = false;
    // The slots a candidate line is split into before its hit is handed on: only those the score
    // reads when no hit is ever made into bytes (a count), and the order's key and the torrent's
    // hash besides when most hits are not (an order over the whole dump); the out splits the rest
    // of a hit whose bytes it makes.
    std::size_t splitSlots = kMaxSlots;

    // `gate` says which hits the run makes into bytes.
    ExamineContext(Source source, const std::array<bool, 10>& cat_checked, const HitFilter& filter,
                   const QueryTerms& terms, const HitFormat& format, const HitGate& gate);
};

// Collects hits ahead of the merge into `hits`, each formatted at once. All such collectors of a
// run share `ahead`, the bytes held ahead of the merge: once it passes `budget` a collector stops
// the examination after the hit it took, and the merge examines the rest itself. `best` holds the
// examiner's own best hits of a page of an order, which refuse the hits that cannot join them.
class AheadHitOut final : public HitOut {
public:
    AheadHitOut(const HitGate& gate, const HitFormat& format, ChunkHits& hits, std::atomic<std::size_t>& ahead,
                std::size_t budget, OwnBest& best, HitTally::Lane* lane)
        : gate_(gate), format_(format), hits_(hits), ahead_(ahead), budget_(budget), best_(best), lane_(lane) {}
    bool take(std::int64_t lineStart, const FoundHit& hit) override;

private:
    const HitGate& gate_;
    const HitFormat& format_;
    ChunkHits& hits_;
    std::atomic<std::size_t>& ahead_;
    const std::size_t budget_;
    OwnBest& best_;
    HitTally::Lane* const lane_;
};

// Tests lines the way the plain examiner does, finding them faster. One per thread.
class LineExaminer {
public:
    explicit LineExaminer(const ExamineContext& context)
        : context_(context),
          taker_(context.source, context.cat_checked, context.filter, context.terms, context.deferTitles),
          rest_(sourceFormat(context.source), record_) {}

    // Examines the whole lines of data[begin, end) (data[end - 1] is a line feed) whose offset is
    // `base` + index, handing their counted hits to `out`. Only lines that can hold a term in their
    // title are split. Returns where the examination ended: `end`, or the first byte of the first
    // line not examined when `out` stopped or `cancel` was set.
    std::size_t examineLines(const char* data, std::size_t begin, std::size_t end, std::int64_t base, bool caseSen,
                             HitOut& out, const std::atomic<bool>& cancel);

    // The best hits this examiner has passed on, for the outs of the lines it examines.
    OwnBest& ownBest() { return ownBest_; }
    // This examiner's lane of the tally of `gate` (always the same gate), made at the first call.
    // It may hold back notes: handOver() before the hits of the lines examined are admitted.
    HitTally::Lane* laneOf(const HitGate& gate) {
        if (!laneMade_) lane_ = gate.newLane(true);
        laneMade_ = true;
        return lane_.get();
    }
    // Hands over what the lane holds back.
    void handOver() {
        if (lane_) lane_->handOver();
    }

private:
    // The rest of the line being examined, split into the record only for a hit that is made into bytes.
    class RestOfLine final : public FoundHit::PendingFields {
    public:
        RestOfLine(const SourceFormat& format, DumpRecord& record) : format_(format), record_(record) {}
        void complete() const override;
        std::string_view line;
        // How far the line is split already.
        LineSplit split;

    private:
        const SourceFormat& format_;
        DumpRecord& record_;
    };

    const ExamineContext& context_;
    RecordTaker taker_;
    DumpRecord record_;
    RestOfLine rest_;
    OwnBest ownBest_;
    std::unique_ptr<HitTally::Lane> lane_;
    bool laneMade_ = false;
};

}  // namespace tarnwick
