#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>

namespace tarnwick::support {

// How many times as long `run(16 * n)` takes as `run(n)`: 16 for a cost in proportion to n (up to
// about 40 as the larger run leaves the caches), 256 and more for a quadratic one. Each is the
// fastest of several runs, taken in turn, in the calling thread's CPU time, so that a busy machine's
// preemptions do not count and both sizes see the same load. `run` works on the calling thread.
// Below it a cost grows in proportion (16 to 40, past 100 on a machine whose caches other work
// fills); a quadratic one gives 256.
constexpr double kLinearGrowthBound = 160.0;

template <class Run>
double growthOfSixteenTimes(std::size_t n, Run run) {
    double small = 1e9;
    double large = 1e9;
    const auto seconds = [&](std::size_t size) {
        const auto now = [] {
            timespec at{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &at);
            return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) * 1e-9;
        };
        const double start = now();
        run(size);
        return now() - start;
    };
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, seconds(n));
        large = std::min(large, seconds(16 * n));
    }
    return large / std::max(small, 1e-9);
}

}  // namespace tarnwick::support
