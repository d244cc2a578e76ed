// bzip2 decoded block by block on several threads: the plain bytes for files of every maker, for
// several streams, for a block whose data holds the block magic, from a pipe; damage gives the bytes
// and the reason of the decoder on one thread.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/reader/bzip2/bzip2_memory.h"
#include "engine/reader/open_dump.h"
#include "engine/reader/pieces/parallel_decode_reader.h"
#include "engine/reader/text_check_reader.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

struct Read {
    std::string bytes;
    std::string damage;
    std::int64_t consumed = 0;
};

Read readDump(const std::string& path, unsigned threads, std::size_t buffer = 100'000) {
    OpenedDump opened = openDump(path, DumpOpenOptions{threads});
    EXPECT_TRUE(opened.reader) << opened.error;
    if (!opened.reader) return {};
    // Block by block on any thread count, one included.
    const auto* checked = dynamic_cast<const TextCheckReader*>(opened.reader.get());
    EXPECT_NE(dynamic_cast<const ParallelDecodeReader*>(checked != nullptr ? &checked->inner() : opened.reader.get()),
              nullptr);
    // Its reads are copies, so the scan keeps few units of its own.
    EXPECT_TRUE(opened.reader->decodesAhead());
    Read read;
    read.bytes = readAll(*opened.reader, buffer);
    read.damage = opened.reader->damage();
    read.consumed = opened.reader->consumed();
    return read;
}

// Bytes whose bzip2 symbol map spells the block magic: only bytes 0x00 to 0x2f occur, and those
// that do make the three 16-bit maps 0x3141, 0x5926, 0x5359, right behind the block header. Every
// block then holds a false block start 121 bits after its true one.
std::string magicInEveryBlock(std::size_t size) {
    std::string alphabet;
    const unsigned maps[3] = {0x3141, 0x5926, 0x5359};
    for (unsigned group = 0; group < 3; ++group) {
        for (unsigned bit = 0; bit < 16; ++bit) {
            if (maps[group] & (0x8000u >> bit)) alphabet += static_cast<char>(group * 16 + bit);
        }
    }
    // No byte twice in a row: a run of four would add its length byte to the map.
    std::mt19937 random(5);
    std::string bytes(size, alphabet[0]);
    for (std::size_t i = 1; i < size; ++i) {
        do bytes[i] = alphabet[random() % alphabet.size()];
        while (bytes[i] == bytes[i - 1]);
    }
    return bytes;
}

class ParallelBzip2 : public testing::Test {
protected:
    std::string pack(const std::string& name, const std::string& plain, const std::string& tool) {
        const Format format{"bz2", tool.c_str()};
        return compressed(dir_, format, name, plain);
    }
    TempDir dir_;
};

