#include "ui/run_control.h"

#include <algorithm>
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

    resetForRun(state_);
    GLOBALS::stop_search = false;

    RunKey key = currentKey();
    GLOBALS::cat_checked = key.categories;

    // Before the searching page and STOP, which would claim a scan while the message is up.
    if (checkDump(key.dumpPath, [this](const std::string& p) { return view_.fileExists(p); })) {
        const std::string message = missingDumpText(key.dumpPath);
        view_.showMessage(message, "ERROR");
        notSearched(message);
        return;
    }
    view_.replaceBody(view_.pageText("SearchingHtml"));
    view_.setCaption(kCaptionStop);
    view_.startStatusTimer();
    state_.MagFileSize = view_.fileSize(key.dumpPath);
    lastRun_ = std::move(key);
    lastSuffix_ = choiceSuffix(sourceEntries()[lastRun_->entry].source);
    pageFirst_ = resume ? nextPageFirst_ : 1;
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

namespace {

// The count of a sorted run's page: "1000 of 52,641 results" for the first page, "results
// 1,001–2,000 of 52,641" for a later one; a count of a run that stopped before the end of the dump
// is "at least ... so far".
std::string sortedCount(std::uint64_t first, std::uint32_t onPage, std::uint64_t total, bool partial) {
    const std::string of = " of " + std::string(partial ? "at least " : "") + groupedCount(total);
    const std::string sofar = partial ? " so far" : "";
    if (first <= 1 || onPage == 0) return std::to_string(onPage) + of + " results" + sofar;
    return "results " + groupedCount(first) + "\u2013" + groupedCount(first + onPage - 1) + of + sofar;
}

}  // namespace

std::string RunControl::pageWith(const std::string& heading, const std::string& text) {
    std::string escaped = text;
    html_encode(escaped);
    return view_.pageText(heading) + "<p>" + escaped + "</p>";
}

void RunControl::notSearched(const std::string& why) {
    view_.stopStatusTimer();
    view_.setProgress(0);
    view_.setStatusText("Idle");
    view_.setCaption(kCaptionSearch);
    view_.replaceBody(pageWith("NotSearchedHtml", why));
}

void RunControl::workerCompleted(const std::optional<std::string>& result, const std::string& warnings,
                                 const std::optional<ScanError>& failure) {
    view_.stopStatusTimer();
    using Kind = ScanError::Kind;
    if (state_.writerless) {
        notSearched(failure ? failure->text : kNoWriterText);
        return;
    }
    if (failure && failure->kind != Kind::Damaged && state_.ResultCnt == 0) {
        // The scan's message has said why; the page keeps saying it.
        notSearched(failure->text);
        return;
    }
    const bool sorted = lastRun_ && !lastRun_->order.relevance();
    const std::string warned = warnings.empty() ? std::string() : " - " + warnings;
    const std::string suffix = (lastRun_ ? lastSuffix_ : std::string()) + warned;
    // What changed while the run went on (the query edited, a box ticked) leaves nothing to resume.
    const bool resumable = this->resumable();
    const RunEnd end = runEnd(state_, GLOBALS::stop_search);
    const std::uint32_t onPage = state_.ResultCnt.load();
    const std::string count = sorted ? sortedCount(pageFirst_, onPage, state_.MatchCnt.load(), end == RunEnd::Stopped)
                                     : std::to_string(onPage) + " results";
    nextPageFirst_ = end == RunEnd::StoppedAtLimit ? pageFirst_ + onPage : pageFirst_;
    // The bar is full exactly when the whole dump was read (a sorted page reads all of it), else it
    // shows where the scan stopped; a compressed dump's reading runs ahead of its scan.
    const bool wholeRead = end == RunEnd::Finished || (sorted && end == RunEnd::StoppedAtLimit);
    view_.setProgress(wholeRead ? 100 : std::min(progressPercent(stopPosition(state_), state_.MagFileSize), 99));
    if (end == RunEnd::Stopped) {
        view_.setStatusText("Stopped: " + count + suffix);
        view_.setCaption(resumable ? kCaptionResume : kCaptionSearch);
    } else if (end == RunEnd::StoppedAtLimit) {
        view_.setStatusText("Stopped: " + count + suffix);
        view_.setCaption(resumable ? kCaptionMore : kCaptionSearch);
    } else if (end == RunEnd::Damaged) {
        // The scan's message has said why; nothing lies beyond the damage to resume.
        view_.setStatusText("Stopped at damage: " + count + warned);
        view_.setCaption(kCaptionSearch);
    } else {
        view_.setStatusText("Finished: " + count + suffix);
        view_.setCaption(kCaptionSearch);
    }
    if (onPage == 0)
        view_.replaceBody(failure ? pageWith("NoResultsHtml", failure->text) : view_.pageText("NoResultsHtml"));
    else
        view_.replaceBody(result.value_or(std::string()));
}

}  // namespace tarnwick
