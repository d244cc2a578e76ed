#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/order/hit_filter.h"
#include "engine/query/query.h"
#include "engine/records/dump_record.h"
#include "engine/records/source.h"

namespace tarnwick {

// How scoreRecord may score a title.
struct TitleScoring {
    // The query scoresPlainly (in this case mode): the title is scored by plainTitleScore, leaving
    // `highlighted` and `mask` as they were; the caller builds them (completeHit) only for a hit
    // whose bytes it makes.
    bool plainly = false;
    // The caller found some search term in the title already.
    bool holdsTerm = false;
    // Space the highlighting may reuse, if any.
    TitleScratch* scratch = nullptr;
};

// Whether a split line is a counted hit, and its score: 0 when the category, an exclusion, the
// filter, the search terms or (TPB) a missing info hash rule it out. A positive score leaves the highlighted
// title in `highlighted` and `mask`, unless `scoring.plainly`. Cheapest test first: the category,
// then the title.
int scoreRecord(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked,
                const HitFilter& filter, const QueryTerms& terms, bool caseSen, std::string& highlighted,
                MarkupMask& mask, TitleScoring scoring = {});

// How many leading slots of a record scoreRecord reads under these categories and filter: a split
// that only scores may leave the later slots empty.
std::size_t slotsScored(Source source, const std::array<bool, 10>& cat_checked, const HitFilter& filter);

}  // namespace tarnwick
