// The machine's read limit for a dump: the fast scan's reads and nothing else. The same reader
// (openDump), the same units on the chunk grid taken in turn by the same number of threads, each
// unit read by readAt in the same pieces into the thread's own huge-page buffer; each piece's line
// feeds are counted while it is still in the cache, where the scan examines its lines, by the
// kernel the scan uses (TARNWICK_KERNEL), the AVX2 one 32 bytes a step: less work than any search.
//
//   tarnwick-read-limit PATH [THREADS]      (THREADS as tarnwick-search --threads; 0: one per core)
//
// Prints the number of line feeds, so the work cannot be optimised away.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/fast/cpu_features.h"
#include "engine/fast/fast_scan.h"
#include "engine/fast/unit_buffer.h"
#include "engine/reader/open_dump.h"
#include "engine/scan/scan_limits.h"

#ifdef TARNWICK_X86
#include <immintrin.h>
#endif

namespace {

using tarnwick::Kernel;

std::int64_t countPortable(const char* data, std::size_t size) {
    std::int64_t found = 0;
    const char* const end = data + size;
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) ++found;
    return found;
}

#ifdef TARNWICK_X86
__attribute__((target("avx2,popcnt"))) std::int64_t countAvx2(const char* data, std::size_t size) {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    std::int64_t found = 0;
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        found += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, lineFeed))));
    }
    return found + countPortable(data + i, size - i);
}
#endif

std::int64_t countLineFeeds(const char* data, std::size_t size, Kernel kernel) {
#ifdef TARNWICK_X86
    if (kernel == Kernel::Avx2) return countAvx2(data, size);
#else
    (void)kernel;
#endif
    return countPortable(data, size);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarnwick;
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: tarnwick-read-limit PATH [THREADS]\n");
        return 2;
    }
    const OpenedDump dump = openDump(argv[1]);
    if (!dump.reader || !dump.reader->positional()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], dump.reader ? "not a regular uncompressed file" : dump.error.c_str());
        return 2;
    }
    const DumpReader& reader = *dump.reader;
    const unsigned threads = scanThreadCount(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0);
    if (const auto refused = kernelSettingError(std::getenv("TARNWICK_KERNEL"))) {
        std::fprintf(stderr, "tarnwick-read-limit: %s\n", refused->c_str());
        return 2;
    }
    const Kernel kernel = activeKernel();
    // The scan gives a run of one thread no workers of its own.
    const std::int64_t unitSize = unitSizeFor(kChunkSize, threads <= 1 ? 0 : threads);
    const std::int64_t unitsPerChunk = (kChunkSize + unitSize - 1) / unitSize;

    std::atomic<std::int64_t> next{0};
    // The first unit known to end the data; no thread reads past it.
    std::atomic<std::int64_t> last{INT64_MAX};
    std::atomic<std::int64_t> lineFeeds{0};
    auto work = [&] {
        UnitBuffer buffer;
        buffer.allocate(static_cast<std::size_t>(unitSize));
        std::int64_t found = 0;
        for (;;) {
            const std::int64_t u = next.fetch_add(1, std::memory_order_relaxed);
            if (u > last.load(std::memory_order_relaxed)) break;
            const std::int64_t inChunk = u % unitsPerChunk;
            const std::int64_t offset = u / unitsPerChunk * kChunkSize + inChunk * unitSize;
            const auto length = static_cast<std::size_t>(std::min(unitSize, kChunkSize - inChunk * unitSize));
            std::size_t got = 0;
            while (got < length) {
                const std::size_t want = std::min(kReadPiece, length - got);
                char* const piece = buffer.get() + got;
                const std::size_t n = reader.readAt(piece, want, offset + static_cast<std::int64_t>(got));
                found += countLineFeeds(piece, n, kernel);
                got += n;
                if (n < want) break;
            }
            if (got < length) {
                std::int64_t seen = last.load(std::memory_order_relaxed);
                while (u < seen && !last.compare_exchange_weak(seen, u, std::memory_order_relaxed)) {}
            }
        }
        lineFeeds.fetch_add(found, std::memory_order_relaxed);
    };
    // The calling thread only waits, as the scan's merges.
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    std::printf("%lld\n", static_cast<long long>(lineFeeds.load()));
    return 0;
}
