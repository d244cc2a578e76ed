// The decompressing readers over files made by the usual tools: the same bytes as the original in
// any buffer size and across concatenated streams, and damage that ends the data with a reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/open_dump.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

using namespace std::string_literals;

class ReaderDecompress : public testing::TestWithParam<Format> {
protected:
    std::unique_ptr<DumpReader> open(const std::string& path) {
        OpenedDump opened = openDump(path);
        EXPECT_TRUE(opened.reader) << opened.error;
        if (opened.reader) {
            EXPECT_TRUE(opened.reader->compressed());
        }
        return std::move(opened.reader);
    }
    TempDir dir_;
};

TEST_P(ReaderDecompress, GivesTheOriginalBytesInAnyBufferSize) {
    const Format& format = GetParam();
    // Large enough for several deflate blocks and two bzip2 blocks.
    const std::string plain = dumpText(1'500'000, 1);
    const std::string single = compressed(dir_, format, "single", plain);
    // Concatenated streams, an empty one among them.
    const std::string a = dumpText(50'000, 2), b = dumpText(70'000, 3);
    const std::string parts = readFile(compressed(dir_, format, "a", a)) +
                              readFile(compressed(dir_, format, "empty", "")) +
                              readFile(compressed(dir_, format, "b", b));
    const std::string multi = dir_.file("multi");
    writeFile(multi, parts);

    struct Case {
        std::string path;
        const std::string& expected;
        std::size_t buffer;
    };
    for (const Case& c :
         {Case{single, plain, 7}, Case{single, plain, 10'000'000}, Case{multi, a + b, 1}, Case{multi, a + b, 65'536}}) {
        SCOPED_TRACE(c.path + " buffer " + std::to_string(c.buffer));
        auto reader = open(c.path);
        ASSERT_TRUE(reader);
        EXPECT_TRUE(readAll(*reader, c.buffer) == c.expected);
        EXPECT_EQ(reader->damage(), "");
        EXPECT_EQ(reader->consumed(), static_cast<std::int64_t>(readFile(c.path).size()));
    }

    // A skip lands on the same offset of the decompressed bytes; past the end it stops there.
    auto reader = open(single);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->skip(1'234'567, nullptr), 1'234'567);
    EXPECT_TRUE(readAll(*reader, 4096) == plain.substr(1'234'567));
    reader = open(multi);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->skip(1'000'000, nullptr), static_cast<std::int64_t>(a.size() + b.size()));
    EXPECT_EQ(reader->damage(), "");
}

// Where a format keeps its header and its check, for the damage cases.
struct Layout {
    std::size_t checkFromEnd;  // a byte of the last checksum, counted from the end
    std::function<void(std::string&)> breakHeader;
};

Layout layoutOf(const std::string& name) {
    if (name == "gzip") return {6, [](std::string& z) { z[2] = 9; }};       // compression method
    if (name == "zstd") return {2, [](std::string& z) { z[4] |= 0x08; }};   // reserved descriptor bit
    if (name == "bzip2") return {3, [](std::string& z) { z[4] ^= 0x7f; }};  // block magic
    return {12, [](std::string& z) { z[7] ^= 0x01; }};                      // xz stream flags
}

