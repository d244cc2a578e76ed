/*
 * Checks the user's choice of sort order and result limits: how it is stored in config.ini and
 * read back, which limits are refused, and what is left of it for a source that lacks some of the
 * data. Each test runs with a fresh temporary folder as its current directory, so the relative
 * name "config.ini" never meets a real configuration.
 */
#include "ui/result_choice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/globals.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

class UiResultChoice : public ::testing::Test {
protected:
    // The path is relative, so it resolves inside the folder that `inside_` has made current.
    void SetUp() override { GLOBALS::ini_file = "./config.ini"; }
    void TearDown() override { GLOBALS::ini_file = "./config.ini"; }

    static std::string config() { return support::readFile("config.ini"); }
    static bool exists() {
        struct stat status {};
        return ::stat("config.ini", &status) == 0;
    }

    // The order of these two members matters: the folder must exist before it is entered, and the
    // directory change is undone before the folder is deleted.
    support::TempDir dir_;
    support::CurrentDir inside_{dir_.path()};
};

TEST_F(UiResultChoice, StoresOnlyWhatDiffersFromTheDefault) {
    ResultChoice choice;
    choice.save();
    EXPECT_FALSE(exists());

    const std::string today = "[Search]\r\nsearch_source=TPB\r\n";
    ASSERT_TRUE(support::writeFile("config.ini", today));
    choice.save();
    EXPECT_EQ(config(), today);  // not even rewritten

    // The `true` means ascending, which is why the file is expected to hold "size:asc" below.
    choice.setOrder(SortOrder{SortKey::Size, true});
    ASSERT_EQ(choice.setFilterTexts(FilterTexts{"700M", "", "10", "2014-01-01", "", true}), std::nullopt);
    choice.save();
    ResultChoice loaded;
    loaded.load();
    EXPECT_EQ(loaded.order(), (SortOrder{SortKey::Size, true}));
    EXPECT_EQ(loaded.filterTexts(), (FilterTexts{"700M", "", "10", "2014-01-01", "", true}));
    EXPECT_NE(config().find("sort_order = size:asc"), std::string::npos) << config();

    // Back to the default: the keys go, the rest stays.
    loaded.setOrder(SortOrder{});
    ASSERT_EQ(loaded.setFilterTexts(FilterTexts{}), std::nullopt);
    loaded.save();
    EXPECT_EQ(config().find("sort_order"), std::string::npos) << config();
    EXPECT_EQ(config().find("min_size"), std::string::npos) << config();
    EXPECT_NE(config().find("search_source"), std::string::npos) << config();
}

TEST_F(UiResultChoice, AHandEditedFileKeepsWhatReads) {
    // Each key is judged alone: "speed", "1Q" and month 13 fall back to their defaults, while 2G,
    // 5 and 2015-01-01 from the same section are kept.
    ASSERT_TRUE(support::writeFile("config.ini",
                                   "[Search]\nsort_order=speed\nmin_size=1Q\nmax_size=2G\n"
                                   "min_seeds=5\nsince=2014-13-45\nuntil=2015-01-01\n"));
    ResultChoice choice;
    choice.load();
    EXPECT_EQ(choice.order(), SortOrder{});
    EXPECT_EQ(choice.filterTexts(), (FilterTexts{"", "2G", "5", "", "2015-01-01", false}));
}

TEST_F(UiResultChoice, RefusesBadLimitsWithAReason) {
    ResultChoice choice;
    const struct {
        FilterTexts texts;
        const char* says;
    } cases[] = {
        {{"1Q", "", "", "", "", false}, "\"1Q\" is no size"},
        {{"", "", "many", "", "", false}, "\"many\" is no whole number"},
        {{"", "", "", "2014-13-45", "", false}, "\"2014-13-45\" is no day"},
        {{"2G", "1G", "", "", "", false}, "least size is above"},
        {{"", "", "", "2015-01-02", "2015-01-01", false}, "first day is after"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> problem = choice.setFilterTexts(c.texts);
        ASSERT_TRUE(problem.has_value()) << c.says;
        EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
        // All cases share one `choice`, so a refused text that was stored even in part would show
        // here.
        EXPECT_EQ(choice.filterTexts(), FilterTexts{});
    }
}

TEST_F(UiResultChoice, OffersOnlyWhatTheSourceHas) {
    ResultChoice choice;
    choice.setOrder(SortOrder{SortKey::Seeds, false});
    ASSERT_EQ(choice.setFilterTexts(FilterTexts{"1G", "", "10", "", "", true}), std::nullopt);
    EXPECT_EQ(choice.statusSuffix(Source::KAT), ", most seeds first; size 1G+, seeds 10+, verified");
    // The choice itself is kept and only narrowed for each source: for TPB the seed order, the
    // seed limit and "verified" drop out and the size limit stays, while for BIT nothing is left
    // to report.
    EXPECT_EQ(choice.effectiveOrder(Source::TPB), SortOrder{});
    EXPECT_EQ(choice.statusSuffix(Source::TPB), "; size 1G+");
    EXPECT_EQ(choice.statusSuffix(Source::BIT), "");
    EXPECT_EQ(offeredOrders(Source::BIT).size(), 1u);
    EXPECT_EQ(offeredOrders(Source::TPB).size(), 7u);
    EXPECT_EQ(offeredOrders(Source::KAT).back().label, "Fewest files first");
    EXPECT_EQ(groupedCount(1194210), "1,194,210");
    EXPECT_EQ(groupedCount(999), "999");
}

}  // namespace
}  // namespace tarnwick
