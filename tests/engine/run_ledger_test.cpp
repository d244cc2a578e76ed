/*
 * Drives a RunLedger through scripted calls and compares the pages it hands to a sink, the values
 * it returns and the hit count it leaves in the search state. The sink notes the state during the
 * hand-over and decides whether the run goes on, so the scripts also cover what happens after a
 * page. State and stop flag are shared by test, sink and ledger. A second test leaves the ledger
 * out and checks how page buckets store hits in segments and how their parts are joined.
 */
#include "engine/pages/run_ledger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "engine/pages/page_sink.h"

using namespace tarnwick;

namespace {

// What a sink saw of one page: why it ended, its hits' lines in page order, and the state the
// ledger left at the hand-over.
struct SeenPage {
    PageEnd end;
    std::vector<std::int64_t> lines;
    std::int64_t lastMFP;
    std::uint32_t lastMCI;
    bool autoStopped;
    std::uint32_t count;

    // Compares every member, so one EXPECT_EQ on the page vectors checks hits, resume point and
    // count together.
    bool operator==(const SeenPage&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SeenPage. It prints the number of hits rather than their lines, which keeps a failure on a full
// page readable.
void PrintTo(const SeenPage& p, std::ostream* out) {
    *out << "{end " << static_cast<int>(p.end) << ", " << p.lines.size() << " hits, resume " << p.lastMFP << ":"
         << p.lastMCI << (p.autoStopped ? " auto" : "") << ", count " << p.count << "}";
}

// Goes on after `goOn` pages (all when negative); on a stop page it clears the stop request, as the
// tool does, unless `clearStop` is false.
class RecordingSink final : public PageSink {
public:
    // Keeps references to the state and the stop flag, so both must outlive the sink.
    RecordingSink(const SearchState& state, std::atomic<bool>& stop, int goOn, bool clearStop)
        : state_(state), stop_(stop), goOn_(goOn), clearStop_(clearStop) {}

    bool page(PageParts parts, PageEnd end) override {
        // The state has to be copied here, during the call: when the run goes on, the ledger
        // starts the count anew and moves the resume point later.
        SeenPage seen{end, {}, state_.LastMFP, state_.LastMCI, state_.autoStopped, state_.ResultCnt};
        parts.forEachHit([&](const PageHit& hit, std::string_view bytes) {
            seen.lines.push_back(hit.facts.lineStart);
            // The bytes are derived from the line start, so a hit paired with another hit's bytes
            // shows up at once.
            EXPECT_EQ(bytes, bytesFor(hit.facts.lineStart)) << "a hit's bytes are not its own";
        });
        EXPECT_EQ(parts.hitCount(), seen.lines.size());
        pages.push_back(seen);
        // Left set, the request would end the following page too; the case with clearStop false
        // relies on that.
        if (end == PageEnd::Stop && clearStop_) stop_ = false;
        // With goOn 1 the first page returns true and lowers it to 0, and the second returns
        // false. A negative value never reaches 0 and goes on for good.
        if (goOn_ == 0) return false;
        if (goOn_ > 0) --goOn_;
        return true;
    }

    static std::string bytesFor(std::int64_t line) { return "<" + std::to_string(line) + ">"; }

    std::vector<SeenPage> pages;

private:
    const SearchState& state_;
    std::atomic<bool>& stop_;
    int goOn_;
    const bool clearStop_;
};

// One call on the ledger, or a row of them for AdmitMany. Rows are filled by position, so a step
// that expects false must spell out score and stopOrCount as well.
struct Step {
    enum Kind { Admit, AdmitMany, Chunk, ChunkEnd, End, Fail } kind;
    // The hit's line, the chunk's offset, the first line not yet examined, or the end of the data.
    std::int64_t at = 0;
    int score = 1;
    // ChunkEnd: the stop request as the chunk ends. AdmitMany: how many hits, 10 bytes apart.
    int stopOrCount = 0;
    // What admit or fullChunkEnd returns.
    bool returns = true;
};

// Uses the same spacing of 10 as AdmitMany, so both must change together: linesFrom(13, 3) gives
// 13, 23 and 33.
std::vector<std::int64_t> linesFrom(std::int64_t first, int count) {
    std::vector<std::int64_t> lines;
    for (int i = 0; i < count; ++i) lines.push_back(first + 10 * i);
    return lines;
}

struct LedgerCase {
    const char* name;
    // Resume points are split on a grid of chunkSize steps from here. With start 13 and chunks of
    // 10, offset 35 lies 22 past the start, which gives 33 and a rest of 2. An end of data before
    // the start, such as 5, gives 13 and 0.
    std::int64_t gridStart;
    std::int64_t chunkSize;
    int goOn;
    // When false, the request still stands after a stop page, so a single fullChunkEnd call hands
    // over a second, empty page with the same resume point.
    bool clearStop;
    std::vector<Step> steps;
    std::vector<SeenPage> pages;
    // The count after the last step. It covers only the hits since the last page after which the
    // run went on, hence 1 and not limit + 1 in the second case.
    std::uint32_t finalCount;
};

TEST(EngineRunLedger, PagesAndResumePoints) {
    const int limit = static_cast<int>(kResultLimit);
    const auto limitCount = static_cast<std::uint32_t>(kResultLimit);
    const std::vector<LedgerCase> cases = {
        {"the limit ends the window's run on the hit beyond it",
         0,
         100,
         0,
         true,
         {{Step::AdmitMany, 0, 1, limit}, {Step::Admit, 10005, 1, 0, false}, {Step::Admit, 10010, 1, 0, false}},
         {{PageEnd::Limit, linesFrom(0, limit), 10000, 5, true, limitCount}},
         limitCount},
        {"past the limit a going sink gets the next page from that hit on",
         0,
         100,
         -1,
         true,
         {{Step::AdmitMany, 0, 1, limit}, {Step::Admit, 10005}, {Step::End, 10100}},
         {{PageEnd::Limit, linesFrom(0, limit), 10000, 5, true, limitCount},
          {PageEnd::EndOfData, {10005}, 10100, 0, false, 1}},
         1},
        {"best score first, then file order",
         0,
         10,
         0,
         true,
         {{Step::Chunk, 0},
          {Step::Admit, 1, 1},
          {Step::Admit, 3, 3},
          {Step::Admit, 5, 1},
          {Step::Admit, 7, 3},
          {Step::Admit, 8, 2},
          {Step::End, 9}},
         {{PageEnd::EndOfData, {3, 7, 8, 1, 5}, 0, 9, false, 5}},
         5},
        {"a stop at a full chunk names the first line not examined",
         0,
         10,
         0,
         true,
         {{Step::Chunk, 0},
          {Step::Admit, 2},
          {Step::ChunkEnd, 10, 1, 0},
          {Step::Chunk, 10},
          {Step::Admit, 12},
          {Step::ChunkEnd, 18, 1, 1, false},
          {Step::Admit, 19, 1, 0, false}},
         {{PageEnd::Stop, {2, 12}, 10, 8, false, 2}},
         2},
        {"a stop the sink clears goes on with an empty count",
         0,
         10,
         -1,
         true,
         {{Step::Chunk, 0},
          {Step::Admit, 2},
          {Step::ChunkEnd, 10, 1, 1},
          {Step::Chunk, 10},
          {Step::Admit, 12},
          {Step::End, 15}},
         {{PageEnd::Stop, {2}, 10, 0, false, 1}, {PageEnd::EndOfData, {12}, 10, 5, false, 1}},
         1},
        {"a stop asked again inside a cut line ends the next page at once, where it stood",
         0,
         10,
         1,
         false,
         {{Step::Chunk, 0}, {Step::Admit, 3}, {Step::Chunk, 10}, {Step::ChunkEnd, 4, 1, 1, false}},
         {{PageEnd::Stop, {3}, 0, 4, false, 1}, {PageEnd::Stop, {}, 0, 4, false, 0}},
         0},
        {"resume points lie on a grid that starts at 13",
         13,
         10,
         0,
         true,
         {{Step::Chunk, 13},
          {Step::Admit, 14},
          {Step::ChunkEnd, 23, 1, 0},
          {Step::Chunk, 23},
          {Step::ChunkEnd, 35, 1, 1, false}},
         {{PageEnd::Stop, {14}, 33, 2, false, 1}},
         1},
        {"the limit on a grid that starts at 13",
         13,
         10,
         0,
         true,
         {{Step::AdmitMany, 13, 1, limit}, {Step::Admit, 10025, 1, 0, false}},
         {{PageEnd::Limit, linesFrom(13, limit), 10023, 2, true, limitCount}},
         limitCount},
        {"data that ends before the grid resumes at the grid",
         13,
         10,
         0,
         true,
         {{Step::End, 5}},
         {{PageEnd::EndOfData, {}, 13, 0, false, 0}},
         0},
        {"nothing is taken after the end",
         0,
         10,
         -1,
         true,
         {{Step::Admit, 4}, {Step::End, 8}, {Step::Admit, 9, 1, 0, false}, {Step::ChunkEnd, 10, 1, 1, false}},
         {{PageEnd::EndOfData, {4}, 0, 8, false, 1}},
         1},
        {"a failure drops the page",
         0,
         10,
         -1,
         true,
         {{Step::Admit, 4}, {Step::Fail}, {Step::Admit, 9, 1, 0, false}, {Step::End, 20}},
         {},
         0},
    };
    for (const LedgerCase& c : cases) {
        SearchState state;
        // Declared before the sink and the ledger, which both hold on to it.
        std::atomic<bool> stop{false};
        RecordingSink sink(state, stop, c.goOn, c.clearStop);
        RunLedger ledger(state, sink, 3, c.gridStart, c.chunkSize, &stop);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const auto admit = [&](std::int64_t line) {
                return ledger.admit(HitFacts{line, s.score, {}}, RecordingSink::bytesFor(line));
            };
            // Stays true for the calls that return nothing, which matches the default of
            // Step::returns.
            bool returned = true;
            switch (s.kind) {
                case Step::Admit: returned = admit(s.at); break;
                case Step::AdmitMany:
                    // The first refusal ends the admitting, because the && skips the remaining
                    // calls, and the step then reports false.
                    for (int k = 0; k < s.stopOrCount; ++k) returned = returned && admit(s.at + 10 * k);
                    break;
                case Step::Chunk: ledger.chunkStarts(s.at); break;
                case Step::ChunkEnd:
                    // Set before the call, since the ledger looks at the flag as the chunk ends. A
                    // 0 also withdraws an earlier request.
                    stop = s.stopOrCount != 0;
                    returned = ledger.fullChunkEnd(s.at);
                    break;
                case Step::End: ledger.endOfData(s.at); break;
                case Step::Fail: ledger.fail(); break;
            }
            EXPECT_EQ(returned, s.returns) << c.name << ", step " << i;
        }
        EXPECT_EQ(sink.pages, c.pages) << c.name;
        // Read after the last step, so it also shows that a failure leaves no count behind
        // although no page was handed over.
        EXPECT_EQ(state.ResultCnt, c.finalCount) << c.name;
    }
}

// Hits of these sizes in one bucket fill this many segments: a segment rolls over when the next hit
// would pass kSegmentBytes, and a larger hit gets one of its own; a hit never straddles two.
TEST(EngineRunLedger, PageStorageRollsSegments) {
    constexpr std::size_t kSeg = PageBucket::kSegmentBytes;
    struct RollCase {
        std::vector<std::size_t> sizes;
        std::size_t segments;
    };
    // kSeg - 1 and 1 fill a segment exactly and share it, while 2 would pass the bound by one byte
    // and opens another. The row in megabytes gives four segments only while kSegmentBytes is
    // below 5 MiB + 10 bytes; otherwise the last hit would fit behind the 5 MiB one. Empty hits
    // add nothing, so they share a segment that is exactly full.
    const RollCase cases[] = {
        {{10, 20, 30}, 1}, {{kSeg - 1, 1}, 1}, {{kSeg - 1, 2}, 2},
        {{kSeg, 1}, 2},    {{kSeg + 5, 3}, 2}, {{3 << 20, 3 << 20, 5 << 20, 10}, 4},
        {{0, kSeg, 0}, 1},
    };
    for (const RollCase& c : cases) {
        std::vector<PageBucket> buckets(2);
        std::string expected;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // Each hit gets its own letter, so bytes taken from a neighbour or joined in the wrong
            // order differ.
            const std::string bytes(c.sizes[i], static_cast<char>('a' + i));
            buckets[1].append(HitFacts{static_cast<std::int64_t>(i), 1, {}}, bytes);
            expected += bytes;
        }
        const std::string better = "<the best hit>";
        // Appended last and with the highest line, yet expected first: the order of the buckets
        // decides, not the time of appending or the line.
        buckets[0].append(HitFacts{99, 2, {}}, better);
        const PageBucket& bucket = buckets[1];
        EXPECT_EQ(bucket.segments().size(), c.segments) << c.sizes.size() << " hits";
        // An assertion, because the loop below indexes the hits by the row's sizes.
        ASSERT_EQ(bucket.hits().size(), c.sizes.size());
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(bucket.bytesOf(bucket.hits()[i]), std::string(c.sizes[i], static_cast<char>('a' + i))) << i;
        }
        for (std::size_t k = 0; k < bucket.segments().size(); ++k) {
            std::size_t held = 0;
            for (const PageHit& hit : bucket.hits()) held += hit.segment == k ? 1 : 0;
            // No segment may stay without a hit, and one larger than the bound must hold exactly
            // one, as nothing may be added behind an oversized hit.
            EXPECT_GE(held, 1u) << "segment " << k;
            if (bucket.segments()[k].size() > kSeg) {
                EXPECT_EQ(held, 1u) << "segment " << k;
            }
        }
        PageParts parts(buckets);
        EXPECT_EQ(parts.hitCount(), c.sizes.size() + 1);
        std::vector<std::int64_t> order;
        parts.forEachHit([&](const PageHit& hit, std::string_view) { order.push_back(hit.facts.lineStart); });
        EXPECT_EQ(order.front(), 99);
        // Has to come after the walk over the hits, since joining empties the parts. It also
        // checks the order within the second bucket, of which the walk looks at the front alone.
        EXPECT_EQ(parts.join(), better + expected);
        EXPECT_TRUE(parts.empty()) << "joining gives the memory back";
    }
}

}  // namespace
