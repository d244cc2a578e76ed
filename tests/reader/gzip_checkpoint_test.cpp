// gzip checkpoints: noted on a first read through ISA-L, stored in the cache folder, and inflated
// from again, piece by piece, to the very bytes of the plain file; cache files that are damaged,
// cut short, of another version or of another state of the dump are never trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/reader/gzip/checkpoint_cache.h"
#include "engine/reader/gzip/gzip_reader.h"
#include "engine/reader/gzip/gzip_span.h"
#include "engine/reader/gzip/recording_gzip_reader.h"
#include "engine/reader/open_dump.h"
#include "engine/reader/pieces/parallel_decode_reader.h"
#include "engine/reader/text_check_reader.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

constexpr std::int64_t kSpacing = 64 * 1024;
constexpr std::size_t kCap = 8 << 20;

FileDescriptor openRead(const std::string& path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

DumpIdentity identify(const std::string& path) {
    FileDescriptor fd = openRead(path);
    std::optional<DumpIdentity> dump = identifyDump(fd.get(), path);
    EXPECT_TRUE(dump);
    return dump.value_or(DumpIdentity{});
}

// The entry `cache` trusts for the file at `path` as it is now.
std::optional<GzipIndex> loadEntry(const CheckpointCache& cache, const std::string& path) {
    return cache.load(identify(path), openRead(path).get());
}

// Reads `path` whole through a recording reader; returns what it gave.
std::string recordingRead(const std::string& path, const CheckpointCache& cache, std::int64_t spacing = kSpacing,
                          std::size_t cap = kCap) {
    RecordingGzipReader reader(openRead(path), identify(path), cache, spacing, cap);
    std::string got = readAll(reader, 1 << 20);
    EXPECT_EQ(reader.damage(), "");
    return got;
}

// Inflates every piece of `index` on its own and puts them together, checking each member's CRC.
std::string inflatePieces(const std::string& path, const GzipIndex& index) {
    FileDescriptor fd = openRead(path);
    std::string whole;
    for (std::size_t i = 0; i < index.points.size(); ++i) {
        const std::int64_t end = i + 1 < index.points.size() ? index.points[i + 1].output : index.dataEnd;
        const bool endsMember = i + 1 == index.points.size() || index.points[i + 1].memberStart;
        std::string piece(static_cast<std::size_t>(end - index.points[i].output), '\0');
        GzipSpanInflater inflater(fd.get(), index.points[i], piece.size(), endsMember);
        std::size_t produced = 0;
        // Small reads, so that a piece is inflated across many calls.
        while (!inflater.ended())
            produced +=
                inflater.read(piece.data() + produced, std::min<std::size_t>(piece.size() - produced + 1, 100'000));
        EXPECT_EQ(inflater.damage(), "") << "piece " << i;
        EXPECT_EQ(produced, piece.size()) << "piece " << i;
        whole += piece.substr(0, produced);
    }
    return whole;
}

class GzipCheckpoints : public testing::Test {
protected:
    TempDir dir_;
    std::string cacheFolder_ = dir_.file("cache");
};

TEST_F(GzipCheckpoints, PiecesFromEveryCheckpointGiveThePlainBytes) {
    const std::string plain = dumpText(3'000'000, 7);
    writeFile(dir_.file("dump"), plain);
    const std::string a = dumpText(200'000, 8), b = dumpText(300'000, 9);
    writeFile(dir_.file("a"), a);
    writeFile(dir_.file("b"), b);
    writeFile(dir_.file("empty"), "");
    run("cd " + dir_.path() + " && gzip -6 -c dump > six.gz && gzip -1 -c dump > one.gz && igzip -c dump > i.gz" +
        " && gzip -c a > a.gz && gzip -c empty > e.gz && gzip -c b > b.gz && cat a.gz e.gz b.gz > multi.gz");
    struct Case {
        const char* name;
        std::string expected;
        std::size_t minimumPoints;
    };
    const CheckpointCache cache(cacheFolder_);
    for (const Case& c :
         {Case{"six.gz", plain, 10}, Case{"one.gz", plain, 10}, Case{"i.gz", plain, 3}, Case{"multi.gz", a + b, 6}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file(c.name);
        ASSERT_TRUE(recordingRead(path, cache) == c.expected);
        const std::optional<GzipIndex> index = loadEntry(cache, path);
        ASSERT_TRUE(index);
        EXPECT_GE(index->points.size(), c.minimumPoints);
        EXPECT_EQ(index->dataEnd, static_cast<std::int64_t>(c.expected.size()));
        EXPECT_TRUE(inflatePieces(path, *index) == c.expected);
    }
    // The three members each start a piece, the empty one too.
    const GzipIndex multi = *loadEntry(cache, dir_.file("multi.gz"));
    std::vector<std::int64_t> starts;
    for (const GzipCheckpoint& point : multi.points)
        if (point.memberStart) starts.push_back(point.output);
    EXPECT_EQ(starts, (std::vector<std::int64_t>{0, 200'000, 200'000}));
}

TEST_F(GzipCheckpoints, CheckpointsLieJustBeforeMultiplesOfTheSpacing) {
    // A read that starts at a multiple (where the scan's units start) inflates little it drops.
    const std::string plain = dumpText(8'000'000, 14);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > g.gz && igzip -c dump > i.gz && gzip -9 -c dump > nine.gz");
    const CheckpointCache cache(cacheFolder_);
    constexpr std::int64_t kWide = 512 * 1024;
    constexpr std::int64_t kLead = std::min(CheckpointRecorder::kLead, kWide / 4);
    // igzip's blocks are longer than zlib's (16K symbols): more of them pass the multiple.
    for (const auto& [name, percent] :
         {std::pair<const char*, std::size_t>{"g.gz", 90}, {"nine.gz", 90}, {"i.gz", 60}}) {
        SCOPED_TRACE(name);
        const std::string path = dir_.file(name);
        ASSERT_TRUE(recordingRead(path, cache, kWide) == plain);
        const GzipIndex index = *loadEntry(cache, path);
        std::size_t before = 0;
        std::vector<std::int64_t> multiples;
        for (const GzipCheckpoint& point : index.points) {
            if (point.memberStart) continue;
            const std::int64_t multiple = (point.output / kWide + 1) * kWide;
            if (multiple - point.output <= kLead) ++before;
            multiples.push_back(multiple);
        }
        // One per multiple, most of them within the lead before it.
        EXPECT_GE(multiples.size(), static_cast<std::size_t>(plain.size() / kWide) - 1);
        EXPECT_GE(before * 100, multiples.size() * percent) << before << " of " << multiples.size();
    }
}

TEST_F(GzipCheckpoints, WindowsStayWithinTheCapAndStillFit) {
    const std::string plain = dumpText(3'000'000, 11);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    const CheckpointCache cache(cacheFolder_);
    constexpr std::size_t kSmallCap = 40'000;
    ASSERT_TRUE(recordingRead(dir_.file("d.gz"), cache, 16 * 1024, kSmallCap) == plain);
    const std::optional<GzipIndex> index = loadEntry(cache, dir_.file("d.gz"));
    ASSERT_TRUE(index);
    EXPECT_LE(index->storedSize(), kSmallCap);
    EXPECT_GE(index->points.size(), 2u);
    EXPECT_TRUE(inflatePieces(dir_.file("d.gz"), *index) == plain);
}

TEST_F(GzipCheckpoints, ADamagedOrForeignEntryIsNeverTrusted) {
    const std::string plain = dumpText(1'000'000, 12);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    const std::string path = dir_.file("d.gz");
    const CheckpointCache cache(cacheFolder_);
    recordingRead(path, cache);
    const DumpIdentity dump = identify(path);
    const FileDescriptor fd = openRead(path);
    const std::string entry = cache.entryPath(dump);
    const std::string good = readFile(entry);
    ASSERT_TRUE(cache.load(dump, fd.get()));

    // A byte changed anywhere (magic, version, key, a point, a window, the checksum), cut short,
    // grown, empty.
    std::vector<std::string> bad;
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{9}, std::size_t{20}, good.size() / 2, good.size() - 20, good.size() - 1}) {
        std::string changed = good;
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        bad.push_back(changed);
    }
    bad.push_back(good.substr(0, good.size() - 1));
    bad.push_back(good.substr(0, good.size() / 3));
    bad.push_back(good + "x");
    bad.push_back("");
    for (std::size_t i = 0; i < bad.size(); ++i) {
        writeFile(entry, bad[i]);
        EXPECT_FALSE(cache.load(dump, fd.get())) << "variant " << i;
    }
    writeFile(entry, good);
    ASSERT_TRUE(cache.load(dump, fd.get()));

    // The same file after a rewrite in place: same size, same time, other bytes.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::string bytes = readFile(path);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    writeFile(path, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const DumpIdentity rewritten = identify(path);
    EXPECT_EQ(rewritten.mtimeNs, dump.mtimeNs);
    EXPECT_EQ(cache.entryPath(rewritten), entry);
    EXPECT_FALSE(cache.load(rewritten, fd.get()));
    // Another dump's entry under this one's name does not match either.
    DumpIdentity other = dump;
    other.path += ".other";
    EXPECT_FALSE(cache.load(other, fd.get()));
}

TEST_F(GzipCheckpoints, WhatIsNoRegularFileInTheEntrysPlaceIsPassedOverWithoutWaiting) {
    writeFile(dir_.file("dump"), dumpText(300'000, 14));
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    const std::string path = dir_.file("d.gz");
    const CheckpointCache cache(cacheFolder_);
    recordingRead(path, cache);
    const std::string entry = cache.entryPath(identify(path));
    writeFile(dir_.file("entry.copy"), readFile(entry));
    ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    // Each makes what stands in the entry's place; a FIFO opened for reading waits for a writer
    // unless told not to.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a FIFO", "mkfifo " + entry},
        {"a link to a FIFO", "ln -s " + dir_.file("fifo") + " " + entry},
        {"a link to a device", "ln -s /dev/zero " + entry},
        {"a link to a whole entry", "ln -s " + dir_.file("entry.copy") + " " + entry},
        {"a folder", "mkdir " + entry},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(entry);
        run(make);
        EXPECT_FALSE(loadEntry(cache, path));
        // A folder stays (a rename cannot replace it); anything else gives way to a new entry.
        EXPECT_TRUE(recordingRead(path, cache) == dumpText(300'000, 14));
        EXPECT_EQ(loadEntry(cache, path).has_value(), std::string(what) != "a folder");
    }
}

TEST_F(GzipCheckpoints, AFolderThatCannotBeWrittenKeepsNothing) {
    writeFile(dir_.file("dump"), dumpText(200'000, 13));
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    writeFile(dir_.file("file"), "not a folder");
    for (const std::string& folder : {dir_.file("file"), dir_.file("file/sub"), std::string()}) {
        const CheckpointCache cache(folder);
        EXPECT_TRUE(recordingRead(dir_.file("d.gz"), cache) == dumpText(200'000, 13));
        EXPECT_FALSE(loadEntry(cache, dir_.file("d.gz")));
    }
    if (::geteuid() != 0) {
        ASSERT_EQ(::mkdir(cacheFolder_.c_str(), 0500), 0);
        const CheckpointCache cache(cacheFolder_);
        recordingRead(dir_.file("d.gz"), cache);
        EXPECT_FALSE(loadEntry(cache, dir_.file("d.gz")));
    }
}

TEST_F(GzipCheckpoints, TheFolderCapDropsTheLeastRecentlyUsedFirst) {
    std::vector<std::string> dumps;
    for (int i = 0; i < 3; ++i) {
        writeFile(dir_.file("dump" + std::to_string(i)), dumpText(400'000, 20 + i));
        run("cd " + dir_.path() + " && gzip -c dump" + std::to_string(i) + " > d" + std::to_string(i) + ".gz");
        dumps.push_back(dir_.file("d" + std::to_string(i) + ".gz"));
    }
    const CheckpointCache unbounded(cacheFolder_);
    recordingRead(dumps[0], unbounded);
    const std::uintmax_t entrySize = std::filesystem::file_size(unbounded.entryPath(identify(dumps[0])));
    recordingRead(dumps[1], unbounded);
    // The first one used again after the second was written.
    const struct timespec old[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, unbounded.entryPath(identify(dumps[1])).c_str(), old, 0), 0);
    ASSERT_TRUE(loadEntry(unbounded, dumps[0]));
    // Room for about two entries: writing the third drops the second.
    const CheckpointCache bounded(cacheFolder_, entrySize * 5 / 2);
    recordingRead(dumps[2], bounded);
    EXPECT_TRUE(loadEntry(bounded, dumps[0]));
    EXPECT_FALSE(loadEntry(bounded, dumps[1]));
    EXPECT_TRUE(loadEntry(bounded, dumps[2]));
}

// The reader openDump makes for a gzip file with a cache folder: the first one notes checkpoints,
// later ones read from them, positionally from a complete index (on several threads through their
// cursors, as the scan's workers read) and on several threads in order from a partial one, with the
// same bytes, skips and damage.
class GzipCheckpointsOpened : public GzipCheckpoints {
public:
    std::unique_ptr<DumpReader> open(const std::string& path, unsigned threads, std::int64_t spacing = kSpacing) {
        DumpOpenOptions options;
        options.threads = threads;
        options.checkpointFolder = cacheFolder_;
        options.checkpointSpacing = spacing;
        options.checkpointCap = kCap;
        OpenedDump opened = openDump(path, options);
        EXPECT_TRUE(opened.reader) << opened.error;
        return std::move(opened.reader);
    }
    static bool fromPartialCheckpoints(const DumpReader& reader) {
        const auto* checked = dynamic_cast<const TextCheckReader*>(&reader);
        return dynamic_cast<const ParallelDecodeReader*>(checked != nullptr ? &checked->inner() : &reader) != nullptr;
    }
    static bool fromAllCheckpoints(const DumpReader& reader) { return reader.positional() && reader.compressed(); }
};

// What a scan's workers make of a positional reader: from `from` on, units of `unit` bytes taken in
// turn by `threads` threads, each read through the thread's own cursor in pieces of `piece` bytes;
// the data ends at the first unit that comes short.
std::string readAsWorkers(const DumpReader& reader, std::int64_t from, unsigned threads, std::size_t unit,
                          std::size_t piece) {
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> firstShort{INT64_MAX};
    std::mutex mutex;
    std::map<std::int64_t, std::string> units;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            const std::unique_ptr<PositionalCursor> cursor = reader.openCursor();
            for (;;) {
                const std::int64_t u = next.fetch_add(1);
                if (u > firstShort.load()) return;
                const std::int64_t offset = from + u * static_cast<std::int64_t>(unit);
                std::string bytes(unit, '\0');
                std::size_t got = 0;
                while (got < unit) {
                    const std::size_t want = std::min(piece, unit - got);
                    const std::size_t n =
                        cursor->readAt(bytes.data() + got, want, offset + static_cast<std::int64_t>(got));
                    got += n;
                    if (n < want) break;
                }
                bytes.resize(got);
                if (got < unit) {
                    std::int64_t seen = firstShort.load();
                    while (u < seen && !firstShort.compare_exchange_weak(seen, u)) {}
                }
                const std::lock_guard lock(mutex);
                units[u] = std::move(bytes);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::string all;
    for (std::int64_t u = 0; u <= firstShort.load(); ++u) all += units[u];
    return all;
}

TEST_F(GzipCheckpointsOpened, LaterReadsAndSkipsGiveThePlainBytesOnAnyThreadCount) {
    const std::string a = dumpText(1'200'000, 30), b = dumpText(900'000, 31);
    writeFile(dir_.file("a"), a);
    writeFile(dir_.file("b"), b);
    writeFile(dir_.file("empty"), "");
    run("cd " + dir_.path() + " && gzip -c a > a.gz && gzip -c b > b.gz && gzip -c empty > e.gz" +
        " && cat a.gz b.gz > d.gz && cat e.gz a.gz e.gz b.gz e.gz > e.gz.all && mv e.gz.all de.gz");
    for (const char* name : {"d.gz", "de.gz"}) {
        SCOPED_TRACE(name);
        const std::string path = dir_.file(name);
        const std::string plain = a + b;
        {
            auto first = open(path, 4);
            EXPECT_FALSE(fromAllCheckpoints(*first));
            ASSERT_TRUE(readAll(*first, 1 << 20) == plain);
        }
        const GzipIndex index = *loadEntry(CheckpointCache(cacheFolder_), path);
        const std::int64_t size = static_cast<std::int64_t>(plain.size());
        const std::int64_t atPoint = index.points[index.points.size() / 2].output;
        for (const std::int64_t skip : {std::int64_t{0}, std::int64_t{1}, atPoint, atPoint - 1, std::int64_t{1'200'000},
                                        size / 2, size - 10, size, size + 5}) {
            SCOPED_TRACE("skip " + std::to_string(skip));
            auto reader = open(path, 3);
            ASSERT_TRUE(fromAllCheckpoints(*reader));
            EXPECT_EQ(reader->skip(skip, nullptr), std::min(skip, size));
            const std::string expected = plain.substr(static_cast<std::size_t>(std::min(skip, size)));
            EXPECT_TRUE(readAll(*reader, skip % 2 == 0 ? 65'536 : 1'000'000) == expected);
            EXPECT_EQ(reader->damage(), "");
            // Units that end on a member's end (1'200'000) or a checkpoint, and ones that do not.
            for (const unsigned threads : {1u, 3u, 8u}) {
                for (const auto& [unit, piece] : {std::pair<std::size_t, std::size_t>{100'000, 30'000},
                                                  {static_cast<std::size_t>(atPoint), 65'536}}) {
                    SCOPED_TRACE("threads " + std::to_string(threads) + " unit " + std::to_string(unit));
                    auto workers = open(path, threads);
                    EXPECT_EQ(workers->skip(skip, nullptr), std::min(skip, size));
                    EXPECT_TRUE(readAsWorkers(*workers, std::min(skip, size), threads, unit, piece) == expected);
                    EXPECT_EQ(workers->damage(), "");
                }
            }
        }
    }
}

// Every window is the very bytes before its point, however the reads were cut and wherever earlier
// reads stopped and left a partial index the next one went on from (a page stops the scan early).
TEST_F(GzipCheckpointsOpened, EveryWindowIsTheTextBeforeItsPoint) {
    const std::string plain = dumpText(6'000'000, 21);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > g.gz && igzip -c dump > i.gz");
    const auto windowsFit = [&](const GzipIndex& index) {
        std::string window;
        for (const GzipCheckpoint& point : index.points) {
            if (point.memberStart) continue;
            ASSERT_TRUE(unpackWindow(point.window, window));
            const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(point.output - 32768, 0));
            EXPECT_TRUE(window == plain.substr(from, static_cast<std::size_t>(point.output) - from))
                << "the window before " << point.output;
        }
    };
    // Where the reads before the last one stopped, and the largest read of the last.
    struct Case {
        std::vector<std::size_t> stops;
        std::size_t largest;
        std::int64_t spacing = kSpacing;
    };
    for (const char* name : {"g.gz", "i.gz"}) {
        for (const Case& c : {Case{{}, 4'000}, Case{{}, 3'000'000}, Case{{1'000'000}, 40'000},
                              Case{{700'000, 2'500'000, 4'100'000}, 2'000'000}, Case{{3'000'000, 3'100'000}, 500'000},
                              Case{{2'500'000}, 2'000'000, CheckpointCache::kSpacing}}) {
            SCOPED_TRACE(std::string(name) + ", stops " + std::to_string(c.stops.size()) + ", reads up to " +
                         std::to_string(c.largest));
            std::filesystem::remove_all(cacheFolder_);
            const std::string path = dir_.file(name);
            // Each read goes on where the one before stopped, as the next page does.
            std::size_t from = 0;
            for (const std::size_t stop : c.stops) {
                auto reader = open(path, 3, c.spacing);
                ASSERT_EQ(reader->skip(static_cast<std::int64_t>(from), nullptr), static_cast<std::int64_t>(from));
                std::string got(stop - from, '\0');
                got.resize(reader->read(got.data(), got.size()));
                ASSERT_TRUE(got == plain.substr(from, stop - from));
                reader.reset();
                const std::optional<GzipIndex> partial = loadEntry(CheckpointCache(cacheFolder_), path);
                ASSERT_TRUE(partial && !partial->complete);
                windowsFit(*partial);
                from = stop;
            }
            {
                auto reader = open(path, 3, c.spacing);
                ASSERT_EQ(reader->skip(static_cast<std::int64_t>(from), nullptr), static_cast<std::int64_t>(from));
                std::mt19937 cuts(static_cast<unsigned>(c.largest + c.stops.size()));
                std::string buffer(c.largest, '\0'), got;
                for (;;) {
                    const std::size_t want = std::uniform_int_distribution<std::size_t>(1, c.largest)(cuts);
                    const std::size_t n = reader->read(buffer.data(), want);
                    if (n == 0) break;
                    got.append(buffer.data(), n);
                }
                ASSERT_EQ(reader->damage(), "");
                ASSERT_TRUE(got == plain.substr(from));
            }
            const std::optional<GzipIndex> index = loadEntry(CheckpointCache(cacheFolder_), path);
            ASSERT_TRUE(index);
            EXPECT_TRUE(index->complete);
            // igzip writes blocks longer than the lead: not every multiple gets its checkpoint.
            EXPECT_GE(index->points.size(), plain.size() / static_cast<std::size_t>(c.spacing) / 3);
            windowsFit(*index);
        }
    }
}

TEST_F(GzipCheckpointsOpened, AReadThatStopsEarlyLeavesCheckpointsTheNextOneGoesOnFrom) {
    const std::string a = dumpText(900'000, 33), b = dumpText(700'000, 34);
    writeFile(dir_.file("a"), a);
    writeFile(dir_.file("b"), b);
    run("cd " + dir_.path() + " && gzip -c a > a.gz && gzip -c b > b.gz && cat a.gz b.gz > d.gz");
    const std::string path = dir_.file("d.gz");
    const std::string plain = a + b;
    const CheckpointCache cache(cacheFolder_);
    const auto readUpTo = [&](std::size_t skip, std::size_t stop) {
        auto reader = open(path, 3);
        EXPECT_EQ(reader->skip(static_cast<std::int64_t>(skip), nullptr), static_cast<std::int64_t>(skip));
        std::string got(stop - skip, '\0');
        got.resize(reader->read(got.data(), got.size()));
        EXPECT_TRUE(got == plain.substr(skip, stop - skip));
        EXPECT_EQ(reader->damage(), "");
    };
    // Stopped inside the first member: what it noted is kept.
    readUpTo(0, 300'000);
    const GzipIndex first = *loadEntry(cache, path);
    EXPECT_FALSE(first.complete);
    EXPECT_GE(first.points.size(), 3u);
    EXPECT_LE(first.points.back().output, 300'000);
    // The next read goes on after the last checkpoint, noting more, and stops inside the second.
    readUpTo(0, 1'200'000);
    const GzipIndex second = *loadEntry(cache, path);
    EXPECT_FALSE(second.complete);
    // Also inside the first member, after the first read's last checkpoint.
    const auto inFirstMember = std::count_if(second.points.begin(), second.points.end(), [&](const GzipCheckpoint& p) {
        return p.output > first.points.back().output && p.output < 900'000;
    });
    EXPECT_GE(inFirstMember, 4);
    EXPECT_LE(second.points.back().output, 1'200'000);
    EXPECT_TRUE(std::equal(first.points.begin(), first.points.end(), second.points.begin()));
    // A resume in a new read starts from them and, read to the end, completes the index.
    {
        auto reader = open(path, 3);
        EXPECT_TRUE(fromPartialCheckpoints(*reader));
        EXPECT_EQ(reader->skip(1'100'000, nullptr), 1'100'000);
        EXPECT_TRUE(readAll(*reader, 200'000) == plain.substr(1'100'000));
    }
    const GzipIndex whole = *loadEntry(cache, path);
    EXPECT_TRUE(whole.complete);
    EXPECT_EQ(whole.dataEnd, static_cast<std::int64_t>(plain.size()));
    for (const std::size_t skip : {std::size_t{0}, std::size_t{1'000'000}}) {
        auto reader = open(path, 4);
        reader->skip(static_cast<std::int64_t>(skip), nullptr);
        EXPECT_TRUE(readAll(*reader, 250'000) == plain.substr(skip));
        EXPECT_EQ(reader->damage(), "");
    }
}

// What a reader from trusted checkpoints makes of `path`, the index stored anew before each open
// (damage drops it): the same bytes and damage through read() and as workers on 1, 3 and 8 threads.
std::pair<std::string, std::string> readOnEveryThreadCount(GzipCheckpointsOpened& test, const CheckpointCache& cache,
                                                           const std::string& path, const GzipIndex& index) {
    std::pair<std::string, std::string> first;
    for (const unsigned threads : {0u, 1u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        EXPECT_TRUE(cache.store(identify(path), openRead(path).get(), index));
        auto reader = test.open(path, threads);
        EXPECT_TRUE(reader->positional() && reader->compressed());
        // 0: through read(), as the plain examiner reads.
        std::string bytes =
            threads == 0 ? readAll(*reader, 1 << 20) : readAsWorkers(*reader, 0, threads, 100'000, 30'000);
        std::pair<std::string, std::string> got{std::move(bytes), reader->damage()};
        if (threads == 0) {
            first = got;
        } else {
            EXPECT_TRUE(got.first == first.first)
                << got.first.size() << " bytes, " << first.first.size() << " through read()";
            EXPECT_EQ(got.second, first.second);
        }
    }
    return first;
}

// What the gzip reader without checkpoints makes of `path`: the bytes and the damage.
std::pair<std::string, std::string> readFromTheStart(const std::string& path) {
    GzipReader reader(openRead(path), std::string());
    std::string bytes = readAll(reader, 1 << 20);
    return {std::move(bytes), reader.damage()};
}

TEST_F(GzipCheckpointsOpened, DamageBehindTrustedCheckpointsEndsTheDataAfterTheBytesBeforeIt) {
    const std::string plain = dumpText(2'000'000, 32);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    const std::string path = dir_.file("d.gz");
    ASSERT_TRUE(readAll(*open(path, 2), 1 << 20) == plain);
    const CheckpointCache cache(cacheFolder_);
    const GzipIndex index = *loadEntry(cache, path);
    const std::string good = readFile(path);
    // Each entry is stored for the changed bytes, as when the file changes after its entry was
    // checked: only the inflate and the CRC can tell.
    struct Case {
        const char* name;
        std::size_t at;
        char value;
    };
    for (const Case& c :
         {Case{"inside a block", good.size() / 2, 0x55}, Case{"the trailer's CRC", good.size() - 6, 0x01},
          Case{"the trailer's length", good.size() - 2, 0x01}}) {
        SCOPED_TRACE(c.name);
        std::string bad = good;
        bad[c.at] = static_cast<char>(bad[c.at] ^ c.value);
        writeFile(path, bad);
        const auto [got, damage] = readOnEveryThreadCount(*this, cache, path, index);
        // The reason a read from the start gives.
        EXPECT_EQ(damage, readFromTheStart(path).second);
        EXPECT_NE(damage, "");
        // Every span before the damaged one is given as it is; the damaged one up to its fault; a
        // member whose CRC or length does not fit whole, and nothing after it.
        std::size_t intact = 0;
        for (const GzipCheckpoint& point : index.points)
            if (point.inputBit / 8 <= c.at) intact = static_cast<std::size_t>(point.output);
        EXPECT_GT(intact, 0u);
        EXPECT_GE(got.size(), intact);
        EXPECT_LE(got.size(), plain.size());
        EXPECT_TRUE(got.substr(0, intact) == plain.substr(0, intact));
        // Damage found through checkpoints drops them: the next read is one from the start.
        EXPECT_FALSE(loadEntry(cache, path));
    }

    // A window that inflates but is not the data's: the span it starts gives other bytes, which only
    // the member's CRC tells.
    writeFile(path, good);
    GzipIndex wrong = index;
    const std::size_t k = wrong.points.size() / 2;
    ASSERT_FALSE(wrong.points[k].memberStart);
    const std::string other = dumpText(32 * 1024, 99);
    wrong.points[k].window = packWindow(other.data(), other.size());
    const auto [got, damage] = readOnEveryThreadCount(*this, cache, path, wrong);
    EXPECT_EQ(damage, "checksum mismatch");
    EXPECT_EQ(got.size(), plain.size());
    const auto at = static_cast<std::size_t>(wrong.points[k].output);
    EXPECT_TRUE(got.substr(0, at) == plain.substr(0, at));
    EXPECT_FALSE(got == plain);
    EXPECT_FALSE(loadEntry(cache, path));
}

// A member is checked only when the reads start at or before its start; an interrupt ends the reads
// without damage.
TEST_F(GzipCheckpointsOpened, ASkipIntoAMemberLeavesItUncheckedAndAnInterruptEndsTheReads) {
    const std::string plain = dumpText(2'000'000, 33);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    const std::string path = dir_.file("d.gz");
    ASSERT_TRUE(readAll(*open(path, 2), 1 << 20) == plain);
    const CheckpointCache cache(cacheFolder_);
    GzipIndex wrong = *loadEntry(cache, path);
    // A window that inflates but is not the data's: only the member's CRC tells.
    const std::size_t k = wrong.points.size() / 2;
    ASSERT_FALSE(wrong.points[k].memberStart);
    const std::string other = dumpText(32 * 1024, 98);
    wrong.points[k].window = packWindow(other.data(), other.size());
    const std::int64_t past = wrong.points[k + 1].output;
    struct Case {
        std::int64_t skip;
        const char* damage;
    };
    for (const Case& c : {Case{0, "checksum mismatch"}, Case{past, ""}}) {
        SCOPED_TRACE("skip " + std::to_string(c.skip));
        for (const unsigned threads : {1u, 4u}) {
            ASSERT_TRUE(cache.store(identify(path), openRead(path).get(), wrong));
            auto reader = open(path, threads);
            ASSERT_TRUE(fromAllCheckpoints(*reader));
            EXPECT_EQ(reader->skip(c.skip, nullptr), c.skip);
            const std::string got = readAsWorkers(*reader, c.skip, threads, 100'000, 30'000);
            EXPECT_EQ(got.size(), plain.size() - static_cast<std::size_t>(c.skip));
            EXPECT_EQ(reader->damage(), c.damage);
            // The spans after the wrong one start from checkpoints of their own.
            EXPECT_TRUE(got.substr(static_cast<std::size_t>(past - c.skip)) ==
                        plain.substr(static_cast<std::size_t>(past)));
        }
    }

    ASSERT_TRUE(cache.store(identify(path), openRead(path).get(), wrong));
    auto reader = open(path, 2);
    const std::unique_ptr<PositionalCursor> cursor = reader->openCursor();
    std::string bytes(1000, '\0');
    ASSERT_EQ(cursor->readAt(bytes.data(), bytes.size(), 0), bytes.size());
    reader->interrupt();
    EXPECT_EQ(cursor->readAt(bytes.data(), bytes.size(), 1000), 0u);
    EXPECT_EQ(reader->damage(), "");
}

// Writes `bytes` over the file at `path` in place, keeping its times.
void rewriteInPlace(const std::string& path, const std::string& bytes) {
    struct stat times {};
    ASSERT_EQ(::stat(path.c_str(), &times), 0);
    writeFile(path, bytes);
    const struct timespec kept[2] = {times.st_atim, times.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), kept, 0), 0);
}

TEST_F(GzipCheckpointsOpened, AnEntryIsTrustedOnlyWhileTheBytesItWasNotedFromStay) {
    const std::string plain = dumpText(12'000'000, 15);
    writeFile(dir_.file("dump"), plain);
    run("cd " + dir_.path() + " && gzip -c dump > d.gz");
    const std::string path = dir_.file("d.gz");
    const std::string good = readFile(path);
    const std::size_t megabyte = 1 << 20;
    const DumpIdentity dump = identify(path);
    const CheckpointCache cache(cacheFolder_);
    // Changes between the first and the last megabyte, which size, time and identity do not see.
    const auto flipped = [&](std::size_t at) {
        EXPECT_GT(at, megabyte);
        EXPECT_LT(at + megabyte, good.size());
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        return bytes;
    };

    ASSERT_TRUE(readAll(*open(path, 3), 1 << 20) == plain);
    ASSERT_TRUE(loadEntry(cache, path) && loadEntry(cache, path)->complete);
    // A stop while the bytes are checked gives nothing and keeps the entry.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(cache.load(dump, openRead(path).get(), &stop));
    EXPECT_TRUE(loadEntry(cache, path));
    rewriteInPlace(path, flipped(good.size() / 2));
    ASSERT_TRUE(identify(path) == dump);
    EXPECT_FALSE(loadEntry(cache, path));
    EXPECT_FALSE(std::filesystem::exists(cache.entryPath(dump))) << "an entry of other bytes is dropped";

    // A read that stopped early noted checkpoints from the bytes before its last one only: a change
    // after them leaves the entry trusted, one before does not.
    rewriteInPlace(path, good);
    {
        auto reader = open(path, 3);
        std::string part(4'000'000, '\0');
        ASSERT_EQ(reader->read(part.data(), part.size()), part.size());
    }
    const std::optional<GzipIndex> partial = loadEntry(cache, path);
    ASSERT_TRUE(partial && !partial->complete);
    const auto noted = static_cast<std::size_t>(partial->compressedEnd);
    rewriteInPlace(path, flipped((noted + good.size() - megabyte) / 2));
    EXPECT_TRUE(loadEntry(cache, path) == partial);
    rewriteInPlace(path, flipped((megabyte + noted) / 2));
    EXPECT_FALSE(loadEntry(cache, path));
}

TEST_F(GzipCheckpointsOpened, ADumpRewrittenInPlaceBehindItsCheckpointsIsReadAsItIsNow) {
    // Three members; the middle one is written anew with other lines, padded by a file name in its
    // header to the same size, so that size, time and the first and last megabyte stay.
    const std::string a = dumpText(4'000'000, 50), b = dumpText(1'000'000, 51), c = dumpText(4'000'000, 52);
    std::string changed = b;
    for (std::size_t at = 0; at < changed.size(); at += 7) changed[at] = 'z';
    changed.replace(0, 300'000, std::string(300'000, 'q'));
    writeFile(dir_.file("a"), a);
    writeFile(dir_.file("b"), b);
    writeFile(dir_.file("changed"), changed);
    writeFile(dir_.file("c"), c);
    writeFile(dir_.file("members.py"), R"(import struct, sys, zlib
def member(data, name=b""):
    header = b"\x1f\x8b\x08" + (b"\x08" if name else b"\x00") + b"\0\0\0\0\0\xff" + (name + b"\0" if name else b"")
    packer = zlib.compressobj(6, zlib.DEFLATED, -15)
    return header + packer.compress(data) + packer.flush() + struct.pack("<II", zlib.crc32(data), len(data))
a, b, changed, c = (open(name, "rb").read() for name in sys.argv[1:5])
old, new = member(b), member(changed)
assert len(new) + 2 <= len(old)
new = member(changed, b"x" * (len(old) - len(new) - 1))
assert len(new) == len(old)
open(sys.argv[5], "wb").write(member(a) + old + member(c))
open(sys.argv[6], "wb").write(member(a) + new + member(c))
)");
    const std::string path = dir_.file("d.gz");
    const std::string now = a + changed + c;
    for (const unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::filesystem::remove_all(cacheFolder_);
        run("cd " + dir_.path() + " && python3 members.py a b changed c d.gz new.gz");
        ASSERT_TRUE(readAll(*open(path, threads), 1 << 20) == a + b + c);
        const DumpIdentity before = identify(path);
        ASSERT_TRUE(loadEntry(CheckpointCache(cacheFolder_), path));
        rewriteInPlace(path, readFile(dir_.file("new.gz")));
        ASSERT_TRUE(identify(path) == before);
        // Read from the start, noting the checkpoints anew; the next read goes by them.
        for (const bool positional : {false, true}) {
            auto reader = open(path, threads);
            EXPECT_EQ(fromAllCheckpoints(*reader), positional);
            const std::string got =
                positional ? readAsWorkers(*reader, 0, threads, 100'000, 30'000) : readAll(*reader, 1 << 20);
            EXPECT_TRUE(got == now);
            EXPECT_EQ(reader->damage(), "");
        }
    }
}

// Members are checked at their end, so damage tells where the damaged one begins in the data, the
// same on every way through the file: from the start, noting checkpoints, from a partial entry (its
// last checkpoint inside the first member) and from a complete one.
TEST_F(GzipCheckpointsOpened, DamageTellsWhereItsMemberBeginsOnEveryWay) {
    const std::string a = dumpText(600'000, 41), b = dumpText(500'000, 42), c = dumpText(400'000, 43);
    for (const char* name : {"a", "b", "c"}) writeFile(dir_.file(name), name[0] == 'a' ? a : name[0] == 'b' ? b : c);
    run("cd " + dir_.path() + " && for m in a b c; do gzip -c $m > $m.gz; done && cat a.gz b.gz c.gz > d.gz");
    const std::string path = dir_.file("d.gz");
    const std::string good = readFile(path);
    const std::size_t aSize = readFile(dir_.file("a.gz")).size(), bSize = readFile(dir_.file("b.gz")).size();
    const CheckpointCache cache(cacheFolder_);
    ASSERT_TRUE(readAll(*open(path, 2), 1 << 20) == a + b + c);
    const GzipIndex whole = *loadEntry(cache, path);
    struct Case {
        const char* name;
        std::size_t at;
        char flip;
        std::int64_t from;
    };
    for (const Case& k : {Case{"late in the first member", aSize - 2000, 0x55, 0},
                          Case{"inside the second member", aSize + bSize / 2, 0x55, std::int64_t(a.size())},
                          Case{"the last trailer's CRC", good.size() - 6, 0x01, std::int64_t(a.size() + b.size())}}) {
        SCOPED_TRACE(k.name);
        std::string bad = good;
        bad[k.at] = static_cast<char>(bad[k.at] ^ k.flip);
        const auto damaged = [&](DumpReader& reader, const char* way) {
            SCOPED_TRACE(way);
            readAll(reader, 1 << 20);
            EXPECT_NE(reader.damage(), "");
            EXPECT_EQ(reader.uncheckedFrom(), k.from);
        };
        writeFile(path, bad);
        GzipReader plain(openRead(path), std::string());
        damaged(plain, "from the start");
        std::filesystem::remove_all(cacheFolder_);
        damaged(*open(path, 3), "noting checkpoints");

        // A read that stopped inside the first member left a partial entry of the good bytes.
        std::filesystem::remove_all(cacheFolder_);
        writeFile(path, good);
        {
            auto reader = open(path, 3);
            std::string part(300'000, '\0');
            ASSERT_EQ(reader->read(part.data(), part.size()), part.size());
        }
        const GzipIndex partial = *loadEntry(cache, path);
        ASSERT_FALSE(partial.complete);
        // Each entry is stored for the changed bytes, as when the file changes after its entry was
        // checked: only the inflate and the CRC can tell.
        writeFile(path, bad);
        for (const unsigned threads : {1u, 4u}) {
            EXPECT_TRUE(cache.store(identify(path), openRead(path).get(), partial));
            auto reader = open(path, threads);
            ASSERT_TRUE(fromPartialCheckpoints(*reader));
            damaged(*reader, "from a partial entry");
        }

        EXPECT_TRUE(cache.store(identify(path), openRead(path).get(), whole));
        auto reader = open(path, 3);
        ASSERT_TRUE(fromAllCheckpoints(*reader));
        damaged(*reader, "from a complete entry");
        writeFile(path, good);
    }
}

}  // namespace
}  // namespace tarnwick::readertest

namespace tarnwick::readertest {
namespace {

// Writes `plain` as BGZF (what bgzip makes: members of at most 64 KiB, each giving its size in the
// extra field "BC", then an empty member as the end marker) to `path`.
void writeBgzf(const TempDir& dir, const std::string& plain, const std::string& path) {
    writeFile(dir.file("bgzf.in"), plain);
    writeFile(dir.file("bgzf.py"), R"(import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
with open(sys.argv[2], "wb") as out:
    for i in list(range(0, len(data), 65280)) + [len(data)]:
        chunk = data[i:i + 65280]
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        body = packer.compress(chunk) + packer.flush()
        out.write(b"\x1f\x8b\x08\x04\0\0\0\0\0\xff" + struct.pack("<HBBHH", 6, 66, 67, 2, 25 + len(body)))
        out.write(body + struct.pack("<II", zlib.crc32(chunk), len(chunk)))
)");
    run("python3 " + dir.file("bgzf.py") + " " + dir.file("bgzf.in") + " " + path);
}

// What the sequential gzip reader makes of `path`: the bytes and the damage.
std::pair<std::string, std::string> sequentialRead(const std::string& path) {
    GzipReader reader(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::string());
    std::string bytes = readAll(reader, 1 << 20);
    return {std::move(bytes), reader.damage()};
}

TEST(GzipBgzf, MembersInParallelGiveWhatTheSequentialReadGives) {
    TempDir dir;
    const std::string plain = dumpText(1'500'000, 40);
    const std::string bgzf = dir.file("d.bgz");
    writeBgzf(dir, plain, bgzf);
    const std::string members = readFile(bgzf);
    writeFile(dir.file("tail"), "tail of another member\n");
    run("cd " + dir.path() + " && gzip -c tail > tail.gz");
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"bgzf", members},
        {"then a gzip member", members + readFile(dir.file("tail.gz"))},
        {"then zero bytes", members + std::string(100, '\0')},
        {"then garbage", members + "garbage"},
        {"cut inside a member", members.substr(0, members.size() / 2)},
        {"cut inside a header", members.substr(0, members.size() - 28 - 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.gz");
        writeFile(path, c.bytes);
        const auto [expected, damage] = sequentialRead(path);
        for (const unsigned threads : {1u, 4u}) {
            for (const std::int64_t skip : {std::int64_t{0}, std::int64_t{70'000}, std::int64_t{1'400'000}}) {
                SCOPED_TRACE("threads " + std::to_string(threads) + " skip " + std::to_string(skip));
                DumpOpenOptions options;
                options.threads = threads;
                OpenedDump opened = openDump(path, options);
                ASSERT_TRUE(opened.reader);
                const auto* checked = dynamic_cast<const TextCheckReader*>(opened.reader.get());
                ASSERT_TRUE(checked != nullptr);
                EXPECT_TRUE(dynamic_cast<const ParallelDecodeReader*>(&checked->inner()) != nullptr);
                const std::int64_t passed = opened.reader->skip(skip, nullptr);
                const std::size_t from = static_cast<std::size_t>(std::min<std::int64_t>(skip, expected.size()));
                EXPECT_EQ(passed, static_cast<std::int64_t>(from));
                EXPECT_TRUE(readAll(*opened.reader, 100'000) == expected.substr(from));
                EXPECT_EQ(opened.reader->damage(), damage);
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick::readertest
