#pragma once

#include <cstddef>
#include <string_view>

#include "engine/fast/cpu_features.h"

namespace tarnwick {

// Writes the indexes of the first separators of `line`, in order and at most `most` of them, to
// `at`, and returns how many it wrote. One pass over the line, however many fields it holds: the
// splits of a candidate line call this rather than a search per field. Reads no byte outside
// `line`; every kernel gives the same answer. `kernel` must be runnable here (runnableKernel).
std::size_t findSeparators(std::string_view line, char separator, std::size_t most, std::size_t* at,
                           Kernel kernel = activeKernel());

// The same for the separators and double quotes of `line` at or after index `from`: the bytes a
// quoted line's split acts on.
std::size_t findSpecials(std::string_view line, std::size_t from, char separator, std::size_t most, std::size_t* at,
                         Kernel kernel = activeKernel());

}  // namespace tarnwick
