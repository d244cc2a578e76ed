#include "engine/fast/quote_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

struct QuoteCase {
    std::string text;
    std::size_t expected;
};

TEST(FastQuoteSearch, FindsAQuoteBetweenTwoFieldBytes) {
    const std::string pad(40, 'x');
    const std::vector<QuoteCase> cases = {
        {"1,\"Hello, World\",2\n", 19},  // quotes next to separators only
        {"1,ab\"\"cd,2\n", 4},
        {"1,\"\"\"q\"\"\",2\n", 3},  // the second quote of a run that starts at a separator
        {"\"x", 2},                  // a neighbour outside the range counts as a line end
        {"x\"", 2},
        {"x\"y", 1},
        {"\n\"y", 3},
        {pad + ",\"" + pad + "\"," + pad + "a\"b", 125},
    };
    for (const QuoteCase& c : cases) {
        EXPECT_EQ(findInnerQuote(c.text.data(), 0, c.text.size(), Kernel::Avx2), c.expected) << c.text;
        EXPECT_EQ(findInnerQuote(c.text.data(), 0, c.text.size(), Kernel::Portable), c.expected) << c.text;
    }
}

TEST(FastQuoteSearch, WideAndPlainKernelsAgree) {
    std::mt19937 rng(5);
    const std::string alphabet = "\"\",\nab";
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 200, ' ');
        for (char& c : text) c = alphabet[rng() % alphabet.size()];
        const std::size_t from = text.empty() ? 0 : rng() % text.size();
        ASSERT_EQ(findInnerQuote(text.data(), from, text.size(), Kernel::Avx2),
                  findInnerQuote(text.data(), from, text.size(), Kernel::Portable))
            << "round " << round;
    }
}

}  // namespace
}  // namespace tarnwick
