// A dump in an xz file of several blocks, or a zstd file of frames of declared size, is read piece
// by piece on the scan's threads, each thread taking the units of one piece in a row; zstd frames
// that declare no size are decoded ahead on threads of their own and read in order. Either way
// pages, counts, resume points and damage are the plain file's (or, for damage, the one-thread
// decoder's).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/order/hit_order.h"
#include "engine/reader/open_dump.h"
#include "tests/support/sanitizers.h"
#include "tests/support/scan_harness.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

// Under the sanitizers the dumps, their frames and the offsets in them are halved: each kind of
// piece, resume and damage is still there.
constexpr std::size_t kScale = support::kSanitized ? 2 : 1;

std::string katDump(std::size_t bytes) {
    static const char* const kWords[] = {"Matrix", "Zebra", "Dune", "Alice", "Wonderland", "FLAC", "x264", "EPUB"};
    std::string text;
    std::uint64_t state = 7;
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(state >> 33);
    };
    while (text.size() < bytes) {
        std::string hash;
        for (int i = 0; i < 40; ++i) hash += "0123456789ABCDEF"[next() % 16];
        std::string title;
        for (int w = 1 + next() % 4; w > 0; --w) title += std::string(kWords[next() % 8]) + " ";
        text += hash + "|" + title + std::to_string(next() % 10000) + "|Movies|https://kat.cr/t" +
                std::to_string(next()) + ".html|https://torcache.net/" + hash + ".torrent|" + std::to_string(next()) +
                "|1|2|3|4|1262347200|0|\n";
    }
    return text;
}

std::string xzOf(const support::TempDir& dir, const std::string& plain, const std::string& options,
                 const std::string& name) {
    const std::string command = "xz -q -c " + options + " < '" + plain + "' > '" + dir.file(name) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.file(name);
}

// One zstd frame of `bytes` from the zstd tool; read from a pipe, it declares no content size.
std::string zstdFrame(const support::TempDir& dir, const std::string& name, const std::string& bytes,
                      bool declaresSize) {
    dir.write(name, bytes);
    const std::string input = declaresSize ? "'" + dir.file(name) + "'" : "< '" + dir.file(name) + "'";
    const std::string command = "zstd -q -1 -c " + input + " > '" + dir.file(name + ".zst") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return support::readFile(dir.file(name + ".zst"));
}

// `text` as zstd frames of `frameBytes` of it each, every one as `place` puts it in the file, and
// the offset where each placed frame ends.
struct ZstdFrames {
    std::string bytes;
    std::vector<std::size_t> ends;
};
ZstdFrames zstdFrames(const support::TempDir& dir, const std::string& text, std::size_t frameBytes, bool declaresSize,
                      const std::function<std::string(std::size_t part, const std::string& frame)>& place) {
    ZstdFrames frames;
    for (std::size_t at = 0, part = 0; at < text.size(); at += frameBytes, ++part) {
        frames.bytes +=
            place(part, zstdFrame(dir, "part" + std::to_string(part), text.substr(at, frameBytes), declaresSize));
        frames.ends.push_back(frames.bytes.size());
    }
    return frames;
}

std::string damaged(const support::TempDir& dir, const std::string& path, const std::string& name,
                    std::size_t (*where)(std::size_t size)) {
    std::string bytes = support::readFile(path);
    bytes[where(bytes.size())] ^= 0x21;
    return dir.write(name, bytes);
}

// The offset just past the second block of the xz file at `path`, as xz lists it: the last byte
// of that block's check lies before it.
std::size_t secondBlockEnd(const std::string& path) {
    const std::string command = "xz --robot -lvv '" + path + "'";
    FILE* list = ::popen(command.c_str(), "r");
    EXPECT_NE(list, nullptr);
    if (list == nullptr) return 0;
    std::size_t end = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, list) != nullptr) {
        // block, stream, block in stream, block in file, compressed offset, output offset, size
        unsigned long long fields[7] = {};
        if (std::sscanf(line, "block %llu %llu %llu %llu %llu %llu", &fields[1], &fields[2], &fields[3], &fields[4],
                        &fields[5], &fields[6]) == 6 &&
            fields[3] == 2) {
            end = static_cast<std::size_t>(fields[4] + fields[6]);
        }
    }
    ::pclose(list);
    EXPECT_GT(end, 0u) << "no second block in " << path;
    return end;
}

// The run and every run resumed after it while a page ends early.
std::vector<testing::ScanResult> chain(testing::ScanRequest request) {
    std::vector<testing::ScanResult> runs;
    for (;;) {
        runs.push_back(testing::runOnce(request));
        if (!runs.back().autoStopped || runs.size() > 50) return runs;
        request = testing::resumedAfter(request, runs.back());
    }
}

