#include "cli/search_run.h"

#include <cerrno>
#include <memory>
#include <string>

#include "cli/hit_json.h"
#include "cli/progress_bar.h"
#include "cli/run_status.h"
#include "config/globals.h"
#include "engine/collection/collection_scan.h"
#include "engine/scan/file_status.h"
#include "engine/scan/scan.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Writes each page as it completes, then its status lines, the way a chain of runs resumed one
// after the other would; with `all` it goes on past each page that ended at the result limit.
class ConsolePages final : public PageSink {
public:
    ConsolePages(const SearchRequest& request, SearchState& state, std::FILE* out, std::FILE* err, int progressFd)
        : request_(request), state_(state), out_(out), err_(err), progressFd_(progressFd) {
        showProgress();
    }

    // Draws the progress bar while a page is being searched (on a terminal only).
    void showProgress() {
        if (progressFd_ >= 0) bar_ = std::make_unique<ProgressBar>(state_, GLOBALS::stop_search, progressFd_);
    }
    // Erases it, so that the status lines stand alone.
    void hideProgress() { bar_.reset(); }

    bool page(PageParts parts, PageEnd end) override {
        if (parts.sortResume() != nullptr) cursor_ = *parts.sortResume();
        parts.forEachPiece([&](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), out_); });
        std::fflush(out_);
        hideProgress();
        if (std::ferror(out_) != 0) {
            // A reader that went away (| head) ends the run quietly, as other tools do.
            writeFailed_ = errno != EPIPE;
            closed_ = true;
            return false;
        }
        // The last page's status waits for the run's end: damaged data is no clean finish.
        if (end == PageEnd::EndOfData) {
            lastPagePending_ = true;
            return false;
        }
        printStatus();
        const bool goOn = request_.all && end == PageEnd::Limit && !GLOBALS::stop_search.load(kRelaxed);
        if (goOn) showProgress();
        return goOn;
    }

    // The status lines of the run as it stands (after a failure: no results).
    void printStatus() {
        if (!request_.collection.empty()) {
            const RunEnd end = runEnd(state_, GLOBALS::stop_search.load(kRelaxed));
            const std::string resume = cursor_ ? cursorText(*cursor_) : std::string();
            std::optional<std::uint64_t> hits;
            if (!state_.copiesUncounted.load(kRelaxed)) hits = state_.CopyCnt.load(kRelaxed);
            std::fputs(statusLines(end, state_.ResultCnt.load(kRelaxed), hits, resume).c_str(), err_);
            std::fflush(err_);
            return;
        }
        if (!request_.choice.order.relevance()) {
            const RunEnd end = runEnd(state_, GLOBALS::stop_search.load(kRelaxed));
            const std::string resume = cursor_ ? cursorText(*cursor_) : std::string();
            std::fputs(statusLines(end, state_.ResultCnt.load(kRelaxed), resume).c_str(), err_);
            std::fflush(err_);
            return;
        }
        const ResumePoint point{state_.LastMFP.load(kRelaxed), state_.LastMCI.load(kRelaxed)};
        const RunEnd end = runEnd(state_, GLOBALS::stop_search.load(kRelaxed));
        std::fputs(statusLines(end, state_.ResultCnt.load(kRelaxed), point).c_str(), err_);
        std::fflush(err_);
    }

    void warning(const std::string& text) override {
        // On a line of its own, above the progress bar.
        const bool shown = bar_ != nullptr;
        hideProgress();
        std::fprintf(err_, "%s\n", text.c_str());
        std::fflush(err_);
        if (shown) showProgress();
    }

    bool lastPagePending() const { return lastPagePending_; }
    // Where the next page of a sorted order starts, after a page that ended at the limit.
    const std::optional<SortCursor>& cursor() const { return cursor_; }
    bool writeFailed() const { return writeFailed_; }
    bool closed() const { return closed_; }

private:
    const SearchRequest& request_;
    SearchState& state_;
    std::FILE* const out_;
    std::FILE* const err_;
    const int progressFd_;
    std::unique_ptr<ProgressBar> bar_;
    bool writeFailed_ = false;
    bool closed_ = false;
    bool lastPagePending_ = false;
    std::optional<SortCursor> cursor_;
};

CollectionInputs collectionOf(const SearchRequest& request, std::optional<SortCursor> after = std::nullopt) {
    CollectionInputs inputs;
    inputs.choice = request.choice;
    inputs.dumps = request.collection;
    inputs.after = std::move(after);
    return inputs;
}