TEST_F(ParallelBzip2, GivesThePlainBytesForEveryMakerAndThreadCount) {
    // bzip2 -1 cuts a block every 100 kB; lbzip2 and pbzip2 cut their own (pbzip2 into streams).
    const std::string text = dumpText(750'000, 4);
    const std::string small = dumpText(60'000, 8);
    const std::string magic = magicInEveryBlock(450'000);
    struct Source {
        std::string path;
        std::string plain;
    };
    std::vector<Source> sources = {
        {pack("one", text, "bzip2 -1 -c"), text},          {pack("nine", text, "bzip2 -9 -c"), text},
        {pack("lbzip2", text, "lbzip2 -1 -n 3 -c"), text}, {pack("pbzip2", text, "pbzip2 -1 -b1 -p3 -c"), text},
        {pack("magic", magic, "bzip2 -1 -c"), magic},      {pack("tiny", "x", "bzip2 -c"), "x"},
    };
    // Several streams, an empty one among them, and a stream of level 1 after one of level 9.
    const std::string streams = dir_.file("streams.bz2");
    writeFile(streams, readFile(sources[0].path) + readFile(pack("empty", "", "bzip2 -c")) +
                           readFile(pack("small", small, "bzip2 -9 -c")) + readFile(sources[4].path));
    sources.push_back({streams, text + small + magic});

    for (const Source& source : sources) {
        for (unsigned threads : {1u, 2u, 7u}) {
            SCOPED_TRACE(source.path + ", threads " + std::to_string(threads));
            const Read read = readDump(source.path, threads, threads == 7 ? 1'000'003 : 4'096);
            EXPECT_TRUE(read.bytes == source.plain);
            EXPECT_EQ(read.damage, "");
            EXPECT_EQ(read.consumed, static_cast<std::int64_t>(readFile(source.path).size()));
        }
    }

    // From a pipe, as it streams in.
    FILE* pipe = ::popen(("cat '" + streams + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const Read piped = readDump("/proc/self/fd/" + std::to_string(::fileno(pipe)), 4);
    ::pclose(pipe);
    EXPECT_TRUE(piped.bytes == text + small + magic);
    EXPECT_EQ(piped.damage, "");
}

TEST_F(ParallelBzip2, DamageGivesTheBytesAndReasonOfTheSequentialDecoder) {
    const std::string text = dumpText(700'000, 6);
    const std::string good = readFile(pack("good", text, "bzip2 -1 -c"));
    const std::string magic = readFile(pack("magic", magicInEveryBlock(350'000), "bzip2 -1 -c"));
    // A block whose last symbol ends in the byte it shares with the end of its stream (a fuzz run
    // found it).
    const std::string tinyText(
        "\x42\x42\x28\x60\x69\x64\x2c\x74\x69\x74\x6c\x65\x2c\x45\x42\x73\x6b\x64\x65\x72\x73\x0a\x31\x31"
        "\x31\x2d\x2a\xc8\x00\x69\x64\x36\x2e\x34\x9d\x30\x70\x2e\x57\x45\x42\x42\x28\xb5\x69\x64\x2c\x74"
        "\x69\x74\x6c\x65\x2c\x69\x64\x2c\x74\x69\x74\x6c\x65\x2c\x45",
        63);
    const std::string tiny = readFile(pack("tiny", tinyText, "bzip2 -1 -c"));
    auto flipped = [](std::string bytes, std::size_t at, int bit) {
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a bit flipped in the third block", flipped(good, good.size() * 5 / 14, 3)},
        {"a bit flipped in the middle", flipped(good, good.size() / 2, 0)},
        {"a bit flipped in a block that holds the magic", flipped(magic, magic.size() / 2, 6)},
        {"the stream CRC", flipped(good, good.size() - 2, 5)},
        {"the CRC of a tiny block", flipped(tiny, 12, 2) + readFile(pack("after", text.substr(0, 70), "bzip2 -1 -c"))},
        {"cut in a block", good.substr(0, good.size() * 3 / 5)},
        {"cut in the end magic", good.substr(0, good.size() - 7)},
        {"cut in a block that holds the magic", magic.substr(0, magic.size() / 2)},
        {"bytes after the end", good + "garbage!"},
        {"a second stream's header only", good + "BZh9"},
        {"a second stream cut short", good + good.substr(0, 20)},
        {"a second stream's level damaged", good + flipped(tiny, 3, 6)},
        {"a second stream's header damaged", good + flipped(tiny, 1, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_.file("damaged.bz2");
        writeFile(path, c.bytes);
        const Read sequential = readDump(path, 1);
        EXPECT_NE(sequential.damage, "");
        for (unsigned threads : {2u, 7u}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const Read parallel = readDump(path, threads);
            EXPECT_EQ(parallel.bytes.size(), sequential.bytes.size());
            EXPECT_TRUE(parallel.bytes == sequential.bytes);
            EXPECT_EQ(parallel.damage, sequential.damage);
        }
    }
}

TEST_F(ParallelBzip2, EveryCutOfAStreamEndsAsOnOneThread) {
    // A block cut anywhere gives no byte that one thread would not: the bytes behind the cut block
    // are the decoder's own end marker, which must never be decoded as the block's data.
    const std::string found(  // the text a fuzz run cut
        "\x69\x64\x36\x2e\x34\x38\x30\x70\x2e\x57\x45\x42\x42\x28\xb5\x69\x64\x2c\x74\x69\x74\x6c\x65\x2c"
        "\x45\x42\x73\x6b\x64\x65\x72\x73\x0a\x31\x31\x31\x2d\x44\x4c\x2e\x78\x32\x36\x34\x35\x2d\x2d\x28"
        "\xb5\x2f\xfd\x34\x0a\x39\x30\x37\x30\x30\x30\x37\x39\x37\x2c\x31\x2c\x56\x69\x64\x65\x6f\x2c\x54"
        "\x56\x20\x53\x68\x59\x5a\x6f\x77\x73\x37\x3a\x35\x30\x2c\x34\xab\x0a\x39\x30\x30\x30\x30\x30\x37"
        "\x2c\x41\x6c\x69\x63\x65\x20\x69\x6e\x20\x57\x6f\x6e\x64\x65\x72\x6c\x61\x6e\x64\x20\x65\x62\x6f"
        "\x6f\x6b\x2c\x32\x30\x39\x37\x31\x35",
        129);
    for (const std::string& plain : {found, dumpText(3'000, 2)}) {
        const std::string first = readFile(pack("first", plain.substr(0, 70), "bzip2 -1 -c"));
        const std::string second = readFile(pack("second", plain.substr(70), "bzip2 -1 -c"));
        const std::string path = dir_.file("cut.bz2");
        for (std::size_t cut = 1; cut < second.size(); ++cut) {
            writeFile(path, first + second.substr(0, cut));
            const Read sequential = readDump(path, 1);
            const Read parallel = readDump(path, 3);
            EXPECT_TRUE(parallel.bytes == sequential.bytes) << "cut at " << cut;
            EXPECT_EQ(parallel.damage, sequential.damage) << "cut at " << cut;
        }
    }
}

// Within a share of memory (dumps read side by side) fewer pieces are in flight, down to one when
// a piece is larger than the share: the same bytes, on as many decoding threads.
TEST_F(ParallelBzip2, WithinAShareOfMemoryGivesTheSameBytesOnAsManyThreads) {
    const std::string plain = dumpText(3'000'000, 4);
    const std::string path = pack("shared", plain, "bzip2 -c");
    for (const std::size_t share : {std::size_t{0}, std::size_t{4} << 20, std::size_t{1}}) {
        SCOPED_TRACE(share);
        DumpOpenOptions options{8};
        options.decodeAheadMemory = share;
        OpenedDump opened = openDump(path, options);
        ASSERT_TRUE(opened.reader) << opened.error;
        const auto* checked = dynamic_cast<const TextCheckReader*>(opened.reader.get());
        const auto* parallel =
            dynamic_cast<const ParallelDecodeReader*>(checked != nullptr ? &checked->inner() : opened.reader.get());
        ASSERT_NE(parallel, nullptr);
        EXPECT_EQ(parallel->workers(), 8U);
        EXPECT_TRUE(readAll(*opened.reader, 65536) == plain);
        EXPECT_EQ(opened.reader->damage(), "");
    }
}

TEST(Bzip2Memory, HandsAFreedTableToTheNextDecodingOfItsSize) {
    Bzip2Memory memory(10'000);
    bz_stream stream{};
    memory.attach(stream);
    void* table = stream.bzalloc(stream.opaque, 1'000, 4);
    ASSERT_NE(table, nullptr);
    stream.bzfree(stream.opaque, table);
    void* other = stream.bzalloc(stream.opaque, 100, 4);
    EXPECT_NE(other, table);
    EXPECT_EQ(stream.bzalloc(stream.opaque, 4'000, 1), table);
    stream.bzfree(stream.opaque, other);
    stream.bzfree(stream.opaque, table);
    // A real decoding allocates and frees through it.
    const std::string plain = dumpText(20'000, 3);
    std::string packed(plain.size() + 1'000, '\0');
    auto packedSize = static_cast<unsigned>(packed.size());
    ASSERT_EQ(BZ2_bzBuffToBuffCompress(packed.data(), &packedSize, const_cast<char*>(plain.data()),
                                       static_cast<unsigned>(plain.size()), 1, 0, 0),
              BZ_OK);
    for (int round = 0; round < 2; ++round) {
        bz_stream decoding{};
        memory.attach(decoding);
        ASSERT_EQ(BZ2_bzDecompressInit(&decoding, 0, 0), BZ_OK);
        std::string made(plain.size() + 1, '\0');
        decoding.next_in = packed.data();
        decoding.avail_in = packedSize;
        decoding.next_out = made.data();
        decoding.avail_out = static_cast<unsigned>(made.size());
        EXPECT_EQ(BZ2_bzDecompress(&decoding), BZ_STREAM_END);
        made.resize(made.size() - decoding.avail_out);
        BZ2_bzDecompressEnd(&decoding);
        EXPECT_TRUE(made == plain);
    }
}

TEST_F(ParallelBzip2, InterruptEndsAReadWaitingOnAStalledPipe) {
    // The writer gives the first half of the blocks, then stays silent with the pipe open.
    const std::string text = dumpText(600'000, 3);
    const std::string packed = readFile(pack("stall", text, "bzip2 -1 -c"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::size_t half = packed.size() / 2;
    std::thread writer([&] {
        for (std::size_t at = 0; at < half;) {
            const ssize_t put = ::write(fds[1], packed.data() + at, half - at);
            if (put <= 0) return;
            at += static_cast<std::size_t>(put);
        }
    });
    OpenedDump opened = openDump("/proc/self/fd/" + std::to_string(fds[0]), DumpOpenOptions{4});
    ::close(fds[0]);
    ASSERT_TRUE(opened.reader);
    std::string got;
    std::thread reading([&] { got = readAll(*opened.reader, 50'000); });
    // Wait until the complete blocks were handed out, then stop the read.
    for (int wait = 0; wait < 500 && opened.reader->consumed() < static_cast<std::int64_t>(half) / 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened.reader->interrupt();
    reading.join();
    writer.join();
    ::close(fds[1]);
    EXPECT_GT(got.size(), 100'000u);
    EXPECT_TRUE(got == text.substr(0, got.size()));
    EXPECT_EQ(opened.reader->damage(), "");
}

}  // namespace
}  // namespace tarnwick::readertest
