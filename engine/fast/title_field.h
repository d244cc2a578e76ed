#pragma once

#include <string>
#include <string_view>

#include "engine/records/source_format.h"

namespace tarnwick {

// The title that splitLine would store for `line` (a whole line without its line feed), found
// without cutting the other fields: empty when no separator ends the title field. An unquoted source
// gives a view into `line`; a quoted one, whose quote bytes are dropped, may give a view into
// `scratch`. Allocates only when `scratch` must grow.
std::string_view titleField(const SourceFormat& format, std::string_view line, std::string& scratch);

}  // namespace tarnwick
