#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// The compressed bytes of a dump, buffered for a decompressor: the bytes already taken from the
// descriptor to recognise the format come first, then the descriptor's own, read forward.
class CompressedInput {
public:
    CompressedInput(FileDescriptor fd, std::string prefix);

    // The buffered bytes not yet taken.
    const unsigned char* data() const { return buffer_.get() + begin_; }
    std::size_t available() const { return end_ - begin_; }
    // Marks `count` buffered bytes (at most available()) as taken by the decompressor.
    void take(std::size_t count);

    enum class Fill { More, Ended, Waiting };
    // Reads more input behind what is buffered: Ended when nothing came (end of input or a failed
    // read), Waiting when a pipe gave nothing within `timeoutMs` (negative: waits until it does).
    Fill fillWithin(int timeoutMs);
    // As fillWithin without a bound; false when nothing came.
    bool fill() { return fillWithin(-1) == Fill::More; }
    // True when the input is a pipe, FIFO or device, whose writer may pause for any time.
    bool stalls() const { return stalls_; }
    // Ends a fill() waiting on a pipe, and every later one; any thread may call it.
    void interrupt() { interrupt_.interrupt(); }
    bool interrupted() const { return interrupt_.interrupted(); }
    // The system's reason when a read failed, else empty.
    const std::string& readError() const { return readError_; }

    // Bytes taken by the decompressor so far; any thread may read it.
    std::int64_t consumed() const { return consumed_.load(std::memory_order_relaxed); }

    static constexpr std::size_t kCapacity = 1 << 18;

private:
    FileDescriptor fd_;
    ReadInterrupt interrupt_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    bool stalls_ = false;
    std::string readError_;
    std::atomic<std::int64_t> consumed_{0};
};

}  // namespace tarnwick
