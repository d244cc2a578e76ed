/*
 * Checks where a stopped, finished or resumed scan says it can go on, and what a run takes up
 * while it is under way. Small dumps with known line offsets are scanned in chunks of a few bytes,
 * and a hook called for each chunk asks for a stop or changes a flag. The first test compares
 * hits, resume point and read position with a table; the others cover a case mode switched during
 * the run and a custom page format.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "scan_support.h"

using tarnwick::Source;
using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Lines [0,18) [18,36) [36,84) [84,102): the third is longer than several chunks of 10 bytes.
const std::string kDump =
    "A|matrix a|Video|\n"
    "B|matrix b|Video|\n"
    "C|matrix c|Video|" +
    std::string(30, 'x') +
    "\n"
    "D|matrix d|Video|\n";

struct StopCase {
    std::string name;
    std::int64_t chunkSize;
    bool resume;
    std::int64_t fromMFP;
    std::uint32_t fromMCI;
    // Offset of the chunk during which the stop is asked; -1 matches no chunk, so the run goes to
    // the end.
    std::int64_t stopAtChunk;
    std::vector<std::string> hashes;
    std::int64_t lastMFP;
    std::uint32_t lastMCI;
    // Start of the last chunk reached. It can lie well past the resume point: a stop at chunk 50
    // inside the long line leaves 50 here but resumes at 30:6, the line's start at 36.
    std::int64_t magFilePos;
};

TEST(EngineScanResume, StopPoints) {
    // A stop takes effect once its full chunk is done: at chunk 10 the bytes up to 20 are read,
    // line A ended at 18, so the point is 10:8. The chunk at 100 has just 2 bytes, so a stop there
    // changes nothing. Resuming at 13:5 also means byte 18, but the grid is then 13, 23 up to 93,
    // and the end at 102 becomes 93:9.
    const std::vector<StopCase> cases = {
        {"stop in the first chunk, no line ended", 10, false, 0, 0, 0, {}, 0, 0, 0},
        {"stop after the first line", 10, false, 0, 0, 10, {"A"}, 10, 8, 10},
        {"stop where a long line begins", 10, false, 0, 0, 30, {"A", "B"}, 30, 6, 30},
        {"stop inside a long line names its start", 10, false, 0, 0, 50, {"A", "B"}, 30, 6, 50},
        {"stop after the long line", 10, false, 0, 0, 80, {"A", "B", "C"}, 80, 4, 80},
        {"stop in the last short chunk is too late", 10, false, 0, 0, 100, {"A", "B", "C", "D"}, 100, 2, 100},
        {"line end on the last byte of a chunk", 18, false, 0, 0, 0, {"A"}, 18, 0, 0},
        {"resume then stop at once inside a line", 10, true, 30, 6, 30, {}, 30, 6, 30},
        {"resume keeps its own grid", 10, true, 10, 8, 20, {}, 10, 8, 20},
        {"resume continues at the saved line", 10, true, 10, 8, 40, {"B"}, 30, 6, 40},
        {"resume runs to the end", 10, true, 30, 6, -1, {"C", "D"}, 100, 2, 100},
        {"resume on a shifted grid", 10, true, 13, 5, -1, {"B", "C", "D"}, 93, 9, 93},
        {"resume at the end shows nothing", 10, true, 100, 2, -1, {}, 100, 2, 100},
        {"resume past the end shows nothing", 10, true, 200, 0, -1, {}, 200, 0, 200},
    };
    TempDir dir;
    const std::string path = dir.write("dump", kDump);
    for (const auto& c : cases) {
        ScanRequest request;
        request.source = Source::BIT;
        request.path = path;
        request.query = "matrix";
        request.chunkSize = c.chunkSize;
        request.resume = c.resume;
        request.lastMFP = c.fromMFP;
        request.lastMCI = c.fromMCI;
        request.onChunk = stopAtChunk(c.stopAtChunk);
        const ScanResult r = runOnce(request);
        EXPECT_EQ(hashesOf(r.page), c.hashes) << c.name;
        EXPECT_EQ(r.count, c.hashes.size()) << c.name;
        EXPECT_EQ(r.lastMFP, c.lastMFP) << c.name;
        EXPECT_EQ(r.lastMCI, c.lastMCI) << c.name;
        EXPECT_EQ(r.magFilePos, c.magFilePos) << c.name;
        // Set for the result limit alone, which a stop request must not be mistaken for.
        EXPECT_FALSE(r.autoStopped) << c.name;
    }
}

TEST(EngineScanResume, CaseModeIsReadForEveryTitle) {
    TempDir dir;
    // One line per chunk of 18 bytes; the case mode turns on while the third chunk is scanned.
    const std::string path = dir.write("dump",
                                       "A|MATRIX a|Video|\n"
                                       "B|matrix b|Video|\n"
                                       "C|MATRIX c|Video|\n"
                                       "D|matrix d|Video|\n");
    ScanRequest request;
    request.source = Source::BIT;
    request.path = path;
    request.query = "matrix";
    request.chunkSize = 18;
    // The hook runs before the titles of its chunk are compared, so the line at 36 already needs
    // the exact case: C is dropped and D still matches, while A was found before the switch.
    request.onChunk = [](std::int64_t offset, RunFlags& flags) { flags.caseSen = offset >= 36; };
    const std::optional<std::string> page = runOnce(request).page;
    EXPECT_EQ(hashesOf(page), (std::vector<std::string>{"A", "B", "D"}));
}

// A page format sees each hit's slots as split, the plain title among them, and the page is the
// formats' bytes in ranking order.
TEST(EngineScanResume, FormatGetsRawRecordsInPageOrder) {
    class RawFormat final : public HitFormat {
    public:
        // Adds to what `out` holds and writes the plain title from slot 1 beside the highlighted
        // one, so a mix-up of the two would show.
        void append(const FoundHit& hit, std::string& out) const override {
            out += std::to_string(hit.score) + "|" + std::string(sourceCode(hit.source)) + "|" +
                   std::string(hit.record.field(0)) + "|" + std::string(hit.record.field(1)) + "|" +
                   std::string(hit.record.field(2)) + "|" + hit.highlighted + "\n";
        }
    };
    TempDir dir;
    const std::string path = dir.write("dump",
                                       "B1|one matrix|Video Movies|http://x/1|\n"
                                       "B2|matrix reloaded|Video TV|http://x/2|\n"
                                       "B3|nothing|Video TV|http://x/3|\n");
    // Declared outside the loop because the request keeps just a pointer to it, which must stay
    // valid during the run.
    const RawFormat format;
    for (const auto examiner : {ScanTuning::Examiner::Plain, ScanTuning::Examiner::Fast}) {
        ScanRequest request;
        request.source = Source::BIT;
        request.path = path;
        // The words stand in the opposite order to the title of B2, which must still match both.
        request.query = "reloaded matrix";
        request.examiner = examiner;
        request.format = &format;
        const ScanResult r = runOnce(request);
        // B2 contains both words and scores 2, so it comes before B1 with 1 although it is later
        // in the file; B3 has neither word and is left out.
        EXPECT_EQ(r.page,
                  "2|BIT|B2|matrix reloaded|Video TV|<b>matrix</b> <b>reloaded</b>\n"
                  "1|BIT|B1|one matrix|Video Movies|one <b>matrix</b>\n");
        EXPECT_TRUE(r.messages.empty());
    }
}

}  // namespace
