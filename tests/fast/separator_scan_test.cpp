/*
 * Compares findSeparators and findSpecials with plain byte-by-byte loops on random lines. Each
 * test runs the portable kernel and whichever one runnableKernel returns for Avx2, passes a bound
 * and a stack array, and compares the filled part of that array with the loop's positions. The
 * generators start from fixed seeds, so the same lines come back on every run as long as the order
 * of the rng() calls stays unchanged.
 */
#include "engine/fast/separator_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Positions come out ascending and stop at `most`, so a bound of 0 gives an empty list even when
// the line has separators.
std::vector<std::size_t> naiveSeparators(std::string_view line, char separator, std::size_t most) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < line.size() && found.size() < most; ++i) {
        if (line[i] == separator) found.push_back(i);
    }
    return found;
}

// Every length around the wide kernel's 64-byte blocks and its overlapping last block, separators
// sparse and dense, at the edges too, and every bound on their number.
TEST(FastSeparatorScan, FindsTheFirstSeparatorsOfEveryLength) {
    std::mt19937 rng(5);
    for (const Kernel kernel : {Kernel::Portable, runnableKernel(Kernel::Avx2)}) {
        for (std::size_t length = 0; length <= 130; ++length) {
            for (int round = 0; round < 12; ++round) {
                std::string line(length, 'x');
                // About one byte in `density` becomes a separator: rounds 0, 4 and 8 use 2, rounds
                // 1, 5 and 9 use 9, the rest 40.
                const unsigned density = round % 4 == 0 ? 2 : round % 4 == 1 ? 9 : 40;
                for (char& c : line) {
                    if (rng() % density == 0) c = '|';
                }
                if (round == 3 && length > 0) line.front() = line.back() = '|';
                // The random bound is 0 to 13, so the 16 slots of `at` hold any permitted result.
                const std::size_t most = round < 6 ? 12 : rng() % 14;
                std::size_t at[16];
                const std::size_t count = findSeparators(line, '|', most, at, kernel);
                EXPECT_EQ(std::vector<std::size_t>(at, at + count), naiveSeparators(line, '|', most))
                    << "kernel " << static_cast<int>(kernel) << ", most " << most << ": " << line;
            }
        }
    }
}

// The same for separators and quotes from any start: what a quoted line's split visits.
TEST(FastSeparatorScan, FindsTheSpecialsFromAnyStart) {
    std::mt19937 rng(9);
    for (const Kernel kernel : {Kernel::Portable, runnableKernel(Kernel::Avx2)}) {
        for (std::size_t length = 0; length <= 200; ++length) {
            for (int round = 0; round < 8; ++round) {
                std::string line(length, 'x');
                const unsigned density = round % 3 == 0 ? 2 : round % 3 == 1 ? 9 : 40;
                for (char& c : line) {
                    if (rng() % density == 0) c = rng() % 2 == 0 ? ',' : '"';
                }
                // The start may equal the length, which leaves an empty range to search.
                const std::size_t from = length == 0 ? 0 : rng() % (length + 1);
                const std::size_t most = round < 4 ? 32 : rng() % 34;
                std::vector<std::size_t> expected;
                for (std::size_t i = from; i < line.size() && expected.size() < most; ++i) {
                    if (line[i] == ',' || line[i] == '"') expected.push_back(i);
                }
                std::size_t at[40];
                const std::size_t count = findSpecials(line, from, ',', most, at, kernel);
                EXPECT_EQ(std::vector<std::size_t>(at, at + count), expected)
                    << "kernel " << static_cast<int>(kernel) << ", from " << from << ", most " << most << ": " << line;
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
