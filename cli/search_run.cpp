#include "cli/search_run.h"

#include <memory>
#include <string>

#include "cli/hit_json.h"
#include "cli/progress_bar.h"
#include "cli/run_status.h"
#include "config/globals.h"
#include "engine/scan.h"
#include "engine/text_utils.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::string_view kInvalidQuery = "Invalid search query!";

// Prints the scan's messages at once, as the window's message box shows them before the run ends.
class ConsoleMessages : public ScanMessages {
public:
    explicit ConsoleMessages(std::FILE* err) : err_(err) {}

    void showError(const std::string& text) override {
        std::fprintf(err_, "%s\n", text.c_str());
        std::fflush(err_);
        (text == kInvalidQuery ? invalidQuery : failed) = true;
    }

    bool invalidQuery = false;
    bool failed = false;

private:
    std::FILE* err_;
};

bool writeBytes(std::FILE* out, std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
    return std::ferror(out) == 0;
}

}  // namespace

int runSearch(const SearchRequest& request, SearchState& state, std::FILE* out, std::FILE* err, int progressFd) {
    GLOBALS::cat_checked = request.categories;
    GLOBALS::csen_search.store(request.caseSensitive, kRelaxed);

    ScanInputs inputs;
    inputs.source = request.source;
    inputs.dumpPath = request.dumpPath;
    inputs.cat_checked = GLOBALS::cat_checked;
    inputs.stop_search = &GLOBALS::stop_search;
    inputs.csen_search = &GLOBALS::csen_search;
    inputs.cacheBase = request.cacheBase;
    inputs.threads = request.threads;

    if (request.resume) {
        state.LastMFP.store(request.resume->chunkOffset, kRelaxed);
        state.LastMCI.store(request.resume->chunkIndex, kRelaxed);
    }
    bool resume = request.resume.has_value();
    std::int64_t runStart = resume ? request.resume->chunkOffset + request.resume->chunkIndex : 0;
    while (true) {
        // stop_search is left as it is: a Ctrl-C between two pages of --all still ends the chain.
        state.resumeSearch.store(resume, kRelaxed);
        state.ResultCnt.store(0, kRelaxed);
        state.MagFilePos.store(0, kRelaxed);
        state.autoStopped.store(false, kRelaxed);
        state.MagFileSize.store(FileSize(request.dumpPath), kRelaxed);

        ConsoleMessages messages(err);
        std::string text;
        {
            std::unique_ptr<ProgressBar> bar;
            if (progressFd >= 0) bar = std::make_unique<ProgressBar>(state, GLOBALS::stop_search, progressFd);
            if (request.format == OutputFormat::Html) {
                if (auto page = runScan(request.query, inputs, state, messages)) text = std::move(*page);
            } else {
                ScanOutcome outcome = runScanCollect(request.query, inputs, state, messages);
                for (const RankedHit& hit : outcome.hits) appendHitJson(text, hit);
            }
        }
        if (messages.invalidQuery) return 2;

        const bool written = writeBytes(out, text);
        const ResumePoint point{state.LastMFP.load(kRelaxed), state.LastMCI.load(kRelaxed)};
        const bool stopRequested = GLOBALS::stop_search.load(kRelaxed);
        const RunEnd end = classifyRun(stopRequested, state.autoStopped.load(kRelaxed),
                                       point.chunkOffset + point.chunkIndex, regularFileSize(request.dumpPath));
        std::fputs(statusLines(end, state.ResultCnt.load(kRelaxed), point).c_str(), err);
        std::fflush(err);
        if (!written) {
            std::fputs("tarnwick-search: the results could not be written\n", err);
            return 1;
        }
        if (messages.failed) return 1;
        if (!request.all || end != RunEnd::StoppedAtLimit || stopRequested) return 0;
        // A page ends behind the hits it shows; a resume point that does not move would loop forever.
        const std::int64_t next = point.chunkOffset + point.chunkIndex;
        if (next <= runStart) {
            std::fputs("tarnwick-search: the search did not move on from its resume point\n", err);
            return 1;
        }
        runStart = next;
        resume = true;
    }
}

}  // namespace tarnwick
