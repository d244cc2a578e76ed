#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/collection/collection_scan.h"
#include "engine/records/source.h"
#include "engine/scan/scan.h"
#include "engine/scan/scan_error.h"
#include "engine/scan/scan_session.h"
#include "engine/scan/search_state.h"

namespace tarnwick {

// Where a run's message goes ("Invalid search query!", failure texts). `showError` may block until
// the user has acknowledged the message; the run ends only after it returns.
class ScanMessages {
public:
    virtual ~ScanMessages() = default;
    virtual void showError(const std::string& text) = 0;
    // The run ended in `error`: shows its text.
    virtual void failed(const ScanError& error) { showError(error.text); }
    // A warning about the data that did not keep the run from going on; never blocks.
    virtual void showWarning(const std::string& text) { static_cast<void>(text); }
};

// Where the window keeps, between the pages of a search over several dumps, the cursor the last
// page left: MORE and RESUME start from it. Set and read by the worker, one run at a time.
class CollectionCursor {
public:
    void keep(std::optional<SortCursor> cursor) {
        const std::lock_guard<std::mutex> lock(mutex_);
        cursor_ = std::move(cursor);
    }
    std::optional<SortCursor> current() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return cursor_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<SortCursor> cursor_;
};

// What a run reads from GLOBALS and the configuration file, copied on the user-interface thread
// when the worker starts, so the worker never reads a string the window may be changing.
struct WorkSettings {
    // Indexed by Source.
    std::array<std::string, kSourceCount> dumpPaths;
    // The categories, the process-wide flags themselves (they are read while the run goes on), the
    // cache address, the magnet links' options, where gzip checkpoints are kept
    // (readCheckpointFolder; empty keeps none), and the window's order and filters of the run.
    SearchChoice choice;
    // The window's session, which continues a paused run for RESUME and MORE, and the owner of the
    // state it runs on; without them every run is a fresh one.
    std::shared_ptr<ScanSession> session;
    std::shared_ptr<SearchState> stateOwner;
    // For "All dumps": the dumps it searches (RunStart::dumps), and the cursor kept between its
    // pages; without one every page is the first.
    std::vector<CollectionDump> collection;
    std::shared_ptr<CollectionCursor> cursor;
};

// Takes the copy. Reads the torrent-cache address and the magnet options from the configuration
// file; call it on the user-interface thread.
WorkSettings snapshotGlobals();

// The worker's work: searches the dump of source menu entry `entry` (sourceEntries()), or for
// kAllDumpsEntry the dumps of `settings.collection` as one (from the kept cursor when the state
// asks to resume), for `query` and returns the result page, or nothing (no hit, invalid query, failure). Runs on the
// worker thread and touches no window: messages go to `messages`, which may block until acknowledged.
std::optional<std::string> SourceWorker_DoWork(std::size_t entry, const std::string& query,
                                               const WorkSettings& settings, SearchState& state,
                                               ScanMessages& messages);

}  // namespace tarnwick
