#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/order/limit_table.h"
#include "engine/records/dump_record.h"
#include "engine/records/source.h"

namespace tarnwick {

// Limits a record must meet to be a hit, tested with the category boxes, before ranking and the
// result limit: at most one value per row of kLimitRows. A record whose
// limited field holds no number or date fails that limit.
class HitFilter {
public:
    // The limit's value; nothing where it is not set.
    const LimitValue* find(Limit limit) const {
        const auto at = static_cast<std::size_t>(limit);
        return (set_ >> at & 1) != 0 ? &values_[at] : nullptr;
    }
    void set(Limit limit, LimitValue value) {
        values_[static_cast<std::size_t>(limit)] = std::move(value);
        set_ |= 1U << static_cast<unsigned>(limit);
    }
    void clear(Limit limit) {
        values_[static_cast<std::size_t>(limit)] = LimitValue{};
        set_ &= ~(1U << static_cast<unsigned>(limit));
    }
    // Read for every record.
    bool active() const { return set_ != 0; }
    bool operator==(const HitFilter&) const = default;

private:
    std::array<LimitValue, kLimitCount> values_{};
    // Bit i: row i is set.
    std::uint32_t set_ = 0;
};

// "700M", "1.5G", "4096": a decimal number (digits with an optional point) and an optional unit K, M,
// G or T (any case, 1024-based as the page's units, optionally followed by B), in bytes. Nothing
// for anything else.
std::optional<double> parseSizeLimit(std::string_view text);

// A whole decimal number (digits only), at most 2^63-1. Nothing for anything else.
std::optional<std::int64_t> parseCountLimit(std::string_view text);

// "YYYY-MM-DD" naming a day of the calendar (months 01-12, days as the month has them). Nothing
// for anything else.
std::optional<std::string> parseDayLimit(std::string_view text);

// Reads `text` as the limit of `row` (a flag's "1" sets it). Nothing when it does not read; then
// `problem`, where given, says what is wrong with it: "-1 is below 0", "2014-02-30 is no day of
// the calendar".
std::optional<LimitValue> readLimit(const LimitRow& row, std::string_view text, std::string* problem = nullptr);

// A limit the window refused, with the message for its box: "Seeds at least: -1 is below 0.".
struct LimitProblem {
    Limit limit;
    std::string message;
};

// Reads every text into `filter` (cleared first). The first text that does not read is the
// problem; then a least end above its greatest (the greatest is the problem).
std::optional<LimitProblem> readLimits(const LimitTexts& texts, HitFilter& filter);

// The least end and the greatest end of a range where the least is above the greatest (a first
// day after the last), the first such pair in the table's order; nothing when there is none.
std::optional<std::pair<Limit, Limit>> limitConflict(const HitFilter& filter);

// What is wrong with `filter` on `source`'s records: a limit on a fact its records lack, a lower
// limit above the upper one. Nothing when it can be applied.
std::optional<std::string> filterProblem(Source source, const HitFilter& filter);

// `filter` with only the limits whose fact `source`'s records hold.
HitFilter filterFor(Source source, const HitFilter& filter);

// Whether `record` meets every limit. The date compared is the one the page shows: KAT's seconds
// as the local calendar date, TPB's first ten bytes when its text holds a real day and time.
bool passesFilter(Source source, const HitFilter& filter, const DumpRecord& record);

// The limits in a short form for a status line: "size 700M-2G, seeds 10+, from 2014-01-01,
// verified". Sizes in the page's units. Empty when none is set.
std::string filterSummary(const HitFilter& filter);

// The limits as a run's check mixes them in: each row's value, or "-", joined by "/".
std::string filterCheckText(const HitFilter& filter);

// A size in bytes in the form parseSizeLimit reads back to the same value: "700M", "1.5G", "12".
std::string sizeLimitText(double bytes);

}  // namespace tarnwick
