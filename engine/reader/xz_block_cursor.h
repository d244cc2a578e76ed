#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader/decode_notes.h"
#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/xz_layout.h"

namespace tarnwick {

// An xz file read block by block, shared by its reader and every cursor on it.
class XzBlockFile {
public:
    XzBlockFile(FileDescriptor fd, XzLayout layout) : fd_(std::move(fd)), layout_(std::move(layout)) {}

    int fd() const { return fd_.get(); }
    const XzLayout& layout() const { return layout_; }
    // The block whose output holds `offset` (< outputSize()), and where its output ends.
    std::size_t blockAt(std::int64_t offset) const;
    std::int64_t pieceEnd(std::int64_t offset) const { return layout_.blocks[blockAt(offset)].outputEnd; }
    std::int64_t outputSize() const { return layout_.outputSize; }

    DecodeNotes& notes() { return notes_; }
    const DecodeNotes& notes() const { return notes_; }

private:
    FileDescriptor fd_;
    const XzLayout layout_;
    DecodeNotes notes_;
};

// One thread's decoding of an XzBlockFile: a read starts decoding at the start of the block that
// holds its offset, unless it goes on where this cursor's last read ended (or later in the same
// block). Every block's size and check are verified; a read ends early where a block is damaged,
// at the same byte whatever was read before, and when a block's check fails the read ends at the
// block's end. Holds one block decoder, allocated at the first read.
class XzBlockCursor final : public PositionalCursor {
public:
    explicit XzBlockCursor(std::shared_ptr<XzBlockFile> file);
    ~XzBlockCursor() override;
    XzBlockCursor(const XzBlockCursor&) = delete;
    XzBlockCursor& operator=(const XzBlockCursor&) = delete;

    std::size_t readAt(char* buffer, std::size_t size, std::int64_t offset) override;

private:
    // Starts decoding block `index` from its start.
    void open(std::size_t index);
    // Decodes the next `size` bytes (at most to the block's end) into `out`; verifies the check
    // once the block's output is whole. Fewer on damage.
    std::size_t decode(char* out, std::size_t size);
    // One call of the decoder, with more input read first when it took all it had.
    lzma_ret step();
    bool refill();
    // Marks the current block damaged; the caller notes where, once position_ is up to date.
    void fail(std::string reason);
    void freeFilters();

    std::shared_ptr<XzBlockFile> file_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool decoding_ = false;
    // The block header's options; the decoder reads them while it runs.
    lzma_block options_{};
    lzma_filter filters_[LZMA_FILTERS_MAX + 1];
    bool filtersHeld_ = false;
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
    std::size_t block_ = kNoBlock;
    // The output offset of the next byte decoded, and the file offset of the next byte read.
    std::int64_t position_ = 0;
    std::int64_t inputAt_ = 0;
    // The current block is damaged at position_ (at its end: its check failed), for this reason.
    bool failed_ = false;
    std::string failure_;
    std::unique_ptr<std::uint8_t[]> input_;
};

}  // namespace tarnwick
