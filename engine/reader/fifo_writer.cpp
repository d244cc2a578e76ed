#include "engine/reader/fifo_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

namespace tarnwick {

namespace {
constexpr int kStopLookMs = 100;
}

bool fifoNeverWritten(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    // A writer that has come and gone leaves POLLHUP behind; one that never came leaves nothing.
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, 0) == 0;
}

WriterWait awaitFifoWriter(const std::string& path, const std::atomic<bool>* stop, FileDescriptor& held) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return WriterWait::Ready;
    held = FileDescriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // What cannot be opened here is the scan's to report.
    if (!held.valid()) return WriterWait::Ready;
    for (;;) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return WriterWait::Stopped;
        // Nothing is read here: the bytes stay in the FIFO for the scan's own reader.
        pollfd one{held.get(), POLLIN, 0};
        const int ready = ::poll(&one, 1, kStopLookMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) return WriterWait::Ready;
    }
}

}  // namespace tarnwick
