/*
 * Keeps a heap of at most a page's worth of ranks, so one comparison with its worst decides a
 * later hit.
 */
#include "engine/fast/own_best.h"

#include <algorithm>

namespace tarnwick {

bool OwnBest::offer(const HitRank& rank, const HitGate& gate) {
    const bool ascending = gate.ascending();
    const auto worstOnTop = [&](const HitRank& a, const HitRank& b) { return ranksBefore(a, b, ascending); };
    const std::size_t keep = gate.pageSize();
    if (heap_.size() < keep) {
        if (heap_.capacity() < keep) heap_.reserve(keep);
        heap_.push_back(rank);
        std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
        return true;
    }
    // The heap is empty here only for a page size of zero. A rank equal to the worst is refused.
    if (heap_.empty() || !ranksBefore(rank, heap_.front(), ascending)) return false;
    std::pop_heap(heap_.begin(), heap_.end(), worstOnTop);
    heap_.back() = rank;
    std::push_heap(heap_.begin(), heap_.end(), worstOnTop);
    return true;
}

}  // namespace tarnwick
