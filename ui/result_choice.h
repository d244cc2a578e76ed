#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/order/hit_filter.h"
#include "engine/order/hit_order.h"
#include "engine/records/source.h"

namespace tarnwick {

// The filter panel's fields as the user typed them, one per limit; empty is no limit, a ticked
// box "1".
using FilterTexts = LimitTexts;

// An order as the window's order menu names it: "Relevance", "Most seeds first".
struct OfferedOrder {
    SortOrder order;
    std::string label;
};

// The orders the window offers for `source`: relevance, then each key its records hold, descending
// before ascending.
std::vector<OfferedOrder> offeredOrders(Source source);
// The same for a search over the dumps of `sources`: each key any of them holds.
std::vector<OfferedOrder> offeredOrders(const std::vector<Source>& sources);

// The menu's name of `order`.
std::string orderLabel(const SortOrder& order);

// 1194210 as "1,194,210".
std::string groupedCount(std::uint64_t count);

// The order and filters chosen in the window, kept in the configuration file only while they differ
// from the default (relevance, no limit). Toolkit-free. A choice the active source cannot apply
// (an order by a key, a limit on a fact its records lack) stays chosen and is left out while that
// source is active.
class ResultChoice {
public:
    // Reads the choice from the configuration file; a key holding anything unreadable is the
    // default.
    void load();
    // Writes it (see saveResultChoice).
    void save() const;

    const SortOrder& order() const { return order_; }
    void setOrder(const SortOrder& order) { order_ = order; }

    const FilterTexts& filterTexts() const { return texts_; }
    // Takes the panel's fields when every one reads; otherwise changes nothing and says which is
    // wrong and why, in a sentence for a message box.
    std::optional<LimitProblem> setFilterTexts(const FilterTexts& texts);

    // What a run of `source` uses.
    SortOrder effectiveOrder(Source source) const;
    HitFilter effectiveFilter(Source source) const;
    // What a run over the dumps of `sources` uses: an order by a key any of them holds, the limits
    // on facts any of them holds (a hit whose source lacks one fails it).
    SortOrder effectiveOrder(const std::vector<Source>& sources) const;
    HitFilter effectiveFilter(const std::vector<Source>& sources) const;

    // How the status line names the choice after the result count: ", most seeds first" for an
    // order, "; size 700M+, verified" for filters; empty for the default.
    std::string statusSuffix(Source source) const;
    std::string statusSuffix(const std::vector<Source>& sources) const;

private:
    SortOrder order_;
    FilterTexts texts_;
    HitFilter filter_;
};

}  // namespace tarnwick
