/*
 * Buffers compressed input in one fixed array, where the bytes from begin_ to end_ are still to be
 * taken. The constructor puts the prefix first, take moves begin_ on, and fillWithin appends what
 * the descriptor gives. Once a read ended or failed, later fills return Ended without reading.
 */
#include "engine/reader/compressed_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnwick {

CompressedInput::CompressedInput(FileDescriptor fd, std::string prefix)
    : fd_(std::move(fd)), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kCapacity)) {
    // The prefix is a few bytes of magic, far below the capacity.
    end_ = std::min(prefix.size(), kCapacity);
    std::memcpy(buffer_.get(), prefix.data(), end_);
    struct stat st {};
    stalls_ = ::fstat(fd_.get(), &st) == 0 && !S_ISREG(st.st_mode);
}

void CompressedInput::take(std::size_t count) {
    begin_ += count;
    consumed_.fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
}

CompressedInput::Fill CompressedInput::fillWithin(int timeoutMs) {
    if (ended_) return Fill::Ended;
    // Moves the untaken bytes to the front to make room; pointers from an earlier data() no longer
    // match.
    if (begin_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == kCapacity) return Fill::Ended;
    const long got =
        interrupt_.readSome(fd_.get(), reinterpret_cast<char*>(buffer_.get()) + end_, kCapacity - end_, timeoutMs);
    if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        return Fill::More;
    }
    // ended_ stays unset, so a later call reads again.
    if (got == ReadInterrupt::kTimedOut) return Fill::Waiting;
    if (got == -1) readError_ = std::strerror(errno);
    ended_ = true;
    return Fill::Ended;
}

}  // namespace tarnwick
