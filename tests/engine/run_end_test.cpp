/*
 * Checks how runEnd names the end of a run from the search state and the stop request. Each row
 * sets up a fresh state and expects one name. Together the rows fix an order: damage outranks
 * everything, reaching the end of the data outranks a stop, and a stop outranks the limit.
 */
#include "engine/scan/run_end.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnwick {
namespace {

// One rule for the window's status and the tool's status lines.
TEST(EngineRunEnd, NamesTheEnd) {
    // Stands for a stream of unknown size. It must not be compared with the resume point: 700 lies
    // past -1, yet a stopped stream is expected to be Stopped.
    constexpr std::int64_t kNoSize = -1;
    struct Case {
        const char* name;
        bool stop;
        bool autoStopped;
        std::int64_t resume;
        std::int64_t size;
        bool compressed;
        bool endOfData;
        bool damaged;
        RunEnd end;
    };
    const Case cases[] = {
        {"read to the end", false, false, 500, 500, false, true, false, RunEnd::Finished},
        {"stop at a chunk end", true, false, 10'000'000, 25'000'000, false, false, false, RunEnd::Stopped},
        {"stop a byte before the end", true, false, 499, 500, false, false, false, RunEnd::Stopped},
        {"stop seen too late", true, false, 500, 500, false, true, false, RunEnd::Finished},
        {"stop at the end of a full chunk", true, false, 30'000'000, 30'000'000, false, false, false, RunEnd::Finished},
        {"limit", false, true, 1200, 5000, false, false, false, RunEnd::StoppedAtLimit},
        {"limit and stop", true, true, 1200, 5000, false, false, false, RunEnd::Stopped},
        {"stream stopped", true, false, 700, kNoSize, false, false, false, RunEnd::Stopped},
        {"stream read to the end", false, false, 700, kNoSize, false, true, false, RunEnd::Finished},
        // A compressed dump's size on disk says nothing of where its data ends.
        {"compressed stopped past its size", true, false, 9000, 5000, true, false, false, RunEnd::Stopped},
        {"compressed stop seen too late", true, false, 9000, 5000, true, true, false, RunEnd::Finished},
        {"compressed limit", false, true, 9000, 5000, true, false, false, RunEnd::StoppedAtLimit},
        {"damaged", false, false, 9000, 5000, true, true, true, RunEnd::Damaged},
        {"damaged after a stop", true, false, 9000, 5000, true, true, true, RunEnd::Damaged},
    };
    for (const Case& c : cases) {
        SearchState state;
        // The state keeps the resume point in two parts, a multiple of 10,000,000 and the rest:
        // 30,000,000 becomes 30,000,000 and 0, while 1200 becomes 0 and 1200.
        state.LastMFP = c.resume / 10'000'000 * 10'000'000;
        state.LastMCI = static_cast<std::uint32_t>(c.resume % 10'000'000);
        state.MagFileSize = c.size;
        state.autoStopped = c.autoStopped;
        state.compressed = c.compressed;
        state.endOfData = c.endOfData;
        state.damaged = c.damaged;
        EXPECT_EQ(runEnd(state, c.stop), c.end) << c.name;
    }
}

}  // namespace
}  // namespace tarnwick
