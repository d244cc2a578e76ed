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
