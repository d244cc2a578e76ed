#pragma once

#include <cstdint>

namespace tarnwick {

// Percentage of the dump read, as the window's progress bar and the tool's progress line show it:
// pos / size * 100 in double precision, rounded to the nearest integer with halves to the even
// neighbour. A size of 0 or below (empty or unreadable file)
// gives 0; the result is clamped to 0..100 (a position beyond the size gives 100).
int progressPercent(std::int64_t pos, std::int64_t size);

// Nearest integer, halves to the even neighbour, independent of the floating-point environment.
double roundHalfEven(double value);

}  // namespace tarnwick
