#include "engine/order/hit_order.h"

#include <algorithm>
#include <array>

namespace tarnwick {

std::string sortKeyNames() {
    std::string out;
    for (std::size_t i = 0; i < kSortKeyRows.size(); ++i) {
        if (i > 0) out += i + 1 == kSortKeyRows.size() ? " or " : ", ";
        out += kSortKeyRows[i].name;
    }
    return out;
}

std::string_view sortKeyName(SortKey key) {
    return sortKeyRow(key).name;
}

std::optional<SortKey> sortKeyFromName(std::string_view name) {
    for (const SortKeyRow& key : kSortKeyRows) {
        if (key.name == name) return key.key;
    }
    return std::nullopt;
}

std::optional<SortOrder> parseSortOrder(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::optional<SortKey> key = sortKeyFromName(text.substr(0, colon));
    if (!key) return std::nullopt;
    SortOrder order{*key, false};
    if (colon == std::string_view::npos) return order;
    const std::string_view direction = text.substr(colon + 1);
    if (direction == "desc") return order;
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
    return sortKeyRow(key).value ? std::optional<Field>(sortKeyRow(key).field) : std::nullopt;
}

std::vector<SortKey> sortKeysOf(Source source) {
    std::vector<SortKey> keys;
    for (const SortKeyRow& key : kSortKeyRows) {
        const std::optional<Field> field = sortKeyField(key.key);
        if (!field || sourceFormat(source).has(*field)) keys.push_back(key.key);
    }
    return keys;
}

bool sourceHasKey(Source source, SortKey key) {
    const std::vector<SortKey> keys = sortKeysOf(source);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string_view sortOrderPhrase(const SortOrder& order) {
    return order.ascending ? sortKeyRow(order.key).ascending : sortKeyRow(order.key).descending;
}

}  // namespace tarnwick
