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
#include "engine/reader/text_check_reader.h"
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
        // bzip2: the header and the first block's magic, or the end's for an empty stream.
        {"BZh91AY&SY"s, Compression::Bzip2},
        {"BZh1\x17\x72\x45\x38\x50\x90"s, Compression::Bzip2},
        {"BZh91AY&SX"s, Compression::None},
        {"BZh5 first line\n"s, Compression::None},
        {"BZh91AY"s, Compression::None},
        {"BZh01AY&SY"s, Compression::None},
        {"BZh"s, Compression::None},
        {"LZIP\x01\x0c"s, Compression::Lzip},
        {"LZIP\x00\x0c"s, Compression::Lzip},
        {"LZIP is a compressor\n"s, Compression::None},
        // The legacy lzma header: properties, dictionary size, size or "unknown", then a 0.
        {"\x5d\x00\x00\x80\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00"s, Compression::Lzma},
        {"\x5d\x00\x00\x00\x03\x10\x00\x00\x00\x00\x00\x00\x00\x00"s, Compression::Lzma},
        {"\x5d\x00\x00\x80\x00\xff\xff\xff\xff\xff\xff\xff\xff\x01"s, Compression::None},
        {"\x5d\x00\x00\x90\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00"s, Compression::None},
        {"\xe1\x00\x00\x80\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00"s, Compression::None},
        {"\x5d\x00\x00\x80\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"s, Compression::None},
        {"\x5d\x00\x00\x80\x00\xff\xff\xff\xff\xff\xff\xff\xff"s, Compression::None},
        {"\x5d\x00\x08\x00\x00\xff\xff\xff\xff\xff\xff\xff\xff\x00"s, Compression::None},
        {std::string(kMagicBytes, '\0'), Compression::None},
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

    struct Archive {
        std::string head;
        std::string_view kind;
    };
    const Archive archives[] = {
        {"PK\x03\x04\x14\x00"s, "zip"},   {"PK\x05\x06\x00\x00"s, "zip"},
        {"PK\x07\x08PK\x03\x04"s, "zip"}, {"7z\xbc\xaf\x27\x1c\x00\x04"s, "7z"},
        {"Rar!\x1a\x07\x00\xcf"s, "rar"}, {"Rar!\x1a\x07\x01\x00"s, "rar"},
        {"PK is no archive\n"s, ""},      {"7z archives\n"s, ""},
        {"Rar! said the pirate\n"s, ""},  {"\x1f\x8b\x08\x00"s, ""},
    };
    for (const Archive& a : archives) EXPECT_EQ(archiveKindOf(a.head), a.kind) << testing::PrintToString(a.head);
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
    // The stream has no end: only the stop can end the skip.
    const std::int64_t passed = opened.reader->skip(std::int64_t{1} << 50, &stop);
    stopper.join();
    EXPECT_GT(passed, 0);
    EXPECT_LT(passed, std::int64_t{1} << 50);
    EXPECT_EQ(opened.reader->damage(), "");
    // Dropping the reader closes the pipe, which ends the writer.
    opened.reader.reset();
}

// An archive of files is refused by its kind; data that is not lines of text is read all the same,
// with a warning, whether it comes from a file or a stream; text gets none.
TEST(ReaderOpen, WhatIsNoDumpIsNamed) {
    TempDir dir;
    writeFile(dir.file("a.zip"), "PK\x03\x04\x14\x00\x00\x00\x08\x00"s + std::string(100, 'x'));
    writeFile(dir.file("a.7z"), "7z\xbc\xaf\x27\x1c\x00\x04"s + std::string(100, '\0'));
    writeFile(dir.file("a.rar"), "Rar!\x1a\x07\x01\x00"s + std::string(100, '\0'));
    for (const auto& [name, kind] : {std::pair{"a.zip", "zip"}, std::pair{"a.7z", "7z"}, std::pair{"a.rar", "rar"}}) {
        SCOPED_TRACE(name);
        OpenedDump opened = openDump(dir.file(name));
        EXPECT_FALSE(opened.reader);
        EXPECT_EQ(opened.refusal,
                  "The dump file is compressed as "s + kind + ", which cannot be searched directly; unpack it first.");
    }

    const std::string text = dumpText(30'000, 8);
    std::string flipped = readFile(compressed(dir, kFormats[0], "z", text));
    flipped[1] = static_cast<char>(flipped[1] ^ 0x04);  // one bit of the gzip magic
    const std::string nul = "NUL|Title|\n"s + '\0' + "rest\n";
    const std::string nulLate = "a\n" + std::string(TextCheckReader::kLookBytes, 'a') + '\0';
    const std::string longLine = std::string(TextCheckReader::kLookBytes + 10, 'a');
    struct Case {
        const char* what;
        std::string bytes;
        const char* warning;  // what the warning says in parentheses; nullptr: none
    };
    const Case cases[] = {
        {"text", text, nullptr},
        {"text without its last line feed", text.substr(0, text.size() - 1), nullptr},
        {"empty", "", nullptr},
        {"gzip with a flipped magic bit", flipped, "NUL bytes"},
        {"a NUL byte", nul, "NUL bytes"},
        {"a NUL byte past the first megabyte", nulLate, nullptr},
        {"no line feed in the first megabyte", longLine, "no line feed"},
        {"one short line without a line feed", "ABC|Title", "no line feed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("dump"), c.bytes);
        const std::string expected = c.warning == nullptr
                                         ? ""
                                         : "The dump file does not look like a dump of text lines ("s + c.warning +
                                               " in its first megabyte); it is searched as it is.";
        OpenedDump file = openDump(dir.file("dump"));
        ASSERT_TRUE(file.reader);
        // A file is judged at once, before a byte is read.
        const std::vector<std::string> atOnce = file.reader->takeWarnings();
        EXPECT_EQ(atOnce.empty() ? "" : atOnce.front(), expected);
        EXPECT_TRUE(readAll(*file.reader, 4096) == c.bytes);
        EXPECT_TRUE(file.reader->takeWarnings().empty()) << "told twice";

        // A stream is judged by what it gave.
        PipeDump pipe([&c](int fd) { writeAll(fd, c.bytes); });
        OpenedDump stream = pipe.open();
        ASSERT_TRUE(stream.reader);
        EXPECT_TRUE(readAll(*stream.reader, 4096) == c.bytes);
        const std::vector<std::string> later = stream.reader->takeWarnings();
        EXPECT_EQ(later.empty() ? "" : later.front(), expected);
    }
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

}  // namespace
}  // namespace tarnwick::readertest
