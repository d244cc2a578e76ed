#pragma once

#include <array>
#include <string>

#include "engine/dump_record.h"
#include "engine/hit_filter.h"
#include "engine/query.h"
#include "engine/source.h"

namespace tarnwick {

// Whether a split line is a counted hit, and its score: 0 when the category, an exclusion, the
// filter, the search terms or (TPB) a missing info hash rule it out. A positive score leaves the highlighted
// title in `highlighted` and `mask`. Cheapest test first: the category, then the title.
int scoreRecord(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked,
                const HitFilter& filter, const QueryTerms& terms, bool caseSen, std::string& highlighted,
                MarkupMask& mask);

}  // namespace tarnwick
