// Finding the frames of a zstd file from their headers: a walk from frame to frame covers the file
// made by pzstd or by concatenated zstd runs exactly, and a frame that is cut, unknown or too wide
// is no frame.
#include "engine/reader/zstd/zstd_frames.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/file_descriptor.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

using namespace std::string_literals;

std::vector<ZstdFrame> framesOf(const std::string& path, std::uint64_t windowLimit, std::int64_t& stoppedAt) {
    const std::string bytes = readFile(path);
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::vector<ZstdFrame> frames;
    const auto size = static_cast<std::int64_t>(bytes.size());
    stoppedAt = 0;
    while (stoppedAt < size) {
        const auto frame = zstdFrameAt(fd.get(), stoppedAt, size, windowLimit);
        if (!frame) break;
        EXPECT_EQ(frame->begin, stoppedAt);
        EXPECT_GT(frame->end, frame->begin);
        frames.push_back(*frame);
        stoppedAt = frame->end;
    }
    return frames;
}

TEST(ReaderZstdFrames, AWalkCoversTheFramesAndStopsAtWhatIsNoFrame) {
    TempDir dir;
    const std::string a = dumpText(900'000, 21), b = dumpText(300'000, 22);
    writeFile(dir.file("a"), a);
    writeFile(dir.file("b"), b);
    // pzstd puts a skippable frame holding the size before each frame.
    const std::string pz = packed(dir, "pzstd -q -p 4 -c", "a", "a.pzst");
    const std::string za = packed(dir, "zstd -q -c", "a", "a.zst", Feed::Named);
    const std::string zb = packed(dir, "zstd -q -c", "b", "b.zst");
    const std::string zbPiped = packed(dir, "zstd -q --no-check -c", "b", "b.pipe.zst", Feed::Piped);
    const std::string skippable = skippableZstdFrame();
    writeFile(dir.file("cat.zst"), za + skippable + zb + zbPiped + pz);

    struct Case {
        const char* what;
        std::string bytes;
        std::int64_t stopsAt;  // where the walk ends; the file's size when every byte is in a frame
    };
    const std::string cat = readFile(dir.file("cat.zst"));
    const auto whole = static_cast<std::int64_t>(cat.size());
    const Case cases[] = {
        {"frames of every kind", cat, whole},
        {"cut in the last frame", cat.substr(0, cat.size() - 5), -1},
        {"garbage after the frames", za + "garbage!", static_cast<std::int64_t>(za.size())},
        {"a skippable frame longer than the file", za + "\x50\x2a\x4d\x18\xff\x00\x00\x00"s + "xy",
         static_cast<std::int64_t>(za.size())},
        {"a reserved block type", za + zb.substr(0, 6) + "\x07\x00\x00"s + zb.substr(9),
         static_cast<std::int64_t>(za.size())},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("walk"), c.bytes);
        std::int64_t stoppedAt = 0;
        const std::vector<ZstdFrame> frames = framesOf(dir.file("walk"), kZstdWindowLimit, stoppedAt);
        if (c.stopsAt >= 0) {
            EXPECT_EQ(stoppedAt, c.stopsAt);
        } else {
            EXPECT_LT(stoppedAt, static_cast<std::int64_t>(c.bytes.size()));
        }
    }

    // The frames of the whole file: the known ones in order; every bound holds its frame's bytes.
    std::int64_t stoppedAt = 0;
    const std::vector<ZstdFrame> frames = framesOf(dir.file("cat.zst"), kZstdWindowLimit, stoppedAt);
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(frames[0].end, static_cast<std::int64_t>(za.size()));
    EXPECT_FALSE(frames[0].skippable);
    EXPECT_EQ(frames[0].decodedBound, a.size());  // zstd declares the size of a file it reads
    EXPECT_TRUE(frames[1].skippable);
    EXPECT_GE(frames[3].decodedBound, b.size());  // read from a pipe: counted from the blocks
    EXPECT_LT(frames[3].decodedBound, b.size() + (128u << 10));
    std::size_t pzstdFrames = 0;
    for (std::size_t i = 4; i < frames.size(); ++i) pzstdFrames += frames[i].skippable ? 0 : 1;
    EXPECT_GE(pzstdFrames, 1u);

    // A window past the limit is no frame to decode apart.
    framesOf(dir.file("cat.zst"), 1 << 16, stoppedAt);
    EXPECT_EQ(stoppedAt, 0);
}

}  // namespace
}  // namespace tarnwick::readertest
