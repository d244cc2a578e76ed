/*
 * Runs the candidate search over small in-memory dumps and compares the lines it yields with the
 * expected line indexes. A candidate may still lack the needle, as the CR case shows, but a line
 * whose title can hold one must not be dropped.
 */
#include "engine/fast/candidate_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

struct CandidateCase {
    Source source;
    std::string text;  // whole lines
    std::vector<std::string> needles;
    // When true, lines without a needle come back as well, such as "1,c,2" for the needle "a,b".
    bool everyLine;
    std::vector<std::size_t> lines;  // indexes of the candidate lines
};

TEST(FastCandidateLines, KeepsEveryLineWhoseTitleCanHoldANeedle) {
    const std::vector<CandidateCase> cases = {
        {Source::KAT, "a|alpha|\nb|beta|\nc|ALPHA|\n", {"alpha"}, false, {0, 2}},
        {Source::KAT, "a|x|\nb|y|\n", {"zzz"}, false, {}},
        {Source::KAT, "a|x|\n\nb|al\"\"pha|\n", {"alpha"}, false, {}},  // quotes are title bytes here
        {Source::TPB, "1,\"Hello, World\",2\n3,\"\",4\n", {"zzz"}, false, {}},
        {Source::TPB, "1,x,2\n1,al\"\"pha,2\n", {"alpha"}, false, {1}},
        {Source::TPB, "1,x,2\n1,al\"pha\",2\n", {"alpha"}, false, {1}},
        {Source::TPB, "1,\"\"\"q\"\"\",2\n", {"zzz"}, false, {}},           // runs that touch separators
        {Source::TPB, "1,\"x\",y\"\r\n1,x\"\rz,2\n", {"zzz"}, false, {1}},  // CR LF ends the line
        {Source::TPB, "1,\"a,\"b,2\n1,c,2\n", {"a,b"}, true, {0, 1}},
        {Source::TPB, "1,q,2\n", {}, false, {}},
    };
    for (const CandidateCase& c : cases) {
        // With false, the needle alpha also finds ALPHA, as the first case expects.
        const NeedleSet needles(c.needles, false);
        CandidateLines lines(c.source, needles, c.everyLine, c.text.data(), 0, c.text.size());
        std::vector<std::size_t> found;
        std::size_t start = 0;
        std::size_t lineFeed = 0;
        while (lines.next(start, lineFeed)) {
            // Both offsets index the whole text: start follows a line feed or is 0, and lineFeed
            // is the line's own end.
            ASSERT_EQ(c.text[lineFeed], '\n');
            ASSERT_TRUE(start == 0 || c.text[start - 1] == '\n');
            // The line feeds before start give the line's index: in the first case the third line
            // starts at offset 17, after two of them.
            std::size_t index = 0;
            for (std::size_t i = 0; i < start; ++i) index += c.text[i] == '\n';
            found.push_back(index);
        }
        EXPECT_EQ(found, c.lines) << c.text;
    }
}

}  // namespace
}  // namespace tarnwick
