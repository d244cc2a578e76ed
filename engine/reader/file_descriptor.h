#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace tarnwick {

// Owns one open file descriptor; closes it once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset();

private:
    int fd_ = -1;
};

// Lets another thread end a read that waits on a pipe: once interrupt() is called, a waiting read
// returns at once and every later one reads nothing.
class ReadInterrupt {
public:
    ReadInterrupt();
    void interrupt();
    bool interrupted() const { return set_.load(std::memory_order_relaxed); }
    // One read(2) of at most `size` bytes from `fd`, which must be non-blocking: waits for input
    // (or the end, or the interrupt) when none is there, at most `timeoutMs` unless that is
    // negative. Returns the count, 0 at the end of the input, -1 with errno on a failure, -2 for
    // the interrupt, kTimedOut when nothing came in time.
    long readSome(int fd, char* buffer, std::size_t size, int timeoutMs = -1) const;
    static constexpr long kTimedOut = -3;

private:
    FileDescriptor event_;
    std::atomic<bool> set_{false};
};

// Makes reads of `fd` return at once when no input is there (as ReadInterrupt::readSome needs);
// false when the descriptor refuses.
bool makeNonBlocking(int fd);

// Reads from non-blocking `fd` until `size` bytes are in `buffer`, the input ends, a read fails
// (EINTR is retried) or `interrupt` comes; returns the count. `failed` is set when a read failed.
std::size_t readFully(int fd, char* buffer, std::size_t size, bool& failed, const ReadInterrupt& interrupt);

// pread until `size` bytes are in `buffer` or the file ends or a read fails; returns the count.
std::size_t preadFully(int fd, char* buffer, std::size_t size, long long offset);

}  // namespace tarnwick
