#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/order/hit_order.h"
#include "engine/records/key_value.h"
#include "engine/records/source_format.h"

namespace tarnwick {

// How a limit's text reads and what it is compared with.
enum class LimitKind : std::uint8_t {
    Size,   // "700M", "1.5G", "4096": bytes, against the size key
    Count,  // a whole number, against a whole key
    Day,    // "YYYY-MM-DD", against the day the page shows
    Flag,   // set or not: whether the field holds exactly "1"
};

// Which end of a range a limit sets; a flag sets none.
enum class LimitEnd : std::uint8_t { Least, Greatest, None };

// The limits a filter may set, one per row of kLimitRows, in its order.
enum class Limit : std::uint8_t { MinSize, MaxSize, MinSeeds, Since, Until, Verified };

// One limit. The tool's options, the window's fields, the configuration file's keys, the status
// line's summary and the checks all read these rows. The two ends of a range are rows side by
// side on one field and kind.
struct LimitRow {
    Limit limit;
    // Its key in the configuration file's [Search] section.
    std::string_view configKey;
    // The tool's option.
    std::string_view option;
    // The window's field: its label, object name and placeholder.
    std::string_view label;
    std::string_view widget;
    std::string_view hint;
    // The status line's word for the field ("size"; days have none), or a flag's whole text.
    std::string_view summary;
    // What a source lacks when its records cannot meet the limit: "size to limit".
    std::string_view lacking;
    Field field;
    // The value a size or count limit is compared with.
    HitKey key;
    LimitKind kind;
    LimitEnd end;
};

inline constexpr std::array<LimitRow, 6> kLimitRows{{
    {Limit::MinSize, "min_size", "--min-size", "Size at least", "minSizeBox", "700M", "size", "size to limit",
     Field::Size, HitKey::Size, LimitKind::Size, LimitEnd::Least},
    {Limit::MaxSize, "max_size", "--max-size", "Size at most", "maxSizeBox", "4G", "size", "size to limit", Field::Size,
     HitKey::Size, LimitKind::Size, LimitEnd::Greatest},
    {Limit::MinSeeds, "min_seeds", "--min-seeds", "Seeds at least", "minSeedsBox", "10", "seeds", "seeds to limit",
     Field::Seeds, HitKey::Seeds, LimitKind::Count, LimitEnd::Least},
    {Limit::Since, "since", "--since", "Date from", "sinceBox", "YYYY-MM-DD", "", "date to limit", Field::Date,
     HitKey::Date, LimitKind::Day, LimitEnd::Least},
    {Limit::Until, "until", "--until", "Date until", "untilBox", "YYYY-MM-DD", "", "date to limit", Field::Date,
     HitKey::Date, LimitKind::Day, LimitEnd::Greatest},
    {Limit::Verified, "verified_only", "--verified", "Verified only", "verifiedBox", "", "verified", "verified flag",
     Field::Verified, HitKey::Seeds, LimitKind::Flag, LimitEnd::None},
}};
inline constexpr std::size_t kLimitCount = kLimitRows.size();

constexpr bool limitRowsInOrder() {
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        if (kLimitRows[i].limit != static_cast<Limit>(i)) return false;
    }
    return true;
}
static_assert(limitRowsInOrder(), "one row per limit, in the order of Limit");

constexpr const LimitRow& limitRow(Limit limit) {
    return kLimitRows[static_cast<std::size_t>(limit)];
}

// A limit's value as its text read: a size's bytes (a decimal) or a count (whole) in `number`, a
// day's "YYYY-MM-DD" in `day`; a set flag holds neither.
struct LimitValue {
    KeyValue number;
    std::string day;
    bool operator==(const LimitValue&) const = default;
};

// The limits as typed, one text per row; empty is no limit, and a flag is set by "1".
using LimitTexts = std::array<std::string, kLimitCount>;

}  // namespace tarnwick
