// The main window driven hard: many searches in a row, STOP and RESUME again and again, the window
// closed and destroyed while its scan still runs. Every outcome is the status text and caption the
// run control promises; nothing crashes, hangs or writes where it should not.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

#include "config/globals.h"
#include "tests/faults/fault_support.h"
#include "ui/main_form.h"
#include "ui/message_boxes.h"
#include "ui/web_view_setup.h"

namespace tarnwick::faults {
namespace {

constexpr int kWaitMs = 60'000;

// A window on a KAT dump, with every message box answered: Yes to the confirmation, OK to the
// rest, each recorded.
class FaultsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        previousIni_ = GLOBALS::ini_file;
        GLOBALS::ini_file = dir_.file("config.ini");
        GLOBALS::search_source = "KAT";
        GLOBALS::kat_source = dir_.file("kat.txt");
        GLOBALS::tpb_source = GLOBALS::bit_source = "";
        GLOBALS::stop_search = false;
        GLOBALS::csen_search = false;
    }
    void TearDown() override {
        if (form_) {
            form_->close();
            form_.reset();
        }
        QThreadPool::globalInstance()->waitForDone();
        GLOBALS::ini_file = previousIni_;
    }

    void open() {
        form_ = std::make_unique<MainForm>();
        form_->messageBoxes().setHook([this](MessageBoxes::Kind kind, const QString& text, const QString&) {
            boxes_.push_back(text.toStdString());
            return kind == MessageBoxes::Kind::YesNo;
        });
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Types `query` (when given) and clicks the search button; waits until the run has completed.
    void click(const std::optional<QString>& query = std::nullopt) {
        if (query) searchBox()->setText(*query);
        searchBtn()->click();
        waitIdle();
    }
    void waitIdle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form_->scanBusy(); }, kWaitMs)) << "scan hangs";
    }
    std::string status() const {
        return form_->findChild<QLabel*>(QStringLiteral("StatusLabel"))->text().toStdString();
    }
    std::string caption() const { return searchBtn()->text().toStdString(); }

    QLineEdit* searchBox() const { return form_->findChild<QLineEdit*>(QStringLiteral("SearchBox")); }
    QPushButton* searchBtn() const { return form_->findChild<QPushButton*>(QStringLiteral("SearchBtn")); }

    TempDir dir_;
    std::unique_ptr<MainForm> form_;
    std::vector<std::string> boxes_;
    std::string previousIni_;
};

// `lines` lines of exactly `width` bytes; every `every`-th one a hit for "matrix" (0: none).
std::string dumpWithHits(int lines, int every, int width = 100) {
    std::string out;
    out.reserve(static_cast<std::size_t>(lines) * static_cast<std::size_t>(width));
    for (int i = 0; i < lines; ++i) {
        const bool hit = every > 0 && i % every == every - 1;
        char head[96];
        std::snprintf(head, sizeof head, "%s%07d|%s %d|Movies|", hit ? "h" : "f", i,
                      hit ? "The Matrix part" : "Some documentary", i);
        const std::string tail = "|x|2048||1|1|1|1451606400|0|\n";
        out += head;
        // The unused slot 3 pads the line to its width.
        out.append(static_cast<std::size_t>(width) - std::strlen(head) - tail.size(), '.');
        out += tail;
    }
    return out;
}

// Each row: the query typed, the boxes it shows, the status and caption after it.
struct SearchStep {
    const char* query;
    std::vector<std::string> boxes;
    const char* status;
    const char* caption;
};

TEST_F(FaultsWindow, HundredSearchesInARow) {
    writeFile(GLOBALS::kat_source, katHits(40) + dumpWithHits(200, 0));
    open();
    const std::vector<SearchStep> steps = {
        {"matrix", {"Search for: matrix?"}, "Finished: 40 results", "SEARCH"},
        {"zzz qqq", {"Search for: zzz qqq?"}, "Finished: 0 results", "SEARCH"},
        // An invalid query searches nothing; the empty box that follows changes nothing.
        {"ab", {"Search for: ab?", "Invalid search query!"}, "Idle", "SEARCH"},
        {"   ", {"The search box is empty!"}, "Idle", "SEARCH"},
        {"\"part 1\" ~\"part 10\"", {"Search for: \"part 1\" ~\"part 10\"?"}, "Finished: 10 results", "SEARCH"},
    };
    for (int round = 0; round < 100; ++round) {
        const SearchStep& step = steps[static_cast<std::size_t>(round) % steps.size()];
        SCOPED_TRACE("search " + std::to_string(round) + ": " + step.query);
        boxes_.clear();
        click(QString::fromUtf8(step.query));
        EXPECT_EQ(boxes_, step.boxes);
        EXPECT_EQ(status(), step.status);
        EXPECT_EQ(caption(), step.caption);
    }
}

