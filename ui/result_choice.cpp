/*
 * Keeps the chosen sort order and limits, and works out which part of them a given set of sources
 * can use. Loading and saving deal with the whole choice, while the effective functions narrow it
 * afresh on each call and change nothing stored. The status text is worded from that narrowed
 * result, so it names what a run applies. Overloads for one source wrap it in a vector and share
 * the code for several.
 */
#include "ui/result_choice.h"

#include <algorithm>

#include "config/config_store.h"

namespace tarnwick {

std::vector<OfferedOrder> offeredOrders(Source source) {
    return offeredOrders(std::vector<Source>{source});
}

std::vector<OfferedOrder> offeredOrders(const std::vector<Source>& sources) {
    std::vector<OfferedOrder> out;
    for (const SortKeyRow& row : kSortKeyRows) {
        const SortKey key = row.key;
        // With no sources none_of is true for each key, so the list comes out empty, without even
        // relevance.
        if (std::none_of(sources.begin(), sources.end(), [key](Source s) { return sourceHasKey(s, key); })) continue;
        for (const bool ascending : {false, true}) {
            const SortOrder order{key, ascending};
            // Relevance has no direction, so only the descending pass lists it.
            if (order.relevance() && ascending) continue;
            out.push_back(OfferedOrder{order, orderLabel(order)});
        }
    }
    return out;
}

std::string orderLabel(const SortOrder& order) {
    if (order.relevance()) return "Relevance";
    std::string label(sortOrderPhrase(order));
    // Works only on a lowercase ASCII first letter: 'm' - 'a' + 'A' is 'M'.
    if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

std::string groupedCount(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 1194210 before i = 1
        // (six left) and i = 4 (three left). The i > 0 test keeps 194 from becoming ",194".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void ResultChoice::load() {
    const ResultChoiceKeys keys = readResultChoice();
    order_ = parseSortOrder(keys.sortOrder).value_or(SortOrder{});
    FilterTexts texts = keys.limits;
    // A box is ticked by "1" only.
    for (const LimitRow& row : kLimitRows) {
        std::string& text = texts[static_cast<std::size_t>(row.limit)];
        if (row.kind == LimitKind::Flag && text != "1") text.clear();
    }
    if (setFilterTexts(texts)) {
        // A hand-edited file: each limit that reads is kept.
        FilterTexts kept;
        HitFilter scratch;
        for (std::size_t i = 0; i < kLimitCount; ++i) {
            // Each text is tried together with those already kept, so one that reads alone but
            // clashes with an earlier one is dropped.
            FilterTexts one = kept;
            one[i] = texts[i];
            if (!readLimits(one, scratch)) kept = one;
        }
        setFilterTexts(kept);
    }
}

void ResultChoice::save() const {
    ResultChoiceKeys keys;
    if (!order_.relevance()) keys.sortOrder = sortOrderText(order_);
    keys.limits = texts_;
    saveResultChoice(keys);
}

std::optional<LimitProblem> ResultChoice::setFilterTexts(const FilterTexts& texts) {
    HitFilter filter;
    // Reading into a local first keeps texts_ and filter_ in step when a text is refused.
    if (std::optional<LimitProblem> problem = readLimits(texts, filter)) return problem;
    texts_ = texts;
    filter_ = filter;
    return std::nullopt;
}

SortOrder ResultChoice::effectiveOrder(Source source) const {
    return effectiveOrder(std::vector<Source>{source});
}

HitFilter ResultChoice::effectiveFilter(Source source) const {
    return effectiveFilter(std::vector<Source>{source});
}

SortOrder ResultChoice::effectiveOrder(const std::vector<Source>& sources) const {
    const bool held =
        std::any_of(sources.begin(), sources.end(), [this](Source s) { return sourceHasKey(s, order_.key); });
    return held ? order_ : SortOrder{};
}

HitFilter ResultChoice::effectiveFilter(const std::vector<Source>& sources) const {
    HitFilter out;
    for (const LimitRow& row : kLimitRows) {
        const LimitValue* value = filter_.find(row.limit);
        if (value == nullptr) continue;
        // Sources that share a fact set the same value again, which is harmless.
        for (const Source s : sources)
            if (filterFor(s, filter_).find(row.limit) != nullptr) out.set(row.limit, *value);
    }
    return out;
}

std::string ResultChoice::statusSuffix(Source source) const {
    return statusSuffix(std::vector<Source>{source});
}

std::string ResultChoice::statusSuffix(const std::vector<Source>& sources) const {
    std::string out;
    const SortOrder order = effectiveOrder(sources);
    if (!order.relevance()) out += ", " + std::string(sortOrderPhrase(order));
    const std::string limits = filterSummary(effectiveFilter(sources));
    if (!limits.empty()) out += "; " + limits;
    return out;
}

}  // namespace tarnwick
