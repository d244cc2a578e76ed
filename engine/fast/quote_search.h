#pragma once

#include <cstddef>

namespace tarnwick {

// Position of the first double-quote byte in data[from, end) whose neighbours are both neither a
// comma nor a line feed (a neighbour outside the range counts as a line feed), or `end`. Every run
// of quotes that joins two other bytes of a field holds such a byte. Reads no byte outside
// [from, end). The wide kernel is chosen at run time; both give the same answer.
std::size_t findInnerQuote(const char* data, std::size_t from, std::size_t end);
std::size_t findInnerQuotePlain(const char* data, std::size_t from, std::size_t end);

}  // namespace tarnwick
