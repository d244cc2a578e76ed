/*
 * Checks that a NeedleSet returns the offset where the first occurrence of any needle starts, or
 * the end of the searched range when none occurs. Hand-worked cases and random texts go through
 * both kernels, and a deliberately simple byte-by-byte search supplies the expected answer for the
 * random ones. A further test times set-up for a list and one sixteen times as long, to catch work
 * that grows faster than the number of needles.
 */
#include "engine/fast/needle_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/query/text_utils.h"
#include "tests/support/growth.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;
constexpr Kernel kKernels[] = {Kernel::Portable, Kernel::Avx2};

// The first start of any needle, the slow way.
std::size_t naiveFind(std::string_view hay, const std::vector<std::string>& needles, bool caseSen) {
    for (std::size_t p = 0; p < hay.size(); ++p) {
        for (const std::string& n : needles) {
            // Empty needles are passed over, so a list holding only "" finds nothing. The
            // subtraction cannot wrap, because p stays below hay.size().
            if (n.empty() || n.size() > hay.size() - p) continue;
            const std::string_view at = hay.substr(p, n.size());
            // The slice is exactly as long as the needle, so the case-insensitive search can match
            // only at its start, which turns it into a comparison at p.
            if (caseSen ? at == n : findStringCI(at, n, false)) return p;
        }
    }
    return hay.size();
}

struct FindCase {
    std::string hay;
    std::vector<std::string> needles;
    bool caseSen;
    // The length of hay when nothing matches: 70 dots, "ALPHA" and 70 dots give 145.
    std::size_t expected;
};

TEST(FastNeedleSearch, FindsTheFirstOccurrenceOfAnyNeedle) {
    const std::string pad(70, '.');
    const std::vector<FindCase> cases = {
        {"The Matrix", {"MATR"}, false, 4},
        {"The Matrix", {"MATR"}, true, 10},
        {"The Matrix", {"Matr"}, true, 4},
        // Only a-z fold: '[' (0x5B) and '{' (0x7B) differ by 0x20 but are not letters.
        {"a[b a{b", {"a{b"}, false, 4},
        {"@`", {"`"}, false, 1},
        // A byte from 0x80 up never matches its other "case".
        {"caf\xc3\xa9 CAF\xc3\x89", {"caf\xc3\x89"}, false, 6},
        {"caf\xc3\xa9", {"caf\xc3\x89"}, false, 5},
        {pad + "zeta" + pad + "alpha", {"alpha", "zeta", "omega"}, false, 70},
        {pad + "ALPHA" + pad, {"beta", "alpha"}, false, 70},
        {pad + "ALPHA" + pad, {"beta", "alpha"}, true, 145},
        {"ab\0cd"s, {"b\0c"s}, true, 1},
        {"short", {"longer than the hay"}, false, 5},
        {"", {"abc"}, false, 0},
        {"abc", {}, false, 3},
        {"abc", {""}, false, 3},
        // A match ending on the last byte, past every full block.
        {pad + pad + "xyz", {"XYZ"}, false, 140},
    };
    for (const Kernel kernel : kKernels) {
        for (const FindCase& c : cases) {
            const NeedleSet set(c.needles, c.caseSen, kernel);
            EXPECT_EQ(set.find(c.hay.data(), 0, c.hay.size()), c.expected) << c.hay << " kernel " << int(kernel);
        }
    }
}

// Setting up many needles, most of them repeated in other letter cases, costs time in proportion.
TEST(FastNeedleSearch, ManyNeedlesSetUpInLinearTime) {
    constexpr std::size_t kFew = 4000;
    std::vector<std::string> needles;
    for (std::size_t i = 0; i < 16 * kFew; ++i)
        needles.push_back((i % 3 == 0 ? "T" : "t") + std::to_string(i / 2) + "x");
    // Copied before setUp runs, so that the copying is not timed with it.
    const std::vector<std::string> few(needles.begin(), needles.begin() + kFew);
    const auto setUp = [&](std::size_t count) {
        const std::vector<std::string>& some = count == kFew ? few : needles;
        const NeedleSet folded(some, false);
        const NeedleSet exact(some, true);
        // Carries the last number in the list: for 4000 needles the hay is "..T1999X..". The
        // folded set matches at 2, while the exact set finds nothing because its needles end in a
        // small x.
        const std::string hay = "..T" + std::to_string(count / 2 - 1) + "X..";
        EXPECT_EQ(folded.find(hay.data(), 0, hay.size()), 2u);
        EXPECT_EQ(exact.find(hay.data(), 0, hay.size()), hay.size());
    };
    EXPECT_LT(support::growthOfSixteenTimes(kFew, setUp), support::kLinearGrowthBound);
}

TEST(FastNeedleSearch, StaysInsideTheGivenRange) {
    const std::string hay = "xxabcxxabcxx";
    for (const Kernel kernel : kKernels) {
        const NeedleSet set({"abc"}, false, kernel);
        // Starting at 3 skips the match at 2, and the result counts from the start of hay, not
        // from 3.
        EXPECT_EQ(set.find(hay.data(), 3, hay.size()), 7u);
        EXPECT_EQ(set.find(hay.data(), 0, 4), 4u);  // "abc" does not end before 4
        EXPECT_EQ(set.find(hay.data(), 2, 5), 2u);
    }
}

TEST(FastNeedleSearch, KernelsAgreeWithTheSlowSearchOnRandomText) {
    std::mt19937 rng(7);
    const std::string alphabet = "aAbBzZ@`[{\x80\xc3\xa9\xe9 ,|\"\n";
    // Holds pairs such as '@' and '`' that differ by 0x20 without being letters, so folding too
    // many bytes shows up as a wrong match.
    for (int round = 0; round < 3000; ++round) {
        std::string hay(rng() % 300, ' ');
        for (char& c : hay) c = alphabet[rng() % alphabet.size()];
        // Now and then more needles than the wide kernel keeps in registers or in one group.
        std::vector<std::string> needles(1 + rng() % (round % 10 == 0 ? 40 : 4));
        for (std::string& n : needles) {
            n.resize(1 + rng() % 5);
            for (char& c : n) c = alphabet[rng() % alphabet.size()];
        }
        const bool caseSen = rng() % 2 == 0;
        // An empty hay has no offset to draw, and a remainder by zero is undefined.
        const std::size_t from = hay.empty() ? 0 : rng() % hay.size();
        // The slow search counts from the start of the suffix, so from is added back; a miss then
        // gives hay.size(), as the set does.
        const std::size_t expected = from + naiveFind(std::string_view(hay).substr(from), needles, caseSen);
        for (const Kernel kernel : kKernels) {
            const NeedleSet set(needles, caseSen, kernel);
            ASSERT_EQ(set.find(hay.data(), from, hay.size()), expected) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace tarnwick
