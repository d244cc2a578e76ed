// Dump files that change while they are scanned, paths that are not files, and contents no dump
// should have: the scan ends with the hits of the bytes it could read, without a message, a crash,
// a hang or unbounded memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/faults/fault_support.h"

namespace tarnwick::faults {
namespace {

constexpr std::int64_t kChunk = 4096;
const std::string kOld = katHits(300);  // about 22 KB: six chunks

// What happens to the dump between its first and its second chunk, and which bytes the scan must
// then have seen.
struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path, const TempDir& dir)> change;
    std::function<std::string()> seen;
};

// Hits among those bytes: every line whose title field is complete, the last one even without its
// line feed.
std::uint32_t titledLines(const std::string& bytes) {
    std::uint32_t n = 0;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::size_t title = bytes.find("|The Matrix part ", start);
        if (title < end && bytes.find('|', title + 1) < end) ++n;
        start = end + 1;
    }
    return n;
}

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kNew = katHits(300, "new");

const ChangeCase kChangeCases[] = {
    {"ShrinksInsideTheNextChunk",
     [](const std::string& path, const TempDir&) { ASSERT_EQ(truncate(path.c_str(), 6000), 0); },
     [] { return kOld.substr(0, 6000); }},
    {"ShrinksBelowWhatWasRead",
     [](const std::string& path, const TempDir&) { ASSERT_EQ(truncate(path.c_str(), 100), 0); },
     [] { return kOld.substr(0, kChunk); }},
    {"ShrinksToNothing", [](const std::string& path, const TempDir&) { ASSERT_EQ(truncate(path.c_str(), 0), 0); },
     [] { return kOld.substr(0, kChunk); }},
    {"Grows",
     [](const std::string& path, const TempDir&) {
         std::FILE* f = std::fopen(path.c_str(), "ab");
         ASSERT_NE(f, nullptr);
         const std::string more = katHits(50, "add");
         std::fwrite(more.data(), 1, more.size(), f);
         std::fclose(f);
     },
     [] { return kOld + katHits(50, "add"); }},
    {"Deleted", [](const std::string& path, const TempDir&) { ASSERT_EQ(unlink(path.c_str()), 0); },
     [] { return kOld; }},
    {"ReplacedByRename",
     [](const std::string& path, const TempDir& dir) {
         writeFile(dir.file("other"), kNew);
         ASSERT_EQ(rename(dir.file("other").c_str(), path.c_str()), 0);
     },
     [] { return kOld; }},
    {"OverwrittenInPlace", [](const std::string& path, const TempDir&) { writeFile(path, kNew); },
     [] { return kOld.substr(0, kChunk) + kNew.substr(kChunk); }},
};

class FaultsDumpChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FaultsDumpChange, ScanSeesTheBytesItRead) {
    const ChangeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("dump.txt");
    writeFile(path, kOld);
    RunSetup setup;
    setup.chunkSize = kChunk;
    setup.onChunk = [&](std::int64_t offset, testing::RunFlags&) {
        if (offset == kChunk) c.change(path, dir);
    };
    ScanRun changed;
    bounded(c.name, [&] { changed = scan(path, setup); });

