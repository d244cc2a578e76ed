#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "search_state.h"
#include "source.h"

namespace tarnwick {

// Bytes read per chunk: the unit of progress, of stop requests and of resume points.
inline constexpr std::int64_t kChunkSize = 10'000'000;
// A run emits at most this many hits.
inline constexpr std::uint32_t kResultLimit = 1000;

// Where the scan sends its messages ("Invalid search query!", failure texts). `showError` may block
// until the user has acknowledged the message; the run ends only after it returns.
class ScanMessages {
public:
    virtual ~ScanMessages() = default;
    virtual void showError(const std::string& text) = 0;
};

// What one run reads besides the search state. The flags are read while the run goes on
// (`*csen_search` at every title test, `*stop_search` after every full chunk); they must outlive it.
struct ScanInputs {
    Source source = Source::KAT;
    std::string dumpPath;
    std::array<bool, 10> cat_checked{};
    const std::atomic<bool>* stop_search = nullptr;
    const std::atomic<bool>* csen_search = nullptr;
    // Scheme and host of the torrent-cache service, without a trailing "/".
    std::string cacheBase;
};

// Runs one scan of `inputs.dumpPath` for `query`. Returns the result page (the ranked fragments)
// when at least one hit was emitted, nothing otherwise (no hit, invalid query, failure).
// Callable from any thread; never touches a window.
std::optional<std::string> runScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                   ScanMessages& messages);

}  // namespace tarnwick
