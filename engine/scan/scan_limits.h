#pragma once

#include <cstdint>

namespace tarnwick {

// Bytes per chunk: the unit of progress, of stop requests and of resume points.
inline constexpr std::int64_t kChunkSize = 10'000'000;
// A page holds at most this many hits; a hit past it ends the page.
inline constexpr std::uint32_t kResultLimit = 1000;

}  // namespace tarnwick
