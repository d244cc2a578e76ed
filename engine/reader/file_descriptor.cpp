/*
 * Reads that another thread can end: the input is non-blocking, so the waiting happens in poll,
 * which watches it together with an eventfd. An interrupt sets a flag and signals that eventfd.
 * readFully repeats readSome until its buffer is full, while preadFully reads at offsets and knows
 * no interrupt.
 */
#include "engine/reader/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarnwick {

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ReadInterrupt::ReadInterrupt() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ReadInterrupt::interrupt() {
    // Set before the event is signalled, so that a woken reader finds it when it loops. Nothing
    // drains the event, so later polls return at once too.
    set_.store(true, std::memory_order_relaxed);
    if (event_.valid()) {
        const std::uint64_t one = 1;
        // A full counter still wakes every waiter; nothing to do on failure.
        [[maybe_unused]] const ssize_t written = ::write(event_.get(), &one, sizeof one);
    }
}

long ReadInterrupt::readSome(int fd, char* buffer, std::size_t size, int timeoutMs) const {
    bool waited = false;
    for (;;) {
        if (interrupted()) return -2;
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // Checked after another read, so input that arrives just as the wait runs out is still
        // taken. A poll cut short by a signal leaves `waited` false and starts the full timeout
        // again.
        if (waited && timeoutMs >= 0) return kTimedOut;
        pollfd fds[2] = {{fd, POLLIN, 0}, {event_.valid() ? event_.get() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) return -1;
        waited = ready == 0;
    }
}

bool makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1;
}

std::size_t readFully(int fd, char* buffer, std::size_t size, bool& failed, const ReadInterrupt& interrupt) {
    std::size_t total = 0;
    while (total < size) {
        const long got = interrupt.readSome(fd, buffer + total, size - total);
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else {
            // -2: interrupted, which is no failure of the input.
            failed = got == -1;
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
            // End of file and a failed read look alike here: both give a short count.
            break;
        }
    }
    return total;
}

}  // namespace tarnwick
