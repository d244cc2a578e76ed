/*
 * Checks which dump records the category boxes let through. The first test fills a record in its
 * source's layout and asks the filter directly, one index at a time and then in combinations. The
 * second sends KAT's boxes through the mapping from shared boxes to KAT's own indexes before
 * asking the same filter, while TPB and BIT boxes must leave that mapping unchanged.
 */
#include "engine/records/category.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using tarnwick::DumpRecord;
using tarnwick::Source;

namespace {

// An index missing from the accepted set is tested to refuse the record, so an empty set means
// that none of 1 to 9 may match.
struct CategoryCase {
    Source source;
    std::string category;     // KAT and BIT slot 2, TPB slot 4
    std::string subcategory;  // TPB slot 5
    std::set<int> accepted;   // indexes 1..9 that accept the record alone
};

TEST(EngineCategory, EachIndexAlone) {
    // Case and stray spaces count. Subcategory Movies adds 2 under Video but nothing under Porn,
    // whereas E-books adds 7 under both Audio and Other. BIT's "Video Movies " with its trailing
    // space still falls under 1 but no longer under 2.
    const std::vector<CategoryCase> cases = {
        {Source::KAT, "Movies", "", {1}},
        {Source::KAT, "TV", "", {2}},
        {Source::KAT, "Anime", "", {3}},
        {Source::KAT, "Applications", "", {4}},
        {Source::KAT, "Games", "", {5}},
        {Source::KAT, "Music", "", {6}},
        {Source::KAT, "Books", "", {7}},
        {Source::KAT, "Other", "", {8}},
        {Source::KAT, "XXX", "", {9}},
        {Source::KAT, "movies", "", {}},
        {Source::KAT, "Movies ", "", {}},
        {Source::KAT, "", "", {}},
        {Source::TPB, "Video", "Movies", {1, 2}},
        {Source::TPB, "Video", "HD - Movies", {1, 2}},
        {Source::TPB, "Video", "TV Shows", {1, 3}},
        {Source::TPB, "Video", "HD - TV Shows", {1, 3}},
        {Source::TPB, "Video", "Music videos", {1}},
        {Source::TPB, "Applications", "Windows", {4}},
        {Source::TPB, "Games", "PC", {5}},
        {Source::TPB, "Audio", "Music", {6}},
        {Source::TPB, "Other", "E-books", {7, 8}},
        {Source::TPB, "Audio", "E-books", {6, 7}},
        {Source::TPB, "Porn", "Movies", {9}},
        {Source::TPB, "Movies", "Video", {}},
        {Source::TPB, "video", "Movies", {}},
        {Source::BIT, "Video Movies", "", {1, 2}},
        {Source::BIT, "Video Anime", "", {1, 3}},
        {Source::BIT, "Video TV", "", {1, 3}},
        {Source::BIT, "Video XXX", "", {1, 9}},
        {Source::BIT, "Video", "", {1}},
        {Source::BIT, "Software", "", {4}},
        {Source::BIT, "Software Windows", "", {4}},
        {Source::BIT, "Games PC", "", {5}},
        {Source::BIT, "Audio Music", "", {6}},
        {Source::BIT, "Other Ebooks", "", {7, 8}},
        {Source::BIT, "Other XXX", "", {8, 9}},
        {Source::BIT, "Other", "", {8}},
        {Source::BIT, " Video", "", {}},
        {Source::BIT, "VideoMovies", "", {}},
        {Source::BIT, "Video Movies ", "", {1}},
    };
    for (const auto& c : cases) {
        DumpRecord record;
        record.slots[1] = "Title";
        if (c.source == Source::TPB) {
            record.slots[4] = c.category;
            record.slots[5] = c.subcategory;
        } else {
            record.slots[2] = c.category;
        }
        for (int index = 1; index < 10; ++index) {
            std::array<bool, 10> flags{};
            flags[index] = true;
            EXPECT_EQ(tarnwick::acceptCategory(c.source, record, flags), c.accepted.count(index) == 1)
                << tarnwick::sourceCode(c.source) << " '" << c.category << "' '" << c.subcategory << "' index "
                << index;
        }
        std::array<bool, 10> all{};
        all[0] = true;
        EXPECT_TRUE(tarnwick::acceptCategory(c.source, record, all));
        EXPECT_FALSE(tarnwick::acceptCategory(c.source, record, std::array<bool, 10>{}));
        std::array<bool, 10> others{};
        // Index 0 stays off because it would let the record in by itself. For KAT Movies this
        // ticks 2 to 9; for a record with an empty set it ticks all nine, and the answer must
        // still be no.
        for (int index = 1; index < 10; ++index) others[index] = c.accepted.count(index) == 0;
        EXPECT_FALSE(tarnwick::acceptCategory(c.source, record, others));
    }
}

// Over several dumps the boxes are TPB's and BIT's: a KAT record is found under the boxes a BIT
// record of its kind is found under, and TPB and BIT read the boxes as they are.
TEST(EngineCategory, CollectionBoxesInEachDump) {
    // KAT's own numbers differ from the boxes: Movies is index 1 in the table above but sits under
    // boxes 1 and 2 here. Box 3 must reach both TV and Anime, KAT's own 2 and 3.
    const std::vector<std::pair<std::string, std::set<int>>> kat = {
        {"Movies", {1, 2}}, {"TV", {1, 3}}, {"Anime", {1, 3}}, {"Applications", {4}}, {"Games", {5}},
        {"Music", {6}},     {"Books", {7}}, {"Other", {8}},    {"XXX", {9}},          {"Film", {}},
    };
    for (const auto& [category, boxes] : kat) {
        DumpRecord record;
        record.slots[1] = "Title";
        record.slots[2] = category;
        for (int box = 1; box < 10; ++box) {
            std::array<bool, 10> ticks{};
            ticks[box] = true;
            EXPECT_EQ(tarnwick::acceptCategory(Source::KAT, record, tarnwick::categoriesInDump(Source::KAT, ticks)),
                      boxes.count(box) == 1)
                << category << " box " << box;
        }
    }
    std::array<bool, 10> ticks{};
    ticks[0] = true;
    EXPECT_EQ(tarnwick::categoriesInDump(Source::KAT, ticks), ticks);
    ticks = {false, true, false, true, false, false, true, false, false, true};
    EXPECT_EQ(tarnwick::categoriesInDump(Source::TPB, ticks), ticks);
    EXPECT_EQ(tarnwick::categoriesInDump(Source::BIT, ticks), ticks);
    // No ticks must stay no ticks and not turn into index 0, which accepts everything. The extra
    // parentheses keep the macro from splitting its argument at the template's comma.
    EXPECT_EQ(tarnwick::categoriesInDump(Source::KAT, std::array<bool, 10>{}), (std::array<bool, 10>{}));
}

}  // namespace
