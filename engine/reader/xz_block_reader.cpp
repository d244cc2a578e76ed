/*
 * Serves an xz file of several blocks both in order and at any offset, through cursors that share
 * one XzBlockFile. read() and skip() move the same position_ and stop for good once ended_ is set.
 * readAt() uses a spare cursor under a lock, while openCursor() gives its caller one of its own.
 * makeXzReader() chooses between this reader and a plain XzReader.
 */
#include "engine/reader/xz_block_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "engine/reader/xz_reader.h"

namespace tarnwick {

XzBlockReader::XzBlockReader(FileDescriptor fd, XzLayout layout)
    : file_(std::make_shared<XzBlockFile>(std::move(fd), std::move(layout))) {}

std::size_t XzBlockReader::read(char* buffer, std::size_t size) {
    if (ended_) return 0;
    if (!sequential_) sequential_ = std::make_unique<XzBlockCursor>(file_);
    const std::size_t got = sequential_->readAt(buffer, size, position_);
    position_ += static_cast<std::int64_t>(got);
    // A short read means the data's end or damage; either way later calls return 0.
    ended_ = got < size;
    return got;
}

std::int64_t XzBlockReader::skip(std::int64_t count, const std::atomic<bool>*) {
    if (ended_) return 0;
    // With 1000 bytes of output, skipping 300 from 900 passes 100 and ends the data.
    const std::int64_t passed = std::clamp<std::int64_t>(file_->layout().outputSize - position_, 0, count);
    position_ += passed;
    ended_ = passed < count;
    return passed;
}

std::size_t XzBlockReader::readAt(char* buffer, std::size_t size, std::int64_t offset) const {
    // Held while decoding, so concurrent calls take turns on the one cursor.
    std::lock_guard<std::mutex> lock(spareMutex_);
    if (!spare_) spare_ = std::make_unique<XzBlockCursor>(file_);
    return spare_->readAt(buffer, size, offset);
}

std::unique_ptr<PositionalCursor> XzBlockReader::openCursor() const {
    return std::make_unique<XzBlockCursor>(file_);
}

std::int64_t XzBlockReader::pieceEnd(std::int64_t offset) const {
    // blockAt() needs an offset within the output.
    if (offset < 0 || offset >= file_->layout().outputSize) return -1;
    return file_->layout().blocks[file_->blockAt(offset)].outputEnd;
}

std::unique_ptr<DumpReader> makeXzReader(FileDescriptor fd, std::string prefix, unsigned threads) {
    struct stat st {};
    if (threads > 1 && prefix.empty() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (auto layout = readXzLayout(fd.get(), st.st_size);
            layout && layout->blocks.size() > 1 && layout->decoderMemory * threads <= kXzBlockDecoderMemory) {
            // `fd` is moved only here, so the fallback below still owns it when the layout does
            // not serve.
            return std::make_unique<XzBlockReader>(std::move(fd), std::move(*layout));
        }
    }
    return std::make_unique<XzReader>(std::move(fd), std::move(prefix), XzReader::Container::Xz, threads);
}

}  // namespace tarnwick
