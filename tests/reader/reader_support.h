#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "engine/reader/dump_reader.h"
#include "tests/support/temp_dir.h"

namespace tarnwick::readertest {

using support::readFile;
using support::TempDir;

// Writes the file whole; fails the test when it cannot.
void writeFile(const std::string& path, const std::string& bytes);

// Runs `command` through the shell; fails the test when it does not exit 0.
void run(const std::string& command);

// Everything `reader` gives, read `bufferSize` bytes at a time, checking that a short read ends
// the data for good.
std::string readAll(DumpReader& reader, std::size_t bufferSize);

// Text lines of torrent-dump shape, varied enough not to compress to nothing; same for same seed.
std::string dumpText(std::size_t bytes, unsigned seed);

// How a packing tool gets its input: named on its command line, as standard input redirected from
// the file, or from a pipe (the encoder then cannot learn the input's size).
enum class Feed { Named, Redirected, Piped };

// Packs `dir`/<input> with `command` (which writes to standard output) into `dir`/<output>; those
// bytes.
std::string packed(const TempDir& dir, const std::string& command, const std::string& input, const std::string& output,
                   Feed feed = Feed::Redirected);

// `dir`/<input> as a zstd frame of a 2^27-byte window, made through a pipe: it declares no content
// size and is no single segment, so byte 5 is its window descriptor, 2^(10 + exponent). Fails the
// test when the frame is not of that shape.
std::string wideZstdFrame(const TempDir& dir, const std::string& input);

// `frame`, as wideZstdFrame makes it, declaring a window of 2^log bytes.
std::string withZstdWindowLog(std::string frame, int log);

// A skippable zstd frame of three bytes.
std::string skippableZstdFrame();

// One compressed format: how its tool is called (stdin to stdout, default settings).
struct Format {
    const char* name;
    const char* compress;
};
inline void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}
inline constexpr Format kFormats[] = {
    {"gzip", "gzip -c"}, {"zstd", "zstd -q -c"}, {"bzip2", "bzip2 -c"}, {"xz", "xz -c"}};

// Writes `plain` to `dir`/<name>.plain and its compressed form to the returned path.
std::string compressed(const TempDir& dir, const Format& format, const std::string& name, const std::string& plain);

}  // namespace tarnwick::readertest
