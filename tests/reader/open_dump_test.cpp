// Opening a dump: the format comes from the first bytes, never the name, for files and streams
// alike; a stream keeps the bytes looked at; a skip over an endless stream obeys the stop flag.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "engine/reader/compression.h"
#include "engine/reader/open_dump.h"
#include "tests/reader/reader_support.h"

namespace tarnwick::readertest {
namespace {

using namespace std::string_literals;

TEST(ReaderOpen, TheFirstBytesTellTheFormat) {
    struct Case {
        std::string head;
        Compression format;
    };
    const Case cases[] = {
        {"\x1f\x8b\x08\x00"s, Compression::Gzip},
        {"\x1f"s, Compression::None},
        {"\x28\xb5\x2f\xfd\x24"s, Compression::Zstd},
        {"\x50\x2a\x4d\x18"s, Compression::Zstd},  // skippable frames
        {"\x5f\x2a\x4d\x18"s, Compression::Zstd},
        {"\x60\x2a\x4d\x18"s, Compression::None},
        {"\x50\x2a\x4d"s, Compression::None},
        {"BZh91AY"s, Compression::Bzip2},
        {"BZh0"s, Compression::None},
        {"BZh"s, Compression::None},
        {"\xfd"
         "7zXZ\x00\x00"s,
         Compression::Xz},
        {"\xfd"
         "7zXZ"s,
         Compression::None},
        {"ABCDEF0123|Alice|"s, Compression::None},
        {""s, Compression::None},
    };
    for (const Case& c : cases) EXPECT_EQ(compressionOf(c.head), c.format) << testing::PrintToString(c.head);
}

TEST(ReaderOpen, TheNameDoesNotMatter) {
    TempDir dir;
    const std::string plain = dumpText(30'000, 7);
    // Compressed data under a plain name, plain data under a compressed name.
    std::filesystem::rename(compressed(dir, kFormats[1], "z", plain), dir.file("dump.txt"));
    writeFile(dir.file("dump.gz"), plain);
    // A skippable frame before the data frame.
    writeFile(dir.file("skip"), "\x53\x2a\x4d\x18\x05\x00\x00\x00hello"s + readFile(dir.file("dump.txt")));

    struct Case {
        const char* name;
        bool compressed;
    };
    for (const Case& c : {Case{"dump.txt", true}, Case{"dump.gz", false}, Case{"skip", true}}) {
        SCOPED_TRACE(c.name);
        OpenedDump opened = openDump(dir.file(c.name));
        ASSERT_TRUE(opened.reader) << opened.error;
        EXPECT_EQ(opened.reader->compressed(), c.compressed);
        EXPECT_EQ(opened.reader->positional(), !c.compressed);
        EXPECT_TRUE(readAll(*opened.reader, 4096) == plain);
        EXPECT_EQ(opened.reader->damage(), "");
    }
}

// The read end of a fresh pipe as a path, the way a shell passes `<(command)`; the writer end is
// handed to `write`, which runs on its own thread and closes it.
class PipeDump {
public:
    template <typename Write>
    explicit PipeDump(Write write) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        readEnd_ = fds[0];
        writer_ = std::thread([fd = fds[1], write] {
            write(fd);
            ::close(fd);
        });
    }
    ~PipeDump() {
        ::close(readEnd_);
        writer_.join();
    }
    OpenedDump open() {
        OpenedDump opened = openDump("/proc/self/fd/" + std::to_string(readEnd_));
        // The reader holds its own descriptor; without this one the writer sees the reader go.
        ::close(readEnd_);
        readEnd_ = -1;
        return opened;
    }

private:
    int readEnd_ = -1;
    std::thread writer_;
};

void writeAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 10'000));
        if (put <= 0) return;
        at += static_cast<std::size_t>(put);
    }
}

TEST(ReaderOpen, AStreamReadsAsTheFileDoes) {
    TempDir dir;
    const std::string plain = dumpText(300'000, 8);
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
        bool compressed;
    };
    std::vector<Case> cases;
    for (const Format& format : kFormats)
        cases.push_back({format.name, readFile(compressed(dir, format, format.name, plain)), plain, true});
    // Plain streams keep the bytes looked at, also when there are fewer than a magic.
    cases.push_back({"plain", plain, plain, false});
    cases.push_back({"short", "ab", "ab", false});
    cases.push_back({"almost bzip2", "BZh" + plain, "BZh" + plain, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeDump pipe([&c](int fd) { writeAll(fd, c.bytes); });
        OpenedDump opened = pipe.open();
        ASSERT_TRUE(opened.reader) << opened.error;
        EXPECT_EQ(opened.reader->compressed(), c.compressed);
        EXPECT_FALSE(opened.reader->positional());
        EXPECT_TRUE(readAll(*opened.reader, 65'536) == c.expected);
        EXPECT_EQ(opened.reader->damage(), "");
        EXPECT_EQ(opened.reader->consumed(), static_cast<std::int64_t>(c.bytes.size()));
    }
}

TEST(ReaderOpen, ASkipOverAnEndlessStreamStopsWhenAsked) {
    std::signal(SIGPIPE, SIG_IGN);
    TempDir dir;
    // gzip members of 64 MiB of zeros each, written without end: a decompression bomb.
    run("head -c 67108864 /dev/zero | gzip -c > '" + dir.file("zeros.gz") + "'");
    const std::string member = readFile(dir.file("zeros.gz"));
    PipeDump pipe([&member](int fd) {
        while (::write(fd, member.data(), member.size()) > 0) {}
    });
    OpenedDump opened = pipe.open();
    ASSERT_TRUE(opened.reader);
    std::atomic<bool> stop{false};
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t passed = opened.reader->skip(std::int64_t{1} << 50, &stop);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_GT(passed, 0);
    EXPECT_LT(passed, std::int64_t{1} << 50);
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(opened.reader->damage(), "");
    // Dropping the reader closes the pipe, which ends the writer.
    opened.reader.reset();
}

}  // namespace
}  // namespace tarnwick::readertest
