#include "engine/dump_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

DumpFile::~DumpFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool DumpFile::open(const std::string& path) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting forever; reads block again.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags == -1 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == -1) ended_ = true;
    return true;
}

void DumpFile::seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0) {
        ended_ = true;
        return;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1)) return;
    if (errno != ESPIPE) {
        ended_ = true;
        return;
    }
    // A pipe or FIFO cannot move: it is read as the dump from its first byte, so skipping there
    // means reading past the bytes before the offset. Losing them silently would drop hits.
    char scratch[65536];
    std::int64_t left = offset;
    while (left > 0 && !ended_) {
        const std::size_t want =
            left < static_cast<std::int64_t>(sizeof scratch) ? static_cast<std::size_t>(left) : sizeof scratch;
        const std::size_t got = read(scratch, want);
        if (got < want) ended_ = true;
        left -= static_cast<std::int64_t>(got);
    }
}

std::size_t DumpFile::read(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (!ended_ && total < size) {
        const ssize_t got = ::read(fd_, buffer + total, size - total);
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            ended_ = true;
        }
    }
    return total;
}

}  // namespace tarnwick
