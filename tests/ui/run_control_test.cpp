/*
 * Tests the run control, which turns button clicks, timer ticks and worker completions into
 * changes of a window and a SearchState. The window is a fake that records what is done to it, and
 * no scan runs: a test plays the worker by filling in the state, clearing the busy set and calling
 * workerCompleted. Busy has to be cleared before the next click, since a click during a run asks
 * it to stop. The button's caption carries the control's state from one click to the next, and the
 * settings and the stop flag are globals that tests share. The later tests repeat this for sorted
 * orders and for runs over several dumps.
 */
#include "ui/run_control.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/globals.h"

namespace tarnwick {
namespace {

// A window as the run control sees it: it records what was done to it.
struct FakeRunView : RunView {
    // Set by the test once both objects exist, since the control is built over the view.
    // clickSearchButton goes through it, so a test that presses Enter must have set it.
    RunControl* control = nullptr;

    std::string query;
    std::string captionText = "SEARCH";
    std::string status = "Idle";
    int progress = 0;
    std::string body = "<h1>previous page</h1>";
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> questions;
    bool answerYes = true;
    bool timerRunning = false;
    int timerStarts = 0;
    // A source stays here from startWorker until the test clears it; that span is what the control
    // sees as a running scan.
    std::set<Source> busy;
    std::vector<std::pair<Source, std::string>> started;
    std::array<bool, 10> ticks{};
    std::set<Source> checkedEntries{Source::KAT};
    // Path to size. A path that is absent does not exist, and a size of -1 is a dump whose size is
    // unknown.
    std::map<std::string, std::int64_t> files;
    bool panelHidden = false;
    int clicks = 0;

    std::string queryText() override { return query; }
    std::string caption() override { return captionText; }
    void setCaption(const std::string& c) override { captionText = c; }
    void setStatusText(const std::string& t) override { status = t; }
    void setProgress(int p) override { progress = p; }
    void showMessage(const std::string& t, const std::string& c) override { messages.emplace_back(t, c); }
    bool askYesNo(const std::string& t, const std::string& c) override {
        // Checked here so that each test in which a question comes up covers the box's title as
        // well.
        EXPECT_EQ(c, "Confirm Action");
        questions.push_back(t);
        return answerYes;
    }
    // The bracketed name stands in for the page's HTML, so a body check shows which page was
    // chosen without depending on its text.
    std::string pageText(const std::string& name) override { return "[" + name + "]"; }
    void replaceBody(const std::string& html) override { body = html; }
    void startStatusTimer() override {
        timerRunning = true;
        ++timerStarts;
    }
    void stopStatusTimer() override { timerRunning = false; }
    bool workerBusy() override { return !busy.empty(); }
    void startWorker(const RunStart& run) override {
        // The entry index is turned into its source, so the tests can name the expected dump
        // rather than a position in the list.
        const Source s = sourceEntries()[run.entry].source;
        started.emplace_back(s, run.query);
        busy.insert(s);
    }
    bool categoryTicked(int index) override { return ticks.at(index); }
    bool entryChecked(std::size_t entry) override { return checkedEntries.count(sourceEntries()[entry].source) != 0; }
    bool fileExists(const std::string& path) override { return files.count(path) != 0; }
    // Throws for a path not in files, so a control that asked for a size without the file being
    // there would fail its test.
    std::int64_t fileSize(const std::string& path) override { return files.at(path); }
    void hideCategoryPanel() override { panelHidden = true; }
    void clickSearchButton() override {
        ++clicks;
        // Hands the click back to the control, as a real button would, so Enter in the search box
        // can be followed through to a started worker.
        control->SearchBtn_Click();
    }
};

// A window of its own over `files`, asking for "alice", with its own state and control.
struct FreshRun {
    explicit FreshRun(const std::map<std::string, std::int64_t>& files) {
        v.files = files;
        v.query = "alice";
        v.control = &rc;
    }
    FakeRunView v;
    SearchState s;
    // Declared last because it is built over v and s, which must exist by then.
    RunControl rc{v, s};
};

// The window, the search state and the control over them, for either kind of window.
template <class View>
class RunControlFixture : public ::testing::Test {
protected:
    // These globals keep whatever the previous test left, so each test starts from known values.
    // The case mode is not among them; a test that changes it has to put it back.
    void SetUp() override {
        GLOBALS::search_source = "KAT";
        GLOBALS::kat_source = "kat.txt";
        GLOBALS::tpb_source = "tpb.csv";
        GLOBALS::bit_source = "bit.txt";
        GLOBALS::cat_checked.fill(false);
        GLOBALS::stop_search = false;
        // The three sizes differ, so the size found in the state tells which dump was taken. The
        // -1 of bit.txt must come through as it is.
        view.files = {{"kat.txt", 80'000'000}, {"tpb.csv", 1234}, {"bit.txt", -1}};
        view.control = &control;
        view.query = "alice";
    }

    // Leftovers of an earlier run that a start must reset.
    void dirtyState() {
        state.ResultCnt = 7;
        state.MagFilePos = 30'000'000;
        state.autoStopped = true;
        GLOBALS::stop_search = true;
    }

