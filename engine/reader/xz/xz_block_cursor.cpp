#include "engine/reader/xz/xz_block_cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/reader/xz/lzma_reason.h"

namespace tarnwick {

namespace {

// Compressed bytes read from the file at a time.
constexpr std::size_t kInputStep = std::size_t{64} << 10;

}  // namespace

std::size_t XzBlockFile::blockAt(std::int64_t offset) const {
    return pieceHolding(layout_.blocks, offset);
}

XzBlockCursor::XzBlockCursor(std::shared_ptr<XzBlockFile> file)
    : PieceCursor(std::shared_ptr<DecodeNotes>(file, &file->notes())),
      file_(std::move(file)),
      input_(file_->fd(), kInputStep) {}

XzBlockCursor::~XzBlockCursor() {
    if (decoding_) lzma_end(&stream_);
    freeFilters();
}

void XzBlockCursor::freeFilters() {
    if (filtersHeld_) lzma_filters_free(filters_, nullptr);
    filtersHeld_ = false;
}

void XzBlockCursor::open(std::size_t index) {
    const XzBlock& block = file_->layout().blocks[index];
    piece_ = index;
    position_ = block.outputBegin;
    input_.moveTo(block.compressedBegin, block.compressedEnd);
    failed_ = false;
    stream_.avail_in = 0;
    freeFilters();
    if (!refill()) return;
    options_ = lzma_block{};
    options_.version = 1;
    options_.check = static_cast<lzma_check>(block.check);
    options_.filters = filters_;
    options_.header_size = lzma_block_header_size_decode(input_.data()[0]);
    const lzma_vli outputSize = static_cast<lzma_vli>(block.outputEnd - block.outputBegin);
    lzma_ret code = LZMA_DATA_ERROR;
    if (options_.header_size <= stream_.avail_in) code = lzma_block_header_decode(&options_, nullptr, input_.data());
    filtersHeld_ = code == LZMA_OK;
    if (code == LZMA_OK) code = lzma_block_compressed_size(&options_, static_cast<lzma_vli>(block.unpaddedSize));
    if (code == LZMA_OK && options_.uncompressed_size != LZMA_VLI_UNKNOWN && options_.uncompressed_size != outputSize)
        code = LZMA_DATA_ERROR;
    if (code == LZMA_OK) {
        // Sizes from the index, so that the decoder checks the block's against them.
        options_.uncompressed_size = outputSize;
        fitDictionary(filters_, block.outputEnd - block.outputBegin);
        code = lzma_block_decoder(&stream_, &options_);
        decoding_ = decoding_ || code == LZMA_OK;
    }
    if (code != LZMA_OK) {
        fail(lzmaReason(code));
        return;
    }
    stream_.next_in += options_.header_size;
    stream_.avail_in -= options_.header_size;
}

std::size_t XzBlockCursor::decode(char* out, std::size_t size) {
    const std::int64_t blockEnd = file_->layout().blocks[piece_].outputEnd;
    size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), blockEnd - position_));
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream_.avail_out = size;
    lzma_ret code = LZMA_OK;
    while (stream_.avail_out > 0 && code == LZMA_OK) code = step();
    // The index gave the output's size, so the block cannot end short of it.
    if (code == LZMA_STREAM_END && stream_.avail_out > 0) fail(lzmaReason(LZMA_DATA_ERROR));
    const std::size_t produced = size - stream_.avail_out;
    position_ += static_cast<std::int64_t>(produced);
    if (!failed_ && position_ == blockEnd) {
        // The block's output is whole: its padding and check follow, and only its decoder's end
        // says they hold.
        std::uint8_t beyond[16];
        while (code == LZMA_OK) {
            stream_.next_out = beyond;
            stream_.avail_out = sizeof beyond;
            code = step();
        }
        if (code == LZMA_STREAM_END) {
            const auto& blocks = file_->layout().blocks;
            file_->notes().noteConsumed(piece_ + 1 < blocks.size() ? blocks[piece_ + 1].compressedBegin
                                                                   : file_->layout().fileSize);
        }
    }
    return produced;
}

lzma_ret XzBlockCursor::step() {
    if (stream_.avail_in == 0 && input_.more() && !refill()) return LZMA_BUF_ERROR;
    const lzma_ret code = lzma_code(&stream_, LZMA_RUN);
    file_->notes().noteConsumed(input_.next() - static_cast<std::int64_t>(stream_.avail_in));
    if (code != LZMA_OK && code != LZMA_STREAM_END) fail(lzmaReason(code));
    return code;
}

bool XzBlockCursor::refill() {
    const bool whole = input_.refill();
    // The decoder keeps its own place in the buffer.
    stream_.next_in = input_.data();
    stream_.avail_in = input_.available();
    if (!whole) fail("read error: " + input_.readError());
    return whole;
}

void XzBlockCursor::fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
}

}  // namespace tarnwick
