/*
 * Tests how a ResultChoice holds a sort order and filter limits: writing them to the ini file and
 * reading them back, refusing bad texts, and narrowing the choice to what a source offers. Limits
 * travel as a FilterTexts indexed by Limit, and setFilterTexts answers with a problem, or with
 * nothing when it accepts them. Each test works in a temporary folder made the current directory,
 * which is where the relative ini path leads.
 */
#include "ui/result_choice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/globals.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

// The panel's texts, each named by its limit.
FilterTexts typed(std::initializer_list<std::pair<Limit, std::string>> texts) {
    FilterTexts out;
    // Limits that are not named keep an empty text, which stands for no limit; a limit named twice
    // keeps its last text.
    for (const auto& [limit, text] : texts) out[static_cast<std::size_t>(limit)] = text;
    return out;
}

class UiResultChoice : public ::testing::Test {
protected:
    // The path is a global that outlives each test, so it is set again before and after. Being
    // relative, it follows the current directory and names the same file that config() and
    // exists() look at.
    void SetUp() override { GLOBALS::ini_file = "./config.ini"; }
    void TearDown() override { GLOBALS::ini_file = "./config.ini"; }

    static std::string config() { return support::readFile("config.ini"); }
    static bool exists() {
        struct stat status {};
        // readFile gives an empty string for a missing file and for an empty one; stat tells the
        // two apart.
        return ::stat("config.ini", &status) == 0;
    }

    support::TempDir dir_;
    // Declared after dir_ because it needs the folder's path, and so destroyed before it: the
    // process leaves the folder before the folder is removed.
    support::CurrentDir inside_{dir_.path()};
};

TEST_F(UiResultChoice, StoresOnlyWhatDiffersFromTheDefault) {
    ResultChoice choice;
    choice.save();
    EXPECT_FALSE(exists());

    // The CRLF endings matter: the comparison below is byte for byte, so a save that merely
    // normalised them would fail.
    const std::string today = "[Search]\r\nsearch_source=TPB\r\n";
    ASSERT_TRUE(support::writeFile("config.ini", today));
    choice.save();
    EXPECT_EQ(config(), today);  // not even rewritten

    choice.setOrder(SortOrder{SortKey::Size, true});
    ASSERT_EQ(
        choice.setFilterTexts(typed(
            {{Limit::MinSize, "700M"}, {Limit::MinSeeds, "10"}, {Limit::Since, "2014-01-01"}, {Limit::Verified, "1"}})),
        std::nullopt);
    choice.save();
    // A fresh object, so what it holds after load() can come only from the file.
    ResultChoice loaded;
    loaded.load();
    EXPECT_EQ(loaded.order(), (SortOrder{SortKey::Size, true}));
    EXPECT_EQ(loaded.filterTexts(), (typed({{Limit::MinSize, "700M"},
                                            {Limit::MinSeeds, "10"},
                                            {Limit::Since, "2014-01-01"},
                                            {Limit::Verified, "1"}})));
    EXPECT_NE(config().find("sort_order = size:asc"), std::string::npos) << config();

    // Back to the default: the keys go, the rest stays.
    loaded.setOrder(SortOrder{});
    // Empty texts are a valid choice that clears every limit, not an error.
    ASSERT_EQ(loaded.setFilterTexts(FilterTexts{}), std::nullopt);
    loaded.save();
    EXPECT_EQ(config().find("sort_order"), std::string::npos) << config();
    EXPECT_EQ(config().find("min_size"), std::string::npos) << config();
    EXPECT_NE(config().find("search_source"), std::string::npos) << config();
}

TEST_F(UiResultChoice, AHandEditedFileKeepsWhatReads) {
    // Each line stands or falls alone. "speed" is no sort key, "1Q" no size, 2014-13-45 no date,
    // and "yes" does not count as the "1" that ticks the verified limit; the three good lines
    // between them still load.
    ASSERT_TRUE(support::writeFile("config.ini",
                                   "[Search]\nsort_order=speed\nmin_size=1Q\nmax_size=2G\n"
                                   "min_seeds=5\nsince=2014-13-45\nuntil=2015-01-01\nverified_only=yes\n"));
    ResultChoice choice;
    choice.load();
    EXPECT_EQ(choice.order(), SortOrder{});
    EXPECT_EQ(choice.filterTexts(),
              (typed({{Limit::MaxSize, "2G"}, {Limit::MinSeeds, "5"}, {Limit::Until, "2015-01-01"}})));
}

// Each message names the field by its label and says what is wrong with what was typed; the
// field it names is the one to retype.
TEST_F(UiResultChoice, RefusesBadLimitsWithAReason) {
    ResultChoice choice;
    // When two limits contradict each other, the upper or later one is named as the field to
    // retype. The seed count 9223372036854775808 is one above the largest signed 64-bit value and
    // must be refused, not wrapped to a negative number.
    const struct {
        FilterTexts texts;
        Limit field;
        const char* says;
    } cases[] = {
        {typed({{Limit::MinSize, "1Q"}}), Limit::MinSize,
         "Size at least: \"1Q\" is no size (a number with K, M, G or T, such as 700M)."},
        {typed({{Limit::MaxSize, "-2G"}}), Limit::MaxSize, "Size at most: -2G is below 0."},
        {typed({{Limit::MinSeeds, "many"}}), Limit::MinSeeds, "Seeds at least: \"many\" is no whole number."},
        {typed({{Limit::MinSeeds, "-1"}}), Limit::MinSeeds, "Seeds at least: -1 is below 0."},
        {typed({{Limit::MinSeeds, "9223372036854775808"}}), Limit::MinSeeds,
         "Seeds at least: 9223372036854775808 is above 9223372036854775807."},
        {typed({{Limit::Since, "2014-13-45"}}), Limit::Since, "Date from: 2014-13-45 is no day of the calendar."},
        {typed({{Limit::Until, "2014/01/01"}}), Limit::Until, "Date until: \"2014/01/01\" is no day as YYYY-MM-DD."},
        {typed({{Limit::MinSize, "2G"}, {Limit::MaxSize, "1G"}}), Limit::MaxSize,
         "Size at least 2G is above Size at most 1G."},
        {typed({{Limit::Since, "2015-01-02"}, {Limit::Until, "2015-01-01"}}), Limit::Until,
         "Date from 2015-01-02 is after Date until 2015-01-01."},
    };
    for (const auto& c : cases) {
        const std::optional<LimitProblem> problem = choice.setFilterTexts(c.texts);
        ASSERT_TRUE(problem.has_value()) << c.says;
        // Only the start is compared, so a message may go on after the expected words.
        EXPECT_EQ(problem->message.substr(0, std::string(c.says).size()), c.says);
        EXPECT_EQ(problem->limit, c.field) << c.says;
        // One choice serves all cases, so a refused set that left a limit behind would show here.
        EXPECT_EQ(choice.filterTexts(), FilterTexts{});
    }
}

TEST_F(UiResultChoice, OffersOnlyWhatTheSourceHas) {
    ResultChoice choice;
    choice.setOrder(SortOrder{SortKey::Seeds, false});
    ASSERT_EQ(choice.setFilterTexts(typed({{Limit::MinSize, "1G"}, {Limit::MinSeeds, "10"}, {Limit::Verified, "1"}})),
              std::nullopt);
    // The order follows a comma and the limits a semicolon. TPB offers neither the seeds order nor
    // the seeds and verified limits, so only the size remains of the same choice; for BIT nothing
    // remains and the suffix is empty.
    EXPECT_EQ(choice.statusSuffix(Source::KAT), ", most seeds first; size 1G+, seeds 10+, verified");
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
