#include "engine/scan/scan_session.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarnwick {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

struct ScanSession::Run final : PageSink {
    // What a run was started with; a resumed page continues it only when all are the same.
    std::string query;
    ScanInputs inputs;
    std::shared_ptr<SearchState> state;

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    bool paused = false;
    bool done = false;
    bool goOn = false;
    bool decided = false;
    std::uint64_t pages = 0;
    std::optional<std::string> pageText;
    std::optional<ScanError> error;
    std::vector<std::string> warnings;
    std::int64_t pausedMFP = 0;
    std::uint32_t pausedMCI = 0;
    // Where RESUME or MORE continues a page of an order other than relevance.
    std::optional<SortCursor> sortResume;
    std::thread thread;

    bool page(PageParts parts, PageEnd end) override {
        std::optional<std::string> text;
        if (!parts.empty()) text = parts.join();
        std::unique_lock<std::mutex> lock(mutex);
        pageText = std::move(text);
        if (parts.sortResume() != nullptr) sortResume = *parts.sortResume();
        ++pages;
        // Only a decompressor is worth keeping: a file read as it is resumes anywhere at no cost,
        // exactly as a fresh run. A sorted page is one whole scan of its own.
        if (end == PageEnd::EndOfData || !state->compressed.load(kRelaxed) || !inputs.order.relevance()) {
            changed.notify_all();
            return false;
        }
        paused = true;
        pausedMFP = state->LastMFP.load(kRelaxed);
        pausedMCI = state->LastMCI.load(kRelaxed);
        decided = false;
        changed.notify_all();
        changed.wait(lock, [&] { return decided; });
        paused = false;
        return goOn;
    }

    void warning(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        warnings.push_back(text);
    }

    void start() {
        thread = std::thread([this] {
            std::optional<ScanError> failure;
            {
                const HtmlFragmentFormat format(inputs.cacheBase, inputs.magnet);
                failure = runScan(query, inputs, *state, *this, format);
            }
            std::lock_guard<std::mutex> lock(mutex);
            error = std::move(failure);
            done = true;
            changed.notify_all();
        });
    }

    // Waits for the page after `seen` pages, or for the end of the run.
    PageOutcome await(std::uint64_t seen) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done || (paused && pages > seen); });
        PageOutcome outcome;
        if (pages > seen) outcome.page = std::move(pageText);
        if (done) {
            outcome.error = error;
            outcome.warnings = warnings;
        }
        return outcome;
    }

    bool continues(const std::string& q, const ScanInputs& in, const std::shared_ptr<SearchState>& s) {
        std::lock_guard<std::mutex> lock(mutex);
        return paused && !done && s == state && s->resumeSearch.load(kRelaxed) &&
               s->LastMFP.load(kRelaxed) == pausedMFP && s->LastMCI.load(kRelaxed) == pausedMCI && q == query &&
               in == inputs;
    }

    void decide(bool next) {
        std::lock_guard<std::mutex> lock(mutex);
        goOn = next;
        decided = true;
        changed.notify_all();
    }
};

ScanSession::ScanSession() = default;

ScanSession::~ScanSession() {
    end();
}

bool ScanSession::waiting() const {
    if (!run_) return false;
    std::lock_guard<std::mutex> lock(run_->mutex);
    return run_->paused && !run_->done;
}

void ScanSession::end() {
    if (!run_) return;
    run_->decide(false);
    run_->thread.join();
    run_.reset();
}

PageOutcome ScanSession::nextPage(const std::string& query, const ScanInputs& inputs,
                                  std::shared_ptr<SearchState> state) {
    if (run_ && run_->continues(query, inputs, state)) {
        std::uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(run_->mutex);
            seen = run_->pages;
        }
        run_->decide(true);
        return run_->await(seen);
    }
    // The next page of an order starts after the cursor the page before it left.
    std::optional<SortCursor> after;
    if (run_ && !inputs.order.relevance() && state->resumeSearch.load(kRelaxed) && run_->query == query) {
        ScanInputs previous = run_->inputs;
        previous.after.reset();
        std::lock_guard<std::mutex> lock(run_->mutex);
        if (run_->done && previous == inputs) after = run_->sortResume;
    }
    end();
    run_ = std::make_unique<Run>();
    run_->query = query;
    run_->inputs = inputs;
    run_->inputs.after = after;
    run_->state = std::move(state);
    run_->start();
    return run_->await(0);
}

}  // namespace tarnwick