void expectSameChains(testing::ScanRequest a, testing::ScanRequest b, const std::string& what) {
    const auto expected = chain(std::move(a));
    const auto got = chain(std::move(b));
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(testing::differenceOf(expected[i], got[i]), "") << what << ", run " << i;
    }
}

// On one thread the last page of the chain over a damaged file gives `reason`; on each of
// `threadCounts` threads the chain is the same.
void expectOneThreadDamage(testing::ScanRequest request, const std::string& what, const std::string& reason,
                           std::initializer_list<unsigned> threadCounts) {
    request.threads = 1;
    const auto one = chain(request);
    ASSERT_FALSE(one.empty()) << what;
    ASSERT_FALSE(one.back().messages.empty()) << what;
    EXPECT_NE(one.back().messages.back().find(reason), std::string::npos) << one.back().messages.back();
    for (unsigned threads : threadCounts) {
        testing::ScanRequest many = request;
        many.threads = threads;
        expectSameChains(request, many, what + " on " + std::to_string(threads) + " threads");
    }
}

// The fast scan of `path` for `query`, in units of `chunkSize`.
testing::ScanRequest fastScan(const std::string& path, const char* query, std::int64_t chunkSize = 64 * 1024) {
    testing::ScanRequest request;
    request.path = path;
    request.examiner = ScanTuning::Examiner::Fast;
    request.chunkSize = chunkSize;
    request.query = query;
    return request;
}

// `plain`, the request over the plain file, gives the same chains over `packed`.
void expectSameOver(const testing::ScanRequest& plain, const std::string& packed, const std::string& what) {
    testing::ScanRequest other = plain;
    other.path = packed;
    expectSameChains(plain, other, what);
}

// `plain` resumed after `lastMFP` on `threads` threads gives the same chains over `packed`.
void expectSameResumedOver(testing::ScanRequest plain, const std::string& packed, std::int64_t lastMFP,
                           unsigned threads, const std::string& what) {
    plain.resume = true;
    plain.lastMFP = lastMFP;
    plain.threads = threads;
    expectSameOver(plain, packed, what);
}

