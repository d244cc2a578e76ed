#include "ui/run_control.h"

#include <cstddef>

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/progress.h"
#include "engine/run_end.h"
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

    resetForRun(state_);
    GLOBALS::stop_search = false;

    RunKey key = currentKey();
    GLOBALS::cat_checked = key.categories;

    if (checkDump(key.dumpPath, [this](const std::string& p) { return view_.fileExists(p); })) {
        view_.showMessage(view_.pageText("FileNotFound"), "ERROR");
        // No scan runs, so neither the button nor the view may claim one.
        view_.setCaption(kCaptionSearch);
        view_.replaceBody(view_.pageText("WelcomeHtml"));
        return;
    }
    view_.startStatusTimer();
    state_.MagFileSize = view_.fileSize(key.dumpPath);
    lastRun_ = std::move(key);
    view_.startWorker({lastRun_->entry, query, lastRun_->order, lastRun_->filter});
}

RunControl::RunKey RunControl::currentKey() {
    RunKey key;
    key.query = std::string(trimSpaces(view_.queryText()));
    for (std::size_t i = 0; i < key.categories.size(); ++i)
        key.categories[i] = view_.categoryTicked(static_cast<int>(i));
    key.caseSensitive = GLOBALS::csen_search.load();
    // At most one entry is checked; the last checked in menu order wins, and with none the first
    // is taken (a search without a source is refused before).
    for (std::size_t entry = 0; entry < sourceEntries().size(); ++entry)
        if (view_.entryChecked(entry)) key.entry = entry;
    const Source source = sourceEntries()[key.entry].source;
    key.dumpPath = configuredDumpPath(source);
    if (choice_ != nullptr) {
        key.order = choice_->effectiveOrder(source);
        key.filter = choice_->effectiveFilter(source);
    }
    return key;
}

bool RunControl::resumable() {
    return !lastRun_ || currentKey() == *lastRun_;
}

void RunControl::SearchBtn_Click() {
    const std::string caption = view_.caption();
    const bool continues = caption == kCaptionResume || caption == kCaptionMore;
    if (caption != kCaptionStop && !continues && caption != kCaptionSearch) return;
    if (view_.workerBusy()) {
        GLOBALS::stop_search = true;
        return;
    }
    if (caption == kCaptionStop) return;
    // A resume point is no use to another query, category choice, case mode or dump.
    const bool resume = continues && resumable();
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
    // An order over the whole dump keeps at most a page, so its count is of the hits found.
    const bool sorted = lastRun_ && !lastRun_->order.relevance();
    view_.setStatusText("Searching: " + std::to_string(sorted ? state_.MatchCnt.load() : state_.ResultCnt.load()) +
                        " hits");
}

void RunControl::workerCompleted(const std::optional<std::string>& result, const std::string& warnings) {
    view_.stopStatusTimer();
    if (state_.writerless) {
        // Nothing was searched, as for a missing dump: the scan's message has said why.
        view_.setProgress(0);
        view_.setStatusText("Idle");
        view_.setCaption(kCaptionSearch);
        view_.replaceBody(view_.pageText("WelcomeHtml"));
        return;
    }
    const bool sorted = lastRun_ && !lastRun_->order.relevance();
    const std::string warned = warnings.empty() ? std::string() : " - " + warnings;
    const std::string suffix =
        (lastRun_ ? choiceSuffix(sourceEntries()[lastRun_->entry].source) : std::string()) + warned;
    const std::string count = std::to_string(state_.ResultCnt.load()) +
                              (sorted ? " of " + groupedCount(state_.MatchCnt.load()) : std::string());
    // What changed while the run went on (the query edited, a box ticked) leaves nothing to resume.
    const bool resumable = this->resumable();
    const RunEnd end = runEnd(state_, GLOBALS::stop_search);
    if (end == RunEnd::Stopped) {
        view_.setStatusText("Stopped: " + count + " results" + suffix);
        view_.setCaption(resumable ? kCaptionResume : kCaptionSearch);
    } else if (end == RunEnd::StoppedAtLimit) {
        view_.setStatusText("Stopped: " + count + " results" + suffix);
        view_.setCaption(resumable ? kCaptionMore : kCaptionSearch);
    } else if (end == RunEnd::Damaged) {
        // The scan's message has said why; nothing lies beyond the damage to resume.
        view_.setStatusText("Stopped at damage: " + count + " results" + warned);
        view_.setCaption(kCaptionSearch);
    } else {
        view_.setProgress(0);
        view_.setStatusText("Finished: " + count + " results" + suffix);
        view_.setCaption(kCaptionSearch);
    }
    if (state_.ResultCnt == 0)
        view_.replaceBody(view_.pageText("NoResultsHtml"));
    else
        view_.replaceBody(result.value_or(std::string()));
}

}  // namespace tarnwick
