/*
 * Builds the rank of a hit for a chosen sort key and decides which of two ranks comes first.
 * Relevance has no HitKey, so rankOf leaves the value unset and the score decides.
 */
#include "engine/hit_key.h"

namespace tarnwick {

std::optional<HitKey> hitKeyOf(SortKey key) {
    switch (key) {
        case SortKey::Relevance: return std::nullopt;
        case SortKey::Seeds: return HitKey::Seeds;
        case SortKey::Peers: return HitKey::Peers;
        case SortKey::Size: return HitKey::Size;
        case SortKey::Date: return HitKey::Date;
        case SortKey::Files: return HitKey::Files;
    }
    return std::nullopt;
}

bool keyHoldsWholes(SortKey key) {
    return key != SortKey::Size;
}

HitRank rankOf(const HitFacts& facts, SortKey key) {
    HitRank rank;
    if (const std::optional<HitKey> hitKey = hitKeyOf(key)) rank.value = facts.keys[*hitKey];
    rank.score = facts.score;
    rank.offset = facts.lineStart;
    return rank;
}

bool ranksBefore(const HitRank& a, const HitRank& b, bool ascending) {
    // A hit without the value goes last in both directions.
    if (a.present() != b.present()) return a.present();
    if (a.present() && a.value != b.value) return ascending ? a.value < b.value : a.value > b.value;
    if (a.score != b.score) return a.score > b.score;
    // Earlier lines win ties; equal offsets give false both ways, as a sort's comparison requires.
    return a.offset < b.offset;
}

KeyMeasure keyMeasure(const HitRank& rank, bool ascending) {
    return measureOf(rank.value, ascending);
}

}  // namespace tarnwick
