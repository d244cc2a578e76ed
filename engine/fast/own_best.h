#pragma once

#include <vector>

#include "engine/order/hit_gate.h"
#include "engine/order/hit_key.h"

namespace tarnwick {

// The ranks of the best hits one examiner has passed on for a page of an order: a later hit of the
// same examiner that ranks after a page's worth of them cannot be on the page. The run's gate knows
// only the hits merged so far; this bar rises as soon as the examiner has seen a page's worth. It
// holds after a stop too: an examiner takes its units in file order, so the hits that refuse one
// were all merged before it would have been.
class OwnBest {
public:
    // Whether a hit of `rank`, which `gate` (a page of an order) wants and which lies later in the
    // file than every hit offered before, may still be on the page; if so it is among those kept.
    // Allocates only at the first hit.
    bool offer(const HitRank& rank, const HitGate& gate);

private:
    // Worst on top.
    std::vector<HitRank> heap_;
};

}  // namespace tarnwick
