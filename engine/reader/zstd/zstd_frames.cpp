/*
 * Finds where one zstd frame ends without decoding it, by parsing the frame header and then
 * hopping from block header to block header. Reads are positioned, so the descriptor's own offset
 * plays no part. A frame that cannot be followed to its end gives nothing. The returned end is
 * where a caller looks for the next frame.
 */
#include "engine/reader/zstd/zstd_frames.h"

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "engine/reader/file_descriptor.h"

namespace tarnwick {

namespace {

constexpr std::int64_t kBlockHeaderSize = 3;
constexpr std::int64_t kChecksumSize = 4;

std::uint32_t littleEndian24(const unsigned char* bytes) {
    return bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16);
}

}  // namespace

std::optional<ZstdFrame> zstdFrameAt(int fd, std::int64_t offset, std::int64_t fileSize, std::uint64_t windowLimit) {
    unsigned char head[ZSTD_FRAMEHEADERSIZE_MAX];
    const std::size_t got = preadFully(fd, reinterpret_cast<char*>(head), sizeof head, offset);
    ZSTD_frameHeader header{};
    // Zero means a complete header. A positive result asks for more bytes and an error code is
    // nonzero too, so a cut header and a bad one both stop here.
    if (ZSTD_getFrameHeader(&header, head, got) != 0) return std::nullopt;
    ZstdFrame frame;
    frame.begin = offset;
    if (header.frameType == ZSTD_skippableFrame) {
        frame.skippable = true;
        // For a skippable frame libzstd gives the length of the user data as the content size: 100
        // such bytes at offset 0 end at 108, after the 8-byte header.
        frame.end = offset + ZSTD_SKIPPABLEHEADERSIZE + static_cast<std::int64_t>(header.frameContentSize);
        if (frame.end > fileSize) return std::nullopt;
        return frame;
    }
    if (header.windowSize > windowLimit || header.dictID != 0) return std::nullopt;
    frame.windowSize = header.windowSize;
    if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN && header.frameContentSize <= INT64_MAX)
        frame.contentSize = static_cast<std::int64_t>(header.frameContentSize);
    std::uint64_t bound = 0;
    std::int64_t at = offset + header.headerSize;
    for (;;) {
        unsigned char block[kBlockHeaderSize];
        if (at + kBlockHeaderSize > fileSize ||
            preadFully(fd, reinterpret_cast<char*>(block), sizeof block, at) != sizeof block)
            return std::nullopt;
        // Bit 0 marks the last block, bits 1 and 2 give the type and the rest the size. Bytes 25
        // 00 00 (hex) make 37: last, type 2, size 4.
        const std::uint32_t word = littleEndian24(block);
        const bool last = (word & 1) != 0;
        const unsigned type = (word >> 1) & 3;
        const std::uint32_t size = word >> 3;
        at += kBlockHeaderSize;
        switch (type) {
            case 0:  // raw
                if (size > header.blockSizeMax) return std::nullopt;
                bound += size;
                at += size;
                break;
            case 1:  // one byte repeated
                if (size > header.blockSizeMax) return std::nullopt;
                bound += size;
                // Here the size counts decoded bytes, while the file stores a single byte, so the
                // bound and the position advance differently.
                at += 1;
                break;
            case 2:  // compressed
                if (size > header.blockSizeMax) return std::nullopt;
                // The size is the stored length; what it decodes to is unknown without decoding,
                // so the largest block size is counted.
                bound += header.blockSizeMax;
                at += size;
                break;
            default: return std::nullopt;
        }
        if (last) break;
    }
    if (header.checksumFlag != 0) at += kChecksumSize;
    if (at > fileSize) return std::nullopt;
    frame.end = at;
    // A declared size beyond what the blocks can hold leaves this bound below contentSize, which
    // is how openZstdFrames detects the mismatch.
    frame.decodedBound = header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN
                             ? bound
                             : std::min<std::uint64_t>(bound, header.frameContentSize);
    return frame;
}

}  // namespace tarnwick
