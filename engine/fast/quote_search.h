#pragma once

#include <cstddef>

#include "engine/fast/cpu_features.h"

namespace tarnwick {

// Position of the first double-quote byte in data[from, end) whose neighbours are both neither a
// comma nor a line feed (a neighbour outside the range counts as a line feed), or `end`. Every run
// of quotes that joins two other bytes of a field holds such a byte. Reads no byte outside
// [from, end). Runs `kernel` (Avx2 falls back to Portable where the processor lacks it); every
// kernel gives the same answer.
std::size_t findInnerQuote(const char* data, std::size_t from, std::size_t end, Kernel kernel);

}  // namespace tarnwick
