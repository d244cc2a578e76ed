// Reads a dump the way the scan's reader thread does, into one buffer again and again, and prints
// the bytes it gave and the damage, if any: the speed of the readers (decompressors) alone.
//   tarnwick-read-dump [--buffer BYTES] [--threads N] FILE   (threads as the scan's: 0, one per core)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/reader/open_dump.h"

int main(int argc, char** argv) {
    std::size_t bufferSize = 10'000'000;
    tarnwick::DumpOpenOptions options;
    int arg = 1;
    for (; arg + 2 < argc; arg += 2) {
        if (std::strcmp(argv[arg], "--buffer") == 0) {
            bufferSize = std::strtoull(argv[arg + 1], nullptr, 10);
        } else if (std::strcmp(argv[arg], "--threads") == 0) {
            options.threads = static_cast<unsigned>(std::strtoul(argv[arg + 1], nullptr, 10));
        } else {
            break;
        }
    }
    if (arg != argc - 1 || bufferSize == 0) {
        std::fprintf(stderr, "usage: tarnwick-read-dump [--buffer BYTES] [--threads N] FILE\n");
        return 2;
    }
    tarnwick::OpenedDump opened = tarnwick::openDump(argv[arg], options);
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
