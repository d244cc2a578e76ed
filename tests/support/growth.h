#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace tarnwick::support {

// How many times as long `run(16 * n)` takes as `run(n)`: 16 for a cost in proportion to n (up to
// about 40 as the larger run leaves the caches), 256 and more for a quadratic one. Each is the
// fastest of several runs, taken in turn, so that pauses of a busy machine do not count and both
// sizes see the same load.
template <class Run>
double growthOfSixteenTimes(std::size_t n, Run run) {
    double small = 1e9;
    double large = 1e9;
    const auto seconds = [&](std::size_t size) {
        const auto start = std::chrono::steady_clock::now();
        run(size);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, seconds(n));
        large = std::min(large, seconds(16 * n));
    }
    return large / std::max(small, 1e-9);
}

}  // namespace tarnwick::support
