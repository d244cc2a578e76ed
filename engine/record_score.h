#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/dump_record.h"
#include "engine/hit_filter.h"
#include "engine/query.h"
#include "engine/source.h"

namespace tarnwick {

// Whether a split line is a counted hit, and its score: 0 when the category, an exclusion, the
// filter, the search terms or (TPB) a missing info hash rule it out. A positive score leaves the highlighted
// title in `highlighted` and `mask`. Cheapest test first: the category, then the title.
// With `deferred`, a query plainTitleScore can score leaves `highlighted` and `mask` as they were
// and sets *deferred: the caller builds them (completeTitle) only for a hit whose bytes it makes.
int scoreRecord(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked,
                const HitFilter& filter, const QueryTerms& terms, bool caseSen, std::string& highlighted,
                MarkupMask& mask, bool* deferred = nullptr);

// How many leading slots of a record scoreRecord reads under these categories and filter: a split
// that only scores may leave the later slots empty.
std::size_t slotsScored(Source source, const std::array<bool, 10>& cat_checked, const HitFilter& filter);

}  // namespace tarnwick
