/*
 * Writes small dumps to disk, scans them whole and compares the hashes, page texts, hit count and
 * resume point with a shared table. One test scans each dump in a single run at each chunk size
 * and expects the same page every time. The other stops each run early, puts the returned lastMFP
 * and lastMCI into the next request and expects the joined runs to show each hit once. Both rest
 * on one rule: where a chunk ends must not change what is found.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan_support.h"

using namespace std::string_literals;
using tarnwick::Source;
using namespace tarnwick::testing;

namespace {

// Chunk sizes that put chunk ends everywhere in small dumps, and the real one.
const std::vector<std::int64_t> kChunkSizes = {1, 2, 3, 5, 7, 16, 61, tarnwick::kChunkSize};

// Ten category flags with just the given indexes set; an empty list leaves them all false, which
// the table uses for a scan without hits. An index must lie in 0 to 9, as the array access is
// unchecked.
std::array<bool, 10> only(std::initializer_list<int> indexes) {
    std::array<bool, 10> flags{};
    for (int i : indexes) flags[static_cast<std::size_t>(i)] = true;
    return flags;
}

// One dump, its search and what the scan must give. An empty string in hashes is a hit with an
// empty hash: the KAT line |matrix| is such a hit, while a TPB line without a hash gives none.
struct DumpCase {
    std::string name;
    Source source;
    // May hold NUL bytes. Such literals need the s suffix, as a plain one would end at the first
    // NUL.
    std::string content;
    std::string query;
    // Covers excluded words too: with it off, ~LIVE drops the title "MATRIX live".
    bool caseSen;
    // In these cases flag 0 alone lets lines of different categories through, even one whose
    // category is empty. Other flags want the exact text: under flag 1 "Movies" passes, but
    // "Movies" with a carriage return does not.
    std::array<bool, 10> categories;
    std::vector<std::string> hashes;     // page order
    std::vector<std::string> pageHas;    // texts the page must hold
    std::vector<std::string> pageLacks;  // texts it must not hold
};

// The first case shows the page order: for "alpha beta gamma", h2 and h4 hold all three words, h6
// two, and h1, h3 and h5 one each. Equal scores keep file order, so the page reads h2, h4, h6, h1,
// h3, h5.
const std::vector<DumpCase>& dumpCases() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for both tests.
    static const std::vector<DumpCase> cases = {
        {"ranking by score, file order within a score",
         Source::KAT,
         katLine("h1", "gamma only") + katLine("h2", "alpha beta gamma") + katLine("h3", "beta x") +
             katLine("h4", "Gamma Alpha Beta") + katLine("h5", "alpha") + katLine("h6", "alpha gamma"),
         "alpha beta gamma",
         false,
         only({0}),
         {"h2", "h4", "h6", "h1", "h3", "h5"},
         {},
         {}},
        {"blank and short lines never repeat a hit",
         Source::KAT,
         katLine("h1", "matrix one") + "\n\n" + "h2|\n" + "short\n" + "|matrix|\n",
         "matrix",
         false,
         only({0}),
         {"h1", ""},
         {},
         {}},
        {"a short line shows none of an earlier line's facts",
         Source::KAT,
         katLine("h1", "matrix one") + "h2|matrix two|Movies|\n",
         "matrix",
         false,
         only({0}),
         {"h1", "h2"},
         {"seeds:  | peers:  | size:  | type: Movies | files:  | verified: no | date:  | "},
         {}},
        {"last line without line feed",
         Source::KAT,
         katLine("h1", "matrix one") + "h2|matrix two|Movies|",
         "matrix",
         false,
         only({0}),
         {"h1", "h2"},
         {},
         {}},
        {"last line without line feed whose title is not a stored field",
         Source::KAT,
         katLine("h1", "matrix one") + "h2|matrix two",
         "matrix",
         false,
         only({0}),
         {"h1"},
         {},
         {}},
        {"single line without any line feed",
         Source::BIT,
         "B1|The Matrix|Video Movies|http://x/|",
         "matrix",
         false,
         only({0}),
         {"B1"},
         {},
         {}},
        {"carriage returns are text",
         Source::KAT,
         "h1|matrix\r|Movies|\r\n"
         "h2|matrix|Movies\r|\r\n",
         "matrix",
         false,
         only({1}),
         {"h1"},
         {"matrix</b>\r</a>"},
         {}},
        {"categories",
         Source::KAT,
         katLine("m", "matrix m", "Movies") + katLine("t", "matrix t", "TV") + katLine("x", "matrix x", "XXX") +
             katLine("l", "matrix l", "movies"),
         "matrix",
         false,
         only({2, 9}),
         {"t", "x"},
         {},
         {}},
        {"case mode on",
         Source::KAT,
         katLine("h1", "The Matrix") + katLine("h2", "the matrix") + katLine("h3", "MATRIX"),
         "matrix ~MATRIX",
         true,
         only({0}),
         {"h2"},
         {},
         {}},
        {"case mode off",
         Source::KAT,
         katLine("h1", "The Matrix") + katLine("h2", "the matrix") + katLine("h3", "MATRIX live"),
         "matrix ~LIVE",
         false,
         only({0}),
         {"h1", "h2"},
         {},
         {}},
        {"a lone tilde excludes nothing",
         Source::KAT,
         katLine("h1", "The Matrix"),
         "matrix ~",
         false,
         only({0}),
         {"h1"},
         {},
         {}},
        {"unconvertible size and date are shown and counted",
         Source::KAT,
         "h1|matrix|Movies|||abc||1|2|3|<never>|1|\n" + katLine("h2", "matrix two"),
         "matrix",
         false,
         only({0}),
         {"h1", "h2"},
         {"size: abc | ", "date: &lt;never&gt; | "},
         {}},
        {"nul bytes are matched but not shown",
         Source::KAT,
         "h1|mat\0rix|Movies|||5||1|2|3|4|1|\n"s + katLine("h2", "matrix"),
         "rix",
         false,
         only({0}),
         {"h1", "h2"},
         {"mat<b>rix</b>"},
         {"\0"s}},
        {"tpb stray quote is over at the line end",
         Source::TPB,
         "1,\"stray matrix,1,1,Video,Movies,u,H1,d,\n"
         "2,matrix two,5,1,Video,Movies,u,H2,d,\n"
         "3,\"quoted, matrix\",5,1,Video,Movies,u,H3,d,\n",
         "matrix",
         false,
         only({0}),
         {"H2", "H3"},
         {"quoted, <b>matrix</b>"},
         {}},
        {"tpb hit without info hash is not counted",
         Source::TPB,
         "1,matrix one,5,1,Video,Movies,u,,d,\n"
         "2,matrix two,5,1,Video,Movies,u,H2,d,\n"
         "3,matrix three,5,\n",
         "matrix",
         false,
         only({0}),
         {"H2"},
         {},
         {}},
        {"tpb categories",
         Source::TPB,
         "1,matrix a,5,1,Video,HD - Movies,u,A,d,\n"
         "2,matrix b,5,1,Other,E-books,u,B,d,\n"
         "3,matrix c,5,1,Audio,Music,u,C,d,\n",
         "matrix",
         false,
         only({7}),
         {"B"},
         {},
         {}},
        {"bit category rewrite stays with its line",
         Source::BIT,
         "B1|matrix one|Video Movies|http://x/1|\n"
         "B2|matrix two|\n"
         "B3|matrix three|Audio|ftp://x|\n",
         "matrix",
         false,
         only({0}),
         {"B1", "B2", "B3"},
         {"type: Video - Movies | ", "<b>matrix</b> two</a><br />type:  | <a href='' target",
          "type: Audio | <a href='' target"},
         {}},
        {"bit categories",
         Source::BIT,
         "B1|matrix one|Video Movies|http://x/1|\n"
         "B2|matrix two|Video Anime|http://x/2|\n"
         "B3|matrix three|Software|http://x/3|\n",
         "matrix",
         false,
         only({2, 4}),
         {"B1", "B3"},
         {},
         {}},
        {"no hit", Source::KAT, katLine("h1", "nothing here"), "matrix", false, only({0}), {}, {}, {}},
        {"empty dump", Source::KAT, "", "matrix", false, only({0}), {}, {}, {}},
        {"no category flag set", Source::KAT, katLine("h1", "matrix"), "matrix", false, only({}), {}, {}, {}},
    };
    return cases;
}

// Sets up a run from the start of the dump. It leaves resume, lastMFP and lastMCI alone; the chain
// test fills them in between its runs.
ScanRequest requestFor(const DumpCase& c, const std::string& path, std::int64_t chunk) {
    ScanRequest request;
    request.source = c.source;
    request.path = path;
    request.query = c.query;
    request.caseSen = c.caseSen;
    request.categories = c.categories;
    request.chunkSize = chunk;
    return request;
}

// With chunks of one byte every line is cut at every position, while the largest size takes a
// whole dump at once. Agreement between them shows that state carried over a chunk end is
// complete.
TEST(EngineScan, SmallDumpsAtEveryChunkSize) {
    TempDir dir;
    for (const auto& c : dumpCases()) {
        const std::string path = dir.write("dump", c.content);
        const auto size = static_cast<std::int64_t>(c.content.size());
        std::optional<std::string> firstPage;
        for (std::int64_t chunk : kChunkSizes) {
            const ScanResult r = runOnce(requestFor(c, path, chunk));
            // The page for chunk size 1 becomes the reference. A missing page is turned into a
            // fixed text, so that no page at one size and a page at another count as different.
            if (!firstPage) firstPage = r.page.value_or("<none>");
            EXPECT_EQ(r.page.value_or("<none>"), *firstPage) << c.name << " chunk " << chunk;
            EXPECT_EQ(hashesOf(r.page), c.hashes) << c.name << " chunk " << chunk;
            EXPECT_EQ(r.count, c.hashes.size()) << c.name;
            EXPECT_FALSE(r.autoStopped);
            EXPECT_TRUE(r.messages.empty()) << c.name;
            // The end of the file is the resume point, on the chunk grid.
            EXPECT_EQ(r.lastMFP + r.lastMCI, size) << c.name << " chunk " << chunk;
            // lastMFP is the start of a chunk and lastMCI the offset inside it, so each position
            // has just one form. With chunks of 7, a 20-byte dump ends at 14 + 6 and a 14-byte one
            // at 14 + 0, not 7 + 7.
            EXPECT_EQ(r.lastMFP % chunk, 0) << c.name;
            EXPECT_LT(r.lastMCI, chunk) << c.name;
        }
        ASSERT_TRUE(firstPage);
        // One page is enough for the text checks, since the pages of the other chunk sizes were
        // compared with it above.
        for (const auto& text : c.pageHas)
            EXPECT_NE(firstPage->find(text), std::string::npos) << c.name << ": " << text;
        for (const auto& text : c.pageLacks) EXPECT_EQ(firstPage->find(text), std::string::npos) << c.name;
    }
}

// A hit lost or shown twice where one run ends and the next begins changes the collected list,
// whatever chunk size put the seam there.
TEST(EngineScan, StopAndResumeChainsShowEveryHitOnce) {
    TempDir dir;
    for (const auto& c : dumpCases()) {
        const std::string path = dir.write("dump", c.content);
        const auto size = static_cast<std::int64_t>(c.content.size());
        std::vector<std::string> expected = c.hashes;
        // Each run makes a page of its own, so the joined hashes need not follow the order of a
        // single full page. Sorting both sides removes that difference but still shows duplicates.
        std::sort(expected.begin(), expected.end());
        for (std::int64_t chunk : {1, 2, 3, 7, 16}) {
            ScanRequest request = requestFor(c, path, chunk);
            std::vector<std::string> hashes;
            // Stop after the first chunk of each run; wait longer while a long line gives no progress.
            std::int64_t wait = 0;
            // Resume point of the run before. A run may stand still but must not go back.
            std::int64_t position = 0;
            // The limit on runs keeps a scan that stops moving forward from looping forever.
            for (int run = 0; run < 10000; ++run) {
                // The stop point is counted from the chunk where this run begins: 0 for the first
                // run, lastMFP for a resumed one.
                request.onChunk = stopAtChunk((request.resume ? request.lastMFP : 0) + wait * chunk);
                const ScanResult r = runOnce(request);
                const auto found = hashesOf(r.page);
                hashes.insert(hashes.end(), found.begin(), found.end());
                ASSERT_FALSE(r.autoStopped);
                // A resumed run must stay on the chunk grid of the run before, so lastMFP moves by
                // whole chunks only.
                ASSERT_EQ(r.lastMFP % chunk, (request.resume ? request.lastMFP : 0) % chunk);
                ASSERT_LT(r.lastMCI, chunk);
                const std::int64_t next = r.lastMFP + r.lastMCI;
                ASSERT_GE(next, position) << c.name;
                // The chain is done when the resume point is the file size; for the empty dump
                // that holds after the first run.
                if (next == size) break;
                // Without progress the wait grows 0, 1, 3, 7, 15 and so on, so even a line of many
                // chunks is passed after a few tries. Any progress sets it back to 0.
                wait = next == position ? wait * 2 + 1 : 0;
                position = next;
                request.resume = true;
                // The two values belong together: lastMFP alone would go back to the start of the
                // chunk and could show hits again.
                request.lastMFP = r.lastMFP;
                request.lastMCI = r.lastMCI;
            }
            std::sort(hashes.begin(), hashes.end());
            EXPECT_EQ(hashes, expected) << c.name << " chunk " << chunk;
        }
    }
}

}  // namespace
