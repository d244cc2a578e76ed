#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/xz_block_cursor.h"

namespace tarnwick {

// Most memory the block decoders of all threads together may hold (16 threads on the 8 MiB
// dictionary of xz -6); a file whose blocks need more is read from its start.
inline constexpr std::uint64_t kXzBlockDecoderMemory = std::uint64_t{144} << 20;

// A regular xz file of several blocks read at any offset (positional): each thread's cursor
// decodes from the start of the block that holds its offset, so the scan's threads decode blocks
// at once and nothing is buffered beyond what they read. Output, damage and the place where the
// data ends are those of one sequential decoder; a read ends early at damage, and damage() is the
// first in output order. read() goes through the data in order with a cursor of its own; skip()
// moves without decoding.
class XzBlockReader final : public DumpReader {
public:
    XzBlockReader(FileDescriptor fd, XzLayout layout);

    std::size_t read(char* buffer, std::size_t size) override;
    std::int64_t skip(std::int64_t count, const std::atomic<bool>* stop) override;
    bool positional() const override { return true; }
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) const override;
    std::unique_ptr<PositionalCursor> openCursor() const override;
    std::int64_t pieceEnd(std::int64_t offset) const override;
    // The furthest compressed byte any cursor took.
    std::int64_t consumed() const override { return file_->consumed(); }
    std::string damage() const override { return file_->damage(); }
    bool compressed() const override { return true; }

private:
    std::shared_ptr<XzBlockFile> file_;
    // The cursor of readAt, kept: a block decoder given back and taken again is megabytes of heap
    // turned over (and glibc then keeps such blocks in its heap, not the system's).
    mutable std::mutex spareMutex_;
    mutable std::unique_ptr<XzBlockCursor> spare_;
    std::unique_ptr<XzBlockCursor> sequential_;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

// The reader of xz data from `fd` (`prefix`: bytes already taken from a stream): an XzBlockReader
// for a regular file of several blocks whose decoders for `threads` threads fit
// kXzBlockDecoderMemory, else an XzReader decoding on `threads` threads.
std::unique_ptr<DumpReader> makeXzReader(FileDescriptor fd, std::string prefix, unsigned threads);

}  // namespace tarnwick
