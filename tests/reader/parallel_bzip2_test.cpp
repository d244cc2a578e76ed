// bzip2 decoded block by block on several threads: the plain bytes for files of every maker, for
// several streams, for a block whose data holds the block magic, from a pipe; damage gives the bytes
// and the reason of the decoder on one thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/reader/open_dump.h"
#include "engine/reader/parallel_decode_reader.h"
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
    // One thread keeps the decoder of one stream; more decode block by block.
    const auto* checked = dynamic_cast<const TextCheckReader*>(opened.reader.get());
    EXPECT_EQ(dynamic_cast<const ParallelDecodeReader*>(checked != nullptr ? &checked->inner() : opened.reader.get()) !=
                  nullptr,
              threads != 1);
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
        {"cut in a block", good.substr(0, good.size() * 3 / 5)},
        {"cut in the end magic", good.substr(0, good.size() - 7)},
        {"cut in a block that holds the magic", magic.substr(0, magic.size() / 2)},
        {"bytes after the end", good + "garbage!"},
        {"a second stream's header only", good + "BZh9"},
        {"a second stream cut short", good + good.substr(0, 20)},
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

}  // namespace
}  // namespace tarnwick::readertest
