/*
 * Builds the table of an xz file's blocks without decompressing their data. readIndex() feeds
 * liblzma the parts of the file it asks for until it has the combined index, and readXzLayout()
 * turns each entry into an XzBlock after checkHeader() has compared it with the block's own
 * header. A single block that is empty or does not match voids the whole layout. fitDictionary()
 * is applied here before memory is reckoned and by the cursor before decoding, so both work with
 * the same dictionary size.
 */
#include "engine/reader/xz/xz_layout.h"

#include <lzma.h>

#include <algorithm>
#include <memory>

#include "engine/reader/file_descriptor.h"

namespace tarnwick {

namespace {

// The index of a file of many small blocks takes memory in proportion; past this it is read from
// its start instead.
constexpr std::uint64_t kIndexMemoryLimit = std::uint64_t{64} << 20;
constexpr std::size_t kInputStep = std::size_t{64} << 10;

// The combined index of every stream of the file, or null.
lzma_index* readIndex(int fd, std::int64_t fileSize) {
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&stream, &index, kIndexMemoryLimit, static_cast<std::uint64_t>(fileSize)) != LZMA_OK)
        return nullptr;
    const auto input = std::make_unique_for_overwrite<char[]>(kInputStep);
    std::int64_t at = 0;
    lzma_ret code = LZMA_OK;
    while (code == LZMA_OK) {
        if (stream.avail_in == 0) {
            // The last piece is shorter: in a file of 100000 bytes, 34464 are wanted at offset
            // 65536. At the file's end nothing is.
            const std::size_t want = static_cast<std::size_t>(std::clamp<std::int64_t>(fileSize - at, 0, kInputStep));
            const std::size_t got = preadFully(fd, input.get(), want, at);
            // The file is shorter than stated or cannot be read. `code` is still LZMA_OK here, so
            // the function returns null.
            if (got < want) break;
            at += static_cast<std::int64_t>(got);
            stream.next_in = reinterpret_cast<const std::uint8_t*>(input.get());
            stream.avail_in = got;
        }
        // LZMA_FINISH once the buffer reaches the file's end; a seek backwards lowers `at`, and
        // the action is LZMA_RUN again.
        code = lzma_code(&stream, at >= fileSize ? LZMA_FINISH : LZMA_RUN);
        // The buffered bytes belong to the old place, so they are dropped and the next turn reads
        // at the offset asked for.
        if (code == LZMA_SEEK_NEEDED) {
            at = static_cast<std::int64_t>(stream.seek_pos);
            stream.avail_in = 0;
            code = LZMA_OK;
        }
    }
    // Frees the decoder but not a finished index, which the caller must free with
    // lzma_index_end().
    lzma_end(&stream);
    // liblzma sets the index only once it is whole.
    return code == LZMA_STREAM_END ? index : nullptr;
}

// Checks the header of `block` against its index entry; the memory its decoder needs, or 0 when
// the header does not match.
std::uint64_t checkHeader(int fd, const XzBlock& block) {
    std::uint8_t header[LZMA_BLOCK_HEADER_SIZE_MAX];
    // The first byte alone tells how long the header is. Zero there marks an index, not a block.
    if (preadFully(fd, reinterpret_cast<char*>(header), 1, block.compressedBegin) != 1 || header[0] == 0) return 0;
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block options{};
    options.version = 1;
    options.check = static_cast<lzma_check>(block.check);
    options.filters = filters;
    // At most (255 + 1) * 4 = 1024 bytes, which is the size of `header`.
    options.header_size = lzma_block_header_size_decode(header[0]);
    // A header that liblzma refuses leaves no filter options behind, so this return has nothing to
    // free.
    if (preadFully(fd, reinterpret_cast<char*>(header), options.header_size, block.compressedBegin) !=
            options.header_size ||
        lzma_block_header_decode(&options, nullptr, header) != LZMA_OK)
        return 0;
    std::uint64_t memory = 0;
    const auto output = static_cast<lzma_vli>(block.outputEnd - block.outputBegin);
    if (lzma_block_compressed_size(&options, static_cast<lzma_vli>(block.unpaddedSize)) == LZMA_OK &&
        (options.uncompressed_size == LZMA_VLI_UNKNOWN || options.uncompressed_size == output)) {
        fitDictionary(filters, block.outputEnd - block.outputBegin);
        memory = lzma_raw_decoder_memusage(filters);
        // UINT64_MAX is liblzma's answer for filters it cannot decode; it becomes 0, the mark of a
        // refused block.
        if (memory == UINT64_MAX) memory = 0;
    }
    lzma_filters_free(filters, nullptr);
    return memory;
}

}  // namespace

// Only ever shrinks a dictionary. One of 8 MiB becomes 1 MiB for 1 MiB of output and 4096 bytes
// for 100 bytes of output. The array must end with an LZMA_VLI_UNKNOWN entry, where the loop
// stops.
void fitDictionary(lzma_filter* filters, std::int64_t outputSize) {
    constexpr std::uint32_t kLeastDictionary = 4096;
    for (lzma_filter* filter = filters; filter->id != LZMA_VLI_UNKNOWN; ++filter) {
        // Other filters have options of another type, or none, so the cast below would not hold
        // for them.
        if (filter->id != LZMA_FILTER_LZMA2 && filter->id != LZMA_FILTER_LZMA1) continue;
        auto* lzma = static_cast<lzma_options_lzma*>(filter->options);
        // Clamped before the narrowing cast: an output of 5 GiB would otherwise wrap to 1 GiB.
        const auto fit = static_cast<std::uint32_t>(std::clamp<std::int64_t>(outputSize, kLeastDictionary, UINT32_MAX));
        lzma->dict_size = std::min(lzma->dict_size, fit);
    }
}

std::optional<XzLayout> readXzLayout(int fd, std::int64_t fileSize) {
    lzma_index* index = readIndex(fd, fileSize);
    if (index == nullptr) return std::nullopt;
    XzLayout layout;
    layout.fileSize = fileSize;
    layout.outputSize = static_cast<std::int64_t>(lzma_index_uncompressed_size(index));
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index);
    bool sound = true;
    // The iterator returns true when no block is left. Its offsets count from the start of the
    // file and of the whole output, across all streams.
    while (sound && !lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK)) {
        XzBlock block;
        block.compressedBegin = static_cast<std::int64_t>(iter.block.compressed_file_offset);
        // The total size includes the padding to a multiple of four: an unpadded size of 1001
        // gives 1004.
        block.compressedEnd = block.compressedBegin + static_cast<std::int64_t>(iter.block.total_size);
        block.outputBegin = static_cast<std::int64_t>(iter.block.uncompressed_file_offset);
        block.outputEnd = block.outputBegin + static_cast<std::int64_t>(iter.block.uncompressed_size);
        block.unpaddedSize = static_cast<std::int64_t>(iter.block.unpadded_size);
        block.check = static_cast<int>(iter.stream.flags->check);
        // An empty block counts as 0 without a look at its header, which ends the loop and voids
        // the layout.
        const std::uint64_t memory = block.outputEnd > block.outputBegin ? checkHeader(fd, block) : 0;
        sound = memory != 0;
        layout.decoderMemory = std::max(layout.decoderMemory, memory);
        layout.blocks.push_back(block);
    }
    // Freed on both paths, and only after the loop, since the iterator points into the index.
    lzma_index_end(index, nullptr);
    if (!sound) return std::nullopt;
    return layout;
}

}  // namespace tarnwick
