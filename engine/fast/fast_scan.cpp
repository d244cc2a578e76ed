/*
 * Runs one scan: the plan's settings become a context shared by the pool's examining threads, and
 * the merge takes their results on the calling thread.
 */
#include "engine/fast/fast_scan.h"

#include <algorithm>

#include "engine/fast/line_examiner.h"
#include "engine/fast/unit_merge.h"
#include "engine/fast/unit_pool.h"
#include "engine/scan/scan_plan.h"
#include "engine/scan/usable_cpus.h"

namespace tarnwick {

unsigned scanThreadCount(unsigned threads) {
    // A request for 200 threads gives 64.
    if (threads != 0) return std::min(threads, kMaxRequestedThreads);
    return defaultThreadCount();
}

void examineFast(const ScanPlan& plan, unsigned threads) {
    const ExamineContext context(plan.inputs.source, plan.inputs.cat_checked, plan.inputs.filter, plan.terms,
                                 plan.format, plan.ledger.gate());
    // The context is declared first, so it outlives the pool built on it.
    UnitPool pool(plan, context, scanThreadCount(threads));
    UnitMerge(plan, context).run(pool);
}

}  // namespace tarnwick
