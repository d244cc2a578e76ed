#include "ui/run_control.h"

#include <cstddef>

#include "config/globals.h"
#include "engine/progress.h"
#include "engine/search_start.h"
#include "engine/text_utils.h"

namespace tarnwick {

RunControl::RunControl(RunView& view, SearchState& state) : view_(view), state_(state) {}

void RunControl::PerformSearch(bool resume) {
    const std::string query(trimSpaces(view_.queryText()));
    if (const auto refused = checkQueryAndSource(query, GLOBALS::search_source)) {
        view_.showMessage(refusalText(*refused), "ERROR");
        return;
    }
    if (!resume && !view_.askYesNo("Search for: " + query + "?", "Confirm Action")) return;

    view_.replaceBody(view_.pageText("SearchingHtml"));
    view_.setCaption(kCaptionStop);

    state_.ResultCnt = 0;
    state_.MagFilePos = 0;
    state_.CompressedPos = -1;
    GLOBALS::stop_search = false;
    state_.autoStopped = false;

    for (int i = 0; i < static_cast<int>(GLOBALS::cat_checked.size()); ++i)
        GLOBALS::cat_checked[i] = view_.categoryTicked(i);

    Source source = Source::BIT;
    const std::string* path = &GLOBALS::bit_source;
    if (view_.sourceChecked(Source::KAT)) {
        source = Source::KAT;
        path = &GLOBALS::kat_source;
    } else if (view_.sourceChecked(Source::TPB)) {
        source = Source::TPB;
        path = &GLOBALS::tpb_source;
    }

    if (checkDump(*path, [this](const std::string& p) { return view_.fileExists(p); })) {
        view_.showMessage(view_.pageText("FileNotFound"), "ERROR");
        // No scan runs, so neither the button nor the view may claim one.
        view_.setCaption(kCaptionSearch);
        view_.replaceBody(view_.pageText("WelcomeHtml"));
        return;
    }
    view_.startStatusTimer();
    state_.MagFileSize = view_.fileSize(*path);
    view_.startWorker(source, query);
}

bool RunControl::anyWorkerBusy() {
    return view_.workerBusy(Source::KAT) || view_.workerBusy(Source::TPB) || view_.workerBusy(Source::BIT);
}

void RunControl::SearchBtn_Click() {
    const std::string caption = view_.caption();
    const bool resume = caption == kCaptionResume || caption == kCaptionMore;
    if (caption != kCaptionStop && !resume && caption != kCaptionSearch) return;
    if (anyWorkerBusy()) {
        GLOBALS::stop_search = true;
        return;
    }
    if (caption == kCaptionStop) return;
    state_.resumeSearch = resume;
    PerformSearch(resume);
}

void RunControl::textBox1_KeyDown(int keyCode) {
    if (keyCode == kEnterKey) view_.clickSearchButton();
}

void RunControl::SearchBtn_Enter() {
    view_.hideCategoryPanel();
}

void RunControl::SearchBox_Enter() {
    view_.hideCategoryPanel();
}

void RunControl::SearchBox_TextChanged() {
    resetCaption();
}

void RunControl::resetCaption() {
    view_.setCaption(kCaptionSearch);
}

void RunControl::StatusTimer_Tick() {
    if (GLOBALS::stop_search) {
        view_.setStatusText("Stopping ...");
        return;
    }
    view_.setProgress(progressPercent(progressPosition(state_), state_.MagFileSize));
    view_.setStatusText("Searching: " + std::to_string(state_.ResultCnt.load()) + " hits");
}

bool RunControl::reachedEndOfFile() const {
    // A compressed dump's size on disk says nothing of where its data ends; the scan says it.
    if (state_.CompressedPos >= 0) return state_.endOfData;
    const std::int64_t size = state_.MagFileSize;
    return size >= 0 && state_.LastMFP + static_cast<std::int64_t>(state_.LastMCI) >= size;
}

void RunControl::workerCompleted(const std::optional<std::string>& result, const std::string& warnings) {
    view_.stopStatusTimer();
    const std::string count =
        std::to_string(state_.ResultCnt.load()) + " results" + (warnings.empty() ? std::string() : " - " + warnings);
    if (GLOBALS::stop_search && !reachedEndOfFile()) {
        view_.setStatusText("Stopped: " + count);
        view_.setCaption(kCaptionResume);
    } else if (state_.autoStopped) {
        view_.setStatusText("Stopped: " + count);
        view_.setCaption(kCaptionMore);
    } else {
        view_.setProgress(0);
        view_.setStatusText("Finished: " + count);
        view_.setCaption(kCaptionSearch);
    }
    if (state_.ResultCnt == 0)
        view_.replaceBody(view_.pageText("NoResultsHtml"));
    else
        view_.replaceBody(result.value_or(std::string()));
}

}  // namespace tarnwick
