#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/scan/scan_error.h"
#include "engine/scan/search_state.h"
#include "ui/result_choice.h"
#include "ui/run_view.h"
#include "ui/source_menu.h"

namespace tarnwick {

// Captions of the search button; the caption is the state of the search.
inline constexpr const char* kCaptionSearch = "SEARCH";
inline constexpr const char* kCaptionStop = "STOP";
inline constexpr const char* kCaptionResume = "RESUME";
inline constexpr const char* kCaptionMore = "MORE";

// Key code of Enter as the query box reports it (modifiers are not part of it).
inline constexpr int kEnterKey = 13;

// Starting, stopping, resuming and continuing a search, progress and completion. Toolkit-free:
// everything it does to the window goes through `RunView`; the search state is shared with the
// scan and GLOBALS supplies the source, the paths and the flags. Only one scan runs at a time:
// while a worker is busy, a click that would start a search sets the stop request instead.
class RunControl {
public:
    RunControl(RunView& view, SearchState& state);
    // The window's order and filters, read at each start and completion; without one every run
    // is in relevance order, unfiltered. Must outlive the run control.
    void setResultChoice(const ResultChoice* choice) { choice_ = choice; }

    // Checks, confirms (unless `resume`), resets the state and starts the worker on the checked
    // source entry. Refusals (empty query, no source, not confirmed) change nothing.
    void PerformSearch(bool resume);
    // Does what the caption says.
    void SearchBtn_Click();
    // Enter clicks the search button; other keys do nothing.
    void textBox1_KeyDown(int keyCode);
    void SearchBtn_Enter();
    void SearchBox_Enter();
    void SearchBox_TextChanged();
    void StatusTimer_Tick();
    // Completion of the worker, with the scan's result, its warnings, which the status line shows
    // after the outcome, and the error it ended in. A run that searched nothing (the error says
    // why, or a FIFO had no writer) and a run without hits that ended in an error show the error's
    // text as the page.
    void workerCompleted(const std::optional<std::string>& result, const std::string& warnings = {},
                         const std::optional<ScanError>& failure = std::nullopt);
    // Sets the caption to "SEARCH" and nothing else.
    void resetCaption();

private:
    // What a resume point belongs to: a stopped run is continued only while all of these are as
    // they were when it started.
    struct RunKey {
        std::string query;
        std::array<bool, 10> categories{};
        bool caseSensitive = false;
        std::size_t entry = 0;
        std::string dumpPath;
        // For "All dumps": the dumps set that exist, which it searches.
        std::vector<CollectionDump> dumps;
        SortOrder order;
        HitFilter filter;
        bool operator==(const RunKey&) const = default;
    };
    // The key a search started now would have.
    RunKey currentKey();
    // The run that RESUME or MORE continues, and that it still may.
    bool resumable();

    // ", most seeds first; verified" after the status line's count; empty for the default choice.
    std::string choiceSuffix(Source source) const { return choice_ != nullptr ? choice_->statusSuffix(source) : ""; }
    // The status line of a page over several dumps.
    void collectionCompleted(const std::string& suffix, const std::string& warned);
    // Ends a search that searched nothing: the button offers SEARCH, the page says why.
    void notSearched(const std::string& why);
    // The page for `heading` (a page text's name) with `text` below it.
    std::string pageWith(const std::string& heading, const std::string& text);

    RunView& view_;
    SearchState& state_;
    const ResultChoice* choice_ = nullptr;
    // The key of the last run started; nothing before the first.
    std::optional<RunKey> lastRun_;
    // How the status line names that run's order and filters: as they were when it started.
    std::string lastSuffix_;
    // The dumps set that it left out, not found, as the status line names them.
    std::string leftOut_;
    // The place in its order of the first result of that run's page (sorted runs page through the
    // whole order), and of the page that MORE would give next.
    std::uint64_t pageFirst_ = 1;
    std::uint64_t nextPageFirst_ = 1;
};

}  // namespace tarnwick
