#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/source.h"
#include "engine/records/source_format.h"

namespace tarnwick {

// What hits can be ordered by. Relevance is the score, then file order: the pages of a plain run.
enum class SortKey { Relevance, Seeds, Peers, Size, Date, Files };

// The numbers of a hit that an order or a filter may read, in the order a JSON line gives them.
enum class HitKey : std::uint8_t { Seeds, Peers, Size, Files, Date };
inline constexpr std::size_t kHitKeyCount = 5;

// How a key's value is read from its field (see HitKeys).
enum class KeyRead : std::uint8_t { Whole, Decimal, SourceDate };

// One key: the table every name, phrase and value of a key comes from, in the order the window's
// menu and the tool's messages list them.
struct SortKeyRow {
    SortKey key;
    // The tool's, the cursor's and the configuration file's name; a JSON line's NAME_n.
    std::string_view name;
    // How the window's status line names the order.
    std::string_view descending;
    std::string_view ascending;
    // The value it orders by and where that is read from; none for relevance.
    std::optional<HitKey> value;
    Field field;
    KeyRead read;
};
inline constexpr std::array<SortKeyRow, 6> kSortKeyRows{{
    {SortKey::Relevance, "relevance", "", "", std::nullopt, Field::Title, KeyRead::Whole},
    {SortKey::Seeds, "seeds", "most seeds first", "fewest seeds first", HitKey::Seeds, Field::Seeds, KeyRead::Whole},
    {SortKey::Peers, "peers", "most peers first", "fewest peers first", HitKey::Peers, Field::Peers, KeyRead::Whole},
    {SortKey::Size, "size", "largest first", "smallest first", HitKey::Size, Field::Size, KeyRead::Decimal},
    {SortKey::Date, "date", "newest first", "oldest first", HitKey::Date, Field::Date, KeyRead::SourceDate},
    {SortKey::Files, "files", "most files first", "fewest files first", HitKey::Files, Field::Files, KeyRead::Whole},
}};

constexpr bool keyRowsInOrder() {
    std::size_t values = 0;
    for (std::size_t i = 0; i < kSortKeyRows.size(); ++i) {
        if (kSortKeyRows[i].key != static_cast<SortKey>(i)) return false;
        values += kSortKeyRows[i].value ? 1 : 0;
    }
    return values == kHitKeyCount;
}
static_assert(keyRowsInOrder(), "one row per key, in the order of SortKey, one per value");

constexpr const SortKeyRow& sortKeyRow(SortKey key) {
    return kSortKeyRows[static_cast<std::size_t>(key)];
}

// The row whose value is `value`. Read for every ranked hit and filtered record: a look-up.
constexpr const SortKeyRow& sortKeyRow(HitKey value) {
    constexpr std::array<std::size_t, kHitKeyCount> kRowOf = [] {
        std::array<std::size_t, kHitKeyCount> at{};
        for (std::size_t i = 0; i < kSortKeyRows.size(); ++i) {
            if (kSortKeyRows[i].value) at[static_cast<std::size_t>(*kSortKeyRows[i].value)] = i;
        }
        return at;
    }();
    return kSortKeyRows[kRowOf[static_cast<std::size_t>(value)]];
}

// An order of hits. Every key but relevance runs descending unless `ascending`; relevance has one
// direction only.
struct SortOrder {
    SortKey key = SortKey::Relevance;
    bool ascending = false;

    bool relevance() const { return key == SortKey::Relevance; }
    bool operator==(const SortOrder&) const = default;
};

// "relevance", "seeds", "peers", "size", "date", "files".
std::string_view sortKeyName(SortKey key);
// The names in the table's order: "relevance, seeds, peers, size, date or files".
std::string sortKeyNames();
std::optional<SortKey> sortKeyFromName(std::string_view name);

// "KEY", "KEY:asc" or "KEY:desc" (lower case); "relevance" takes no direction but ":desc". Nothing
// for anything else.
std::optional<SortOrder> parseSortOrder(std::string_view text);
// The form parseSortOrder reads: "relevance", "seeds:desc", "size:asc".
std::string sortOrderText(const SortOrder& order);

// The record field a key reads; nothing for relevance.
std::optional<Field> sortKeyField(SortKey key);

// The keys a source's records hold (its layout), relevance first: KAT every key, TPB size, date
// and files, BIT relevance only.
std::vector<SortKey> sortKeysOf(Source source);
bool sourceHasKey(Source source, SortKey key);

// How the window's status line names the order: "most seeds first", "smallest first"; empty for
// relevance.
std::string_view sortOrderPhrase(const SortOrder& order);

}  // namespace tarnwick
