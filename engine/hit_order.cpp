/*
 * Translates orders between keys, parsed texts and phrases, with one table holding the names.
 * entry() indexes that table by the key's enum value, sortKeyFromName searches it by name, and
 * sortKeysOf walks it, so the row order is also the order in which keys are listed.
 */
#include "engine/hit_order.h"

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

struct KeyName {
    SortKey key;
    std::string_view name;
    std::string_view descending;
    std::string_view ascending;
};

// Rows must stand in the order of SortKey's enumerators, because entry() does not compare keys: a
// swapped row would return another key's name and phrases.
constexpr std::array<KeyName, 6> kKeys{{
    {SortKey::Relevance, "relevance", "", ""},
    {SortKey::Seeds, "seeds", "most seeds first", "fewest seeds first"},
    {SortKey::Peers, "peers", "most peers first", "fewest peers first"},
    {SortKey::Size, "size", "largest first", "smallest first"},
    {SortKey::Date, "date", "newest first", "oldest first"},
    {SortKey::Files, "files", "most files first", "fewest files first"},
}};

const KeyName& entry(SortKey key) {
    return kKeys[static_cast<std::size_t>(key)];
}

}  // namespace

std::string_view sortKeyName(SortKey key) {
    return entry(key).name;
}

std::optional<SortKey> sortKeyFromName(std::string_view name) {
    for (const KeyName& key : kKeys) {
        if (key.name == name) return key.key;
    }
    return std::nullopt;
}

std::optional<SortOrder> parseSortOrder(std::string_view text) {
    const std::size_t colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text. "size:asc" gives
    // the key "size" here and the direction "asc" below.
    const std::optional<SortKey> key = sortKeyFromName(text.substr(0, colon));
    if (!key) return std::nullopt;
    SortOrder order{*key, false};
    if (colon == std::string_view::npos) return order;
    const std::string_view direction = text.substr(colon + 1);
    if (direction == "desc") return order;
    // "relevance:asc" fails this test and ends as nothing, as does "size:" with its empty
    // direction.
    if (direction == "asc" && *key != SortKey::Relevance) {
        order.ascending = true;
        return order;
    }
    return std::nullopt;
}

std::string sortOrderText(const SortOrder& order) {
    std::string text(sortKeyName(order.key));
    // Relevance is written bare; parseSortOrder reads that back to the same order.
    if (!order.relevance()) text += order.ascending ? ":asc" : ":desc";
    return text;
}

std::optional<Field> sortKeyField(SortKey key) {
    switch (key) {
        case SortKey::Relevance: return std::nullopt;
        case SortKey::Seeds: return Field::Seeds;
        case SortKey::Peers: return Field::Peers;
        case SortKey::Size: return Field::Size;
        case SortKey::Date: return Field::Date;
        case SortKey::Files: return Field::Files;
    }
    return std::nullopt;
}

std::vector<SortKey> sortKeysOf(Source source) {
    std::vector<SortKey> keys;
    for (const KeyName& key : kKeys) {
        const std::optional<Field> field = sortKeyField(key.key);
        // A key without a field is relevance, which needs nothing from the record and so is listed
        // for each source.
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
