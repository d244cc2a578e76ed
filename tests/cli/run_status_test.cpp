/*
 * Checks the exact text statusLines returns for a run's end, result count and resume point,
 * through both ways of calling it. The table cases pass the resume point as two numbers and reach
 * the comparison as test parameters. The loop test passes an optional hit count and a ready-made
 * resume text instead.
 */
#include "cli/run_status.h"

#include <gtest/gtest.h>
namespace tarnwick {
namespace {

struct StatusCase {
    RunEnd end;
    std::uint32_t results;
    // Given even where no resume line is expected: the Finished row with {20'000'000, 5} shows
    // that the end decides whether the line is printed.
    ResumePoint resume;
    std::string text;
};

class CliStatusLines : public testing::TestWithParam<StatusCase> {};

TEST_P(CliStatusLines, AsTheWindowShows) {
    const auto& c = GetParam();
    EXPECT_EQ(statusLines(c.end, c.results, c.resume), c.text);
}

// Damaged gives empty text whatever the count. 5'000'000'000 does not fit in 32 bits, so that row
// fails if the first number is narrowed.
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

// A collection's line is its own: one result and one hit are said so; hits not counted are not named.
TEST(CliStatusLines, ACollectionsLineCountsResultsAndHits) {
    struct Case {
        RunEnd end;
        std::uint32_t results;
        // Nothing means the hits were not counted and drops the bracket; 0 is a real count and
        // prints "(0 hits)".
        std::optional<std::uint64_t> hits;
        const char* text;
    };
    const Case cases[] = {
        {RunEnd::Finished, 1, 1, "Finished: 1 result (1 hit)\n"},
        {RunEnd::Finished, 1, 2, "Finished: 1 result (2 hits)\n"},
        {RunEnd::Finished, 0, 0, "Finished: 0 results (0 hits)\n"},
        {RunEnd::StoppedAtLimit, 1000, 1412, "Stopped: 1000 results (1412 hits)\nresume: all:x\n"},
        {RunEnd::Stopped, 1000, std::nullopt, "Stopped: 1000 results\nresume: all:x\n"},
        {RunEnd::Damaged, 3, 4, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(statusLines(c.end, c.results, c.hits, "all:x"), c.text) << c.text;
}

}  // namespace
}  // namespace tarnwick
