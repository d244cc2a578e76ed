#pragma once

#include <atomic>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// A regular file read as it is, by pread: chunks can be read in any order and on several threads.
// A file that shrinks or grows while it is read is read as it is at each moment.
class FileReader final : public DumpReader {
public:
    explicit FileReader(FileDescriptor fd) : fd_(std::move(fd)) {}

    std::size_t read(char* buffer, std::size_t size) override;
    std::int64_t skip(std::int64_t count, const std::atomic<bool>* stop) override;
    ReaderTraits traits() const override { return {.positional = true}; }
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) const override;
    std::int64_t consumed() const override { return position_.load(std::memory_order_relaxed); }

private:
    FileDescriptor fd_;
    // Where read() goes on; consumed() for the sequential use.
    std::atomic<std::int64_t> position_{0};
    bool ended_ = false;
};

// A pipe, FIFO or device: read forward only, as it comes.
class StreamReader final : public DumpReader {
public:
    // `prefix` holds bytes already taken from `fd` (to recognise the data); they come first.
    StreamReader(FileDescriptor fd, std::string prefix) : fd_(std::move(fd)), prefix_(std::move(prefix)) {}

    std::size_t read(char* buffer, std::size_t size) override;
    std::int64_t consumed() const override { return consumed_.load(std::memory_order_relaxed); }
    void interrupt() override { interrupt_.interrupt(); }
    ReaderTraits traits() const override { return {.stalls = true}; }
    std::size_t readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) override;

private:
    FileDescriptor fd_;
    ReadInterrupt interrupt_;
    std::string prefix_;
    std::size_t prefixUsed_ = 0;
    std::atomic<std::int64_t> consumed_{0};
    bool ended_ = false;
};

}  // namespace tarnwick
