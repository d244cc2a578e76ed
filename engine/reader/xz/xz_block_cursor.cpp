/*
 * Decodes an xz file one block at a time with liblzma, on a decoder claimed from the file's pool
 * for the length of each call. open() sets a block up through start(); decode() claims again and,
 * when the claim kept nothing of this cursor's, starts the block over and decodes back up to
 * position_ first. Output comes from run(), which loops over step(), which in turn calls refill()
 * when the decoder has used up its input. These helpers work on decoder_, so they may run only
 * while open() or decode() holds a claim. Errors go through fail(), and callers test failed_.
 */
#include "engine/reader/xz/xz_block_cursor.h"

#include <algorithm>
#include <cstring>

#include "engine/reader/xz/lzma_reason.h"

namespace tarnwick {

namespace {

// Compressed bytes read from the file at a time.
constexpr std::size_t kInputStep = std::size_t{64} << 10;

}  // namespace

XzDecoder::~XzDecoder() {
    if (decoding) lzma_end(&stream);
    freeFilters();
}

// liblzma allocated the filter options with its default allocator, hence the null allocator here.
// The flag guards the array, which holds nothing valid before a header was decoded, and makes a
// second call harmless.
void XzDecoder::freeFilters() {
    if (filtersHeld) lzma_filters_free(filters, nullptr);
    filtersHeld = false;
}

std::size_t XzBlockFile::blockAt(std::int64_t offset) const {
    return pieceHolding(layout_.blocks, offset);
}

// The base gets a pointer to the notes that shares ownership of the whole file, so the notes live
// as long as either pointer. `file` is moved from only after that, and input_ must take the
// descriptor from file_, which is declared before it.
XzBlockCursor::XzBlockCursor(std::shared_ptr<XzBlockFile> file)
    : PieceCursor(std::shared_ptr<DecodeNotes>(file, &file->notes())),
      file_(std::move(file)),
      input_(file_->fd(), kInputStep) {}

XzBlockCursor::~XzBlockCursor() {
    file_->decoders().leave(seat_);
}

void XzBlockCursor::open(std::size_t index) {
    piece_ = index;
    position_ = file_->layout().blocks[index].outputBegin;
    failed_ = false;
    DecoderPool<XzDecoder>::Claim claim(file_->decoders(), seat_, position_);
    decoder_ = &claim.decoder;
    start();
    claim.spent = failed_;
    decoder_ = nullptr;
}

void XzBlockCursor::start() {
    const XzBlock& block = file_->layout().blocks[piece_];
    XzDecoder& decoder = *decoder_;
    input_.moveTo(block.compressedBegin, block.compressedEnd);
    // The decoder may last have served another block or cursor: its leftover input and filter
    // options are not this block's.
    decoder.stream.avail_in = 0;
    decoder.freeFilters();
    if (!refill()) return;
    lzma_block& options = decoder.options;
    options = lzma_block{};
    options.version = 1;
    options.check = static_cast<lzma_check>(block.check);
    options.filters = decoder.filters;
    // The first byte gives the header's size in units of four bytes, less one: 2 means (2 + 1) * 4
    // = 12 bytes. The header is decoded only if that many bytes are in the buffer.
    options.header_size = lzma_block_header_size_decode(input_.data()[0]);
    const lzma_vli outputSize = static_cast<lzma_vli>(block.outputEnd - block.outputBegin);
    lzma_ret code = LZMA_DATA_ERROR;
    if (options.header_size <= decoder.stream.avail_in)
        code = lzma_block_header_decode(&options, nullptr, input_.data());
    decoder.filtersHeld = code == LZMA_OK;
    // Takes header and check off the index's unpadded size and fails if the header names another
    // compressed size: 1000 bytes with a 12-byte header and an 8-byte check leave 980.
    if (code == LZMA_OK) code = lzma_block_compressed_size(&options, static_cast<lzma_vli>(block.unpaddedSize));
    if (code == LZMA_OK && options.uncompressed_size != LZMA_VLI_UNKNOWN && options.uncompressed_size != outputSize)
        code = LZMA_DATA_ERROR;
    if (code == LZMA_OK) {
        // Sizes from the index, so that the decoder checks the block's against them.
        options.uncompressed_size = outputSize;
        // Must come before the decoder is set up, which allocates the dictionary by this size.
        fitDictionary(decoder.filters, block.outputEnd - block.outputBegin);
        code = lzma_block_decoder(&decoder.stream, &options);
        // Stays set from an earlier block even if this setup fails, so that the destructor still
        // ends the stream.
        decoder.decoding = decoder.decoding || code == LZMA_OK;
    }
    if (code != LZMA_OK) {
        fail(lzmaReason(code));
        return;
    }
    // The block decoder expects its input to begin just past the header.
    decoder.stream.next_in += options.header_size;
    decoder.stream.avail_in -= options.header_size;
}

std::size_t XzBlockCursor::decode(char* out, std::size_t size) {
    const XzBlock& block = file_->layout().blocks[piece_];
    DecoderPool<XzDecoder>::Claim claim(file_->decoders(), seat_, position_);
    decoder_ = &claim.decoder;
    if (!claim.kept) {
        // A block can be decoded only from its start: at 1000 bytes into it, those 1000 bytes are
        // decoded again before new ones can follow.
        decodeAgainTo(
            position_, block.outputBegin, [this] { start(); }, [this](char* to, std::size_t size) { run(to, size); },
            [this] { return failed_; });
    }
    const std::size_t produced = failed_ ? 0 : run(out, size);
    // After a failure, or at the block's end, no later call goes on from this decoder's state.
    claim.spent = failed_ || position_ == block.outputEnd;
    decoder_ = nullptr;
    return produced;
}

std::size_t XzBlockCursor::run(char* out, std::size_t size) {
    lzma_stream& stream = decoder_->stream;
    const std::int64_t blockEnd = file_->layout().blocks[piece_].outputEnd;
    // Never past the block: at position 900 of a block ending at 1000, a request for 4096 bytes
    // becomes 100.
    size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), blockEnd - position_));
    stream.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream.avail_out = size;
    lzma_ret code = LZMA_OK;
    while (stream.avail_out > 0 && code == LZMA_OK) code = step();
    // The index gave the output's size, so the block cannot end short of it.
    if (code == LZMA_STREAM_END && stream.avail_out > 0) fail(lzmaReason(LZMA_DATA_ERROR));
    // Counted after a failure too, so that the bytes decoded ahead of the damage are still
    // returned.
    const std::size_t produced = size - stream.avail_out;
    position_ += static_cast<std::int64_t>(produced);
    if (!failed_ && position_ == blockEnd) {
        // The block's output is whole: its padding and check follow, and only its decoder's end
        // says they hold.
        std::uint8_t beyond[16];
        while (code == LZMA_OK) {
            // The caller's buffer is full by now; the scratch bytes give the decoder output space
            // to go on with.
            stream.next_out = beyond;
            stream.avail_out = sizeof beyond;
            code = step();
        }
        if (code == LZMA_STREAM_END) {
            const auto& blocks = file_->layout().blocks;
            // Counts what lies between blocks as consumed, though no cursor reads it: after the
            // last block, the index and footer up to the file's end.
            file_->notes().noteConsumed(piece_ + 1 < blocks.size() ? blocks[piece_ + 1].compressedBegin
                                                                   : file_->layout().fileSize);
        }
    }
    return produced;
}

lzma_ret XzBlockCursor::step() {
    lzma_stream& stream = decoder_->stream;
    // refill() has already recorded the read error; the code returned only stops the loops in
    // run().
    if (stream.avail_in == 0 && input_.more() && !refill()) return LZMA_BUF_ERROR;
    const lzma_ret code = lzma_code(&stream, LZMA_RUN);
    // Bytes read but not yet taken by the decoder do not count: 65536 read with 536 left over
    // notes 65000.
    file_->notes().noteConsumed(input_.next() - static_cast<std::int64_t>(stream.avail_in));
    if (code != LZMA_OK && code != LZMA_STREAM_END) fail(lzmaReason(code));
    return code;
}

bool XzBlockCursor::refill() {
    const bool whole = input_.refill();
    // The decoder keeps its own place in the buffer.
    decoder_->stream.next_in = input_.data();
    decoder_->stream.avail_in = input_.available();
    if (!whole) fail("read error: " + input_.readError());
    return whole;
}

// Only records the failure, so the caller must stop by itself. noteDamage() later passes the
// reason on.
void XzBlockCursor::fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
}

}  // namespace tarnwick
