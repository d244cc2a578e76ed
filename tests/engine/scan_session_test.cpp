#include "engine/scan/scan_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/scan/run_end.h"
#include "scan_support.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::testing;

// About 2.2 chunks of KAT lines with a line cut by each chunk end: "matrix" in every 7th title
// (pages end at the limit inside chunks), "zebra" in every 500th (pages end at stops).
std::string crowdedDump() {
    std::string dump;
    for (int i = 0; dump.size() < 22'000'000; ++i) {
        const std::string title = std::string(i % 7 == 0 ? "matrix" : "other") + (i % 500 == 0 ? " zebra" : "") +
                                  " part " + std::to_string(i);
        dump += katLine("H" + std::to_string(i), title);
    }
    return dump;
}

struct Page {
    std::optional<std::string> text;
    std::uint32_t count = 0;
    std::int64_t resumeAt = 0;
    bool autoStopped = false;
    std::optional<ScanError> error;
    bool operator==(const Page&) const = default;
};

class ScanSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain_ = dir_.write("dump.txt", crowdedDump());
        ASSERT_EQ(std::system(("gzip -1 -k -c " + plain_ + " > " + plain_ + ".gz").c_str()), 0);
        inputs_.source = Source::KAT;
        inputs_.cat_checked[0] = true;
        inputs_.stop_search = &stop_;
        inputs_.csen_search = &caseSen_;
        inputs_.cacheBase = "https://cache.test";
    }

    // As the window's run control starts a run: a new search, or RESUME and MORE.
    static void reset(SearchState& state, bool resume) {
        state.resumeSearch = resume;
        state.ResultCnt = 0;
        state.MagFilePos = 0;
        state.autoStopped = false;
    }

    static Page pageOf(PageOutcome outcome, const SearchState& state) {
        return Page{std::move(outcome.page), state.ResultCnt, state.LastMFP + state.LastMCI, state.autoStopped,
                    std::move(outcome.error)};
    }

    // The pages of fresh runs over the plain file, each resumed where the one before stopped.
    std::vector<Page> freshChain(const std::string& query) {
        ScanInputs inputs = inputs_;
        inputs.dumpPath = plain_;
        SearchState state;
        std::vector<Page> pages;
        for (bool resume = false;; resume = true) {
            reset(state, resume);
            pages.push_back(pageOf(runScanPage(query, inputs, state), state));
            if (!state.autoStopped) return pages;
        }
    }

    TempDir dir_;
    std::string plain_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> caseSen_{false};
    ScanInputs inputs_;
};

// MORE on a compressed dump goes on with the decompressor where it is: the file may even be gone.
TEST_F(ScanSessionTest, MoreContinuesTheCompressedRunWithTheSamePages) {
    const std::vector<Page> expected = freshChain("matrix");
    ASSERT_GE(expected.size(), 3u);
    ScanInputs inputs = inputs_;
    inputs.dumpPath = plain_ + ".gz";
    auto state = std::make_shared<SearchState>();
    ScanSession session;
    std::vector<Page> pages;
    EXPECT_FALSE(session.waiting());
    for (bool resume = false;; resume = true) {
        reset(*state, resume);
        pages.push_back(pageOf(session.nextPage("matrix", inputs, state), *state));
        if (!resume) {
            ASSERT_EQ(::unlink(inputs.dumpPath.c_str()), 0);
        }
        // A page at the limit keeps the run waiting; the last one ends it.
        EXPECT_EQ(session.waiting(), bool(state->autoStopped));
        if (!state->autoStopped) break;
    }
    EXPECT_EQ(pages, expected);
}

