// Files of several xz blocks or zstd frames decoded on several threads: the bytes, the damage and
// the place where the data ends are those of one thread, in any buffer size.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/reader/open_dump.h"
#include "engine/reader/pieces/piece_cursor_reader.h"
#include "engine/reader/xz/xz_block_cursor.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

using namespace std::string_literals;

struct Outcome {
    std::string bytes;
    std::string damage;
    std::string refusal;
    std::int64_t consumed = 0;
};

Outcome readDump(const std::string& path, unsigned threads, std::size_t buffer, std::int64_t skip = 0) {
    DumpOpenOptions options;
    options.threads = threads;
    OpenedDump opened = openDump(path, options);
    EXPECT_TRUE(opened.reader) << opened.error;
    Outcome out;
    if (!opened.reader) return out;
    EXPECT_TRUE(opened.reader->compressed());
    if (skip > 0) out.consumed = opened.reader->skip(skip, nullptr);
    out.bytes = readAll(*opened.reader, buffer);
    out.damage = opened.reader->damage();
    out.refusal = opened.reader->refusal();
    if (skip == 0) out.consumed = opened.reader->consumed();
    return out;
}

// Every file of `files` read on several threads gives what one thread gives; `whole` holds the
// undamaged files' plain bytes (empty for a damaged file: only the equality is checked).
struct File {
    const char* what;
    std::string bytes;
    std::string plain;
};

void expectAsOneThread(const TempDir& dir, const File& file) {
    SCOPED_TRACE(file.what);
    const std::string path = dir.file("input");
    writeFile(path, file.bytes);
    const Outcome single = readDump(path, 1, 65'536);
    if (!file.plain.empty()) {
        EXPECT_TRUE(single.bytes == file.plain);
        EXPECT_EQ(single.damage, "");
        EXPECT_EQ(single.consumed, static_cast<std::int64_t>(file.bytes.size()));
    } else {
        EXPECT_TRUE(!single.damage.empty() || !single.refusal.empty());
    }
    for (unsigned threads : {2u, 4u, 16u}) {
        for (std::size_t buffer : {std::size_t{1000}, std::size_t{3'000'000}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, buffer " + std::to_string(buffer));
            const Outcome many = readDump(path, threads, buffer);
            EXPECT_EQ(many.damage, single.damage);
            EXPECT_EQ(many.refusal, single.refusal);
            EXPECT_EQ(many.bytes.size(), single.bytes.size());
            EXPECT_TRUE(many.bytes == single.bytes);
            if (single.damage.empty() && single.refusal.empty()) {
                EXPECT_EQ(many.consumed, single.consumed);
            }
        }
    }
    // A skip (a resume) lands on the same byte.
    const std::int64_t offset = static_cast<std::int64_t>(single.bytes.size()) / 3;
    if (offset == 0) return;
    const Outcome skipped = readDump(path, 4, 65'536, offset);
    EXPECT_EQ(skipped.consumed, offset);
    EXPECT_TRUE(skipped.bytes == single.bytes.substr(static_cast<std::size_t>(offset)));
    EXPECT_EQ(skipped.damage, single.damage);
}

// `bytes` read through a pipe on `threads` threads.
Outcome readPiped(const std::string& bytes, unsigned threads) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::thread writer([&bytes, fd = fds[1]] {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t put = ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 10'000));
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(fd);
    });
    Outcome out;
    {
        DumpOpenOptions options;
        options.threads = threads;
        OpenedDump opened = openDump("/proc/self/fd/" + std::to_string(fds[0]), options);
        EXPECT_TRUE(opened.reader) << opened.error;
        if (opened.reader) {
            out.bytes = readAll(*opened.reader, 65'536);
            out.damage = opened.reader->damage();
        }
    }
    // What the reader left after a fault is drained here, so that the writer ends.
    char scratch[4096];
    while (::read(fds[0], scratch, sizeof scratch) > 0) {}
    ::close(fds[0]);
    writer.join();
    return out;
}

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    return bytes;
}

TEST(ReaderParallelXz, SeveralBlocksGiveTheBytesAndDamageOfOneThread) {
    TempDir dir;
    const std::string plain = dumpText(1'200'000, 11);
    writeFile(dir.file("plain"), plain);
    const std::string z = packed(dir, "xz -q -1 -T4 --block-size=64KiB -c", "plain", "blocks.xz");
    const File files[] = {
        {"blocks", z, plain},
        {"two streams", z + z, plain + plain},
        {"flipped byte in a middle block", flipped(z, z.size() / 2), ""},
        {"flipped byte near the end", flipped(z, z.size() * 7 / 8), ""},
        {"cut in the middle", z.substr(0, z.size() / 2), ""},
        {"garbage after the stream", z + "garbage", ""},
    };
    for (const File& file : files) expectAsOneThread(dir, file);

    // A pipe decodes its blocks on several threads alike.
    for (const File& file : {files[0], files[2]}) {
        SCOPED_TRACE(std::string("piped ") + file.what);
        const Outcome single = readPiped(file.bytes, 1);
        const Outcome many = readPiped(file.bytes, 4);
        EXPECT_EQ(many.damage, single.damage);
        EXPECT_TRUE(many.bytes == single.bytes);
        if (!file.plain.empty()) {
            EXPECT_TRUE(many.bytes == file.plain);
        }
    }
}

// The readAt of `reader` at `offset` through `cursor` gives what `bytes` (the one-thread data)
// holds there: all of it before the end, up to the end where the read crosses it.
void expectReadAt(PositionalCursor& cursor, const std::string& bytes, std::int64_t offset, std::size_t size) {
    std::string got(size, '\0');
    got.resize(cursor.readAt(got.data(), size, offset));
    const auto at = static_cast<std::size_t>(offset);
    if (at >= bytes.size()) return;
    const std::string want = bytes.substr(at, size);
    EXPECT_EQ(got.size(), want.size()) << "at " << offset << ", " << size << " bytes";
    EXPECT_TRUE(got == want) << "at " << offset << ", " << size << " bytes";
}

// Reads of `reader` going on where the last ended, jumping back and across pieces, on `threads`
// cursors at once, each giving what `bytes` holds there; `size` is the data's undamaged size.
void readAcross(const DumpReader& reader, const std::string& bytes, std::size_t size, unsigned threads) {
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const auto cursor = reader.openCursor();
            std::uint64_t state = t + 1;
            std::int64_t offset = 0;
            for (int i = 0; i < 60; ++i) {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const std::size_t length = 1 + (state >> 33) % 150'000;
                if (i % 3 == 0) offset = static_cast<std::int64_t>((state >> 20) % size);
                expectReadAt(*cursor, bytes, offset, length);
                offset += static_cast<std::int64_t>(length);
            }
        });
    }
    for (std::thread& thread : running) thread.join();
}

