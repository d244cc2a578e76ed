/*
 * Builds a hit's rank from its facts and the run's sort key, and puts two ranks in order.
 */
#include "engine/order/hit_key.h"

namespace tarnwick {

std::optional<HitKey> hitKeyOf(SortKey key) {
    return sortKeyRow(key).value;
}

bool keyHoldsWholes(SortKey key) {
    return sortKeyRow(key).read != KeyRead::Decimal;
}

HitRank rankOf(const HitFacts& facts, SortKey key) {
    HitRank rank;
    // Relevance has no value, so its ranks stay without one and are decided by score.
    if (const std::optional<HitKey> hitKey = hitKeyOf(key)) rank.value = facts.keys[*hitKey];
    rank.score = facts.score;
    rank.offset = facts.lineStart;
    return rank;
}

bool ranksBefore(const HitRank& a, const HitRank& b, bool ascending) {
    // Tested before the direction is applied, so hits without a value come last in ascending
    // orders too.
    if (a.present() != b.present()) return a.present();
    if (a.present()) {
        const std::strong_ordering order = a.value <=> b.value;
        if (order != 0) return ascending ? order < 0 : order > 0;
    }
    if (a.score != b.score) return a.score > b.score;
    if (a.source != b.source) return a.source < b.source;
    return a.offset < b.offset;
}

KeyMeasure keyMeasure(const HitRank& rank, bool ascending) {
    return measureOf(rank.value, ascending);
}

}  // namespace tarnwick
