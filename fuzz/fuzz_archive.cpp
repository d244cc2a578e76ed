// Compressed dumps of every kind through openDump: archives built from the fuzz bytes by the
// libraries' own compressors must read back as those bytes (across concatenated streams too);
// cut or damaged ones must end with a reason after a prefix of them (gzip: garbage after the end
// with a warning), the same bytes and reason on one thread and several; any bytes at all must end
// without a crash or a hang, reading at most kOutputCap bytes of output.
// Input: byte 0 = format (bits 0-1: gzip, zstd, bzip2, xz), mode (bits 2-3: 0 raw archive bytes,
// 1 built archive, 2 built and cut, 3 built and one byte flipped or garbage appended), read buffer
// size (bits 4-5); bytes 1-2 = a position (where the plain bytes are split into two streams, and
// where the archive is cut or damaged); the rest = the plain bytes, or the archive in mode 0.
#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/compression.h"
#include "engine/reader/open_dump.h"
#include "fuzz/fuzz_checks.h"

namespace {

using tarnwick::fuzz::require;

constexpr std::size_t kOutputCap = 64u << 20;
constexpr std::size_t kBufferSizes[] = {1, 7, 4096, 1 << 20};

std::string gzip(std::string_view plain) {
    std::string out(plain.size() + plain.size() / 8 + 1024, '\0');
    auto levelBuffer = std::make_unique<std::uint8_t[]>(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream s;
    isal_deflate_init(&s);
    s.level = 1;
    s.level_buf = levelBuffer.get();
    s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
    s.gzip_flag = IGZIP_GZIP;
    s.end_of_stream = 1;
    s.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(plain.data()));
    s.avail_in = static_cast<std::uint32_t>(plain.size());
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = static_cast<std::uint32_t>(out.size());
    require(isal_deflate(&s) == COMP_OK && s.internal_state.state == ZSTATE_END, "isal_deflate failed");
    out.resize(s.total_out);
    return out;
}

std::string zstd(std::string_view plain) {
    std::string out(ZSTD_compressBound(plain.size()), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), plain.data(), plain.size());
    ZSTD_freeCCtx(context);
    require(!ZSTD_isError(size), "ZSTD_compress2 failed");
    out.resize(size);
    return out;
}

std::string bzip2(std::string_view plain) {
    std::string out(plain.size() + plain.size() / 100 + 600, '\0');
    auto size = static_cast<unsigned>(out.size());
    require(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(plain.data()),
                                     static_cast<unsigned>(plain.size()), 1, 0, 0) == BZ_OK,
            "BZ2_bzBuffToBuffCompress failed");
    out.resize(size);
    return out;
}

std::string xz(std::string_view plain) {
    std::string out(lzma_stream_buffer_bound(plain.size()), '\0');
    std::size_t size = 0;
    require(lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(plain.data()),
                                    plain.size(), reinterpret_cast<std::uint8_t*>(out.data()), &size,
                                    out.size()) == LZMA_OK,
            "lzma_easy_buffer_encode failed");
    out.resize(size);
    return out;
}

std::string compress(int format, std::string_view plain) {
    switch (format) {
        case 0: return gzip(plain);
        case 1: return zstd(plain);
        case 2: return bzip2(plain);
        default: return xz(plain);
    }
}

// What each format is recognised by: bzip2 by its header and the first block's magic.
constexpr std::string_view kMagics[] = {std::string_view("\x1f\x8b", 2), "\x28\xb5\x2f\xfd", "BZh91AY&SY",
                                        std::string_view("\xfd"
                                                         "7zXZ\0",
                                                         6)};

struct Outcome {
    std::string out;  // when kept; at most the cap and one buffer
    std::string damage;
    std::string refusal;
    std::vector<std::string> warnings;
    bool compressed = false;
};

