/*
 * Checks that a search cut into pages by the result limit or by stops shows each counted hit once
 * and in file order. A generator writes a dump and notes the hits a correct scan must find; a
 * chain of runs then starts each run at the resume point the previous one left and collects the
 * hashes shown. Further tests pin down single pages: the exact stop on the hit beyond the limit,
 * matches that do not count, and a file that ends on a chunk boundary.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan_support.h"

using tarnwick::Source;
using namespace tarnwick::testing;

namespace {

// The two vectors run in parallel: entry i of both describes the same hit. An index equal to the
// number of hits shown so far therefore gives the next hit's line start.
struct GeneratedDump {
    std::string content;
    std::vector<std::string> hits;         // hashes of the counted hits, file order
    std::vector<std::int64_t> hitOffsets;  // their line starts
};

// Deterministic dump of `lines` lines of varied length; about two lines in three match "matrix"
// unless `every` says otherwise; a line that crosses a multiple of `forceAt` always matches.
// TPB: some matching lines have no info hash and are not counted.
GeneratedDump generate(Source source, int lines, int every, std::int64_t forceAt, std::size_t padScale) {
    GeneratedDump dump;
    std::uint32_t seed = 12345;
    // The multiplication wraps at 32 bits, and the result takes 16 middle bits, 0 to 65535. The
    // content depends on the order of the draws, so an added or moved call changes the dump from
    // that line on.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < lines; ++i) {
        const std::string hash = "H" + std::to_string(i);
        const std::string pad(next() % padScale, 'p');
        // Takes the hash and the padding already drawn, so a line can be built a second time as a
        // hit without another draw.
        auto build = [&](bool hit, bool withHash) {
            const std::string title = (hit ? "Some Matrix Title " : "Other Film ") + std::to_string(i);
            switch (source) {
                case Source::KAT: return hash + "|" + title + "|Movies|" + pad + "||1048576||1|2|3|1451649600|1|\n";
                case Source::TPB:
                    // The quoted title holds a comma, so a reader that splits at plain commas
                    // would find the hash in the wrong field.
                    return std::to_string(i) + ",\"" + title + ", quoted\",1024,1,Video,Movies,\"" + pad + "\"," +
                           (withHash ? hash : "") + ",2010-01-01,\n";
                case Source::BIT: return hash + "|" + title + "|Video Movies|http://x/" + pad + "|\n";
            }
            return std::string();
        };
        bool hit = every == 0 ? next() % 3 != 0 : i % every == 0;
        const bool withHash = source != Source::TPB || next() % 5 != 0;
        std::string line = build(hit, withHash);
        const auto start = static_cast<std::int64_t>(dump.content.size());
        const auto end = start + static_cast<std::int64_t>(line.size());
        // Compares the chunk of the first byte with that of the last, hence `end - 1`: with 100, a
        // line over [90,100) does not cross, one over [90,101) does. The rebuilt line starts at
        // the same place and is 7 bytes longer, so it still crosses.
        if (!hit && forceAt > 0 && start / forceAt != (end - 1) / forceAt) {
            hit = true;
            line = build(true, withHash);
        }
        // A match without a hash stays in the content but is not expected on a page.
        if (hit && withHash) {
            dump.hits.push_back(hash);
            // Taken before the line is appended, while the size is still the line's start.
            dump.hitOffsets.push_back(static_cast<std::int64_t>(dump.content.size()));
        }
        dump.content += line;
    }
    return dump;
}

// Follows MORE (and RESUME) from the start to the end of the file; checks every page on the way.
void checkChain(const std::string& name, Source source, const std::string& path, const GeneratedDump& dump,
                std::int64_t chunk, bool stopEveryRun) {
    const auto size = static_cast<std::int64_t>(dump.content.size());
    ScanRequest request;
    request.source = source;
    request.path = path;
    request.query = "matrix";
    request.chunkSize = chunk;
    std::vector<std::string> shown;
    // With stops: STOP during the first chunk of each run, later while a long line gives no progress.
    std::int64_t wait = 0;
    std::int64_t previous = 0;
    for (int run = 0; run < 20000; ++run) {
        // Stops the test when a run that waits ever longer still makes no progress.
        ASSERT_LT(wait, 1 << 16) << name << ": no progress";
        const std::int64_t start = request.resume ? request.lastMFP : 0;
        // Counted from the run's own start, because chunk offsets lie on the grid of the resume
        // point.
        if (stopEveryRun) request.onChunk = stopAtChunk(start + wait * chunk);
        const ScanResult r = runOnce(request);
        const auto hashes = hashesOf(r.page);
        ASSERT_EQ(r.count, hashes.size()) << name;
        ASSERT_LE(r.count, tarnwick::kResultLimit) << name;
        shown.insert(shown.end(), hashes.begin(), hashes.end());
        // A resume point must stay on the grid its run began on; as the chain starts at 0, this
        // means multiples of the chunk size.
        ASSERT_EQ(r.lastMFP % chunk, start % chunk) << name;
        // Keeps the split unique: a rest as long as a chunk would belong to the next grid
        // position.
        ASSERT_LT(r.lastMCI, chunk) << name;
        const std::int64_t point = r.lastMFP + r.lastMCI;
        if (r.autoStopped) {
            // Stopped at once on the hit beyond the limit: the next run starts on its line.
            ASSERT_EQ(r.count, tarnwick::kResultLimit) << name;
            // Guards the index below, and says that a limit stop requires one more hit to exist.
            ASSERT_LT(shown.size(), dump.hits.size()) << name;
            ASSERT_EQ(point, dump.hitOffsets[shown.size()]) << name << " page " << run;
        } else if (!stopEveryRun || point == size) {
            // Without stops, a run that stays within the limit has to reach the end; a stopped run
            // may end earlier.
            ASSERT_EQ(point, size) << name;
        }
        if (point == size && !r.autoStopped) {
            // Resuming after the end shows nothing again.
            request.resume = true;
            request.lastMFP = r.lastMFP;
            request.lastMCI = r.lastMCI;
            const ScanResult again = runOnce(request);
            EXPECT_FALSE(again.page.has_value()) << name;
            EXPECT_EQ(again.count, 0u) << name;
            break;
        }
        ASSERT_GE(point, previous) << name;
        ASSERT_TRUE(stopEveryRun || point > previous) << name << ": no progress";
        // While the point stands still the wait grows 0, 1, 3, 7, so the stop soon falls behind
        // even a line many chunks long. Any progress sets it back to 0.
        wait = point == previous ? wait * 2 + 1 : 0;
        previous = point;
        request.resume = true;
        request.lastMFP = r.lastMFP;
        request.lastMCI = r.lastMCI;
    }
    // A hit lost, shown twice or out of order at a page change makes the lists differ.
    EXPECT_EQ(shown, dump.hits) << name;
}

TEST(EngineScanLimit, MoreChainsShowEveryHitOnceOnSmallChunks) {
    TempDir dir;
    struct Case {
        Source source;
        std::int64_t chunk;
        std::size_t padScale;
    };
    for (const Case c : {Case{Source::KAT, 4096, 300}, Case{Source::KAT, 97, 300}, Case{Source::TPB, 1000, 200},
                         Case{Source::BIT, 333, 900}, Case{Source::BIT, 1, 50}}) {
        const GeneratedDump dump = generate(c.source, c.chunk == 1 ? 2200 : 4000, 0, 0, c.padScale);
        // Makes sure the limit is reached, so that the chain really has more than one page.
        ASSERT_GT(dump.hits.size(), tarnwick::kResultLimit);
        const std::string path = dir.write("dump", dump.content);
        const std::string name = std::string(tarnwick::sourceCode(c.source)) + " chunk " + std::to_string(c.chunk);
        checkChain(name, c.source, path, dump, c.chunk, false);
        // Leaves out the one-byte chunks, where stops would take several runs to get past each
        // line.
        if (c.chunk >= 97) checkChain(name + " with stops", c.source, path, dump, c.chunk, true);
    }
}

TEST(EngineScanLimit, FirstPageStopsOnTheHitBeyondTheLimit) {
    TempDir dir;
    // Every line is a hit and the file is one short chunk.
    const GeneratedDump dump = generate(Source::KAT, 1500, 1, 0, 10);
    const std::string path = dir.write("dump", dump.content);
    ScanRequest request;
    request.path = path;
    request.query = "matrix";
    // The stop request falls into the same chunk as the limit; the limit has to win, which
    // `autoStopped` shows.
    request.onChunk = stopAtChunk(0);
    const ScanResult r = runOnce(request);
    EXPECT_EQ(r.count, tarnwick::kResultLimit);
    EXPECT_TRUE(r.autoStopped);
    EXPECT_EQ(r.lastMFP, 0);
    EXPECT_EQ(r.lastMCI, dump.hitOffsets[tarnwick::kResultLimit]);
    EXPECT_EQ(hashesOf(r.page), std::vector<std::string>(dump.hits.begin(), dump.hits.begin() + 1000));
}

TEST(EngineScanLimit, TpbHitWithoutHashDoesNotReachTheLimit) {
    TempDir dir;
    std::string content;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        content += n + ",matrix " + n + ",1,1,Video,Movies,u,H" + n + ",d,\n";
    }
    content += "x,matrix without hash,1,1,Video,Movies,u,,d,\n";
    // Read before the last line is added, so it is that line's start. Were the line without a hash
    // counted, the run would stop one line earlier.
    const auto lastLine = static_cast<std::uint32_t>(content.size());
    content += "y,matrix last,1,1,Video,Movies,u,HL,d,\n";
    ScanRequest request;
    request.source = Source::TPB;
    request.path = dir.write("dump", content);
    request.query = "matrix";
    const ScanResult first = runOnce(request);
    EXPECT_EQ(first.count, tarnwick::kResultLimit);
    EXPECT_TRUE(first.autoStopped);
    EXPECT_EQ(first.lastMFP, 0);
    EXPECT_EQ(first.lastMCI, lastLine);
    request.resume = true;
    request.lastMFP = first.lastMFP;
    request.lastMCI = first.lastMCI;
    const ScanResult more = runOnce(request);
    EXPECT_EQ(hashesOf(more.page), std::vector<std::string>{"HL"});
    EXPECT_FALSE(more.autoStopped);
}

TEST(EngineScanLimit, RealChunksAcrossSeveralChunks) {
    TempDir dir;
    // About 26 MB: three chunks of 10,000,000 bytes, the last one short; the lines that cross a
    // chunk end are hits.
    const GeneratedDump dump = generate(Source::KAT, 150000, 60, tarnwick::kChunkSize, 200);
    ASSERT_GT(dump.content.size(), 2 * static_cast<std::size_t>(tarnwick::kChunkSize));
    ASSERT_LT(dump.content.size(), 3 * static_cast<std::size_t>(tarnwick::kChunkSize));
    const std::string path = dir.write("dump", dump.content);
    checkChain("real chunks", Source::KAT, path, dump, tarnwick::kChunkSize, false);
    checkChain("real chunks with stops", Source::KAT, path, dump, tarnwick::kChunkSize, true);
}

TEST(EngineScanLimit, ExactMultipleOfTheChunkSize) {
    TempDir dir;
    GeneratedDump dump = generate(Source::KAT, 100000, 150, tarnwick::kChunkSize, 200);
    const std::size_t target = 2 * static_cast<std::size_t>(tarnwick::kChunkSize);
    // Leaves more than 100 bytes to fill; otherwise `fill - 6` could wrap around.
    ASSERT_LT(dump.content.size(), target - 100);
    // Fill up to exactly two chunks with a non-matching line ending in the last byte.
    const std::size_t fill = target - dump.content.size();
    // The 6 are the bytes around the filling: "pad|" and "|\n".
    dump.content += "pad|" + std::string(fill - 6, 'z') + "|\n";
    ASSERT_EQ(dump.content.size(), target);
    const std::string path = dir.write("dump", dump.content);
    // At most 668 hits, so one page holds them and the limit cannot end the run before the end of
    // the file.
    ASSERT_LE(dump.hits.size(), tarnwick::kResultLimit);

    ScanRequest request;
    request.path = path;
    request.query = "matrix";
    const ScanResult finished = runOnce(request);
    EXPECT_EQ(hashesOf(finished.page), dump.hits);
    EXPECT_FALSE(finished.autoStopped);
    // The finished run looks for data behind the last full chunk and so stands at the target; the
    // stopped run below stays at the start of that chunk.
    EXPECT_EQ(finished.magFilePos, static_cast<std::int64_t>(target));
    EXPECT_EQ(finished.lastMFP, static_cast<std::int64_t>(target));
    EXPECT_EQ(finished.lastMCI, 0u);

    // A stop seen at the end of the last full chunk names the end; resuming there shows nothing.
    request.onChunk = stopAtChunk(tarnwick::kChunkSize);
    const ScanResult stopped = runOnce(request);
    EXPECT_EQ(hashesOf(stopped.page), dump.hits);
    EXPECT_EQ(stopped.magFilePos, tarnwick::kChunkSize);
    EXPECT_EQ(stopped.lastMFP, static_cast<std::int64_t>(target));
    EXPECT_EQ(stopped.lastMCI, 0u);
    // Removed so that the missing page can only come from the end of the data.
    request.onChunk = nullptr;
    request.resume = true;
    request.lastMFP = stopped.lastMFP;
    request.lastMCI = stopped.lastMCI;
    const ScanResult after = runOnce(request);
    EXPECT_FALSE(after.page.has_value());
    EXPECT_EQ(after.lastMFP, static_cast<std::int64_t>(target));
    EXPECT_EQ(after.lastMCI, 0u);
}

}  // namespace
