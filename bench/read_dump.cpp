// Reads a dump the way the scan's reader thread does, into one buffer again and again, and prints
// the bytes it gave and the damage, if any: the speed of the readers (decompressors) alone.
//   tarnwick-read-dump [--buffer BYTES] FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/reader/open_dump.h"

int main(int argc, char** argv) {
    std::size_t bufferSize = 10'000'000;
    int arg = 1;
    if (argc == 4 && std::strcmp(argv[1], "--buffer") == 0) {
        bufferSize = std::strtoull(argv[2], nullptr, 10);
        arg = 3;
    }
    if (arg != argc - 1 || bufferSize == 0) {
        std::fprintf(stderr, "usage: tarnwick-read-dump [--buffer BYTES] FILE\n");
        return 2;
    }
    tarnwick::OpenedDump opened = tarnwick::openDump(argv[arg]);
    if (!opened.reader) {
        std::fprintf(stderr, "%s: %s\n", argv[arg], opened.error.c_str());
        return 2;
    }
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferSize);
    long long total = 0;
    for (;;) {
        const std::size_t got = opened.reader->read(buffer.get(), bufferSize);
        total += static_cast<long long>(got);
        if (got < bufferSize) break;
    }
    const std::string damage = opened.reader->damage();
    std::printf("%lld bytes%s%s\n", total, damage.empty() ? "" : ", damaged: ", damage.c_str());
    return damage.empty() ? 0 : 1;
}
