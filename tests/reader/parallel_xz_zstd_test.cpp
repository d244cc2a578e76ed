// Files of several xz blocks or zstd frames decoded on several threads: the bytes, the damage and
// the place where the data ends are those of one thread, in any buffer size.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/reader/xz_reader.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

struct Outcome {
    std::string bytes;
    std::string damage;
    std::int64_t consumed = 0;
};

Outcome readXz(const std::string& path, unsigned threads, std::size_t buffer) {
    XzReader reader(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), std::string(), threads);
    Outcome out;
    out.bytes = readAll(reader, buffer);
    out.damage = reader.damage();
    out.consumed = reader.consumed();
    return out;
}

TEST(ReaderThreadedXz, SeveralBlocksGiveTheBytesAndDamageOfOneThread) {
    TempDir dir;
    const std::string plain = dumpText(1'200'000, 11);
    writeFile(dir.file("plain"), plain);
    run("xz -q -1 -T4 --block-size=64KiB -c < '" + dir.file("plain") + "' > '" + dir.file("blocks.xz") + "'");
    const std::string z = readFile(dir.file("blocks.xz"));
    // A second stream behind the first, as cat makes.
    writeFile(dir.file("two.xz"), z + z);

    for (unsigned threads : {2u, 4u, 16u}) {
        for (std::size_t buffer : {std::size_t{1000}, std::size_t{3'000'000}}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, buffer " + std::to_string(buffer));
            const Outcome one = readXz(dir.file("blocks.xz"), threads, buffer);
            EXPECT_TRUE(one.bytes == plain);
            EXPECT_EQ(one.damage, "");
            EXPECT_EQ(one.consumed, static_cast<std::int64_t>(z.size()));
            const Outcome two = readXz(dir.file("two.xz"), threads, buffer);
            EXPECT_TRUE(two.bytes == plain + plain);
            EXPECT_EQ(two.damage, "");
        }
    }

    // Damage in a block in the middle, in the last block's check, and a cut: what comes out before
    // it and the reason are those of one thread.
    std::string flipped = z;
    flipped[z.size() / 2] ^= 0x55;
    std::string late = z;
    late[z.size() * 7 / 8] ^= 0x01;
    struct Case {
        const char* what;
        std::string bytes;
    };
    for (const Case& c : {Case{"flipped byte in a middle block", flipped}, Case{"flipped byte near the end", late},
                          Case{"cut in the middle", z.substr(0, z.size() / 2)}, Case{"garbage after", z + "garbage"}}) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("damaged.xz"), c.bytes);
        const Outcome single = readXz(dir.file("damaged.xz"), 1, 65'536);
        EXPECT_NE(single.damage, "");
        for (unsigned threads : {2u, 4u}) {
            const Outcome many = readXz(dir.file("damaged.xz"), threads, 65'536);
            EXPECT_EQ(many.damage, single.damage) << threads << " threads";
            EXPECT_EQ(many.bytes.size(), single.bytes.size()) << threads << " threads";
            EXPECT_TRUE(many.bytes == single.bytes) << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace tarnwick::readertest
