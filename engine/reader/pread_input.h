#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace tarnwick {

// A range of a file read forward with pread, a step of at most `step` bytes at a time, into a
// buffer of its own (taken at the first refill); the buffered bytes are taken from the front.
// Reading with pread only leaves the descriptor's offset to others.
class PreadInput {
public:
    PreadInput(int fd, std::size_t step) : fd_(fd), step_(step) {}

    // Drops what is buffered; the next refill reads from `offset`, never past `end`.
    void moveTo(std::int64_t offset, std::int64_t end = std::numeric_limits<std::int64_t>::max()) {
        next_ = offset;
        end_ = end;
        begin_ = filled_ = 0;
    }
    // Replaces what is buffered by the next bytes of the range. False when fewer came than the
    // range holds there (also at the file's end before `end`): readError() says why.
    bool refill();

    const unsigned char* data() const { return buffer_.get() + begin_; }
    std::size_t available() const { return filled_ - begin_; }
    void take(std::size_t count) { begin_ += count; }
    // True while the range holds bytes not read yet.
    bool more() const { return next_ < end_; }
    // The file offset just past the bytes buffered.
    std::int64_t next() const { return next_; }
    // The file offset of `at`, a place in the buffer.
    std::int64_t offsetOf(const unsigned char* at) const {
        return next_ - static_cast<std::int64_t>(filled_) + (at - buffer_.get());
    }
    // The system's reason for the last short refill, or "the file became shorter".
    const std::string& readError() const { return readError_; }

private:
    int fd_;
    std::size_t step_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::int64_t next_ = 0;
    std::int64_t end_ = 0;
    std::size_t begin_ = 0;
    std::size_t filled_ = 0;
    std::string readError_;
};

}  // namespace tarnwick
