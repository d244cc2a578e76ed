#pragma once

#include <string>
#include <string_view>

#include "engine/source.h"

namespace tarnwick {

// The title (slot 1) that splitLine would store for `line` (a whole line without its line feed),
// found without cutting the other fields: empty when the line has no separator after its second
// field. KAT/BIT give a view into `line`; TPB, whose quote bytes are dropped, may give a view into
// `scratch`. Allocates only when `scratch` must grow.
std::string_view titleField(Source source, std::string_view line, std::string& scratch);

}  // namespace tarnwick
