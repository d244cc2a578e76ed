#pragma once

#include <array>

#include "engine/records/dump_record.h"
#include "engine/records/source.h"

namespace tarnwick {

// True when `cat_checked[0]` ("All") is set, or when some set flag 1..9 has a rule that the record's
// category slots meet exactly (case counts). With no flag set nothing is accepted.
bool acceptCategory(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked);

// The category boxes of a search over several dumps are this source's, which BIT's share; each
// dump is searched for what they mean, in its own categories.
inline constexpr Source kCollectionCategorySource = Source::TPB;

// The flags of `source`'s categories that the collection's boxes `ticks` stand for. TPB's and BIT's
// are the boxes themselves; KAT's Movies, TV and Anime are Video, its TV and Anime TV (as BIT files
// anime), its Music Audio, the rest the boxes of the same name.
std::array<bool, 10> categoriesInDump(Source source, const std::array<bool, 10>& ticks);

}  // namespace tarnwick
