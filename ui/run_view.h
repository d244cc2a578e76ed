#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/collection/collection_scan.h"
#include "engine/order/hit_filter.h"
#include "engine/order/hit_order.h"

namespace tarnwick {

// What a search runs: source menu entry `entry` (an index of sourceEntries()) for `query`, in the
// order and with the filters chosen when it started.
struct RunStart {
    std::size_t entry = 0;
    std::string query;
    SortOrder order;
    HitFilter filter;
    // For "All dumps" (kAllDumpsEntry): the dumps it searches.
    std::vector<CollectionDump> dumps;
};

// What the search run control needs of the window. Texts are 8-bit bytes in the system's code
// page; the window converts them for display. Every call runs on the user-interface thread.
class RunView {
public:
    virtual ~RunView() = default;

    // Text of the query box.
    virtual std::string queryText() = 0;
    // Caption of the search button; it is the state of the search.
    virtual std::string caption() = 0;
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setStatusText(const std::string& text) = 0;
    // 0 to 100.
    virtual void setProgress(int percent) = 0;
    // Modal box with one OK button; returns when it has been closed.
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
    // Modal Yes/No box; true only for Yes.
    virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
    // Entry `name` of the string table, looked up anew at each call.
    virtual std::string pageText(const std::string& name) = 0;
    // Replaces the body of the result view's current document with `html`.
    virtual void replaceBody(const std::string& html) = 0;
    // Starting a running timer changes nothing.
    virtual void startStatusTimer() = 0;
    virtual void stopStatusTimer() = 0;
    // True from the worker's start until its completion has been delivered.
    virtual bool workerBusy() = 0;
    // Starts the worker on `run`; returns at once. Not called while it is busy.
    virtual void startWorker(const RunStart& run) = 0;
    // Tick of category box `index` (0 is "All"), read whether or not the box is enabled.
    virtual bool categoryTicked(int index) = 0;
    // Check mark of source menu entry `entry`.
    virtual bool entryChecked(std::size_t entry) = 0;
    // Check mark of the "All dumps" entry; a view without it never has it checked.
    virtual bool allDumpsChecked() { return false; }
    // Existence only, not readability.
    virtual bool fileExists(const std::string& path) = 0;
    // Size in bytes, -1 when it cannot be read.
    virtual std::int64_t fileSize(const std::string& path) = 0;
    virtual void hideCategoryPanel() = 0;
    // Clicks the search button as the user would (runs the click handler at once).
    virtual void clickSearchButton() = 0;
};

}  // namespace tarnwick
