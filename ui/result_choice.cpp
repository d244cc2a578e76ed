/*
 * Holds the chosen result order and filter limits, checks typed limits and works out what a given
 * source can apply. Limits live twice, as typed texts and as a parsed filter; setFilterTexts
 * replaces both together or neither, and load goes through it too. The texts go back to the
 * configuration, while the parsed filter feeds the effective values and the status line. Call load
 * before relying on a stored choice.
 */
#include "ui/result_choice.h"

#include "config/config_store.h"
#include "engine/source_format.h"

namespace tarnwick {

namespace {

// Reads the texts into a filter; the message when one does not read.
std::optional<std::string> readFilter(const FilterTexts& texts, HitFilter& filter) {
    // The filter is filled field by field and reading stops at the first bad text, so on failure
    // it is half filled; callers pass a local one and drop it. Empty texts are skipped and leave
    // their limit unset.
    filter = HitFilter{};
    if (!texts.minSize.empty() && !(filter.minSize = parseSizeLimit(texts.minSize)))
        return "The least size \"" + texts.minSize + "\" is no size: a number with K, M, G or T, such as 700M.";
    if (!texts.maxSize.empty() && !(filter.maxSize = parseSizeLimit(texts.maxSize)))
        return "The greatest size \"" + texts.maxSize + "\" is no size: a number with K, M, G or T, such as 2G.";
    if (!texts.minSeeds.empty() && !(filter.minSeeds = parseSeedsLimit(texts.minSeeds)))
        return "The least seeds \"" + texts.minSeeds + "\" is no whole number.";
    if (!texts.since.empty() && !(filter.since = parseDayLimit(texts.since)))
        return "The first day \"" + texts.since + "\" is no day of the calendar as YYYY-MM-DD.";
    if (!texts.until.empty() && !(filter.until = parseDayLimit(texts.until)))
        return "The last day \"" + texts.until + "\" is no day of the calendar as YYYY-MM-DD.";
    filter.verifiedOnly = texts.verifiedOnly;
    // Bounds are compared only when both are set, and equal ones pass: 700M to 700M is a valid
    // range, 2G to 700M is not.
    if (filter.minSize && filter.maxSize && *filter.minSize > *filter.maxSize)
        return "The least size is above the greatest size.";
    if (filter.since && filter.until && *filter.since > *filter.until) return "The first day is after the last day.";
    return std::nullopt;
}

}  // namespace

std::vector<OfferedOrder> offeredOrders(Source source) {
    std::vector<OfferedOrder> out;
    for (const SortKey key : sortKeysOf(source)) {
        for (const bool ascending : {false, true}) {
            const SortOrder order{key, ascending};
            // Relevance has no direction, so it is listed once; each other key gives two entries,
            // descending first.
            if (order.relevance() && ascending) continue;
            out.push_back(OfferedOrder{order, orderLabel(order)});
        }
    }
    return out;
}

std::string orderLabel(const SortOrder& order) {
    if (order.relevance()) return "Relevance";
    std::string label(sortOrderPhrase(order));
    // Moves a lower-case ASCII letter to upper case, so the phrase must begin with a to z: "most
    // seeds first" becomes "Most seeds first".
    if (!label.empty()) label[0] = static_cast<char>(label[0] - 'a' + 'A');
    return label;
}

std::string groupedCount(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three. For 1194210 that is at i = 1 (six left) and i = 4 (three left); i > 0 keeps
        // 700000 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

void ResultChoice::load() {
    const ResultChoiceKeys keys = readResultChoice();
    order_ = parseSortOrder(keys.sortOrder).value_or(SortOrder{});
    FilterTexts texts{keys.minSize, keys.maxSize, keys.minSeeds, keys.since, keys.until, keys.verifiedOnly == "1"};
    if (setFilterTexts(texts)) {
        // A hand-edited file: each limit that reads is kept.
        FilterTexts kept;
        kept.verifiedOnly = texts.verifiedOnly;
        HitFilter scratch;
        for (std::string FilterTexts::*field : {&FilterTexts::minSize, &FilterTexts::maxSize, &FilterTexts::minSeeds,
                                                &FilterTexts::since, &FilterTexts::until}) {
            // Each limit is tried on top of those already kept, so kept is readable at every step.
            // With a least size of 2G and a greatest of 700M, the first is kept and the second
            // dropped, because together they cross.
            FilterTexts one = kept;
            one.*field = texts.*field;
            if (!readFilter(one, scratch)) kept = one;
        }
        setFilterTexts(kept);
    }
}

void ResultChoice::save() const {
    ResultChoiceKeys keys;
    // The chosen order is stored, not the effective one, so it survives while a source that lacks
    // the key is active. Relevance leaves the key at its default.
    if (!order_.relevance()) keys.sortOrder = sortOrderText(order_);
    keys.minSize = texts_.minSize;
    keys.maxSize = texts_.maxSize;
    keys.minSeeds = texts_.minSeeds;
    keys.since = texts_.since;
    keys.until = texts_.until;
    keys.verifiedOnly = texts_.verifiedOnly ? "1" : "";
    saveResultChoice(keys);
}

std::optional<std::string> ResultChoice::setFilterTexts(const FilterTexts& texts) {
    HitFilter filter;
    // Parsing into a local filter leaves texts_ and filter_ untouched when a field is refused.
    if (std::optional<std::string> problem = readFilter(texts, filter)) return problem;
    texts_ = texts;
    filter_ = filter;
    return std::nullopt;
}

SortOrder ResultChoice::effectiveOrder(Source source) const {
    return sourceHasKey(source, order_.key) ? order_ : SortOrder{};
}

HitFilter ResultChoice::effectiveFilter(Source source) const {
    const SourceFormat& format = sourceFormat(source);
    // Works on a copy: limits on facts the source's records lack are removed for this run only and
    // return with a source that has them.
    HitFilter filter = filter_;
    if (!format.has(Field::Size)) filter.minSize = filter.maxSize = std::nullopt;
    if (!format.has(Field::Seeds)) filter.minSeeds = std::nullopt;
    if (!format.has(Field::Date)) filter.since = filter.until = std::nullopt;
    if (!format.has(Field::Verified)) filter.verifiedOnly = false;
    return filter;
}

std::string ResultChoice::statusSuffix(Source source) const {
    std::string out;
    const SortOrder order = effectiveOrder(source);
    // The order comes before the limits, giving for example ", most seeds first; size 700M+".
    if (!order.relevance()) out += ", " + std::string(sortOrderPhrase(order));
    const std::string limits = filterSummary(effectiveFilter(source));
    if (!limits.empty()) out += "; " + limits;
    return out;
}

}  // namespace tarnwick
