#include "cli/run_status.h"

#include <gtest/gtest.h>
namespace tarnwick {
namespace {

struct ClassifyCase {
    bool stopRequested;
    bool autoStopped;
    std::int64_t resumeOffset;
    std::optional<std::int64_t> fileSize;
    RunEnd end;
};

class CliClassifyRun : public testing::TestWithParam<ClassifyCase> {};

TEST_P(CliClassifyRun, NamesTheEnd) {
    const auto& c = GetParam();
    EXPECT_EQ(classifyRun(c.stopRequested, c.autoStopped, c.resumeOffset, c.fileSize), c.end);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliClassifyRun,
                         testing::Values(ClassifyCase{false, false, 500, 500, RunEnd::Finished},
                                         // a stop request seen at a chunk end before the end of the file
                                         ClassifyCase{true, false, 10'000'000, 25'000'000, RunEnd::StoppedByUser},
                                         ClassifyCase{true, false, 499, 500, RunEnd::StoppedByUser},
                                         // a stop request the run never saw: it read to the end of the file
                                         ClassifyCase{true, false, 500, 500, RunEnd::Finished},
                                         ClassifyCase{true, false, 30'000'000, 30'000'000, RunEnd::Finished},
                                         ClassifyCase{false, true, 1200, 5000, RunEnd::StoppedAtLimit},
                                         ClassifyCase{true, true, 1200, 5000, RunEnd::StoppedAtLimit},
                                         ClassifyCase{false, true, 4000, 5000, RunEnd::StoppedAtLimit},
                                         // not a regular file: no end to compare with
                                         ClassifyCase{true, false, 700, std::nullopt, RunEnd::StoppedByUser},
                                         ClassifyCase{false, false, 700, std::nullopt, RunEnd::Finished}));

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

INSTANTIATE_TEST_SUITE_P(
    Cli, CliStatusLines,
    testing::Values(StatusCase{RunEnd::Finished, 0, {}, "Finished: 0 results\n"},
                    StatusCase{RunEnd::Finished, 1, {20'000'000, 5}, "Finished: 1 results\n"},
                    StatusCase{RunEnd::StoppedByUser, 7, {10'000'000, 42}, "Stopped: 7 results\nresume: 10000000:42\n"},
                    StatusCase{RunEnd::StoppedAtLimit, 1000, {0, 0}, "Stopped: 1000 results\nresume: 0:0\n"},
                    StatusCase{RunEnd::StoppedAtLimit,
                               1000,
                               {5'000'000'000, 9'999'999},
                               "Stopped: 1000 results\nresume: 5000000000:9999999\n"}));

}  // namespace
}  // namespace tarnwick
