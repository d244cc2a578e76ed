/*
 * Answers questions about sort keys from one constant table: their names, status phrases, record
 * fields and the text form of an order. A lookup by key indexes the table with the enum's number,
 * while a lookup by name or value scans it. parseSortOrder reads back what sortOrderText writes
 * for an order it gave, and the keys a source offers come from joining the table with the source's
 * record layout.
 */
#include "engine/hit_order.h"

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

// Relevance is the one row without a value, so sortKeyField returns nothing for it and does not
// read its Field::Title.
constexpr std::array<SortKeyRow, 6> kKeys{{
    {SortKey::Relevance, "relevance", "", "", std::nullopt, Field::Title, KeyRead::Whole},
    {SortKey::Seeds, "seeds", "most seeds first", "fewest seeds first", HitKey::Seeds, Field::Seeds, KeyRead::Whole},
    {SortKey::Peers, "peers", "most peers first", "fewest peers first", HitKey::Peers, Field::Peers, KeyRead::Whole},
    {SortKey::Size, "size", "largest first", "smallest first", HitKey::Size, Field::Size, KeyRead::Decimal},
    {SortKey::Date, "date", "newest first", "oldest first", HitKey::Date, Field::Date, KeyRead::SourceDate},
    {SortKey::Files, "files", "most files first", "fewest files first", HitKey::Files, Field::Files, KeyRead::Whole},
}};

// entry() indexes by the enum's number, so a row out of place would answer for another key; this
// check fails the build instead.
constexpr bool rowsInOrder() {
    std::size_t values = 0;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i].key != static_cast<SortKey>(i)) return false;
        values += kKeys[i].value ? 1 : 0;
    }
    return values == kHitKeyCount;
}
static_assert(rowsInOrder(), "one row per key, in the order of SortKey, one per value");

const SortKeyRow& entry(SortKey key) {
    return kKeys[static_cast<std::size_t>(key)];
}

}  // namespace

std::span<const SortKeyRow> sortKeyRows() {
    return kKeys;
}

const SortKeyRow& sortKeyRow(SortKey key) {
    return entry(key);
}

// Falls back to the relevance row when no row holds `value`.
const SortKeyRow& sortKeyRow(HitKey value) {
    for (const SortKeyRow& row : kKeys) {
        if (row.value == value) return row;
    }
    return kKeys.front();
}

std::string sortKeyNames() {
    std::string out;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (i > 0) out += i + 1 == kKeys.size() ? " or " : ", ";
        out += kKeys[i].name;
    }
    return out;
}

std::string_view sortKeyName(SortKey key) {
    return entry(key).name;
}

std::optional<SortKey> sortKeyFromName(std::string_view name) {
    for (const SortKeyRow& key : kKeys) {
        if (key.name == name) return key.key;
    }
    return std::nullopt;
}

std::optional<SortOrder> parseSortOrder(std::string_view text) {
    // Without a colon find gives npos, and substr(0, npos) is the whole text, so "size" alone
    // reads as size descending.
    const std::size_t colon = text.find(':');
    const std::optional<SortKey> key = sortKeyFromName(text.substr(0, colon));
    if (!key) return std::nullopt;
    SortOrder order{*key, false};
    if (colon == std::string_view::npos) return order;
    const std::string_view direction = text.substr(colon + 1);
    if (direction == "desc") return order;
    // "relevance:asc" falls through to nothing, as does an empty direction such as "size:".
    if (direction == "asc" && *key != SortKey::Relevance) {
        order.ascending = true;
        return order;
    }
    return std::nullopt;
}

std::string sortOrderText(const SortOrder& order) {
    std::string text(sortKeyName(order.key));
    if (!order.relevance()) text += order.ascending ? ":asc" : ":desc";
    return text;
}

std::optional<Field> sortKeyField(SortKey key) {
    return entry(key).value ? std::optional<Field>(entry(key).field) : std::nullopt;
}

std::vector<SortKey> sortKeysOf(Source source) {
    std::vector<SortKey> keys;
    for (const SortKeyRow& key : kKeys) {
        const std::optional<Field> field = sortKeyField(key.key);
        // Relevance has no field, so it is offered for each source.
        if (!field || sourceFormat(source).has(*field)) keys.push_back(key.key);
    }
    return keys;
}

bool sourceHasKey(Source source, SortKey key) {
    const std::vector<SortKey> keys = sortKeysOf(source);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string_view sortOrderPhrase(const SortOrder& order) {
    return order.ascending ? entry(order.key).ascending : entry(order.key).descending;
}

}  // namespace tarnwick
