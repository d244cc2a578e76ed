#include "ui/run_control.h"

#include <algorithm>
#include <cstddef>

#include "config/config_store.h"
#include "config/globals.h"
#include "engine/query/text_utils.h"
#include "engine/records/source_format.h"
#include "engine/render/count_noun.h"
#include "engine/scan/progress.h"
#include "engine/scan/run_end.h"
#include "engine/scan/search_start.h"

namespace tarnwick {

namespace {

// "1 dump", "3 dumps", "1,412 hits".
std::string counted(std::uint64_t n, const char* noun) {
    return groupedCount(n) + " " + nounFor(n, noun);
}

std::vector<Source> sourcesOf(const std::vector<CollectionDump>& dumps) {
    std::vector<Source> sources;
    for (const CollectionDump& dump : dumps) sources.push_back(dump.source);
    return sources;
}

// The count of a page over several dumps: "3 dumps, 1,000 results (1,412 hits) of 2,105,776 hits"
// (the hits of every result, the page's results' share of them), "3 dumps, results 1,001–2,000
// (1,388 hits) of ..." for a later page; a page that holds every hit names no total. A stopped page
// holds the best results read so far, with the hits read so far when they were counted.
std::string collectionCount(std::size_t dumps, std::uint64_t first, std::uint32_t onPage, std::uint64_t copies,
                            std::uint64_t total, bool stopped, bool copiesCounted) {
    std::string count = counted(dumps, "dump") + ", ";
    if (first <= 1 || onPage == 0)
        count += counted(onPage, "result");
    else
        count += "results " + groupedCount(first) + "\u2013" + groupedCount(first + onPage - 1);
    if (stopped && !copiesCounted) return count + " so far";
    count += " (" + counted(copies, "hit") + ")";
    if (stopped) return count + " so far";
    if (total > copies) count += " of " + counted(total, "hit");
    return count;
}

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

    const bool collection = key.entry == kAllDumpsEntry;
    // The dumps set that do not exist: left out of the collection.
    std::vector<Source> leftOut;
    std::vector<std::string> leftOutPaths;
    if (collection) {
        for (const Source source : setDumpSources()) {
            if (view_.fileExists(configuredDumpPath(source))) continue;
            leftOut.push_back(source);
            leftOutPaths.push_back(configuredDumpPath(source));
        }
    }
    // Before the searching page and STOP, which would claim a scan while the message is up.
    if (collection ? key.dumps.empty() : checkDump(key.dumpPath, [this](const std::string& p) {
                                             return view_.fileExists(p);
                                         }).has_value()) {
        const std::string message = collection ? missingDumpsText(leftOutPaths) : missingDumpText(key.dumpPath);
        view_.showMessage(message, "ERROR");
        notSearched(message);
        return;
    }
    view_.replaceBody(view_.pageText("SearchingHtml"));
    view_.setCaption(kCaptionStop);
    view_.startStatusTimer();
    leftOut_.clear();
    if (collection) {
        std::int64_t size = 0;
        for (const CollectionDump& dump : key.dumps) size += std::max<std::int64_t>(view_.fileSize(dump.path), 0);
        state_.MagFileSize = size;
        for (const Source source : leftOut) {
            leftOut_ += " - The magnet file of " + std::string(sourceFormat(source).serviceName) +
                        " could not be found: \"" + configuredDumpPath(source) + "\"; searched without it";
        }
    } else {
        state_.MagFileSize = view_.fileSize(key.dumpPath);
    }
    lastRun_ = std::move(key);
    lastSuffix_ = choice_ == nullptr ? std::string()
                  : collection       ? choice_->statusSuffix(sourcesOf(lastRun_->dumps))
                                     : choiceSuffix(sourceEntries()[lastRun_->entry].source);
    pageFirst_ = resume ? nextPageFirst_ : 1;
    view_.startWorker({lastRun_->entry, query, lastRun_->order, lastRun_->filter, lastRun_->dumps});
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
    if (view_.allDumpsChecked()) {
        key.entry = kAllDumpsEntry;
        for (const Source source : setDumpSources()) {
            const std::string& path = configuredDumpPath(source);
            if (view_.fileExists(path)) key.dumps.push_back({source, path});
        }
        if (choice_ != nullptr) {
            key.order = choice_->effectiveOrder(sourcesOf(key.dumps));
            key.filter = choice_->effectiveFilter(sourcesOf(key.dumps));
        }
        return key;
    }
    const Source source = sourceEntries()[key.entry].source;
    key.dumpPath = configuredDumpPath(source);
    if (choice_ != nullptr) {
        key.order = choice_->effectiveOrder(source);
        key.filter = choice_->effectiveFilter(source);
    }
    return key;
}

bool RunControl::resumable() {
    // Compares every field of the key. Ticking one more category after a stop makes the keys
    // differ, so RESUME then starts afresh and asks for confirmation. Before the first run there
    // is nothing to differ from, hence true.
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
    // A page over several dumps counts its hits only once it has read them all.
    if (lastRun_ && lastRun_->entry == kAllDumpsEntry) {
        view_.setStatusText("Searching: " + counted(lastRun_->dumps.size(), "dump"));
        return;
    }
    // An order over the whole dump keeps at most a page, so its count is of the hits found.
    const bool sorted = lastRun_ && !lastRun_->order.relevance();
    view_.setStatusText("Searching: " + std::to_string(sorted ? state_.MatchCnt.load() : state_.ResultCnt.load()) +
                        " hits");
}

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
    const std::string warned = warnings.empty() ? std::string() : " - " + warnings;
    if (lastRun_ && lastRun_->entry == kAllDumpsEntry) {
        collectionCompleted(lastSuffix_ + leftOut_ + warned, leftOut_ + warned);
        if (state_.ResultCnt == 0)
            view_.replaceBody(failure ? pageWith("NoResultsHtml", failure->text) : view_.pageText("NoResultsHtml"));
        else
            view_.replaceBody(result.value_or(std::string()));
        return;
    }
    const bool sorted = lastRun_ && !lastRun_->order.relevance();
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

void RunControl::collectionCompleted(const std::string& suffix, const std::string& warned) {
    const bool resumable = this->resumable();
    const RunEnd end = collectionRunEnd(state_);
    const std::uint32_t onPage = state_.ResultCnt.load();
    const std::string count =
        collectionCount(lastRun_->dumps.size(), pageFirst_, onPage, state_.CopyCnt.load(), state_.MatchCnt.load(),
                        end == RunEnd::Stopped, !state_.copiesUncounted.load());
    nextPageFirst_ = end == RunEnd::StoppedAtLimit ? pageFirst_ + onPage : pageFirst_;
    // A page reads every dump whole; a stop shows how far the reading had come.
    const bool wholeRead = end == RunEnd::Finished || end == RunEnd::StoppedAtLimit;
    view_.setProgress(wholeRead ? 100 : std::min(progressPercent(state_.MagFilePos.load(), state_.MagFileSize), 99));
    if (end == RunEnd::Damaged) {
        view_.setStatusText("Stopped at damage: " + count + warned);
        view_.setCaption(kCaptionSearch);
        return;
    }
    const char* word = end == RunEnd::Finished ? "Finished: " : "Stopped: ";
    view_.setStatusText(word + count + suffix);
    if (end == RunEnd::Finished)
        view_.setCaption(kCaptionSearch);
    else
        view_.setCaption(resumable ? (end == RunEnd::Stopped ? kCaptionResume : kCaptionMore) : kCaptionSearch);
}

}  // namespace tarnwick
