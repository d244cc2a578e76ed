#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source.h"
#include "engine/source_format.h"

namespace tarnwick {

// What hits can be ordered by. Relevance is the score, then file order: the pages of a plain run.
enum class SortKey { Relevance, Seeds, Peers, Size, Date, Files };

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
