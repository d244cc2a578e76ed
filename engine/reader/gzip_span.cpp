#include "engine/reader/gzip_span.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <memory>

#include "engine/reader/file_descriptor.h"
#include "engine/reader/gzip_reader.h"

namespace tarnwick {

namespace {

constexpr std::size_t kInput = 1 << 18;

// The compressed file read forward by pread from a byte offset, for one inflate state.
class SpanInput {
public:
    SpanInput(int fd, std::int64_t offset)
        : fd_(fd), next_(offset), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kInput)) {}

    // Gives `state` more input when it has none; false at the end of the file.
    bool feed(inflate_state& state) {
        if (state.avail_in > 0) return true;
        const std::size_t got = preadFully(fd_, reinterpret_cast<char*>(buffer_.get()), kInput, next_);
        start_ = next_;
        next_ += static_cast<std::int64_t>(got);
        state.next_in = buffer_.get();
        state.avail_in = static_cast<std::uint32_t>(got);
        return got > 0;
    }
    // The file offset of state.next_in.
    std::int64_t offsetOf(const inflate_state& state) const { return start_ + (state.next_in - buffer_.get()); }

private:
    int fd_;
    std::int64_t next_;
    std::int64_t start_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
};

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// Sets `state` up to inflate at `from`; false (with `damage`) when it cannot.
bool start(inflate_state& state, SpanInput& input, const GzipCheckpoint& from, std::string& damage) {
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    if (from.memberStart) {
        isal_gzip_header header;
        isal_gzip_header_init(&header);
        for (;;) {
            if (!input.feed(state)) {
                damage = "unexpected end of data";
                return false;
            }
            const int code = isal_read_gzip_header(&state, &header);
            if (code == ISAL_DECOMP_OK) return true;
            if (code != ISAL_END_INPUT) {
                damage = gzipInflateReason(code, false);
                return false;
            }
        }
    }
    std::string window;
    if (!unpackWindow(from.window, window)) {
        damage = "a checkpoint does not fit the data";
        return false;
    }
    if (!window.empty() && isal_inflate_set_dict(&state, reinterpret_cast<std::uint8_t*>(window.data()),
                                                 static_cast<std::uint32_t>(window.size())) != COMP_OK) {
        damage = "a checkpoint does not fit the data";
        return false;
    }
    if (!input.feed(state)) {
        damage = "unexpected end of data";
        return false;
    }
    // The bits of the first byte that belong to the block before are dropped.
    const unsigned used = from.inputBit % 8;
    if (used != 0) {
        state.read_in = static_cast<std::uint64_t>(*state.next_in >> used);
        state.read_in_length = static_cast<std::int32_t>(8 - used);
        ++state.next_in;
        --state.avail_in;
    }
    return true;
}

}  // namespace

GzipSpan inflateSpan(int fd, const GzipCheckpoint& from, std::size_t length, bool endsMember, char* out) {
    GzipSpan span;
    SpanInput input(fd, static_cast<std::int64_t>(from.inputBit / 8));
    auto state = std::make_unique<inflate_state>();
    if (!start(*state, input, from, span.damage)) return span;
    inflate_state& s = *state;
    auto* next = reinterpret_cast<std::uint8_t*>(out);
    // One byte beyond the piece: output there means the data goes on where it must end.
    std::uint8_t beyond = 0;
    for (;;) {
        const std::size_t left = length - span.produced;
        if (left == 0 && !endsMember) break;
        if (s.block_state == ISAL_BLOCK_FINISH) break;
        s.next_out = left > 0 ? next + span.produced : &beyond;
        s.avail_out = left > 0 ? static_cast<std::uint32_t>(std::min<std::size_t>(left, 1u << 30)) : 1;
        // At the end of the file ISA-L may still hold the last bits in its bit buffer.
        input.feed(s);
        const std::uint32_t room = s.avail_out;
        const bool hadInput = s.avail_in > 0;
        const int code = isal_inflate(&s);
        const std::uint32_t wrote = room - s.avail_out;
        if (left == 0 && wrote > 0) {
            span.damage = "a checkpoint does not fit the data";
            break;
        }
        span.produced += wrote;
        if (code < 0 || code == ISAL_NEED_DICT) {
            span.damage = gzipInflateReason(code, false);
            break;
        }
        if (!hadInput && wrote == 0 && s.block_state != ISAL_BLOCK_FINISH) {
            span.damage = "unexpected end of data";
            break;
        }
    }
    span.crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char*>(out), span.produced);
    if (!span.damage.empty() || !endsMember) return span;
    if (span.produced < length) {
        span.damage = "unexpected end of data";
        return span;
    }
    // The trailer starts at the byte after the last bit of the deflate data.
    const std::int64_t bit = input.offsetOf(s) * 8 - s.read_in_length;
    unsigned char trailer[8];
    if (preadFully(fd, reinterpret_cast<char*>(trailer), sizeof trailer, (bit + 7) / 8) != sizeof trailer) {
        span.damage = "unexpected end of data";
        return span;
    }
    span.trailerCrc = littleEndian32(trailer);
    span.trailerSize = littleEndian32(trailer + 4);
    return span;
}

}  // namespace tarnwick
