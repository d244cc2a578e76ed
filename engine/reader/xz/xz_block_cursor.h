#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/pieces/decode_notes.h"
#include "engine/reader/pieces/decoder_pool.h"
#include "engine/reader/pieces/piece_cursor.h"
#include "engine/reader/pread_input.h"
#include "engine/reader/xz/xz_layout.h"

namespace tarnwick {

// One block decoder and the block header's options, which it reads while it runs.
struct XzDecoder {
    XzDecoder() = default;
    ~XzDecoder();
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;
    void freeFilters();

    lzma_stream stream = LZMA_STREAM_INIT;
    bool decoding = false;
    lzma_block options{};
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    bool filtersHeld = false;
};

// An xz file read block by block, shared by its reader and every cursor on it. Its cursors share
// `decoders` block decoders (at least one).
class XzBlockFile {
public:
    XzBlockFile(FileDescriptor fd, XzLayout layout, std::size_t decoders)
        : fd_(std::move(fd)), layout_(std::move(layout)), decoders_(decoders) {}

    int fd() const { return fd_.get(); }
    const XzLayout& layout() const { return layout_; }
    // The block whose output holds `offset` (< outputSize()), and where its output ends.
    std::size_t blockAt(std::int64_t offset) const;
    std::int64_t pieceEnd(std::int64_t offset) const { return layout_.blocks[blockAt(offset)].outputEnd; }
    std::int64_t outputSize() const { return layout_.outputSize; }

    DecodeNotes& notes() { return notes_; }
    const DecodeNotes& notes() const { return notes_; }
    DecoderPool<XzDecoder>& decoders() { return decoders_; }

private:
    FileDescriptor fd_;
    const XzLayout layout_;
    DecodeNotes notes_;
    DecoderPool<XzDecoder> decoders_;
};

// One thread's decoding of an XzBlockFile, block by block (PieceCursor). Every block's size and
// check are verified; when a block's check fails the read ends at the block's end. Claims one of
// the file's block decoders for each call that decodes.
class XzBlockCursor final : public PieceCursor {
public:
    explicit XzBlockCursor(std::shared_ptr<XzBlockFile> file);
    ~XzBlockCursor() override;
    XzBlockCursor(const XzBlockCursor&) = delete;
    XzBlockCursor& operator=(const XzBlockCursor&) = delete;

private:
    std::int64_t outputSize() const override { return file_->outputSize(); }
    std::size_t pieceAt(std::int64_t offset) const override { return file_->blockAt(offset); }
    std::int64_t outputBeginOf(std::size_t index) const override { return file_->layout().blocks[index].outputBegin; }
    std::int64_t outputEndOf(std::size_t index) const override { return file_->layout().blocks[index].outputEnd; }
    void noteDamage(std::int64_t at, std::int64_t uncheckedFrom) override {
        file_->notes().noteDamage(at, failure_, uncheckedFrom);
    }
    void open(std::size_t index) override;
    // Verifies the block's check once its output is whole.
    std::size_t decode(char* out, std::size_t size) override;
    // Starts the current block's decoding on `decoder_` (failed_ set when it cannot).
    void start();
    // Decodes the next `size` bytes of the block into `out` on `decoder_`.
    std::size_t run(char* out, std::size_t size);
    // One call of the decoder, with more input read first when it took all it had.
    lzma_ret step();
    bool refill();
    // Marks the current block damaged.
    void fail(std::string reason);

    std::shared_ptr<XzBlockFile> file_;
    DecoderPool<XzDecoder>::Seat seat_;
    // The decoder claimed for the current call.
    XzDecoder* decoder_ = nullptr;
    PreadInput input_;
    // Why the current block is damaged.
    std::string failure_;
};

}  // namespace tarnwick
