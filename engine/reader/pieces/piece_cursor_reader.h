#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/reader/dump_reader.h"

namespace tarnwick {

// A compressed file of independent pieces (xz blocks, zstd frames of declared size, the spans
// between gzip checkpoints) read at any offset (positional): each thread's cursor decodes from the
// start of the piece that holds its offset, so the scan's threads decode pieces at once; a piece
// whose check is its own is held whole until that check holds (PieceCursor), shared by the cursors
// (HeldPieces). Output, damage and the place where the data ends are those of one sequential decoder; a read ends early
// at damage, and damage() is the first in output order. read() goes through the data in order with a cursor of its own;
// skip() moves without decoding. `File` is shared with the cursors and gives outputSize(), pieceEnd(offset) and
// notes(), and may take interrupt() and readsFrom(offset) (where the reads start after a skip); `Cursor` is made of a
// shared_ptr<File>.
template <typename File, typename Cursor>
class PieceCursorReader final : public DumpReader {
public:
    explicit PieceCursorReader(std::shared_ptr<File> file) : file_(std::move(file)) {}

    std::size_t read(char* buffer, std::size_t size) override {
        if (ended_) return 0;
        if (!sequential_) sequential_ = std::make_unique<Cursor>(file_);
        const std::size_t got = sequential_->readAt(buffer, size, position_);
        position_ += static_cast<std::int64_t>(got);
        ended_ = got < size;
        return got;
    }
    std::int64_t skip(std::int64_t count, const std::atomic<bool>*) override {
        if (ended_) return 0;
        const std::int64_t passed = std::clamp<std::int64_t>(file_->outputSize() - position_, 0, count);
        position_ += passed;
        ended_ = passed < count;
        if constexpr (requires { file_->readsFrom(position_); }) {
            if (!sequential_) file_->readsFrom(position_);
        }
        return passed;
    }
    void interrupt() override {
        if constexpr (requires { file_->interrupt(); }) file_->interrupt();
    }
    ReaderTraits traits() const override { return {.positional = true, .compressed = true}; }
    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) const override {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (!spare_) spare_ = std::make_unique<Cursor>(file_);
        return spare_->readAt(buffer, size, offset);
    }
    std::unique_ptr<PositionalCursor> openCursor() const override { return std::make_unique<Cursor>(file_); }
    std::int64_t pieceEnd(std::int64_t offset) const override {
        return offset < 0 || offset >= file_->outputSize() ? -1 : file_->pieceEnd(offset);
    }
    // The furthest compressed byte any cursor took.
    std::int64_t consumed() const override { return file_->notes().consumed(); }
    std::string damage() const override { return file_->notes().damage(); }
    std::int64_t uncheckedFrom() const override { return file_->notes().uncheckedFrom(); }

private:
    std::shared_ptr<File> file_;
    // The cursor of readAt, kept: a decoder given back and taken again is megabytes of heap turned
    // over (and glibc then keeps such blocks in its heap, not the system's).
    mutable std::mutex spareMutex_;
    mutable std::unique_ptr<Cursor> spare_;
    std::unique_ptr<Cursor> sequential_;
    std::int64_t position_ = 0;
    bool ended_ = false;
};

}  // namespace tarnwick