// RESUME after a stop gives the page a fresh resumed run gives; a stop already requested again
// stops at once inside the cut line, where the run stood, as a fresh run would.
TEST_F(ScanSessionTest, ResumeAfterAStopMatchesAFreshRun) {
    ScanInputs plainInputs = inputs_;
    plainInputs.dumpPath = plain_;
    ScanInputs inputs = inputs_;
    inputs.dumpPath = plain_ + ".gz";
    auto state = std::make_shared<SearchState>();
    SearchState fresh;
    ScanSession session;
    const std::string query = "zebra";
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const bool resume = run > 0;
        // Stopped from the start in runs 0 and 1, running on to the end in the last.
        stop_ = run < 2;
        reset(*state, resume);
        reset(fresh, resume);
        const Page got = pageOf(session.nextPage(query, inputs, state), *state);
        const Page want = pageOf(runScanPage(query, plainInputs, fresh), fresh);
        EXPECT_EQ(got, want);
        ASSERT_EQ(state->LastMFP, fresh.LastMFP);
        ASSERT_EQ(state->LastMCI, fresh.LastMCI);
    }
    stop_ = false;
}

// Anything but the exact resume point or the same query starts afresh.
TEST_F(ScanSessionTest, OtherRunsStartAfresh) {
    ScanInputs inputs = inputs_;
    inputs.dumpPath = plain_ + ".gz";
    auto state = std::make_shared<SearchState>();
    ScanSession session;
    reset(*state, false);
    const Page first = pageOf(session.nextPage("matrix", inputs, state), *state);
    ASSERT_TRUE(first.autoStopped);
    reset(*state, true);
    const Page other = pageOf(session.nextPage("other", inputs, state), *state);
    SearchState fresh = {};
    fresh.LastMFP = first.resumeAt / kChunkSize * kChunkSize;
    fresh.LastMCI = static_cast<std::uint32_t>(first.resumeAt % kChunkSize);
    reset(fresh, true);
    ScanInputs plainInputs = inputs;
    plainInputs.dumpPath = plain_;
    EXPECT_EQ(other, pageOf(runScanPage("other", plainInputs, fresh), fresh));
    reset(*state, false);
    EXPECT_EQ(pageOf(session.nextPage("matrix", inputs, state), *state), first);
}

// Damage is reported by the page that reaches it, by a paused run going on and by a chain of fresh
// runs alike, whatever the decompressor has read ahead; every page before it ends at the limit.
TEST_F(ScanSessionTest, DamageIsReportedByThePageThatReachesIt) {
    ScanInputs inputs = inputs_;
    inputs.dumpPath = dir_.write("cut.gz", [&] {
        std::string data = support::readFile(plain_ + ".gz");
        data.resize(data.size() * 3 / 5);
        return data;
    }());
    auto check = [&](const char* how, const std::vector<std::pair<Page, RunEnd>>& pages) {
        SCOPED_TRACE(how);
        ASSERT_GE(pages.size(), 2u);
        for (std::size_t i = 0; i + 1 < pages.size(); ++i) {
            EXPECT_FALSE(pages[i].first.error) << "page " << i;
            EXPECT_EQ(pages[i].second, RunEnd::StoppedAtLimit) << "page " << i;
        }
        ASSERT_TRUE(pages.back().first.error);
        EXPECT_EQ(pages.back().first.error->kind, ScanError::Kind::Damaged);
        EXPECT_EQ(pages.back().second, RunEnd::Damaged);
    };
    std::vector<std::pair<Page, RunEnd>> paused;
    auto state = std::make_shared<SearchState>();
    ScanSession session;
    for (bool resume = false; paused.empty() || paused.back().second == RunEnd::StoppedAtLimit; resume = true) {
        reset(*state, resume);
        Page page = pageOf(session.nextPage("matrix", inputs, state), *state);
        paused.emplace_back(std::move(page), runEnd(*state, false));
    }
    check("paused run", paused);
    std::vector<std::pair<Page, RunEnd>> fresh;
    SearchState freshState;
    for (bool resume = false; fresh.empty() || fresh.back().second == RunEnd::StoppedAtLimit; resume = true) {
        reset(freshState, resume);
        Page page = pageOf(runScanPage("matrix", inputs, freshState), freshState);
        fresh.emplace_back(std::move(page), runEnd(freshState, false));
    }
    check("fresh runs", fresh);
    EXPECT_EQ(fresh, paused);
}

}  // namespace