TEST_P(ReaderDecompress, DamageEndsTheDataWithAReason) {
    const Format& format = GetParam();
    const std::string plain = dumpText(1'000'000, 4);
    const std::string z = readFile(compressed(dir_, format, "whole", plain));
    const Layout layout = layoutOf(format.name);
    auto flipped = [&z](std::size_t at) {
        std::string copy = z;
        copy[at] = static_cast<char>(copy[at] ^ 0x55);
        return copy;
    };
    std::string badHeader = z;
    layout.breakHeader(badHeader);

    // What the output must be, against `expected`. A damaged block may come out wrong before its
    // checksum tells, so a flipped byte in the body is checked for the damage alone.
    enum class Out { Prefix, Whole, Any };
    struct Case {
        const char* what;
        std::string bytes;
        Out out;
        std::string expected;
        const char* reason = nullptr;  // the exact reason, where one is fixed
    };
    const Case cases[] = {
        {"cut after the magic", z.substr(0, 6), Out::Prefix, plain, "unexpected end of data"},
        {"cut in the middle", z.substr(0, z.size() / 2), Out::Prefix, plain, "unexpected end of data"},
        {"cut before the last byte", z.substr(0, z.size() - 1), Out::Prefix, plain, "unexpected end of data"},
        {"a second stream cut short", z + z.substr(0, z.size() / 3), Out::Prefix, plain + plain,
         "unexpected end of data"},
        {"garbage after the end", z + "this is no compressed data\n", Out::Whole, plain},
        {"flipped byte in the body", flipped(z.size() / 2), Out::Any, ""},
        {"flipped byte in the checksum", flipped(z.size() - layout.checkFromEnd), Out::Whole, plain},
        {"bad header", badHeader, Out::Whole, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("damaged");
        writeFile(path, c.bytes);
        auto reader = open(path);
        ASSERT_TRUE(reader);
        const std::string out = readAll(*reader, 4096);
        EXPECT_NE(reader->damage(), "");
        if (c.reason != nullptr) {
            EXPECT_EQ(reader->damage(), c.reason);
        }
        if (c.out == Out::Whole) {
            EXPECT_TRUE(out == c.expected) << out.size() << " bytes out of " << c.expected.size();
        } else if (c.out == Out::Prefix) {
            EXPECT_TRUE(c.expected.starts_with(out)) << out.size() << " bytes, not a prefix";
        }
        EXPECT_LE(reader->consumed(), static_cast<std::int64_t>(c.bytes.size()));
    }

    // Nothing is lost before garbage: every stream before it comes out whole.
    const std::string path = dir_.file("garbage");
    writeFile(path, z + z + "garbage after two streams\n");
    auto reader = open(path);
    ASSERT_TRUE(reader);
    EXPECT_TRUE(readAll(*reader, 100'000) == plain + plain);
    EXPECT_NE(reader->damage(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderDecompress, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

TEST(ReaderDecompressLimits, AWindowBeyondTheMemoryLimitIsDamage) {
    TempDir dir;
    const std::string plain = dumpText(200'000, 5);
    writeFile(dir.file("plain"), plain);
    // Through a pipe the encoder cannot shrink the window to the input's size.
    run("cat '" + dir.file("plain") + "' | zstd -q --long=27 -c > '" + dir.file("wide.zst") + "'");
    OpenedDump opened = openDump(dir.file("wide.zst"));
    ASSERT_TRUE(opened.reader);
    EXPECT_EQ(readAll(*opened.reader, 65'536), "");
    EXPECT_NE(opened.reader->damage().find("memory"), std::string::npos) << opened.reader->damage();
}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(ReaderDecompressLimits, AnXzDictionaryBeyondTheMemoryLimitIsDamage) {
    TempDir dir;
    std::string z = readFile(compressed(dir, kFormats[3], "small", dumpText(50'000, 6)));
    // The first block header as xz writes it alone: 12 bytes, no sizes, one LZMA2 filter whose one
    // property byte codes the dictionary size. 30 asks for 128 MiB; its CRC32 is made anew.
    ASSERT_EQ(z.substr(12, 4), "\x02\x00\x21\x01"s);
    z[16] = 30;
    const std::uint32_t crc = crc32(std::string_view(z).substr(12, 8));
    for (int i = 0; i < 4; ++i) z[20 + i] = static_cast<char>(crc >> (8 * i));
    writeFile(dir.file("wide.xz"), z);
    OpenedDump opened = openDump(dir.file("wide.xz"));
    ASSERT_TRUE(opened.reader);
    EXPECT_EQ(readAll(*opened.reader, 65'536), "");
    EXPECT_NE(opened.reader->damage().find("memory"), std::string::npos) << opened.reader->damage();
}

TEST(ReaderDecompressSamples, TheCompressedSamplesHoldThePlainOnes) {
    const std::string dir = TARNWICK_SAMPLES;
    for (const auto& [archive, plain] : {std::pair{"kat.txt.gz", "kat.txt"}, std::pair{"tpb.csv.zst", "tpb.csv"},
                                         std::pair{"bit.txt.bz2", "bit.txt"}, std::pair{"kat.txt.xz", "kat.txt"}}) {
        SCOPED_TRACE(archive);
        OpenedDump opened = openDump(dir + "/" + archive);
        ASSERT_TRUE(opened.reader) << opened.error;
        EXPECT_TRUE(opened.reader->compressed());
        EXPECT_TRUE(readAll(*opened.reader, 1 << 16) == readFile(dir + "/" + plain));
        EXPECT_EQ(opened.reader->damage(), "");
    }
}

}  // namespace
}  // namespace tarnwick::readertest
