#pragma once

#include <cstdint>

namespace tarnwick {

// Most bytes one thread of the fast examiner reads and examines at a time; a chunk is cut into
// equal units of at most this size.
inline constexpr std::int64_t kUnitSize = 2'000'000;

}  // namespace tarnwick
