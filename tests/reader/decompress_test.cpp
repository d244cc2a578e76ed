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
    if (name == "gzip") return {6, [](std::string& z) { z[2] = 9; }};      // compression method
    if (name == "zstd") return {2, [](std::string& z) { z[4] |= 0x08; }};  // reserved descriptor bit
    // The first block's origPtr, far beyond any block (its magic must stay: it tells the format).
    if (name == "bzip2") return {3, [](std::string& z) { z[14] = 0x7f, z[15] = '\xff'; }};
    return {12, [](std::string& z) { z[7] ^= 0x01; }};  // xz stream flags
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
    const bool gzip = format.name == "gzip"s;
    const bool bzip2 = format.name == "bzip2"s;

    // What the output must be, against `expected`. A damaged block may come out wrong before its
    // checksum tells, so a flipped byte in the body is checked for the damage alone.
    enum class Out { Prefix, Whole, Any };
    struct Case {
        const char* what;
        std::string bytes;
        Out out;
        std::string expected;
        const char* reason = nullptr;  // the exact reason, where one is fixed
        // Else the data ends cleanly with a warning (gzip ignores bytes after its last member).
        bool damaged = true;
    };
    const Case cases[] = {
        {"cut after the magic", z.substr(0, 10), Out::Prefix, plain, "unexpected end of data"},
        {"cut in the middle", z.substr(0, z.size() / 2), Out::Prefix, plain, "unexpected end of data"},
        {"cut before the last byte", z.substr(0, z.size() - 1), Out::Prefix, plain, "unexpected end of data"},
        {"a second stream cut short", z + z.substr(0, z.size() / 3), Out::Prefix, plain + plain,
         "unexpected end of data"},
        {"garbage after the end", z + "this is no compressed data\n", Out::Whole, plain, nullptr, !gzip},
        {"flipped byte in the body", flipped(z.size() / 2), Out::Any, ""},
        // A stream held until its check gives nothing when the check fails; a gzip member is not
        // held, and the bzip2 stream CRC is made of its blocks' CRCs, which held.
        {"flipped byte in the checksum", flipped(z.size() - layout.checkFromEnd), Out::Whole,
         gzip || bzip2 ? plain : ""},
        {"bad header", badHeader, Out::Whole, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("damaged");
        writeFile(path, c.bytes);
        auto reader = open(path);
        ASSERT_TRUE(reader);
        const std::string out = readAll(*reader, 4096);
        EXPECT_EQ(reader->damage().empty(), !c.damaged) << reader->damage();
        // Garbage out of a damaged block may look like anything.
        if (c.out != Out::Any) {
            EXPECT_EQ(reader->takeWarnings().size(), c.damaged ? 0u : 1u);
        }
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
    EXPECT_EQ(reader->cutShort(), !gzip);
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderDecompress, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Large windows and dictionaries, declared in the headers of small files: what `zstd -d` and
// `xz -d` read with their default settings is read; beyond that, a zstd frame is refused with the
// memory it needs, and so is an xz dictionary beyond the largest xz makes.
TEST(ReaderDecompressLimits, WhatTheToolsReadByDefaultIsRead) {
    TempDir dir;
    const std::string plain = dumpText(200'000, 5);
    writeFile(dir.file("plain"), plain);
    // Through a pipe the encoder cannot shrink the window to the input's size.
    const std::string zstd = wideZstdFrame(dir, "plain");
    ASSERT_FALSE(::testing::Test::HasFailure());
    std::string xz = readFile(compressed(dir, kFormats[3], "small", plain));
    // The first block header as xz writes it alone: 12 bytes, no sizes, one LZMA2 filter whose one
    // property byte codes the dictionary size, 2 or 3 times 2^(n / 2 + 11); its CRC32 is made anew.
    ASSERT_EQ(xz.substr(12, 4), "\x02\x00\x21\x01"s);
    const auto xzDictionary = [&](char property) {
        std::string z = xz;
        z[16] = property;
        const std::uint32_t crc = crc32(std::string_view(z).substr(12, 8));
        for (int i = 0; i < 4; ++i) z[20 + i] = static_cast<char>(crc >> (8 * i));
        return z;
    };

    struct Case {
        const char* what;
        std::string bytes;
        const char* refusal;  // a part of the refusal; nullptr: read whole
    };
    const Case cases[] = {
        {"zstd --long=27", zstd, nullptr},
        {"zstd window 256 MiB", withZstdWindowLog(zstd, 28), "needs 256 MiB of memory, more than the 128 MiB"},
        {"zstd window 2 GiB", withZstdWindowLog(zstd, 31), "zstd -d --memory=2048MB"},
        {"xz dictionary 96 MiB", xzDictionary(29), nullptr},
        {"xz dictionary 1536 MiB", xzDictionary(37), nullptr},
        {"xz dictionary 2 GiB", xzDictionary(38), "1537 MiB a search may use; unpack it first (xz -d)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("wide"), c.bytes);
        OpenedDump opened = openDump(dir.file("wide"));
        ASSERT_TRUE(opened.reader);
        const std::string out = readAll(*opened.reader, 65'536);
        EXPECT_EQ(opened.reader->damage(), "");
        if (c.refusal == nullptr) {
            EXPECT_TRUE(out == plain) << out.size() << " bytes";
            EXPECT_EQ(opened.reader->refusal(), "");
        } else {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(opened.reader->refusal().starts_with(
                "The dump file cannot be searched as it is: decompressing it needs "))
                << opened.reader->refusal();
            EXPECT_NE(opened.reader->refusal().find(c.refusal), std::string::npos) << opened.reader->refusal();
        }
    }
}

// The formats liblzma reads besides xz: legacy lzma (one stream) and lzip (members one after the
// other), each whole and each cut short or followed by garbage.
TEST(ReaderDecompressLegacy, LzmaAndLzipAreRead) {
    TempDir dir;
    const std::string plain = dumpText(400'000, 9);
    const std::string other = dumpText(30'000, 10);
    writeFile(dir.file("plain"), plain);
    writeFile(dir.file("other"), other);
    for (const auto& [name, tool] : {std::pair{"lzma", "xz --format=lzma -c"}, std::pair{"lzip", "lzip -c"}}) {
        SCOPED_TRACE(name);
        run(std::string(tool) + " < '" + dir.file("plain") + "' > '" + dir.file("z") + "'");
        run(std::string(tool) + " < '" + dir.file("other") + "' > '" + dir.file("o") + "'");
        const std::string z = readFile(dir.file("z"));
        const bool lzip = name == "lzip"s;
        struct Case {
            const char* what;
            std::string bytes;
            std::string expected;
            bool damaged;
        };
        const Case cases[] = {
            {"whole", z, plain, false},
            {"two streams", z + readFile(dir.file("o")), plain + other, !lzip},
            {"cut short", z.substr(0, z.size() / 2), "", true},
            {"garbage after the end", z + "garbage\n", plain, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            writeFile(dir.file("dump"), c.bytes);
            OpenedDump opened = openDump(dir.file("dump"));
            ASSERT_TRUE(opened.reader);
            EXPECT_TRUE(opened.reader->compressed());
            const std::string out = readAll(*opened.reader, 65'536);
            EXPECT_EQ(opened.reader->damage().empty(), !c.damaged) << opened.reader->damage();
            if (!c.damaged || c.what == "garbage after the end"s) {
                // Legacy lzma has no second stream: what follows the first is not read.
                EXPECT_TRUE(out == (c.damaged || lzip ? c.expected : plain)) << out.size() << " bytes";
            } else {
                EXPECT_TRUE(c.expected.empty() ? plain.starts_with(out) : c.expected.starts_with(out));
            }
        }
    }
}

// gzip's own reading: padding of zero bytes after the last member is a clean end, other bytes
// there a warning after all the data, a reserved flag bit in a header damage.
TEST(ReaderDecompressGzip, WhatFollowsTheLastMemberAndReservedFlags) {
    TempDir dir;
    const std::string plain = dumpText(100'000, 11);
    const std::string z = readFile(compressed(dir, kFormats[0], "z", plain));
    const std::string zeros(10'240, '\0');
    std::string reserved = z;
    reserved[3] = static_cast<char>(reserved[3] | 0x20);
    const std::string ignored = "The dump file ends in bytes that are not gzip data; they were ignored.";
    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
        std::string damage;
        std::string warning;
    };
    const Case cases[] = {
        {"zero padding", z + zeros, plain, "", ""},
        {"zero padding between members", z + zeros + z, plain, "", ignored},
        {"one zero byte", z + std::string(1, '\0'), plain, "", ""},
        {"text after the member", z + "trailing text\n", plain, "", ignored},
        {"zeros then text", z + zeros + "x", plain, "", ignored},
        {"one byte of magic at the end", z + "\x1f", plain, "", ignored},
        {"a member cut after its magic", z + "\x1f\x8b", plain, "unexpected end of data", ""},
        {"reserved flag in the first member", reserved, "", "reserved flag set in a gzip header", ""},
        {"reserved flag in the second member", z + reserved, plain, "reserved flag set in a gzip header", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("dump"), c.bytes);
        OpenedDump opened = openDump(dir.file("dump"));
        ASSERT_TRUE(opened.reader);
        // A small buffer and a pipe's pieces put the member ends at every place of a read.
        for (std::size_t buffer : {std::size_t{1}, std::size_t{4096}}) {
            opened = openDump(dir.file("dump"));
            EXPECT_TRUE(readAll(*opened.reader, buffer) == c.expected);
            EXPECT_EQ(opened.reader->damage(), c.damage);
            const std::vector<std::string> warnings = opened.reader->takeWarnings();
            EXPECT_EQ(warnings.empty() ? "" : warnings.front(), c.warning);
        }
    }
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