// Each of the damaged files `damagedFiles`, written to `dir`, gives the one-thread damage.
void expectEachOneThreadDamage(const support::TempDir& dir, std::initializer_list<std::string> damagedFiles,
                               const std::string& reason, std::initializer_list<unsigned> threadCounts) {
    for (const std::string& bytes : damagedFiles) {
        expectOneThreadDamage(fastScan(dir.write("damaged.zst", bytes), "matrix", 50'000), "damaged,", reason,
                              threadCounts);
    }
}

TEST(FastScanXzBlocks, GiveThePlainFilesPagesOrTheOneThreadDamage) {
    const support::TempDir dir("tarnwick-xz-blocks");
    const std::string plain = dir.write("dump.txt", katDump(3'000'000 / kScale));
    // Blocks of several units (the chunks below are cut in units of their size), and blocks within
    // one unit.
    const std::string blocks = xzOf(dir, plain, "-0 -T3 --block-size=300KiB", "blocks.xz");
    const std::string small = xzOf(dir, plain, "-0 -T3 --block-size=20KiB", "small.xz");
    const std::string single = xzOf(dir, plain, "-0", "single.xz");

    for (const char* query : {"zebra dune", "wonderland"}) {
        for (unsigned threads : {1u, 3u, 8u}) {
            testing::ScanRequest request = fastScan(plain, query);
            request.threads = threads;
            for (const std::string& path : {blocks, small, single}) {
                expectSameOver(request, path, path + " " + query + " on " + std::to_string(threads) + " threads");
            }
        }
    }

    // A resume from any point.
    for (std::int64_t resumeAt : {std::int64_t{1}, std::int64_t{307'200}, std::int64_t{2'000'001 / kScale}}) {
        expectSameResumedOver(fastScan(plain, "matrix"), blocks, resumeAt, 8, "resumed at " + std::to_string(resumeAt));
    }

    // Damage: in a block's data, in the last bytes of a block (its check), a cut file.
    const std::string inData = damaged(dir, blocks, "data.xz", [](std::size_t size) { return size / 2; });
    std::string bytes = support::readFile(blocks);
    bytes[secondBlockEnd(blocks) - 1] ^= 0x21;
    const std::string inCheck = dir.write("check.xz", bytes);
    const std::string whole = support::readFile(blocks);
    ASSERT_LT(700'000 / kScale, whole.size());
    const std::string cut = dir.write("cut.xz", whole.substr(0, 700'000 / kScale));
    // Units of 64 KiB end inside blocks; of 100 KiB, also where blocks end.
    for (const auto& [path, chunkSize] :
         {std::pair{inData, 65'536}, std::pair{inCheck, 65'536}, std::pair{inCheck, 102'400}, std::pair{cut, 65'536}}) {
        expectOneThreadDamage(fastScan(path, "matrix", chunkSize), path, "damaged", {3u, 8u});
    }
}

TEST(FastScanZstdFrames, OfDeclaredSizeGiveThePlainFilesPagesOrTheOneThreadDamage) {
    const support::TempDir dir("tarnwick-zstd-frames");
    const std::string text = katDump(3'000'000 / kScale);
    const std::string plain = dir.write("dump.txt", text);
    // Frames of files declare their size; a skippable frame between two of them.
    const auto [frames, ends] =
        zstdFrames(dir, text, 250'000 / kScale, true, [](std::size_t part, const std::string& frame) {
            return part == 3 ? frame + std::string("\x50\x2a\x4d\x18\x02\x00\x00\x00", 8) + "ab" : frame;
        });
    const std::string sized = dir.write("sized.zst", frames);
    ASSERT_TRUE(openDump(sized, DumpOpenOptions(3)).reader->positional());

    testing::ScanRequest request = fastScan(plain, "zebra dune");
    for (unsigned threads : {1u, 3u, 8u}) {
        request.threads = threads;
        expectSameOver(request, sized, "on " + std::to_string(threads) + " threads");
    }
    expectSameResumedOver(request, sized, 1'234'567 / kScale, request.threads, "resumed");

    // Damage in a frame's data, in the second frame's checksum (its last byte), a cut file.
    std::string inData = frames;
    inData[inData.size() / 2] ^= 0x21;
    std::string inChecksum = frames;
    inChecksum[ends[1] - 1] ^= 0x21;
    expectEachOneThreadDamage(dir, {inData, inChecksum, frames.substr(0, frames.size() * 2 / 3)}, "damaged", {3u, 8u});
}

TEST(FastScanZstdFrames, OfNoDeclaredSizeGiveThePlainFilesPagesOrTheOneThreadDamage) {
    const support::TempDir dir("tarnwick-zstd-unsized");
    const std::string text = katDump(3'000'000 / kScale);
    const std::string plain = dir.write("dump.txt", text);
    // As pzstd writes them: a skippable frame naming the size of each frame, made from a pipe, so
    // that it declares no content size.
    const auto [frames, ends] =
        zstdFrames(dir, text, 200'000 / kScale, false, [](std::size_t, const std::string& frame) {
            const auto size = static_cast<std::uint32_t>(frame.size());
            std::string sized("\x50\x2a\x4d\x18\x04\x00\x00\x00", 8);
            for (int shift = 0; shift < 32; shift += 8) sized += static_cast<char>((size >> shift) & 0xff);
            return sized + frame;
        });
    ASSERT_GE(ends.size(), 10u);
    const std::string unsized = dir.write("unsized.zst", frames);
    ASSERT_FALSE(openDump(unsized, DumpOpenOptions(3)).reader->positional());

    struct Query {
        const char* text;
        std::optional<SortOrder> order;
        std::vector<unsigned> threads;
    };
    // The sorted pages, each a scan of the whole file, on the fewest and the most threads only:
    // under the sanitizers every further thread count costs the suite a minute.
    const Query queries[] = {
        {"zebra dune", std::nullopt, {1u, 3u, 8u, 15u}},
        // Hits in most lines, one page of them by seeds over the whole dump.
        {"matrix", parseSortOrder("seeds"), {1u, 15u}},
    };
    for (const auto& [query, order, threadCounts] : queries) {
        testing::ScanRequest request = fastScan(plain, query);
        request.order = order.value_or(SortOrder{});
        for (unsigned threads : threadCounts) {
            request.threads = threads;
            expectSameOver(request, unsized, std::string(query) + " on " + std::to_string(threads) + " threads");
        }
    }
    expectSameResumedOver(fastScan(plain, "zebra dune"), unsized, 2'345'678 / kScale, 8, "resumed");

    // Damage late in the file: in the data of the frame before the last, in its checksum (its
    // last byte); the file cut inside the last frame.
    std::string inData = frames;
    inData[ends[ends.size() - 2] - 2000] ^= 0x21;
    std::string inChecksum = frames;
    inChecksum[ends[ends.size() - 2] - 1] ^= 0x21;
    expectEachOneThreadDamage(dir, {inData, inChecksum, frames.substr(0, frames.size() - 500)},
                              "The dump file is damaged: ", {3u, 15u});
}

}  // namespace
}  // namespace tarnwick
