#pragma once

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

// Reads from `fd` until `size` bytes are in `buffer`, the input ends or a read fails (EINTR is
// retried); returns the count. `failed` is set when a read failed.
std::size_t readFully(int fd, char* buffer, std::size_t size, bool& failed);

// pread until `size` bytes are in `buffer` or the file ends or a read fails; returns the count.
std::size_t preadFully(int fd, char* buffer, std::size_t size, long long offset);

}  // namespace tarnwick