// Lines of 100 bytes, so every chunk of 10,000,000 bytes ends with a whole line: a STOP clicked
// right after each start ends the run at the end of a chunk (the first one as a rule, a later one
// when the scan ran ahead of the click on a loaded machine), and the runs together show every hit
// once. A stop in the last, short chunk is not seen: that run reaches the end of the file.
TEST_F(FaultsWindow, StopAndResumeAgainAndAgain) {
    writeFile(GLOBALS::kat_source, dumpWithHits(450'000, 1000));  // 4.5 chunks, 100 hits in each full one
    open();
    searchBox()->setText("matrix");
    int shown = 0;
    int stopped = 0;
    bool finished = false;
    for (int run = 0; run < 5 && !finished; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        searchBtn()->click();  // SEARCH, then RESUME
        ASSERT_EQ(caption(), "STOP");
        searchBtn()->click();  // STOP, seen at the end of the chunk
        waitIdle();
        const std::string now = status();
        int count = 0;
        if (std::sscanf(now.c_str(), "Stopped: %d results", &count) == 1) {
            EXPECT_EQ(caption(), "RESUME");
            EXPECT_TRUE(count > 0 && count % 100 == 0) << now;
            ++stopped;
        } else {
            ASSERT_EQ(std::sscanf(now.c_str(), "Finished: %d results", &count), 1) << now;
            EXPECT_EQ(count % 100, 50) << now;
            EXPECT_EQ(caption(), "SEARCH");
            finished = true;
        }
        shown += count;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(stopped, 1);
    EXPECT_EQ(shown, 450);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Search for: matrix?"});
}

// Lines of 99 bytes: the chunk ends inside a line, which a resumed run reads again from its start;
// a STOP clicked at once after RESUME ends the run at the end of that first chunk, before the cut
// line, so the run shows nothing and resumes at the same point; nothing is lost.
TEST_F(FaultsWindow, StopAtOnceAfterResumeLosesNothing) {
    writeFile(GLOBALS::kat_source, dumpWithHits(250'000, 1000, 99));  // about 2.5 chunks, 250 hits
    open();
    searchBox()->setText("matrix");
    std::uint32_t shown = 0;
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        searchBtn()->click();
        searchBtn()->click();
        waitIdle();
        shown += form_->searchState().ResultCnt;
        // A STOP that a loaded machine delivers only after the first chunk was read lets the run
        // go on, perhaps to the end; what must hold whatever the timing is that nothing is lost.
        if (caption() == "SEARCH") break;
        EXPECT_EQ(caption(), "RESUME");
    }
    if (caption() == "RESUME") {
        searchBtn()->click();  // RESUME, left to run to the end
        waitIdle();
        shown += form_->searchState().ResultCnt;
    }
    EXPECT_EQ(caption(), "SEARCH");
    EXPECT_EQ(shown, 250u) << "the runs of a RESUME chain show every hit once";
}

TEST_F(FaultsWindow, ClosedAndDestroyedDuringAScan) {
    writeFile(GLOBALS::kat_source, dumpWithHits(400'000, 1000));
    open();
    searchBox()->setText("matrix");
    searchBtn()->click();
    ASSERT_TRUE(form_->scanBusy());
    form_->close();
    EXPECT_EQ(readFile(GLOBALS::ini_file), "\xEF\xBB\xBF[Search]\r\nsearch_source = KAT\r\n");
    // The scan goes on with the state it co-owns and must not touch the destroyed window.
    form_.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs)) << "abandoned scan hangs";
    // Every completion the scan queued is delivered now: one for the destroyed window must be dropped.
    QCoreApplication::sendPostedEvents();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"config.ini", "kat.txt"}));
}

}  // namespace
}  // namespace tarnwick::faults

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWebView();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
