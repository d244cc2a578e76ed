/*
 * Checks the text statusLines makes from how a run ended, its result count and its resume point. A
 * finished run shows the count alone, even if a resume point is passed; a stopped one adds a
 * resume line; a damaged one gives no text at all, whatever its count.
 */
#include "cli/run_status.h"

#include <gtest/gtest.h>
namespace tarnwick {
namespace {

struct StatusCase {
    RunEnd end;
    std::uint32_t results;
    ResumePoint resume;
    std::string text;
};

class CliStatusLines : public testing::TestWithParam<StatusCase> {};

TEST_P(CliStatusLines, AsTheWindowShows) {
    const auto& c = GetParam();
    EXPECT_EQ(statusLines(c.end, c.results, c.resume), c.text);
}

// A resume point of 0:0 is still printed for a stopped run. 5'000'000'000 does not fit in 32 bits,
// so the last row would show a narrowed first number.
INSTANTIATE_TEST_SUITE_P(
    Cli, CliStatusLines,
    testing::Values(StatusCase{RunEnd::Finished, 0, {}, "Finished: 0 results\n"},
                    StatusCase{RunEnd::Damaged, 101, {0, 0}, ""},
                    StatusCase{RunEnd::Finished, 1, {20'000'000, 5}, "Finished: 1 results\n"},
                    StatusCase{RunEnd::Stopped, 7, {10'000'000, 42}, "Stopped: 7 results\nresume: 10000000:42\n"},
                    StatusCase{RunEnd::StoppedAtLimit, 1000, {0, 0}, "Stopped: 1000 results\nresume: 0:0\n"},
                    StatusCase{RunEnd::StoppedAtLimit,
                               1000,
                               {5'000'000'000, 9'999'999},
                               "Stopped: 1000 results\nresume: 5000000000:9999999\n"}));

}  // namespace
}  // namespace tarnwick
