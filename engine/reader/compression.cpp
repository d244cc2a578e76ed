#include "engine/reader/compression.h"

#include <algorithm>
#include <cstdint>

#include "engine/reader/bzip2/bzip2_block_decoder.h"
#include "engine/reader/bzip2/bzip2_block_finder.h"
#include "engine/reader/gzip/gzip_reader.h"
#include "engine/reader/pieces/parallel_decode_reader.h"
#include "engine/reader/xz/xz_block_reader.h"
#include "engine/reader/xz/xz_reader.h"
#include "engine/reader/zstd/zstd_frame_pieces.h"

namespace tarnwick {

namespace {

using namespace std::string_view_literals;

std::uint64_t littleEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

bool isBzip2(std::string_view head) {
    if (head.size() < 10 || !head.starts_with("BZh"sv) || head[3] < '1' || head[3] > '9') return false;
    const std::string_view next = head.substr(4, 6);
    return next == "\x31\x41\x59\x26\x53\x59"sv || next == "\x17\x72\x45\x38\x50\x90"sv;
}

// The 13-byte header of `xz --format=lzma` checked as liblzma checks it when it guesses the
// format, and the range coder's first byte, always 0. The dictionary is at least the 4 KiB every
// encoder uses, which also keeps a run of zero bytes from passing.
bool isLegacyLzma(std::string_view head) {
    if (head.size() < 14) return false;
    const unsigned props = static_cast<unsigned char>(head[0]);
    if (props > (4 * 5 + 4) * 9 + 8 || props % 9 + props / 9 % 5 > 4) return false;
    // A dictionary of 2^n or 2^n + 2^(n-1) bytes, or "unknown".
    const auto dict = static_cast<std::uint32_t>(littleEndian(head.substr(1, 4)));
    if (dict < 4096) return false;
    if (dict != UINT32_MAX) {
        std::uint32_t d = dict - 1;
        d |= d >> 2;
        d |= d >> 3;
        d |= d >> 4;
        d |= d >> 8;
        d |= d >> 16;
        if (d + 1 != dict) return false;
    }
    const std::uint64_t size = littleEndian(head.substr(5, 8));
    return (size == UINT64_MAX || size < (std::uint64_t{1} << 38)) && head[13] == '\0';
}

}  // namespace

Compression compressionOf(std::string_view head) {
    if (head.starts_with("\x1f\x8b"sv)) return Compression::Gzip;
    if (head.starts_with("\x28\xb5\x2f\xfd"sv)) return Compression::Zstd;
    // Skippable frames, 0x184D2A50..0x184D2A5F little-endian, which the zstd decoder passes over.
    if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 &&
        head.substr(1, 3) == "\x2a\x4d\x18"sv)
        return Compression::Zstd;
    if (isBzip2(head)) return Compression::Bzip2;
    if (head.starts_with("\xfd\x37\x7a\x58\x5a\x00"sv)) return Compression::Xz;
    // Versions 0 and 1, the ones liblzma reads.
    if (head.size() >= 5 && head.starts_with("LZIP"sv) && (head[4] == 0 || head[4] == 1)) return Compression::Lzip;
    if (isLegacyLzma(head)) return Compression::Lzma;
    return Compression::None;
}

std::string_view archiveKindOf(std::string_view head) {
    // A local file header, an empty archive's end record, a split archive's marker.
    if (head.starts_with("PK\x03\x04"sv) || head.starts_with("PK\x05\x06"sv) || head.starts_with("PK\x07\x08"sv))
        return "zip";
    if (head.starts_with("7z\xbc\xaf\x27\x1c"sv)) return "7z";
    // RAR 4 and RAR 5 share these six bytes.
    if (head.starts_with("Rar!\x1a\x07"sv)) return "rar";
    return {};
}

std::unique_ptr<DumpReader> makeDecompressor(Compression format, FileDescriptor fd, std::string prefix,
                                             const DumpOpenOptions& options) {
    switch (format) {
        case Compression::Gzip: return std::make_unique<GzipReader>(std::move(fd), std::move(prefix));
        case Compression::Zstd: return makeZstdReader(std::move(fd), std::move(prefix), options.threads);
        case Compression::Bzip2:
            // Block by block on any thread count: a block's bytes come out only once its CRC holds,
            // where one libbz2 stream would hand out a damaged block's bytes before its check.
            return std::make_unique<ParallelDecodeReader>(
                std::make_unique<Bzip2BlockFinder>(std::move(fd), std::move(prefix)),
                std::make_unique<Bzip2BlockDecoder>(), options.threads,
                options.decodeAheadMemory > 0 ? std::min(options.decodeAheadMemory, kBzip2PieceBudget)
                                              : kBzip2PieceBudget,
                kBzip2PiecesPerWorker);
        case Compression::Xz: return makeXzReader(std::move(fd), std::move(prefix), decodeThreadCount(options.threads));
        case Compression::Lzma:
            return std::make_unique<XzReader>(std::move(fd), std::move(prefix), XzReader::Container::Lzma);
        case Compression::Lzip:
            return std::make_unique<XzReader>(std::move(fd), std::move(prefix), XzReader::Container::Lzip);
        case Compression::None: break;
    }
    return nullptr;
}

}  // namespace tarnwick
