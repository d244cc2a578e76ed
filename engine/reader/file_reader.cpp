#include "engine/reader/file_reader.h"

#include <algorithm>
#include <cstring>

namespace tarnwick {

std::size_t FileReader::read(char* buffer, std::size_t size) {
    if (ended_) return 0;
    const std::int64_t at = position_.load(std::memory_order_relaxed);
    const std::size_t got = preadFully(fd_.get(), buffer, size, at);
    position_.store(at + static_cast<std::int64_t>(got), std::memory_order_relaxed);
    if (got < size) ended_ = true;
    return got;
}

std::int64_t FileReader::skip(std::int64_t count, const std::atomic<bool>*) {
    // The end of a file that may still grow is found by the reads that follow, as without a skip.
    position_.fetch_add(count, std::memory_order_relaxed);
    return count;
}

std::size_t FileReader::readAt(char* buffer, std::size_t size, std::int64_t offset) const {
    return preadFully(fd_.get(), buffer, size, offset);
}

std::size_t StreamReader::readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) {
    stalled = false;
    if (size == 0) return 0;
    if (prefixUsed_ < prefix_.size()) return read(buffer, std::min(size, prefix_.size() - prefixUsed_));
    if (ended_) return 0;
    const long got = interrupt_.readSome(fd_.get(), buffer, size, waitMs);
    if (got == ReadInterrupt::kTimedOut) {
        stalled = true;
        return 0;
    }
    if (got <= 0) {
        // The end, a failed read or the interrupt: the data ends here, as for read().
        ended_ = true;
        return 0;
    }
    consumed_.fetch_add(got, std::memory_order_relaxed);
    return static_cast<std::size_t>(got);
}

std::size_t StreamReader::read(char* buffer, std::size_t size) {
    std::size_t total = 0;
    if (prefixUsed_ < prefix_.size()) {
        total = std::min(size, prefix_.size() - prefixUsed_);
        std::memcpy(buffer, prefix_.data() + prefixUsed_, total);
        prefixUsed_ += total;
        // Bytes of the file all the same, though openDump took them first.
        consumed_.fetch_add(static_cast<std::int64_t>(total), std::memory_order_relaxed);
    }
    if (!ended_ && total < size) {
        bool failed = false;
        const std::size_t got = readFully(fd_.get(), buffer + total, size - total, failed, interrupt_);
        consumed_.fetch_add(static_cast<std::int64_t>(got), std::memory_order_relaxed);
        total += got;
        // A failed read ends the dump, as the end of the file does.
        if (total < size) ended_ = true;
    }
    return total;
}

}  // namespace tarnwick
