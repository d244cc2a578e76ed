#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/dump_record.h"
#include "engine/source.h"

namespace tarnwick {

// Limits a record must meet to be a hit, tested with the category boxes, before ranking and the
// result limit. A record whose limited field holds no number or date fails that limit. Each limit
// keeps the text it was given in, for messages and for telling queries apart.
struct HitFilter {
    std::optional<double> minSize;  // bytes
    std::optional<double> maxSize;
    std::optional<std::int64_t> minSeeds;
    std::optional<std::string> since;  // "YYYY-MM-DD", inclusive
    std::optional<std::string> until;
    bool verifiedOnly = false;

    bool active() const { return minSize || maxSize || minSeeds || since || until || verifiedOnly; }
    bool operator==(const HitFilter&) const = default;
};

// "700M", "1.5G", "4096": a decimal number (digits with an optional point) and an optional unit K, M,
// G or T (any case, 1024-based as the page's units, optionally followed by B), in bytes. Nothing
// for anything else.
std::optional<double> parseSizeLimit(std::string_view text);

// A whole decimal number of seeds (digits only), at most 2^63-1. Nothing for anything else.
std::optional<std::int64_t> parseSeedsLimit(std::string_view text);

// "YYYY-MM-DD" naming a day of the calendar (months 01-12, days as the month has them). Nothing
// for anything else.
std::optional<std::string> parseDayLimit(std::string_view text);

// What is wrong with `filter` on `source`'s records: a limit on a fact its records lack, a lower
// limit above the upper one. Nothing when it can be applied.
std::optional<std::string> filterProblem(Source source, const HitFilter& filter);

// Whether `record` meets every limit. The date compared is the one the page shows: KAT's seconds
// as the local calendar date, TPB's first ten bytes when they have the shape YYYY-MM-DD.
bool passesFilter(Source source, const HitFilter& filter, const DumpRecord& record);

// The limits in a short form for a status line: "size 700M-2G, seeds 10+, from 2014-01-01,
// verified". Sizes in the page's units. Empty when none is set.
std::string filterSummary(const HitFilter& filter);

// A size in bytes in the form parseSizeLimit reads back to the same value: "700M", "1.5G", "12".
std::string sizeLimitText(double bytes);

}  // namespace tarnwick