TEST(ReaderParallelXz, BlocksAreReadAtAnyOffsetOnManyCursorsAtOnce) {
    TempDir dir;
    const std::string plain = dumpText(1'500'000, 21);
    writeFile(dir.file("plain"), plain);
    const std::string z = packed(dir, "xz -q -1 -T4 --block-size=100KiB -c", "plain", "blocks.xz");
    packed(dir, "xz -q -1 -c", "plain", "single.xz");
    writeFile(dir.file("damaged.xz"), flipped(z, z.size() / 2));
    const std::string damagedBytes = readDump(dir.file("damaged.xz"), 1, 65'536).bytes;
    ASSERT_LT(damagedBytes.size(), plain.size());

    // Only a regular file of several blocks is positional, on one thread as on several.
    EXPECT_TRUE(openDump(dir.file("blocks.xz"), DumpOpenOptions(1)).reader->positional());
    EXPECT_FALSE(openDump(dir.file("single.xz"), DumpOpenOptions(4)).reader->positional());

    for (const auto& [path, expected] :
         {std::pair{dir.file("blocks.xz"), plain}, std::pair{dir.file("damaged.xz"), damagedBytes}}) {
        SCOPED_TRACE(path);
        // A name of its own: the threads below capture it, which a structured binding cannot be.
        const std::string& bytes = expected;
        OpenedDump opened = openDump(path, DumpOpenOptions(4));
        ASSERT_TRUE(opened.reader->positional());
        const DumpReader& reader = *opened.reader;
        // Pieces end where blocks do, the last with the data.
        std::int64_t piece = 0;
        int pieces = 0;
        for (; piece >= 0 && piece < static_cast<std::int64_t>(plain.size()); ++pieces) {
            const std::int64_t end = reader.pieceEnd(piece);
            ASSERT_GT(end, piece);
            piece = end;
        }
        EXPECT_EQ(piece, static_cast<std::int64_t>(plain.size()));
        EXPECT_GE(pieces, 10);
        EXPECT_EQ(reader.pieceEnd(piece), -1);

        readAcross(reader, bytes, plain.size(), 4);
        std::string first(1000, '\0');
        first.resize(reader.readAt(first.data(), first.size(), 5));
        EXPECT_TRUE(first == bytes.substr(5, 1000));
        EXPECT_EQ(reader.damage(), readDump(path, 1, 65'536).damage);
    }
}

TEST(ReaderParallelXz, CursorsPastTheDecoderMemoryTakeTurnsOnItsDecoders) {
    TempDir dir;
    const std::string plain = dumpText(21'000'000, 22);
    writeFile(dir.file("plain"), plain);
    // Two blocks of 10 MiB, each decoder's dictionary cut to them: 16 of them pass the budget.
    packed(dir, "xz -q -T2 --lzma2=preset=0,dict=16MiB --block-size=10MiB -c", "plain", "wide.xz");
    OpenedDump sixteen = openDump(dir.file("wide.xz"), DumpOpenOptions(16));
    EXPECT_TRUE(sixteen.reader->positional());
    EXPECT_TRUE(readAll(*sixteen.reader, 1 << 20) == plain);

    // Many cursors on one decoder or two: each takes it over from the others and starts its block
    // again, giving the bytes and damage of one thread.
    const std::string small = plain.substr(0, 1'500'000);
    writeFile(dir.file("small"), small);
    const std::string z = packed(dir, "xz -q -1 -T4 --block-size=100KiB -c", "small", "blocks.xz");
    writeFile(dir.file("damaged.xz"), flipped(z, z.size() / 2));
    for (const char* name : {"blocks.xz", "damaged.xz"}) {
        const std::string path = dir.file(name);
        const Outcome single = readDump(path, 1, 65'536);
        for (std::size_t decoders : {1u, 2u}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(decoders) + " decoders");
            FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            auto layout = readXzLayout(fd.get(), static_cast<std::int64_t>(readFile(path).size()));
            ASSERT_TRUE(layout);
            const PieceCursorReader<XzBlockFile, XzBlockCursor> reader(
                std::make_shared<XzBlockFile>(std::move(fd), std::move(*layout), decoders));
            readAcross(reader, single.bytes, small.size(), 8);
            EXPECT_EQ(reader.damage(), single.damage);
        }
    }
}

TEST(ReaderParallelZstd, SeveralFramesGiveTheBytesAndDamageOfOneThread) {
    TempDir dir;
    const std::string a = dumpText(1'200'000, 12), b = dumpText(300'000, 13);
    writeFile(dir.file("a"), a);
    writeFile(dir.file("b"), b);
    // pzstd: a skippable frame before each frame; zstd of a file declares its size, of a pipe not.
    const std::string pz = packed(dir, "pzstd -q -p 4 -c", "a", "a.pzst");
    const std::string za = packed(dir, "zstd -q -c", "a", "a.zst", Feed::Named);
    const std::string zb = packed(dir, "zstd -q --no-check -c", "b", "b.zst", Feed::Piped);
    // A window past zstd's own limit: 256 MiB.
    const std::string wide = withZstdWindowLog(wideZstdFrame(dir, "b"), 28);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::string skippable = skippableZstdFrame();
    const std::string mixed = za + skippable + zb + pz;
    const File files[] = {
        {"pzstd", pz, a},
        {"frames of every kind", mixed, a + b + a},
        {"skippable frames at the end", zb + zb + skippable, b + b},
        {"flipped byte in a middle frame", flipped(mixed, mixed.size() - pz.size() / 2), ""},
        {"flipped byte in a checksum", flipped(za + za + zb, za.size() * 2 - 2), ""},
        {"cut in the last frame", mixed.substr(0, mixed.size() - 100), ""},
        {"garbage between frames", za + "garbage" + zb, ""},
        {"a frame of too wide a window", zb + wide + za, ""},
    };
    for (const File& file : files) expectAsOneThread(dir, file);

    // The frame past the memory limit is refused as by one thread, after the frame before it.
    writeFile(dir.file("wide"), zb + wide + za);
    const Outcome refused = readDump(dir.file("wide"), 4, 65'536);
    EXPECT_TRUE(refused.bytes == b);
    EXPECT_EQ(refused.damage, "");
    EXPECT_NE(refused.refusal.find("needs 256 MiB of memory"), std::string::npos) << refused.refusal;
}

}  // namespace
}  // namespace tarnwick::readertest
