#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/scan_tuning.h"
#include "tests/support/scan_page.h"

namespace tarnwick::testing {

// A private directory under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes `content` to a file of that name in the directory; returns its path.
    std::string write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

struct RecordingMessages {
    std::vector<std::string> shown;
};

struct ScanRequest {
    Source source = Source::KAT;
    std::string path;
    std::string query;
    std::int64_t chunkSize = kChunkSize;
    bool caseSen = false;
    std::array<bool, 10> categories{true};
    // Continue from LastMFP:LastMCI.
    bool resume = false;
    std::int64_t lastMFP = 0;
    std::uint32_t lastMCI = 0;
    // Ask for a stop while the chunk at this offset is scanned; -1: never; -2: during every chunk.
    std::int64_t stopAtChunk = -1;
    // Called with each chunk's offset as it starts (the dump is open by then).
    std::function<void(std::int64_t)> onChunk;
};

struct ScanResult {
    std::optional<std::string> page;
    std::uint32_t count = 0;
    std::int64_t lastMFP = 0;
    std::uint32_t lastMCI = 0;
    bool autoStopped = false;
    std::int64_t magFilePos = 0;
    std::vector<std::string> messages;
};

// One run of the plain scan, the search state reset as the run control does.
ScanResult runOnce(const ScanRequest& request);

// The info hashes of the page's fragments, in page order.
std::vector<std::string> hashesOf(const std::optional<std::string>& page);

// A KAT dump line with a fixed size, date and counts.
std::string katLine(const std::string& hash, const std::string& title, const std::string& category = "Movies");

}  // namespace tarnwick::testing
