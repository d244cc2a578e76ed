#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/dump_record.h"
#include "engine/hit_order.h"
#include "engine/source.h"

namespace tarnwick {

// A hit's sort key as read from its record. Which kind a key has follows from the source and the
// key alone: sizes are decimals, TPB's dates text, every other key an integer.
struct HitKey {
    enum class Kind : std::uint8_t { None, Integer, Decimal, Text };
    // Text keys compare over this many bytes at most.
    static constexpr std::size_t kTextBytes = 32;

    Kind kind = Kind::None;
    std::uint8_t textLength = 0;
    std::int64_t integer = 0;
    double decimal = 0;
    std::array<char, kTextBytes> text{};

    bool present() const { return kind != Kind::None; }
    std::string_view textView() const { return {text.data(), textLength}; }
};

// The key of `record` for `key`, read as the page reads the field: size the leading decimal number
// of its field, KAT's date the leading integer of its seconds, TPB's date its text (its first
// kTextBytes bytes) when it starts with YYYY-MM-DD, seeds, peers and files a leading integer.
// None when the field holds no such value, the source lacks the key, or the key is relevance.
// Allocates nothing.
HitKey readHitKey(Source source, SortKey key, const DumpRecord& record);

// A hit's place in an order: its key, score and line offset. Two hits of one run never rank equal.
struct HitRank {
    HitKey key;
    int score = 0;
    std::int64_t offset = 0;
};

// Whether `a` comes before `b` in the order that `ascending` gives the key: a hit with a key before
// one without, keys by value, then the higher score, then the earlier line.
bool ranksBefore(const HitRank& a, const HitRank& b, bool ascending);

// A number that never decreases along the key's values in the order's direction (better is larger),
// -infinity for no key: a hit whose value lies below a kept hit's value ranks after it.
double keyMeasure(const HitKey& key, bool ascending);

// "YYYY-MM-DD" in shape: four digits, dash, two digits, dash, two digits.
bool startsWithDayShape(std::string_view text);

}  // namespace tarnwick
