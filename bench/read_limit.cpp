// The machine's own read limit for a dump: the scan's read pattern (units of 1 MiB taken in turn
// by the threads, each read by pread in 256 KiB pieces) doing nothing but memchr for line feeds.
//
//   tarnwick-read-limit PATH [THREADS]
//
// Prints the number of line feeds, so the work cannot be optimised away.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kUnit = 1 << 20;
constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarnwick-read-limit PATH [THREADS]\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 8;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> lineFeeds{0};
    std::atomic<bool> ended{false};
    auto work = [&] {
        const auto buffer = std::make_unique<char[]>(kUnit);
        std::int64_t found = 0;
        while (!ended.load(std::memory_order_relaxed)) {
            const std::int64_t offset = next.fetch_add(kUnit);
            std::size_t got = 0;
            while (got < kUnit) {
                const ssize_t n = ::pread(fd, buffer.get() + got, kPiece, offset + static_cast<std::int64_t>(got));
                if (n <= 0) break;
                const char* p = buffer.get() + got;
                const char* const end = p + n;
                while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) !=
                       nullptr) {
                    ++found;
                    ++p;
                }
                got += static_cast<std::size_t>(n);
                if (static_cast<std::size_t>(n) < kPiece) break;
            }
            if (got < kUnit) ended.store(true, std::memory_order_relaxed);
        }
        lineFeeds.fetch_add(found);
    };
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    std::printf("%lld\n", static_cast<long long>(lineFeeds.load()));
    ::close(fd);
    return 0;
}