// The exit status after a run's error, its message written.
int failureStatus(const ScanError& error, std::FILE* err, ConsolePages* pages) {
    if (error.kind == ScanError::Kind::BadRequest) {
        std::fprintf(err, "tarnwick-search: %s\n", error.text.c_str());
        return 2;
    }
    std::fprintf(err, "%s\n", error.text.c_str());
    switch (error.kind) {
        case ScanError::Kind::InvalidQuery:
        case ScanError::Kind::BadRequest: return 2;
        case ScanError::Kind::Failure:
            if (pages != nullptr) pages->printStatus();
            return 1;
        case ScanError::Kind::Unreadable:
        case ScanError::Kind::Damaged:
        case ScanError::Kind::NoWriter: return 1;
    }
    return 1;
}

int runCounting(const SearchRequest& request, const ScanInputs& inputs, SearchState& state, std::FILE* out,
                std::FILE* err, int progressFd) {
    std::optional<ScanError> error;
    {
        std::unique_ptr<ProgressBar> bar;
        if (progressFd >= 0) bar = std::make_unique<ProgressBar>(state, GLOBALS::stop_search, progressFd);
        error = request.collection.empty() ? runCount(request.query, inputs, state)
                                           : runCollectionCount(request.query, collectionOf(request), state);
    }
    if (error) return failureStatus(*error, err, nullptr);
    std::fprintf(out, "%llu\n", static_cast<unsigned long long>(state.MatchCnt.load(kRelaxed)));
    std::fflush(out);
    if (std::ferror(out) != 0 && errno != EPIPE) {
        std::fputs("tarnwick-search: the results could not be written\n", err);
        return 1;
    }
    if (!state.endOfData.load(kRelaxed)) std::fputs("Stopped: the count covers the part read before the stop\n", err);
    return 0;
}

}  // namespace

int runSearch(const SearchRequest& request, SearchState& state, std::FILE* out, std::FILE* err, int progressFd) {
    GLOBALS::cat_checked = request.choice.cat_checked;
    GLOBALS::csen_search.store(request.caseSensitive, kRelaxed);

    ScanInputs inputs = scanInputsFor(request.choice, request.source, request.dumpPath);

    if (request.resume) {
        state.LastMFP.store(request.resume->chunkOffset, kRelaxed);
        state.LastMCI.store(request.resume->chunkIndex, kRelaxed);
    }
    state.resumeSearch.store(request.resume.has_value(), kRelaxed);
    resetForRun(state);
    // Only a regular file's size tells where its data ends; a pipe has none. A collection's run
    // sets its own.
    state.MagFileSize.store(FileSize(request.dumpPath), kRelaxed);
    if (request.count) return runCounting(request, inputs, state, out, err, progressFd);
    // An order over the whole dump: each page is one run from the cursor the page before it left.
    std::optional<SortCursor> after = request.cursor;
    for (;;) {
        inputs.after = after;

        ConsolePages pages(request, state, out, err, progressFd);
        std::optional<ScanError> error;
        if (!request.collection.empty()) {
            const CollectionInputs collection = collectionOf(request, after);
            if (request.format == OutputFormat::Html) {
                error = runCollectionScan(request.query, collection, state, pages,
                                          HtmlFragmentFormat(request.choice.cacheBase, request.choice.magnet),
                                          HtmlListingNote());
            } else {
                error = runCollectionScan(request.query, collection, state, pages, JsonHitFormat(request.choice.magnet),
                                          JsonListingNote());
            }
        } else if (request.format == OutputFormat::Html) {
            error = runScan(request.query, inputs, state, pages,
                            HtmlFragmentFormat(request.choice.cacheBase, request.choice.magnet));
        } else {
            error = runScan(request.query, inputs, state, pages, JsonHitFormat(request.choice.magnet));
        }
        pages.hideProgress();
        if (pages.closed()) {
            if (!pages.writeFailed()) return 0;
            std::fputs("tarnwick-search: the results could not be written\n", err);
            return 1;
        }
        // After damage the run's end says nothing: the message does.
        if (pages.lastPagePending()) pages.printStatus();
        if (error) return failureStatus(*error, err, &pages);
        const bool paged = !request.choice.order.relevance() || !request.collection.empty();
        const bool nextPage = paged && request.all && state.autoStopped.load(kRelaxed) &&
                              !GLOBALS::stop_search.load(kRelaxed) && pages.cursor();
        if (!nextPage) return 0;
        after = pages.cursor();
    }
}

}  // namespace tarnwick
