#include "engine/reader/compression.h"

#include "engine/reader/bzip2_block_decoder.h"
#include "engine/reader/bzip2_block_finder.h"
#include "engine/reader/bzip2_reader.h"
#include "engine/reader/gzip_reader.h"
#include "engine/reader/parallel_decode_reader.h"
#include "engine/reader/xz_reader.h"
#include "engine/reader/zstd_frame_pieces.h"

namespace tarnwick {

Compression compressionOf(std::string_view head) {
    using namespace std::string_view_literals;
    if (head.starts_with("\x1f\x8b"sv)) return Compression::Gzip;
    if (head.starts_with("\x28\xb5\x2f\xfd"sv)) return Compression::Zstd;
    // Skippable frames, 0x184D2A50..0x184D2A5F little-endian, which the zstd decoder passes over.
    if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 &&
        head.substr(1, 3) == "\x2a\x4d\x18"sv)
        return Compression::Zstd;
    if (head.size() >= 4 && head.starts_with("BZh"sv) && head[3] >= '1' && head[3] <= '9') return Compression::Bzip2;
    if (head.starts_with("\xfd\x37\x7a\x58\x5a\x00"sv)) return Compression::Xz;
    return Compression::None;
}

std::unique_ptr<DumpReader> makeDecompressor(Compression format, FileDescriptor fd, std::string prefix,
                                             const DumpOpenOptions& options) {
    switch (format) {
        case Compression::Gzip: return std::make_unique<GzipReader>(std::move(fd), std::move(prefix));
        case Compression::Zstd: return makeZstdReader(std::move(fd), std::move(prefix), options.threads);
        case Compression::Bzip2:
            // On one thread the blocks are decoded as one stream, without handing them over.
            if (options.threads == 1) return std::make_unique<Bzip2Reader>(std::move(fd), std::move(prefix));
            return std::make_unique<ParallelDecodeReader>(
                std::make_unique<Bzip2BlockFinder>(std::move(fd), std::move(prefix)),
                std::make_unique<Bzip2BlockDecoder>(), options.threads);
        case Compression::Xz:
            return std::make_unique<XzReader>(std::move(fd), std::move(prefix), decodeThreadCount(options.threads));
        case Compression::None: break;
    }
    return nullptr;
}

}  // namespace tarnwick