    writeFile(dir.file("seen.txt"), c.seen());
    setup.onChunk = nullptr;
    const ScanRun expected = scan(dir.file("seen.txt"), setup);
    EXPECT_EQ(changed.count, titledLines(c.seen()));
    EXPECT_EQ(changed.count, expected.count);
    EXPECT_EQ(changed.page, expected.page);
    EXPECT_FALSE(changed.autoStopped);
    EXPECT_EQ(changed.resumeAt, static_cast<std::int64_t>(c.seen().size()));
    EXPECT_TRUE(changed.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultsDumpChange, ::testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run stopped by the user, then the dump shrinks below the resume point: RESUME finds nothing
// more and says so, instead of reading stale bytes or failing.
TEST(FaultsDumpResume, ShrunkBelowTheResumePoint) {
    TempDir dir;
    const std::string path = dir.file("dump.txt");
    writeFile(path, kOld);
    RunSetup setup;
    setup.chunkSize = kChunk;
    setup.onChunk = [](std::int64_t offset, testing::RunFlags& flags) { flags.stop = offset >= 2 * kChunk; };
    const ScanRun first = scan(path, setup);
    ASSERT_GT(first.resumeAt, 2 * kChunk);
    ASSERT_LT(first.resumeAt, static_cast<std::int64_t>(kOld.size()));

    ASSERT_EQ(truncate(path.c_str(), kChunk), 0);
    setup.onChunk = nullptr;
    setup.resumeFrom = first.resumeAt;
    ScanRun resumed;
    bounded("resume past the end", [&] { resumed = scan(path, setup); });
    EXPECT_EQ(resumed.page, std::nullopt);
    EXPECT_EQ(resumed.count, 0u);
    EXPECT_FALSE(resumed.autoStopped);
    EXPECT_TRUE(resumed.messages.empty());
}

// Paths that name something other than a regular file.
// A dump that cannot be read is said to be so: "no hits" would be a failure reported as success.
TEST(FaultsDumpPath, DirectoryIsReportedUnreadable) {
    TempDir dir;
    ScanRun run;
    bounded("scan of a directory", [&] { run = scan(dir.path()); });
    EXPECT_EQ(run.page, std::nullopt);
    EXPECT_EQ(run.count, 0u);
    EXPECT_EQ(run.messages, std::vector<std::string>{"The dump file could not be read: Is a directory"});
}

TEST(FaultsDumpPath, MissingFileIsReportedUnreadable) {
    TempDir dir;
    const ScanRun run = scan(dir.file("none.txt"));
    EXPECT_EQ(run.page, std::nullopt);
    EXPECT_EQ(run.messages, std::vector<std::string>{"The dump file could not be read: No such file or directory"});
}

TEST(FaultsDumpPath, FifoWithoutWriterDoesNotWait) {
    TempDir dir;
    const std::string fifo = dir.file("dump.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ScanRun run;
    bounded("scan of a FIFO without writer", [&] { run = scan(fifo); });
    EXPECT_EQ(run.page, std::nullopt);
    EXPECT_EQ(run.messages, std::vector<std::string>{kNoWriterText});
}

TEST(FaultsDumpPath, FifoIsReadToItsEnd) {
    TempDir dir;
    const std::string fifo = dir.file("dump.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO holds the lines until the scan has opened it; the
    // test's end closes before the first read, so the scan then sees the end of the data.
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string lines = katHits(20);
    ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    RunSetup setup;
    setup.onChunk = [&](std::int64_t, testing::RunFlags&) {
        if (writer >= 0) close(std::exchange(writer, -1));
    };
    ScanRun run;
    bounded("scan of a FIFO", [&] { run = scan(fifo, setup); });
    EXPECT_EQ(run.count, 20u);
    EXPECT_EQ(run.resumeAt, static_cast<std::int64_t>(lines.size()));
}

// A writer that pauses forever after 20 hits: they are examined as they arrived, and a stop ends the
// run at once with them, the resume point after them (the window's STOP on a stalled FIFO).
TEST(FaultsDumpPath, StopOnAStalledFifoEndsAtOnce) {
    TempDir dir;
    const std::string fifo = dir.file("stalled.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string lines = katHits(20);
    ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    std::thread stopper;
    RunSetup setup;
    setup.onChunk = [&](std::int64_t, testing::RunFlags& flags) {
        if (!stopper.joinable()) {
            stopper = std::thread([&flags] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                flags.stop = true;
            });
        }
    };
    ScanRun run;
    // The writer keeps the FIFO open and silent: only the stop can end the scan.
    bounded("stop on a stalled FIFO", [&] { run = scan(fifo, setup); });
    if (stopper.joinable()) stopper.join();
    close(writer);
    EXPECT_EQ(run.count, 20u);
    EXPECT_EQ(run.resumeAt, static_cast<std::int64_t>(lines.size()));
}

// Contents: each file is made by `make`, scanned whole; `hits` hits, and the scan's peak memory
// stays far below the file's size.
struct ContentCase {
    const char* name;
    std::function<void(const std::string& path)> make;
    Source source;
    std::uint32_t hits;
};

void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::int64_t kBigLine = 50 * 1000 * 1000;

// Writes `head`, then `fill` repeated up to `total` bytes, then `tail`, without holding it all.
void writeLong(const std::string& path, const std::string& head, char fill, std::int64_t total,
               const std::string& tail) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    const std::string block(1 << 20, fill);
    for (std::int64_t left = total; left > 0; left -= static_cast<std::int64_t>(block.size()))
        std::fwrite(block.data(), 1, static_cast<std::size_t>(std::min<std::int64_t>(left, block.size())), f);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
}

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

const ContentCase kContentCases[] = {
    {"ZeroBytes", [](const std::string& p) { writeFile(p, ""); }, Source::KAT, 0},
    {"LineFeedsOnly", [](const std::string& p) { writeFile(p, std::string(1'000'000, '\n')); }, Source::TPB, 0},
    {"CarriageReturnsOnly", [](const std::string& p) { writeFile(p, std::string(1'000'000, '\r')); }, Source::BIT, 0},
    // Noise holds about one line feed in 256 bytes and separators as often; "matrix" never appears.
    {"BinaryNoise", [](const std::string& p) { writeFile(p, noise(3'000'000, 7)); }, Source::KAT, 0},
    {"BinaryNoiseAroundHits",
     [](const std::string& p) { writeFile(p, noise(500'000, 8) + "\n" + katHits(5) + noise(500'000, 9)); }, Source::KAT,
     5},
    {"OneHugeLineWithoutFields", [](const std::string& p) { writeLong(p, "", 'x', kBigLine, ""); }, Source::KAT, 0},
    // The title field keeps its first 1024 bytes; the line is examined although no line feed ends it.
    {"OneHugeTitleWithoutLineFeed", [](const std::string& p) { writeLong(p, "h|matrix ", 'x', kBigLine, "|Movies|"); },
     Source::KAT, 1},
    {"OneHugeQuotedTpbField",
     [](const std::string& p) { writeLong(p, "1,\"matrix", ',', kBigLine, "\",1,1,Video,Movies,u,hash,d,"); },
     Source::TPB, 1},
    {"HugeLineThenAHit", [](const std::string& p) { writeLong(p, "", '|', kBigLine, "\n" + katHit(1)); }, Source::KAT,
     1},
};

class FaultsDumpContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(FaultsDumpContent, ScannedInBoundedMemory) {
    const ContentCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("dump");
    c.make(path);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    RunSetup setup;
    setup.source = c.source;
    // What a run over an empty file costs (the chunk buffer, a thread, a sanitizer's shadow of
    // them) is the baseline; the file's content may add little to it.
    writeFile(dir.file("empty"), "");
    const std::optional<std::int64_t> baseline =
        peakGrowthDuring([&] { bounded("empty dump", [&] { scan(dir.file("empty"), setup); }); });
    ScanRun run;
    const std::optional<std::int64_t> growth =
        peakGrowthDuring([&] { bounded(c.name, [&] { run = scan(path, setup); }); });
    EXPECT_EQ(run.count, c.hits);
    EXPECT_EQ(run.page.has_value(), c.hits > 0);
    EXPECT_FALSE(run.autoStopped);
    EXPECT_EQ(run.resumeAt, size);
    EXPECT_TRUE(run.messages.empty());
    if (run.page) {
        EXPECT_LT(run.page->size(), 4096u * c.hits) << "a field was not capped";
        EXPECT_EQ(run.page->find('\0'), std::string::npos);
    }
    // A run that held a whole line would grow by its 50 MB.
    if (growth && baseline) {
        EXPECT_LT(*growth, *baseline + 20'000'000)
            << "peak memory grew by " << *growth << " bytes, " << *baseline << " for an empty dump";
    }

    // Small chunks cut the same bytes elsewhere and must find the same.
    setup.chunkSize = 4099;
    if (size <= 3'000'000) {
        EXPECT_EQ(scan(path, setup).page, run.page);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultsDumpContent, ::testing::ValuesIn(kContentCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick::faults