    View view;
    SearchState state;
    // Must follow view and state, which it is built over. They are shared with it: a test changes
    // the state directly and the control reads the new values at its next call.
    RunControl control{view, state};
};

using UiRunControl = RunControlFixture<FakeRunView>;

// Every refused start leaves the window and the search state exactly as they were.
TEST_F(UiRunControl, RefusedStartsChangeNothing) {
    struct Case {
        const char* query;
        const char* source;
        bool answer;
        std::vector<std::pair<std::string, std::string>> messages;
        std::vector<std::string> questions;
    };
    // The checks run in a fixed order: an empty query first, then a missing source, then the
    // question. " alice " with no source therefore gets the source message and is asked nothing.
    // Two spaces on each side are gone from the question, so the query is trimmed before it is
    // shown.
    const Case cases[] = {
        {"   ", "KAT", true, {{"The search box is empty!", "ERROR"}}, {}},
        {"", "KAT", true, {{"The search box is empty!", "ERROR"}}, {}},
        {" alice ", "N/A", true, {{"No source file selected!", "ERROR"}}, {}},
        {"  alice  ", "KAT", false, {}, {"Search for: alice?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        FakeRunView fresh;
        fresh.files = view.files;
        SearchState s;
        s.ResultCnt = 7;
        s.MagFilePos = 30'000'000;
        s.autoStopped = true;
        // Raised on purpose: a refused start must not clear it, as a confirmed one does.
        GLOBALS::stop_search = true;
        GLOBALS::search_source = c.source;
        RunControl rc(fresh, s);
        fresh.control = &rc;
        fresh.query = c.query;
        fresh.answerYes = c.answer;
        // All categories are ticked while the global set is still clear. If the ticks were copied
        // before the last refusal, the final check of cat_checked would see them.
        fresh.ticks.fill(true);

        rc.SearchBtn_Click();

        EXPECT_EQ(fresh.messages, c.messages);
        EXPECT_EQ(fresh.questions, c.questions);
        EXPECT_EQ(fresh.captionText, "SEARCH");
        EXPECT_EQ(fresh.body, "<h1>previous page</h1>");
        EXPECT_EQ(fresh.status, "Idle");
        EXPECT_TRUE(fresh.started.empty());
        EXPECT_EQ(fresh.timerStarts, 0);
        EXPECT_EQ(s.ResultCnt, 7u);
        EXPECT_EQ(s.MagFilePos, 30'000'000);
        EXPECT_TRUE(s.autoStopped);
        EXPECT_TRUE(GLOBALS::stop_search);
        EXPECT_EQ(GLOBALS::cat_checked, (std::array<bool, 10>{}));
    }
}

TEST_F(UiRunControl, ConfirmedStartResetsStateAndStartsTheCheckedSourcesWorker) {
    struct Case {
        std::set<Source> checked;
        Source worker;
        std::int64_t size;
    };
    // KickassTorrents wins over ThePirateBay; no mark at all means Bitsnoop.
    const Case cases[] = {
        {{Source::KAT}, Source::KAT, 80'000'000},
        {{Source::TPB}, Source::TPB, 1234},
        {{Source::BIT}, Source::BIT, -1},
        {{}, Source::BIT, -1},
        {{Source::KAT, Source::TPB}, Source::KAT, 80'000'000},
        {{Source::TPB, Source::BIT}, Source::TPB, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.worker));
        FakeRunView v;
        v.files = view.files;
        v.query = "  alice  ";
        v.checkedEntries = c.checked;
        // An uneven pattern, so a copy that is shifted, inverted or filled with one value does not
        // pass for the right one.
        v.ticks = {true, false, true, false, false, true, false, false, false, true};
        v.status = "Finished: 3 results";
        v.progress = 42;
        SearchState s;
        // Leftovers of an earlier run. Each must be back at its starting value after the click, or
        // the new run would begin with an old count, an old position or a raised stop flag.
        s.ResultCnt = 7;
        s.MagFilePos = 30'000'000;
        s.autoStopped = true;
        GLOBALS::stop_search = true;
        RunControl rc(v, s);
        v.control = &rc;

        rc.SearchBtn_Click();

        EXPECT_EQ(v.questions, std::vector<std::string>{"Search for: alice?"});
        EXPECT_EQ(v.body, "[SearchingHtml]");
        EXPECT_EQ(v.captionText, "STOP");
        EXPECT_EQ(s.ResultCnt, 0u);
        EXPECT_EQ(s.MagFilePos, 0);
        EXPECT_FALSE(GLOBALS::stop_search);
        EXPECT_FALSE(s.autoStopped);
        EXPECT_FALSE(s.resumeSearch);
        EXPECT_EQ(GLOBALS::cat_checked, v.ticks);
        EXPECT_TRUE(v.timerRunning);
        EXPECT_EQ(s.MagFileSize, c.size);
        // One worker is started even when two entries are checked.
        ASSERT_EQ(v.started.size(), 1u);
        EXPECT_EQ(v.started[0].first, c.worker);
        EXPECT_EQ(v.started[0].second, "alice");
        // The status bar keeps its text and value until the first tick.
        EXPECT_EQ(v.status, "Finished: 3 results");
        EXPECT_EQ(v.progress, 42);
        EXPECT_TRUE(v.messages.empty());
    }
}

TEST_F(UiRunControl, TabQueryIsNotRefused) {
    // Trimming takes spaces but not tabs, so a lone tab is a query and reaches the worker
    // unchanged.
    view.query = "\t";
    control.SearchBtn_Click();
    ASSERT_EQ(view.started.size(), 1u);
    EXPECT_EQ(view.started[0].second, "\t");
}

// Every way a search fails to start or to get anywhere leaves nothing running, the button on
// SEARCH and a page that says what happened.
TEST_F(UiRunControl, EveryFailedStartEndsOnSearchWithAPageSayingWhy) {
    using Kind = ScanError::Kind;
    const std::string before = "<h1>previous page</h1>";
    struct Case {
        const char* name;
        const char* query;
        const char* source;
        bool answer;
        const char* katPath;
        // What the scan ends in; nothing: no scan starts.
        std::optional<ScanError> failure;
        bool writerless;
        std::uint32_t hits;
        std::vector<std::pair<std::string, std::string>> messages;
        std::string body;
        const char* status;
    };
    // The reason goes into the page as given, so a caller whose text holds quotes or angle
    // brackets must pass it already escaped.
    const auto notSearched = [](const std::string& why) { return "[NotSearchedHtml]<p>" + why + "</p>"; };
    // The escaped form, for the page. The message box of the same case gets the plain quotes.
    const std::string missing =
        "The magnet file could not be found: &quot;missing.txt&quot;. Please adjust your settings.";
    // Three kinds of ending. A refused start keeps the old page and status. A dump that is not
    // there gets a message box and the page, with no worker started. A scan that started and
    // failed gets the page alone, without a box from the control. Damage is counted as a run that
    // ended, so it shows the no-results page and a count instead of "Idle".
    const Case cases[] = {
        {"empty query",
         " ",
         "KAT",
         true,
         "kat.txt",
         {},
         false,
         0,
         {{"The search box is empty!", "ERROR"}},
         before,
         "Finished: 2 results"},
        {"no source",
         "a",
         "N/A",
         true,
         "kat.txt",
         {},
         false,
         0,
         {{"No source file selected!", "ERROR"}},
         before,
         "Finished: 2 results"},
        {"not confirmed", "a", "KAT", false, "kat.txt", {}, false, 0, {}, before, "Finished: 2 results"},
        {"missing dump",
         "a",
         "KAT",
         true,
         "missing.txt",
         {},
         false,
         0,
         {{"The magnet file could not be found: \"missing.txt\". Please adjust your settings.", "ERROR"}},
         notSearched(missing),
         "Idle"},
        {"no dump set",
         "a",
         "KAT",
         true,
         "",
         {},
         false,
         0,
         {{"The magnet file could not be found: no path is set. Please adjust your settings.", "ERROR"}},
         notSearched("The magnet file could not be found: no path is set. Please adjust your settings."),
         "Idle"},
        {"invalid query",
         "a",
         "KAT",
         true,
         "kat.txt",
         ScanError{Kind::InvalidQuery, "Invalid search query!"},
         false,
         0,
         {},
         notSearched("Invalid search query!"),
         "Idle"},
        {"unreadable",
         "a",
         "KAT",
         true,
         "kat.txt",
         ScanError{Kind::Unreadable, "Cannot <read>"},
         false,
         0,
         {},
         notSearched("Cannot &lt;read&gt;"),
         "Idle"},
        {"bad request",
         "a",
         "KAT",
         true,
         "kat.txt",
         ScanError{Kind::BadRequest, "Bad order"},
         false,
         0,
         {},
         notSearched("Bad order"),
         "Idle"},
        {"failure",
         "a",
         "KAT",
         true,
         "kat.txt",
         ScanError{Kind::Failure, "Out of memory"},
         false,
         0,
         {},
         notSearched("Out of memory"),
         "Idle"},
        {"no writer",
         "a",
         "KAT",
         true,
         "kat.txt",
         ScanError{Kind::NoWriter, "No program writes"},
         true,
         0,
         {},
         notSearched("No program writes"),
         "Idle"},
        {"damaged at the start",
         "a",
         "KAT",
         true,
         "kat.txt",
         ScanError{Kind::Damaged, "Damaged here"},
         false,
         0,
         {},
         "[NoResultsHtml]<p>Damaged here</p>",
         "Stopped at damage: 0 results"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRunView v;
        v.files = view.files;
        v.query = c.query;
        v.answerYes = c.answer;
        v.status = "Finished: 2 results";
        SearchState s;
        RunControl rc(v, s);
        v.control = &rc;
        GLOBALS::search_source = c.source;
        GLOBALS::kat_source = c.katPath;
        rc.SearchBtn_Click();
        // Only a case that started a worker has a run to complete. The state is filled in first,
        // because workerCompleted reads it to choose the status and the page.
        if (!v.started.empty()) {
            EXPECT_EQ(v.captionText, "STOP");
            s.writerless = c.writerless;
            s.damaged = c.failure && c.failure->kind == Kind::Damaged;
            s.ResultCnt = c.hits;
            v.busy.clear();
            rc.workerCompleted(std::nullopt, "", c.failure);
        }
        // A failure is given exactly where a scan is expected to start, so its presence also gives
        // the expected number of workers.
        EXPECT_EQ(v.started.size(), c.failure ? 1u : 0u);
        EXPECT_EQ(v.messages, c.messages);
        EXPECT_EQ(v.captionText, "SEARCH");
        EXPECT_EQ(v.body, c.body);
        EXPECT_EQ(v.status, c.status);
        EXPECT_FALSE(v.timerRunning);
        EXPECT_FALSE(GLOBALS::stop_search);
        // Nothing runs, so the next click is a new search with its confirmation.
        GLOBALS::search_source = "KAT";
        // The settings are made good again, so only something left over from the failed start
        // could spoil the next click.
        GLOBALS::kat_source = "kat.txt";
        v.query = "alice";
        v.answerYes = true;
        // Some cases have already asked once, so the check is for one question more, not for a
        // total.
        const std::size_t questions = v.questions.size();
        rc.SearchBtn_Click();
        EXPECT_EQ(v.questions.size(), questions + 1);
        EXPECT_EQ(v.captionText, "STOP");
    }
}

// What a click does, by caption and by whether a worker is busy.
TEST_F(UiRunControl, ClickDispatchesOnTheCaption) {
    enum class Outcome { Nothing, Stop, Resume, NewSearch };
    struct Case {
        const char* caption;
        bool busy;
        Outcome outcome;
    };
    // The caption is matched exactly: "search" in lower case does nothing, and neither does an
    // empty caption, even with a worker busy. STOP without a worker has nothing to stop. RESUME
    // continues here although this control has started no run before, so there is no earlier
    // choice to compare with.
    const Case cases[] = {
        {"STOP", true, Outcome::Stop},
        {"STOP", false, Outcome::Nothing},
        {"RESUME", false, Outcome::Resume},
        {"MORE", false, Outcome::Resume},
        {"SEARCH", false, Outcome::NewSearch},
        // A reset during a scan never starts a second one: the click stops the running scan.
        {"SEARCH", true, Outcome::Stop},
        {"RESUME", true, Outcome::Stop},
        {"MORE", true, Outcome::Stop},
        {"search", false, Outcome::Nothing},
        {"", true, Outcome::Nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + (c.busy ? " busy" : " idle"));
        FakeRunView v;
        v.files = view.files;
        v.query = "alice";
        v.captionText = c.caption;
        // The busy source is TPB while the checked entry is KAT: a worker on any source makes the
        // click a stop.
        if (c.busy) v.busy = {Source::TPB};
        SearchState s;
        s.ResultCnt = 9;
        s.resumeSearch = c.busy;  // a running scan's value must survive
        GLOBALS::stop_search = false;
        RunControl rc(v, s);
        v.control = &rc;

        rc.SearchBtn_Click();

        const bool started = c.outcome == Outcome::Resume || c.outcome == Outcome::NewSearch;
        // The flag was lowered before the click, so it can be up only because this click raised
        // it.
        EXPECT_EQ(GLOBALS::stop_search.load(), c.outcome == Outcome::Stop);
        EXPECT_EQ(v.started.size(), started ? 1u : 0u);
        // A new search asks for confirmation; a resumed one does not.
        EXPECT_EQ(v.questions.size(), c.outcome == Outcome::NewSearch ? 1u : 0u);
        if (started) {
            EXPECT_EQ(s.resumeSearch.load(), c.outcome == Outcome::Resume);
            EXPECT_EQ(v.captionText, "STOP");
            EXPECT_EQ(v.body, "[SearchingHtml]");
            EXPECT_EQ(s.ResultCnt, 0u);
        } else {
            // A click that starts nothing leaves the resume flag alone. In the busy cases it was
            // set to true beforehand, so clearing it would show.
            EXPECT_EQ(s.resumeSearch.load(), c.busy);
            EXPECT_EQ(v.captionText, c.caption);
            EXPECT_EQ(v.body, "<h1>previous page</h1>");
            EXPECT_EQ(s.ResultCnt, 9u);
        }
    }
}

TEST_F(UiRunControl, EnterClicksAndOtherKeysDoNothing) {
    // Key code 13 alone clicks; 10, 0x01000004 and 65 must start nothing.
    const std::pair<int, int> cases[] = {{13, 1}, {10, 0}, {0x01000004, 0}, {65, 0}};
    for (const auto& [key, clicks] : cases) {
        // A window of its own for each key, because a started run leaves the caption on STOP and
        // the worker busy, which would change what the next key does.
        FreshRun run(view.files);
        run.rc.textBox1_KeyDown(key);
        EXPECT_EQ(run.v.clicks, clicks) << key;
        EXPECT_EQ(run.v.started.size(), static_cast<std::size_t>(clicks)) << key;
    }
}

TEST_F(UiRunControl, FocusOnBoxOrButtonHidesThePanel) {
    control.SearchBox_Enter();
    EXPECT_TRUE(view.panelHidden);
    // Lowered again so that the second handler has to hide the panel by itself.
    view.panelHidden = false;
    control.SearchBtn_Enter();
    EXPECT_TRUE(view.panelHidden);
}

TEST_F(UiRunControl, ResetsTurnTheCaptionToSearchAndTouchNothingElse) {
    // STOP is among them: editing the box during a run turns the button to SEARCH while the run
    // goes on. The next click still stops that run, since the worker is busy.
    for (const char* caption : {"RESUME", "MORE", "STOP", "SEARCH"}) {
        view.captionText = caption;
        view.body = "<p>results</p>";
        view.timerRunning = true;
        // Filled in again for each caption, so a reset that cleared the count, the stop flag or
        // the limit flag would be caught at the caption where it happens.
        dirtyState();
        control.SearchBox_TextChanged();
        EXPECT_EQ(view.captionText, "SEARCH");
        EXPECT_EQ(view.body, "<p>results</p>");
        EXPECT_TRUE(view.timerRunning);
        EXPECT_EQ(state.ResultCnt, 7u);
        EXPECT_TRUE(GLOBALS::stop_search);
        EXPECT_TRUE(state.autoStopped);
    }
}

TEST_F(UiRunControl, TickShowsProgressAndHitsOrStopping) {
    struct Case {
        bool stop;
        std::int64_t pos;
        std::uint32_t hits;
        int progress;
        const char* status;
    };
    // The percentages are rounded, a tie going to the even number: 10 of 80 million is 12.5 and
    // shows 12, 30 of 80 million is 37.5 and shows 38. While stopping, the bar stays at the 5 set
    // below although the position would give 38.
    const Case cases[] = {
        {false, 10'000'000, 0, 12, "Searching: 0 hits"},
        {false, 30'000'000, 57, 38, "Searching: 57 hits"},
        {true, 30'000'000, 57, 5, "Stopping ..."},  // the bar keeps its value
    };
    for (const Case& c : cases) {
        view.progress = 5;
        GLOBALS::stop_search = c.stop;
        state.MagFileSize = 80'000'000;
        state.MagFilePos = c.pos;
        state.ResultCnt = c.hits;
        control.StatusTimer_Tick();
        EXPECT_EQ(view.progress, c.progress);
        EXPECT_EQ(view.status, c.status);
    }
}

TEST_F(UiRunControl, CompletionReportsTheOutcome) {
    struct Case {
        const char* name;
        bool stop;
        bool autoStopped;
        std::uint32_t count;
        std::int64_t resumePoint;  // LastMFP + LastMCI after the run
        std::int64_t size;
        const char* status;
        const char* caption;
        int progress;
        const char* body;
        // What the scan warned of, shown after the outcome.
        const char* warnings = "";
    };
    // The stop flag alone does not decide. With the resume point short of the size the run is
    // "Stopped" and offers RESUME; with the point at the size, as 5'000 of 5'000, it is
    // "Finished". A size of -1 cannot show that the end was reached, so the run stays resumable
    // and the bar at 0. When the stop and the result limit come together, RESUME wins over MORE. A
    // point of 12'345 in 80'000'000 rounds to 0.
    const Case cases[] = {
        // The bar shows where the scan stopped, full when it read the whole dump.
        {"stopped", true, false, 5, 20'000'000, 80'000'000, "Stopped: 5 results", "RESUME", 25, "<p>page</p>"},
        {"stopped empty", true, false, 0, 20'000'000, 80'000'000, "Stopped: 0 results", "RESUME", 25,
         "[NoResultsHtml]"},
        {"limit", false, true, 1000, 60'012'345, 80'000'000, "Stopped: 1000 results", "MORE", 75, "<p>page</p>"},
        {"finished", false, false, 1000, 80'000'000, 80'000'000, "Finished: 1000 results", "SEARCH", 100,
         "<p>page</p>"},
        {"one hit", false, false, 1, 80'000'000, 80'000'000, "Finished: 1 results", "SEARCH", 100, "<p>page</p>"},
        {"nothing", false, false, 0, 80'000'000, 80'000'000, "Finished: 0 results", "SEARCH", 100, "[NoResultsHtml]"},
        // The stop came in the last chunk and the scan read to the end: nothing left to resume.
        {"stop at end", true, false, 3, 5'000, 5'000, "Finished: 3 results", "SEARCH", 100, "<p>page</p>"},
        {"stop unknown size", true, false, 3, 5'000, -1, "Stopped: 3 results", "RESUME", 0, "<p>page</p>"},
        {"stop and limit", true, true, 1000, 12'345, 80'000'000, "Stopped: 1000 results", "RESUME", 0, "<p>page</p>"},
        {"finished with a warning", false, false, 2, 80'000'000, 80'000'000, "Finished: 2 results - Odd data.",
         "SEARCH", 100, "<p>page</p>", "Odd data."},
        {"stopped with a warning", true, false, 0, 20'000'000, 80'000'000, "Stopped: 0 results - Odd data.", "RESUME",
         25, "[NoResultsHtml]", "Odd data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.captionText = "SEARCH";  // a reset during the scan is overridden
        view.timerRunning = true;
        // None of the cases expects 37, so a bar left untouched by the completion fails.
        view.progress = 37;
        GLOBALS::stop_search = c.stop;
        state.autoStopped = c.autoStopped;
        state.ResultCnt = c.count;
        // Splits the point into whole steps of ten million and the rest: 60'012'345 becomes
        // 60'000'000 in LastMFP and 12'345 in LastMCI. The control must add the two to get the
        // point back.
        state.LastMFP = c.resumePoint / 10'000'000 * 10'000'000;
        state.LastMCI = static_cast<std::uint32_t>(c.resumePoint % 10'000'000);
        state.MagFileSize = c.size;

        // The page is present only when there are hits; with none, the control puts up the
        // no-results page itself.
        control.workerCompleted(c.count ? std::optional<std::string>("<p>page</p>") : std::nullopt, c.warnings);

        EXPECT_FALSE(view.timerRunning);
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.captionText, c.caption);
        EXPECT_EQ(view.progress, c.progress);
        EXPECT_EQ(view.body, c.body);
    }
}

// A FIFO without a writer was not searched: the window is as before the search, the scan's box has
// said why.
TEST_F(UiRunControl, CompletionOnAFifoWithoutWriterIsNoSearch) {
    // A real start first, so the caption is STOP, the timer runs and the searching page is up. The
    // completion has to undo all three.
    control.SearchBtn_Click();
    view.progress = 37;
    view.status = "Searching: 0 hits";
    state.writerless = true;
    view.busy.clear();
    // No error is passed: the writerless flag in the state is enough to choose the page and its
    // text.
    control.workerCompleted(std::nullopt);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_EQ(view.status, "Idle");
    EXPECT_EQ(view.captionText, "SEARCH");
    EXPECT_EQ(view.progress, 0);
    EXPECT_EQ(view.body, "[NotSearchedHtml]<p>" + std::string(kNoWriterText) + "</p>");
}

// Damage ends a run for good, with the hits before it, whatever was asked: never "Finished".
TEST_F(UiRunControl, CompletionAfterDamageSaysSo) {
    // With the stop flag up, a partly read dump would normally offer RESUME. Damage outranks that,
    // so both rounds end on SEARCH.
    for (const bool stop : {false, true}) {
        view.captionText = "STOP";
        view.progress = 37;
        GLOBALS::stop_search = stop;
        state.compressed = true;
        // The end of the data is marked as reached too, which without the damage would count as
        // finished.
        state.endOfData = true;
        state.damaged = true;
        state.ResultCnt = 101;
        state.MagFileSize = 80'000'000;
        // For a compressed dump the bar is taken from the place in the compressed bytes: 30 of 80
        // million is 37.5, shown as 38.
        state.CompressedPos = 30'000'000;
        control.workerCompleted(std::string("<p>page</p>"));
        EXPECT_EQ(view.status, "Stopped at damage: 101 results");
        EXPECT_EQ(view.captionText, "SEARCH");
        // Where the damage stopped the reading.
        EXPECT_EQ(view.progress, 38);
        EXPECT_EQ(view.body, "<p>page</p>");
    }
}

// A whole STOP / RESUME round through the state table.
TEST_F(UiRunControl, StopThenResumeAsksNothingAndCountsAfresh) {
    control.SearchBtn_Click();
    ASSERT_EQ(view.captionText, "STOP");
    // The second click only raises the flag. The caption stays on STOP until the worker completes,
    // because the scan has still to come to its end.
    control.SearchBtn_Click();
    EXPECT_TRUE(GLOBALS::stop_search);
    EXPECT_EQ(view.captionText, "STOP");
    control.StatusTimer_Tick();
    EXPECT_EQ(view.status, "Stopping ...");

    // What the worker would leave behind: four hits and the resume point 10'000'017, well short of
    // the 80'000'000 of kat.txt, so the run counts as stopped rather than finished.
    state.ResultCnt = 4;
    state.LastMFP = 10'000'000;
    state.LastMCI = 17;
    view.busy.clear();
    control.workerCompleted(std::string("<p>four</p>"));
    EXPECT_EQ(view.captionText, "RESUME");
    EXPECT_EQ(view.status, "Stopped: 4 results");

    control.SearchBtn_Click();
    // Still the one question of the first click: resuming asks nothing.
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_TRUE(state.resumeSearch);
    // The count starts again at 0 because the resumed page holds only its own hits.
    EXPECT_EQ(state.ResultCnt, 0u);
    EXPECT_FALSE(GLOBALS::stop_search);
    EXPECT_EQ(view.captionText, "STOP");
    EXPECT_EQ(view.body, "[SearchingHtml]");
    EXPECT_EQ(view.started.size(), 2u);
}

// A resume point belongs to the query, categories, case mode and dump of its run: whatever changed
// while the run went on (the resets then find the button already turned to STOP) makes the next
// start a new search from the beginning.
TEST_F(UiRunControl, ARunChangedWhileItRanIsNotResumed) {
    struct Case {
        const char* name;
        std::function<void(FakeRunView&)> change;
        bool resumable;
    };
    // Each change is made after the start, when the control has already noted what the run
    // searches for. Spaces around the query are trimmed, so they change nothing. The new dump path
    // is tpb.csv, a file that exists, so the second start is a plain new search and not a failure
    // over a missing file.
    const Case cases[] = {
        {"nothing", [](FakeRunView&) {}, true},
        {"spaces around the query", [](FakeRunView& v) { v.query = "  alice "; }, true},
        {"query edited", [](FakeRunView& v) { v.query = "alicex"; }, false},
        {"category ticked", [](FakeRunView& v) { v.ticks[3] = true; }, false},
        {"case mode", [](FakeRunView&) { GLOBALS::csen_search = true; }, false},
        {"source", [](FakeRunView& v) { v.checkedEntries = {Source::TPB}; }, false},
        {"dump path", [](FakeRunView&) { GLOBALS::kat_source = "tpb.csv"; }, false},
    };
    // A run can end partway by the user's stop or by the result limit. The same rule has to hold
    // for both, with RESUME in the first case and MORE in the second.
    for (const bool limit : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (limit ? " at the limit" : " stopped"));
            // Earlier cases change these two globals, and a new window does not bring the old
            // values back.
            GLOBALS::kat_source = "kat.txt";
            GLOBALS::csen_search = false;
            FreshRun run(view.files);
            run.rc.SearchBtn_Click();
            ASSERT_EQ(run.v.started.size(), 1u);

            c.change(run.v);
            if (!limit) run.rc.SearchBtn_Click();  // the Enter that stops the run
            run.s.autoStopped = limit;
            run.s.ResultCnt = 4;
            run.s.LastMFP = 10'000'000;
            // Must come before the second start: with the worker still busy, that click would be
            // taken as another stop.
            run.v.busy.clear();
            run.rc.workerCompleted(std::string("<p>four</p>"));
            EXPECT_EQ(run.v.status, "Stopped: 4 results");
            EXPECT_EQ(run.v.body, "<p>four</p>");
            EXPECT_EQ(run.v.captionText, c.resumable ? (limit ? "MORE" : "RESUME") : "SEARCH");

            // Even a RESUME left on the button does not carry the old point over to a new run.
            run.v.captionText = limit ? "MORE" : "RESUME";
            run.rc.SearchBtn_Click();
            ASSERT_EQ(run.v.started.size(), 2u);
            EXPECT_EQ(run.s.resumeSearch.load(), c.resumable);
            // A new search asks again, so two questions in all show that the old run was dropped
            // and not quietly continued.
            EXPECT_EQ(run.v.questions.size(), c.resumable ? 1u : 2u);
        }
    }
    // The case mode is not reset by the fixture, so a value left raised would reach the tests that
    // follow.
    GLOBALS::csen_search = false;
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// An order over the whole dump says how many hits there are in all, which of them the page holds and
// by what it ranks them; a run whose choice changed since is not continued.
TEST_F(UiRunControl, SortedPagesReportTheirOrderAndFilters) {
    ResultChoice choice;
    choice.setOrder(SortOrder{SortKey::Seeds, false});
    FilterTexts verified;
    verified[static_cast<std::size_t>(Limit::Verified)] = "1";
    ASSERT_EQ(choice.setFilterTexts(verified), std::nullopt);
    // The control is given the address, so a later change of choice is seen at the next click
    // without setting it again.
    control.setResultChoice(&choice);
    control.SearchBtn_Click();
    ASSERT_EQ(view.started.size(), 1u);
    view.busy.clear();

    // The page holds 1000 hits and the whole order 1,194,210. Both numbers go into the status, the
    // total with separators.
    state.ResultCnt = 1000;
    state.MatchCnt = 1194210;
    state.autoStopped = true;
    // The limit was met and the end of the data is not marked, yet the bar is full, because
    // ranking hits needs the whole dump.
    state.endOfData = false;
    control.workerCompleted(std::string("<p>page</p>"));
    EXPECT_EQ(view.status, "Stopped: 1000 of 1,194,210 results, most seeds first; verified");
    EXPECT_EQ(view.captionText, "MORE");
    // A sorted page reads the whole dump.
    EXPECT_EQ(view.progress, 100);

    // The last page of the order: the scan read to the end, whatever the resume offset says.
    control.SearchBtn_Click();
    ASSERT_EQ(view.started.size(), 2u);
    EXPECT_TRUE(state.resumeSearch);
    view.busy.clear();
    // The control remembers the 1000 hits of the page before, so 210 more become results 1,001 to
    // 1,210.
    state.ResultCnt = 210;
    state.autoStopped = false;
    state.endOfData = true;
    state.LastMFP = 80'000'000;  // the sorted ledger's mark of a dump read to its end
    state.LastMCI = 0;
    // Raised to show that a late stop does not turn a run that has read to the end back into a
    // stopped one.
    GLOBALS::stop_search = true;
    control.workerCompleted(std::string("<p>page</p>"));
    EXPECT_EQ(view.status,
              "Finished: results 1,001\u2013"
              "1,210 of 1,194,210, most seeds first; verified");
    EXPECT_EQ(view.captionText, "SEARCH");

    // MORE after the order changed starts the new order from its first page.
    GLOBALS::stop_search = false;
    // Completes once more with the limit met, to get MORE back on the button. The flag for the end
    // of the data is still up from before, so with a sorted order the limit decides.
    state.autoStopped = true;
    control.workerCompleted(std::string("<p>page</p>"));
    ASSERT_EQ(view.captionText, "MORE");
    // Changed after the page is shown and with MORE on the button. The click must compare the
    // choice with that of the last run and drop the resume point, which means nothing in another
    // order.
    choice.setOrder(SortOrder{SortKey::Size, true});
    control.SearchBtn_Click();
    EXPECT_FALSE(state.resumeSearch);
}

// The status line names the order and limits of the run whose page it shows, whatever is chosen
// while it runs; a sorted run stopped before the end of the dump has counted only part of it.
TEST_F(UiRunControl, StatusNamesTheChoiceTheRunStartedWith) {
    ResultChoice choice;
    choice.setOrder(SortOrder{SortKey::Date, false});
    control.setResultChoice(&choice);
    control.SearchBtn_Click();
    ASSERT_EQ(view.started.size(), 1u);
    // Kept as text, because choice is about to change and its suffix with it.
    const std::string newest = choice.statusSuffix(Source::KAT);
    ASSERT_FALSE(newest.empty());

    choice.setOrder(SortOrder{SortKey::Seeds, false});
    ASSERT_EQ(choice.setFilterTexts(FilterTexts{"700M", "", "5", "", "", "1"}), std::nullopt);
    // Guards the check below: if both choices gave the same suffix, it could not tell which of
    // them the status used.
    ASSERT_NE(choice.statusSuffix(Source::KAT), newest);
    view.busy.clear();
    GLOBALS::stop_search = true;
    state.MagFileSize = 80'000'000;
    // A quarter of the 80'000'000 bytes, hence the 25 on the bar. A sorted run that was stopped
    // shows how far it read, unlike one that filled its page.
    state.LastMFP = 20'000'000;
    state.ResultCnt = 1000;
    state.MatchCnt = 157773;
    control.workerCompleted(std::string("<p>page</p>"));
    // The total is worded as a lower bound, since the unread part of the dump may hold more
    // matches.
    EXPECT_EQ(view.status, "Stopped: 1000 of at least 157,773 results so far" + newest);
    // The choice changed, so the stopped run is not resumed.
    EXPECT_EQ(view.captionText, "SEARCH");
    EXPECT_EQ(view.progress, 25);
    GLOBALS::stop_search = false;
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A window whose "All dumps" entry is checked.
struct FakeCollectionView : FakeRunView {
    // Keeps the whole start, so tests can check its dumps and its order; the list in the base
    // class stays empty here.
    std::vector<RunStart> runs;
    bool allDumpsChecked() override { return true; }
    void startWorker(const RunStart& run) override {
        runs.push_back(run);
        // One source stands for the whole run, as the control only asks whether anything is busy.
        busy.insert(Source::KAT);
    }
};

// Completes the running page as the scan leaves the state.
void completeRun(FakeRunView& view, SearchState& state, RunControl& control, bool stop, bool limit, bool endOfData,
                 std::uint32_t results, std::uint64_t copies, std::uint64_t total, const std::string& warnings = {}) {
    // The worker is marked idle first, so the caption left by the completion can be clicked right
    // away. Of the three numbers, results counts the entries on the page, copies the hits behind
    // them, and total the hits in all dumps.
    view.busy.clear();
    GLOBALS::stop_search = stop;
    state.autoStopped = limit;
    state.endOfData = endOfData;
    state.ResultCnt = results;
    state.CopyCnt = copies;
    state.MatchCnt = total;
    control.workerCompleted(results ? std::optional<std::string>("<p>page</p>") : std::nullopt, warnings);
}

class UiRunControlCollection : public RunControlFixture<FakeCollectionView> {
protected:
    void SetUp() override {
        // The base comes first because it sets the source to KAT and the query to "alice", which
        // the next two lines replace.
        RunControlFixture::SetUp();
        GLOBALS::search_source = "ALL";
        view.query = "zeta";
    }
    // Several completions here raise the stop flag, which is global and would otherwise last
    // beyond the test.
    void TearDown() override { GLOBALS::stop_search = false; }

    void complete(bool stop, bool limit, bool endOfData, std::uint32_t results, std::uint64_t copies,
                  std::uint64_t total, const std::string& warnings = {}) {
        completeRun(view, state, control, stop, limit, endOfData, results, copies, total, warnings);
    }
};

// The run searches the dumps set that exist, left-out ones named after its count.
TEST_F(UiRunControlCollection, StartSearchesTheDumpsThatExist) {
    struct Case {
        const char* name;
        std::map<std::string, std::int64_t> files;
        std::vector<CollectionDump> dumps;
        std::int64_t size;
        const char* status;
    };
    // The size is the sum over the dumps that exist: 80'000'000 and 1234 make 80'001'234, the
    // unknown -1 adding nothing instead of taking one away. After the counts come the missing
    // dumps in the order of the sources, and last the scan's own warning, each part after " - ".
    const Case cases[] = {
        {"all three",
         {{"kat.txt", 80'000'000}, {"tpb.csv", 1234}, {"bit.txt", -1}},
         {{Source::KAT, "kat.txt"}, {Source::TPB, "tpb.csv"}, {Source::BIT, "bit.txt"}},
         80'001'234,
         "Finished: 3 dumps, 2 results (3 hits) - Odd data."},
        {"one missing",
         {{"kat.txt", 80'000'000}, {"bit.txt", 10}},
         {{Source::KAT, "kat.txt"}, {Source::BIT, "bit.txt"}},
         80'000'010,
         "Finished: 2 dumps, 2 results (3 hits) - The magnet file of ThePirateBay could not be found: \"tpb.csv\"; "
         "searched without it - Odd data."},
        {"two missing",
         {{"tpb.csv", 1234}},
         {{Source::TPB, "tpb.csv"}},
         1234,
         "Finished: 1 dump, 2 results (3 hits) - The magnet file of KickassTorrents could not be found: "
         "\"kat.txt\"; searched without it - The magnet file of Bitsnoop could not be found: \"bit.txt\"; searched "
         "without it - Odd data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.files = c.files;
        view.runs.clear();
        view.captionText = "SEARCH";
        control.SearchBtn_Click();
        ASSERT_EQ(view.runs.size(), 1u);
        EXPECT_EQ(view.runs[0].entry, kAllDumpsEntry);
        EXPECT_EQ(view.runs[0].dumps, c.dumps);
        EXPECT_EQ(state.MagFileSize, c.size);
        EXPECT_EQ(view.captionText, "STOP");
        // While it runs, the status gives the number of dumps searched, in the singular for one;
        // left-out dumps are not counted.
        control.StatusTimer_Tick();
        EXPECT_EQ(view.status, "Searching: " + std::string(c.dumps.size() == 1 ? "1 dump" : "") +
                                   (c.dumps.size() > 1 ? std::to_string(c.dumps.size()) + " dumps" : ""));
        // Three hits make two results: a result can stand for more than one hit, and the status
        // gives both numbers.
        complete(false, false, true, 2, 3, 3, "Odd data.");
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(view.captionText, "SEARCH");
        EXPECT_EQ(view.body, "<p>page</p>");
    }

    // None of them exists: the usual failed start, naming each.
    view.files.clear();
    view.runs.clear();
    control.SearchBtn_Click();
    EXPECT_TRUE(view.runs.empty());
    const std::string why =
        "The magnet files could not be found: \"kat.txt\", \"tpb.csv\", \"bit.txt\". Please adjust your settings.";
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(), (std::pair<std::string, std::string>{why, "ERROR"}));
    EXPECT_EQ(view.captionText, "SEARCH");
    EXPECT_EQ(view.status, "Idle");
    std::string escaped = why;
    // Encodes in place, which is why it works on a copy: the box has shown the plain text, the
    // page must hold the encoded one.
    html_encode(escaped);
    EXPECT_EQ(view.body, "[NotSearchedHtml]<p>" + escaped + "</p>");
}

// How the status line counts a page over several dumps, first and later, and what the button offers.
TEST_F(UiRunControlCollection, StatusLinesOfItsPages) {
    struct Case {
        const char* name;
        // The page follows a first page of 1000 results, by MORE.
        bool later;
        bool stop;
        bool limit;
        bool endOfData;
        std::uint32_t results;
        std::uint64_t copies;
        std::uint64_t total;
        const char* status;
        const char* caption;
        int progress;
        // The listing log had overflowed before the stop.
        bool uncounted = false;
    };
    // A page cut by the limit offers MORE even when a stop came late, since the reading had
    // already reached its end. A run stopped earlier knows no total, so it says "so far" and
    // offers RESUME. Once the hits can no longer be counted, their number is left out. A later
    // page numbers its results on from the 1000 before it: 210 more are 1,001 to 1,210. Single
    // numbers give "1 result (1 hit)".
    const Case cases[] = {
        {"first page, more follow", false, false, true, true, 1000, 1412, 2'105'776,
         "Stopped: 3 dumps, 1,000 results (1,412 hits) of 2,105,776 hits, most seeds first", "MORE", 100},
        {"more follow, stop came late", false, true, true, true, 1000, 1412, 2'105'776,
         "Stopped: 3 dumps, 1,000 results (1,412 hits) of 2,105,776 hits, most seeds first", "MORE", 100},
        {"everything on one page", false, false, false, true, 210, 300, 300,
         "Finished: 3 dumps, 210 results (300 hits), most seeds first", "SEARCH", 100},
        {"one result", false, false, false, true, 1, 1, 1, "Finished: 3 dumps, 1 result (1 hit), most seeds first",
         "SEARCH", 100},
        {"nothing", false, false, false, true, 0, 0, 0, "Finished: 3 dumps, 0 results (0 hits), most seeds first",
         "SEARCH", 100},
        {"stopped", false, true, false, false, 437, 612, 0,
         "Stopped: 3 dumps, 437 results (612 hits) so far, most seeds first", "RESUME", 25},
        {"stopped past the log", false, true, false, false, 437, 437, 0,
         "Stopped: 3 dumps, 437 results so far, most seeds first", "RESUME", 25, true},
        {"later, more follow", true, false, true, true, 1000, 1388, 2'105'776,
         "Stopped: 3 dumps, results 1,001\u20132,000 (1,388 hits) of 2,105,776 hits, most seeds first", "MORE", 100},
        {"later, the last", true, false, false, true, 210, 300, 2'105'776,
         "Finished: 3 dumps, results 1,001\u20131,210 (300 hits) of 2,105,776 hits, most seeds first", "SEARCH", 100},
        {"later, stopped", true, true, false, false, 437, 437, 0,
         "Stopped: 3 dumps, results 1,001\u20131,437 (437 hits) so far, most seeds first", "RESUME", 25},
    };
    ResultChoice choice;
    choice.setOrder(SortOrder{SortKey::Seeds, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State, window and control are new for each case and hide those of the fixture. A shared
        // control would carry the results of one case into the numbering of the next.
        SearchState state;
        FakeCollectionView v;
        v.files = view.files;
        v.query = "zeta";
        RunControl control(v, state);
        v.control = &control;
        control.setResultChoice(&choice);
        control.SearchBtn_Click();
        if (c.later) {
            // The first page: 1000 results with the limit met, which brings up MORE. The click
            // after it has to resume, or the numbering below would start again at 1.
            completeRun(v, state, control, false, true, true, 1000, 1000, 2'105'776);
            ASSERT_EQ(v.captionText, "MORE");
            control.SearchBtn_Click();
            ASSERT_EQ(v.runs.size(), 2u);
            EXPECT_TRUE(state.resumeSearch);
        }
        // The reading had come a quarter of the way.
        state.MagFilePos = 20'000'308;
        state.copiesUncounted = c.uncounted;
        completeRun(v, state, control, c.stop, c.limit, c.endOfData, c.results, c.copies, c.total);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.captionText, c.caption);
        EXPECT_EQ(v.progress, c.progress);
        EXPECT_EQ(v.body, c.results ? "<p>page</p>" : "[NoResultsHtml]");
        ASSERT_FALSE(v.runs.empty());
        // The order goes along with each start, so a page reached by MORE is ranked like the
        // first.
        EXPECT_EQ(v.runs.back().order, (SortOrder{SortKey::Seeds, false}));
    }
}

// Damage in any dump ends the run with no page; nothing lies beyond it to resume.
TEST_F(UiRunControlCollection, DamageEndsThePage) {
    control.SearchBtn_Click();
    // Set after the start, in the worker's place. No choice was given to this control, so the
    // status ends after the counts without naming an order.
    state.damaged = true;
    view.busy.clear();
    state.ResultCnt = 0;
    // The damage text joins the no-results page as its paragraph, as it does for a single dump.
    control.workerCompleted(std::nullopt, "", ScanError{ScanError::Kind::Damaged, "Damaged here"});
    EXPECT_EQ(view.status, "Stopped at damage: 3 dumps, 0 results (0 hits)");
    EXPECT_EQ(view.captionText, "SEARCH");
    EXPECT_EQ(view.body, "[NoResultsHtml]<p>Damaged here</p>");
}

}  // namespace
}  // namespace tarnwick
