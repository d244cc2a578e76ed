#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/records/key_value.h"
#include "engine/records/source.h"
#include "engine/render/hit_format.h"
#include "engine/scan/scan.h"

namespace tarnwick {
// How a test's failure message shows a key value: its cursor form.
inline void PrintTo(const KeyValue& value, std::ostream* out) {
    std::string text;
    appendKeyValueText(text, value);
    *out << text;
}
}  // namespace tarnwick

// One run of the scan as the tests, the scan checker and the fuzz targets drive it: plain C++, no
// test framework, no toolkit.
namespace tarnwick::testing {

// The flags a run reads while it goes on; a chunk hook may change them.
struct RunFlags {
    std::atomic<bool> stop{false};
    std::atomic<bool> caseSen{false};
};

struct ScanRequest {
    Source source = Source::KAT;
    std::string path;
    std::string query;
    std::array<bool, 10> categories{true};
    bool caseSen = false;
    std::string cacheBase = "https://cache.example";
    std::int64_t chunkSize = kChunkSize;
    ScanTuning::Examiner examiner = ScanTuning::Examiner::Plain;
    unsigned threads = 1;
    // Each hit's bytes; the HTML fragment when null.
    const HitFormat* format = nullptr;
    // Relevance gives the plain pages; any other order one page of it over the whole dump.
    SortOrder order;
    // Continue from lastMFP:lastMCI, as RESUME and MORE do.
    bool resume = false;
    std::int64_t lastMFP = 0;
    std::uint32_t lastMCI = 0;
    // Called with each chunk's offset as it starts, before it is examined: setting flags.stop
    // stops the run at the end of that chunk.
    std::function<void(std::int64_t chunkOffset, RunFlags& flags)> onChunk;
};

// Everything a run leaves behind that a caller can see.
struct ScanResult {
    std::optional<std::string> page;
    // What the page keeps of each hit besides its bytes, one line per hit in page order: line
    // offset, score, byte count and key values.
    std::string facts;
    std::uint32_t count = 0;
    bool autoStopped = false;
    std::int64_t lastMFP = 0;
    std::uint32_t lastMCI = 0;
    std::int64_t magFilePos = 0;
    // The stop flag as the run left it.
    bool stopRequested = false;
    // The message the run would show, if any.
    std::vector<std::string> messages;

    std::int64_t resumeAt() const { return lastMFP + static_cast<std::int64_t>(lastMCI); }
};

// A hook that stops the run at the end of the chunk at `offset`.
std::function<void(std::int64_t, RunFlags&)> stopAtChunk(std::int64_t offset);
// A hook that stops the run at the end of every chunk.
std::function<void(std::int64_t, RunFlags&)> stopAtEveryChunk();

// One run ended at its first page, as the window runs it. The search state starts as the run
// control leaves it (a new search, or a resumed one), its count stale, which the run must clear.
ScanResult runOnce(const ScanRequest& request);

// `request` continued from where `result` ended.
ScanRequest resumedAfter(ScanRequest request, const ScanResult& result);

// The first thing in which two runs differ, described; empty when they agree in everything.
std::string differenceOf(const ScanResult& a, const ScanResult& b);

}  // namespace tarnwick::testing
