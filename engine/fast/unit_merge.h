#pragma once

#include <atomic>
#include <cstdint>

#include "engine/fast/line_examiner.h"
#include "engine/fast/unit_pool.h"
#include "engine/pages/run_ledger.h"
#include "engine/records/line_carry.h"
#include "engine/records/record_take.h"
#include "engine/scan/scan_plan.h"

namespace tarnwick {

// The sequential side of the fast scan: takes the pool's units into the run's ledger in file order,
// the lines their edges cut (carried from unit to unit), the hits examined ahead and the lines left
// to it, and ends the run at the end of the data, a stop or a page the sink does not go on from.
class UnitMerge {
public:
    UnitMerge(const ScanPlan& plan, const ExamineContext& context)
        : plan_(plan),
          examiner_(context),
          ledgerOut_(plan.ledger, plan.format),
          taker_(plan.inputs.source, plan.inputs.cat_checked, plan.inputs.filter, plan.terms, context.deferTitles),
          carry_(plan.inputs.source) {}

    // Runs the whole examination over `pool`'s units; the pool is shut down when it returns.
    void run(UnitPool& pool);

private:
    // Takes unit u's lines into the ledger. False when the run has ended.
    bool merge(const UnitSlot& slot, std::int64_t u, const UnitPool& pool);

    const ScanPlan& plan_;
    LineExaminer examiner_;
    // The hits the merge finds itself: formatted and admitted to the ledger at once.
    LedgerHitOut ledgerOut_;
    RecordTaker taker_;
    LineCarry carry_;
    const std::atomic<bool> neverCancel_{false};
};

}  // namespace tarnwick
