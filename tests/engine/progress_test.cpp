/*
 * Checks that a read position and a dump size become a whole percentage from 0 to 100, with exact
 * halves going to the even neighbour, and that a size of zero or less or a negative position gives
 * 0.
 */
#include "engine/scan/progress.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnwick {
namespace {

TEST(EngineProgress, PercentOfTheDumpRead) {
    struct Case {
        std::int64_t pos;
        std::int64_t size;
        int percent;
    };
    const Case cases[] = {
        {10'000'000, 80'000'000, 12},  // 12.5: the even neighbour
        {30'000'000, 80'000'000, 38},  // 37.5
        {1, 200, 0},                   // 0.5
        {3, 200, 2},                   // 1.5
        {1, 3, 33},
        {2, 3, 67},
        {0, 100, 0},
        {100, 100, 100},
        {5'000'000'000, 10'000'000'000, 50},  // beyond 32 bits
        {0, 0, 0},                            // empty file
        {10'000'000, 0, 0},
        {10'000'000, -1, 0},  // size unreadable
        {150, 100, 100},      // position beyond the size
        {8'000'000'000, 8'000'000'001, 100},
        {-5, 100, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(progressPercent(c.pos, c.size), c.percent) << c.pos << " / " << c.size;
}

// Ties go to the even neighbour on both sides of zero, while 2.4999 and 2.5001 are no ties and go
// to the nearer number. A result of -0.0 for -0.5 would pass too, since it compares equal to 0.0.
TEST(EngineProgress, RoundHalfEven) {
    const std::pair<double, double> cases[] = {
        {0.5, 0.0},    {1.5, 2.0},  {2.5, 2.0},   {12.5, 12.0}, {37.5, 38.0}, {2.4999, 2.0},
        {2.5001, 3.0}, {-0.5, 0.0}, {-1.5, -2.0}, {-2.5, -2.0}, {7.0, 7.0},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(roundHalfEven(in), out) << in;
}

}  // namespace
}  // namespace tarnwick
