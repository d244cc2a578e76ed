/*
 * Makes the reader tests' input and reads it back. Seeded text is written to the test's temporary
 * directory and packed there by command-line tools run through the shell; the frame helpers then
 * check or patch the packed bytes in memory. Failures are reported through GoogleTest, so a test
 * must be running.
 */
#include "tests/reader/reader_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tarnwick::readertest {

void writeFile(const std::string& path, const std::string& bytes) {
    // A failed ASSERT leaves only this function; the caller goes on unless it checks for the
    // failure itself.
    ASSERT_TRUE(support::writeFile(path, bytes)) << path;
}

void run(const std::string& command) {
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string packed(const TempDir& dir, const std::string& command, const std::string& input, const std::string& output,
                   Feed feed) {
    const std::string from = "'" + dir.file(input) + "'", to = " > '" + dir.file(output) + "'";
    switch (feed) {
        case Feed::Named: run(command + " " + from + to); break;
        case Feed::Redirected: run(command + " < " + from + to); break;
        case Feed::Piped: run("cat " + from + " | " + command + to); break;
    }
    return readFile(dir.file(output));
}

std::string wideZstdFrame(const TempDir& dir, const std::string& input) {
    const std::string frame = packed(dir, "zstd -q --long=27 -c", input, input + ".wide.zst", Feed::Piped);
    EXPECT_GT(frame.size(), 5u);
    if (frame.size() <= 5) return frame;
    // The mask covers the two content-size bits and the single-segment bit; with all clear, the
    // window descriptor comes right after this byte.
    EXPECT_EQ(static_cast<unsigned char>(frame[4]) & 0xe0, 0) << "frame header descriptor";
    EXPECT_EQ(static_cast<unsigned char>(frame[5]), (27 - 10) << 3) << "window descriptor";
    return frame;
}

std::string withZstdWindowLog(std::string frame, int log) {
    // The exponent fills the upper five bits and the mantissa stays 0: log 28 gives 18 << 3 =
    // 0x90.
    frame[5] = static_cast<char>((log - 10) << 3);
    return frame;
}

std::string skippableZstdFrame() {
    // The length is given because the literal holds zero bytes: a little-endian magic number, then
    // the content size, 3.
    return std::string("\x5e\x2a\x4d\x18\x03\x00\x00\x00", 8) + "abc";
}

std::string readAll(DumpReader& reader, std::size_t bufferSize) {
    const auto buffer = std::make_unique<char[]>(bufferSize);
    std::string all;
    for (;;) {
        const std::size_t got = reader.read(buffer.get(), bufferSize);
        all.append(buffer.get(), got);
        // Data of 3000 bytes read 1000 at a time takes a fourth read, which gives 0 and ends the
        // loop.
        if (got < bufferSize) break;
    }
    EXPECT_EQ(reader.read(buffer.get(), bufferSize), 0u) << "data went on after a short read";
    return all;
}

std::string dumpText(std::size_t bytes, unsigned seed) {
    static const char* const kWords[] = {"Matrix", "1080p", "x264", "Alice", "Wonderland", "FLAC", "Ubuntu",
                                         "amd64",  "Dune",  "EPUB", "Games", "Movies",     "TV",   "YIFY"};
    std::string text;
    text.reserve(bytes + 128);
    std::uint64_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, so the upper 31 are used.
        return static_cast<unsigned>(state >> 33);
    };
    while (text.size() < bytes) {
        for (int i = 0; i < 40; ++i) text += "0123456789ABCDEF"[next() % 16];
        text += '|';
        for (int w = 1 + next() % 6; w > 0; --w) {
            text += kWords[next() % std::size(kWords)];
            text += ' ';
        }
        text += '|' + std::to_string(next() % 100000) + '|' + std::to_string(next()) + '\n';
    }
    text.resize(bytes);
    return text;
}

std::string compressed(const TempDir& dir, const Format& format, const std::string& name, const std::string& plain) {
    const std::string source = dir.file(name + ".plain");
    const std::string target = dir.file(name + "." + format.name);
    writeFile(source, plain);
    run(std::string(format.compress) + " < '" + source + "' > '" + target + "'");
    return target;
}

}  // namespace tarnwick::readertest
