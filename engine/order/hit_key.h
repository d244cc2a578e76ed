#pragma once

#include <cstdint>
#include <optional>

#include "engine/order/hit_order.h"
#include "engine/records/hit_facts.h"

namespace tarnwick {

// The key value an order reads from a hit's facts; nothing for relevance.
std::optional<HitKey> hitKeyOf(SortKey key);
// Whether the key's values are whole numbers (all but size's).
bool keyHoldsWholes(SortKey key);

// A hit's place in an order: the value of the order's key (none when the hit has none), its score,
// its source (Source as a number; a search of one dump leaves it 0) and its line offset. Two hits of
// one run never rank equal.
struct HitRank {
    KeyValue value;
    int score = 0;
    std::uint8_t source = 0;
    std::int64_t offset = 0;

    bool present() const { return value.present(); }
};

// The rank of a hit in an order by `key`.
HitRank rankOf(const HitFacts& facts, SortKey key);

// Whether `a` comes before `b` in the order that `ascending` gives the key: a hit with a value
// before one without, values in the order's direction, then the higher score, then the source
// (KAT, TPB, BIT), then the earlier line.
bool ranksBefore(const HitRank& a, const HitRank& b, bool ascending);

// A number that grows along the order (better is larger), the least (0) for no value: a hit whose
// measure lies below a kept hit's measure ranks after it. Ranks of one key only.
KeyMeasure keyMeasure(const HitRank& rank, bool ascending);

}  // namespace tarnwick
