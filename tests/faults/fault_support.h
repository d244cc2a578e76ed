#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scan_harness.h"
#include "tests/support/temp_dir.h"

namespace tarnwick::faults {

using support::readFile;
using support::TempDir;
using support::writeFile;

// Runs `work` on another thread and waits at most `limit`; a hang aborts the process with `what`,
// because a stuck thread cannot be taken back.
void bounded(const char* what, const std::function<void()>& work,
             std::chrono::seconds limit = std::chrono::seconds(120));

// How much the peak resident memory grew while `work` ran, in bytes; nothing when the system
// cannot reset the peak.
std::optional<std::int64_t> peakGrowthDuring(const std::function<void()>& work);

// One run of the reference scan, the search state reset as the run control resets it.
struct ScanRun {
    std::optional<std::string> page;
    std::uint32_t count = 0;
    bool autoStopped = false;
    std::int64_t resumeAt = 0;  // LastMFP + LastMCI
    std::vector<std::string> messages;
};
struct RunSetup {
    Source source = Source::KAT;
    std::string query = "matrix";
    std::int64_t chunkSize = kChunkSize;
    std::function<void(std::int64_t, testing::RunFlags&)> onChunk;
    // Continue from this absolute resume point.
    std::optional<std::int64_t> resumeFrom;
};
ScanRun scan(const std::string& path, const RunSetup& setup = {});

// A KAT line that is a hit for "matrix", told apart by `n`.
std::string katHit(int n, const std::string& tag = "old");
// `count` such lines.
std::string katHits(int count, const std::string& tag = "old");

}  // namespace tarnwick::faults
