#include "engine/reader/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace tarnwick {

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::size_t readFully(int fd, char* buffer, std::size_t size, bool& failed) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, buffer + total, size - total);
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            failed = got < 0;
            break;
        }
    }
    return total;
}

std::size_t preadFully(int fd, char* buffer, std::size_t size, long long offset) {
    if (offset < 0) return 0;
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got = ::pread(fd, buffer + total, size - total, static_cast<off_t>(offset + total));
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return total;
}

}  // namespace tarnwick
