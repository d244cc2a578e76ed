#pragma once

#include <bzlib.h>

#include <cstddef>
#include <mutex>
#include <vector>

namespace tarnwick {

// libbz2's allocations, kept for the next block. Every block is decoded as a stream of its own,
// whose tables (4 bytes a symbol) would otherwise go through malloc once a block on every thread:
// freed on one thread and taken on another, they leave each thread's arena holding tables far
// beyond those in use. A table of a megabyte or more lies on huge pages where the system has them.
// Any thread may allocate and free; at most `limit` bytes are kept unused.
class Bzip2Memory {
public:
    explicit Bzip2Memory(std::size_t limit) : limit_(limit) {}
    ~Bzip2Memory();
    Bzip2Memory(const Bzip2Memory&) = delete;
    Bzip2Memory& operator=(const Bzip2Memory&) = delete;

    // Makes `stream` (before BZ2_bzDecompressInit) allocate through this; it must end before this does.
    void attach(bz_stream& stream);

private:
    static void* allocate(void* self, int items, int size);
    static void release(void* self, void* address);

    const std::size_t limit_;
    std::mutex mutex_;
    // Unused allocations, each its size and where it starts (its header).
    struct Kept {
        std::size_t size;
        void* base;
    };
    std::vector<Kept> kept_;
    std::size_t held_ = 0;
};

}  // namespace tarnwick
