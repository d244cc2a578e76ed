#pragma once

#include <array>

#include "engine/dump_record.h"
#include "engine/source.h"

namespace tarnwick {

// True when `cat_checked[0]` ("All") is set, or when some set flag 1..9 has a rule that the record's
// category slots meet exactly (case counts). With no flag set nothing is accepted.
bool acceptCategory(Source source, const DumpRecord& record, const std::array<bool, 10>& cat_checked);

}  // namespace tarnwick