// `threads`: the decoding threads (0: one per core), as the scan passes them.
Outcome readArchive(const std::string& archive, std::size_t bufferSize, bool keep = true, unsigned threads = 0) {
    const int fd = ::memfd_create("archive", MFD_CLOEXEC);
    require(fd >= 0, "memfd_create failed");
    for (std::size_t at = 0; at < archive.size();) {
        const ssize_t put = ::write(fd, archive.data() + at, archive.size() - at);
        require(put > 0, "write to memfd failed");
        at += static_cast<std::size_t>(put);
    }
    tarnwick::DumpOpenOptions options;
    options.threads = threads;
    tarnwick::OpenedDump opened = tarnwick::openDump("/proc/self/fd/" + std::to_string(fd), options);
    ::close(fd);
    require(opened.reader != nullptr, "openDump failed", opened.error);
    Outcome outcome;
    outcome.compressed = opened.reader->compressed();
    auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSizes[3]);
    std::size_t total = 0;
    for (;;) {
        // Small reads only at the start, so a long output costs what a scan pays.
        const std::size_t want = total < 65536 ? bufferSize : kBufferSizes[3];
        const std::size_t got = opened.reader->read(buffer.get(), want);
        total += got;
        if (keep) outcome.out.append(buffer.get(), got);
        if (got < want) break;
        if (total >= kOutputCap) return outcome;
    }
    require(opened.reader->read(buffer.get(), 1) == 0, "data went on after a short read");
    require(opened.reader->consumed() <= static_cast<std::int64_t>(archive.size()), "consumed more than the file");
    outcome.damage = opened.reader->damage();
    outcome.refusal = opened.reader->refusal();
    outcome.warnings = opened.reader->takeWarnings();
    require(outcome.damage.empty() || outcome.refusal.empty(), "both damaged and refused");
    // Bytes after the end are ignored only with a warning.
    if (!opened.reader->cutShort() && outcome.compressed && outcome.warnings.empty())
        require(opened.reader->consumed() == static_cast<std::int64_t>(archive.size()),
                "a clean end before the end of the file");
    return outcome;
}

// Decoders that split the input across threads end where one thread ends, with its reason, read
// in scan-sized pieces: how many bytes of a damaged LZMA block come out before the fault depends
// on the size of the reads, also on one thread.
void requireAsOneThread(const std::string& archive) {
    const Outcome many = readArchive(archive, kBufferSizes[3], true, 0);
    const Outcome single = readArchive(archive, kBufferSizes[3], true, 1);
    require(single.out == many.out, "one thread and several read different bytes");
    require(single.damage == many.damage, "one thread and several found different damage", many.damage);
    require(single.refusal == many.refusal, "one thread and several refused differently", many.refusal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int format = data[0] & 3;
    const int mode = (data[0] >> 2) & 3;
    const std::size_t bufferSize = kBufferSizes[(data[0] >> 4) & 3];
    const std::size_t position = data[1] | (std::size_t{data[2]} << 8);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);

    if (mode == 0) {
        std::string archive(rest);
        if (tarnwick::compressionOf(archive) == tarnwick::Compression::None) archive.insert(0, kMagics[format]);
        const Outcome outcome = readArchive(archive, bufferSize, false);
        require(outcome.compressed, "an archive was not recognised");
        return 0;
    }

    const std::size_t split = rest.empty() ? 0 : position % (rest.size() + 1);
    const std::string first = compress(format, rest.substr(0, split));
    const std::string archive = split == rest.size() ? first : first + compress(format, rest.substr(split));
    if (mode == 1) {
        const Outcome outcome = readArchive(archive, bufferSize);
        require(outcome.damage.empty(), "a sound archive read as damaged", outcome.damage);
        require(outcome.out == rest, "a sound archive read back wrong");
    } else if (mode == 2) {
        const std::size_t cut = position % archive.size();
        const Outcome outcome = readArchive(archive.substr(0, cut), bufferSize);
        requireAsOneThread(archive.substr(0, cut));
        if (!outcome.compressed) {
            require(cut < kMagics[format].size(), "a cut archive was not recognised");
            return 0;
        }
        require(std::string_view(rest).starts_with(outcome.out), "a cut archive gave other bytes than its start");
        // Only a cut between two streams ends cleanly, after the first one; in gzip also one just
        // after the second one's first byte, which is then ignored.
        if (outcome.damage.empty())
            require((cut == first.size() || (format == 0 && cut == first.size() + 1 && !outcome.warnings.empty())) &&
                        outcome.out == rest.substr(0, split),
                    "a cut archive read as sound");
    } else {
        std::string damaged = archive;
        if (position & 0x8000) {
            damaged += "not an archive";
        } else {
            damaged[position % damaged.size()] ^= static_cast<char>(1 + (data[1] >> 1) % 255);
        }
        const Outcome outcome = readArchive(damaged, bufferSize);
        requireAsOneThread(damaged);
        if (position & 0x8000) {
            // gzip ignores what follows its last member, with a warning; the others call it damage.
            require(format == 0 ? !outcome.warnings.empty() : !outcome.damage.empty(),
                    "garbage after an archive went unseen");
            require(outcome.out == rest, "bytes before garbage were lost");
        }
    }
    return 0;
}
