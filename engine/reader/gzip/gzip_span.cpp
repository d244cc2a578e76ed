#include "engine/reader/gzip/gzip_span.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "engine/reader/file_descriptor.h"
#include "engine/reader/gzip/gzip_reader.h"
#include "engine/reader/pread_input.h"

namespace tarnwick {

namespace {

constexpr std::size_t kInput = 1 << 18;
constexpr const char* kMisfit = "a checkpoint does not fit the data";
constexpr const char* kShort = "unexpected end of data";

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace

// The compressed file read forward by pread from a byte offset.
class GzipSpanInflater::Input {
public:
    Input(int fd, std::int64_t offset) : input_(fd, kInput) { input_.moveTo(offset); }

    // Gives `state` more input when it has none; false at the end of the file.
    bool feed(inflate_state& state) {
        if (state.avail_in > 0) return true;
        // Short at the end of the file, which the inflater judges.
        input_.refill();
        // The inflater keeps its own place in the buffer and never writes to it.
        state.next_in = const_cast<std::uint8_t*>(input_.data());
        state.avail_in = static_cast<std::uint32_t>(input_.available());
        return input_.available() > 0;
    }
    // The file offset of state.next_in.
    std::int64_t offsetOf(const inflate_state& state) const { return input_.offsetOf(state.next_in); }

private:
    PreadInput input_;
};

GzipSpanInflater::GzipSpanInflater(int fd, const GzipCheckpoint& from, std::size_t length, bool endsMember)
    : fd_(fd),
      input_(std::make_unique<Input>(fd, static_cast<std::int64_t>(from.inputBit / 8))),
      state_(std::make_unique<inflate_state>()),
      left_(length),
      endsMember_(endsMember || length == kToMemberEnd),
      toMemberEnd_(length == kToMemberEnd),
      output_(from.output) {
    if (!start(from)) ended_ = true;
}

GzipSpanInflater::~GzipSpanInflater() = default;

std::int64_t GzipSpanInflater::inputOffset() const {
    return state_->next_in == nullptr ? 0 : input_->offsetOf(*state_);
}

void GzipSpanInflater::fail(std::string reason) {
    damage_ = std::move(reason);
    ended_ = true;
}

bool GzipSpanInflater::start(const GzipCheckpoint& from) {
    inflate_state& s = *state_;
    isal_inflate_init(&s);
    s.crc_flag = ISAL_DEFLATE;
    if (from.memberStart) {
        isal_gzip_header header;
        isal_gzip_header_init(&header);
        for (;;) {
            if (!input_->feed(s)) {
                fail(kShort);
                return false;
            }
            const int code = isal_read_gzip_header(&s, &header);
            if (code == ISAL_DECOMP_OK) return true;
            if (code != ISAL_END_INPUT) {
                fail(gzipInflateReason(code, false));
                return false;
            }
        }
    }
    std::string window;
    if (!unpackWindow(from.window, window) ||
        (!window.empty() && isal_inflate_set_dict(&s, reinterpret_cast<std::uint8_t*>(window.data()),
                                                  static_cast<std::uint32_t>(window.size())) != COMP_OK)) {
        fail(kMisfit);
        return false;
    }
    if (!input_->feed(s)) {
        fail(kShort);
        return false;
    }
    // The bits of the first byte that belong to the block before are dropped.
    const unsigned used = from.inputBit % 8;
    if (used != 0) {
        s.read_in = static_cast<std::uint64_t>(*s.next_in >> used);
        s.read_in_length = static_cast<std::int32_t>(8 - used);
        ++s.next_in;
        --s.avail_in;
    }
    return true;
}

std::size_t GzipSpanInflater::read(char* out, std::size_t size) {
    inflate_state& s = *state_;
    std::size_t total = 0;
    while (!ended_ && total < size && left_ > 0) {
        std::size_t room = std::min<std::size_t>({size - total, left_, 1u << 30});
        if (recorder_ != nullptr) room = recorder_->outputFor(room, output_);
        s.next_out = reinterpret_cast<std::uint8_t*>(out + total);
        s.avail_out = static_cast<std::uint32_t>(room);
        // At the end of the file ISA-L may still hold the last bits in its bit buffer.
        const bool hadInput = input_->feed(s);
        // While a boundary is sought only a few bytes go in; the rest waits for the next call.
        const std::uint32_t held = recorder_ != nullptr ? s.avail_in - recorder_->inputFor(s.avail_in) : 0;
        s.avail_in -= held;
        const std::uint32_t given = s.avail_in;
        const int code = isal_inflate(&s);
        const std::size_t wrote = room - s.avail_out;
        if (recorder_ != nullptr)
            recorder_->afterInflate(s, input_->offsetOf(s), output_, out + total, wrote, s.avail_out == 0);
        s.avail_in += held;
        output_ += static_cast<std::int64_t>(wrote);
        crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(out + total), wrote);
        total += wrote;
        left_ -= wrote;
        if (code < 0 || code == ISAL_NEED_DICT) {
            fail(gzipInflateReason(code, false));
        } else if (toMemberEnd_ && s.block_state == ISAL_BLOCK_FINISH) {
            finishMember();
            ended_ = true;
        } else if (wrote == 0 && (!hadInput || s.block_state == ISAL_BLOCK_FINISH || s.avail_in == given)) {
            // Nothing moved: the data ended before the piece did.
            fail(kShort);
        }
    }
    if (!ended_ && left_ == 0) {
        if (endsMember_) finishMember();
        ended_ = true;
    }
    return total;
}

void GzipSpanInflater::finishMember() {
    inflate_state& s = *state_;
    // The data must end here: ISA-L reads on to the end of the last block, and one byte of room
    // beyond the piece shows output where there must be none.
    std::uint8_t beyond = 0;
    while (s.block_state != ISAL_BLOCK_FINISH) {
        s.next_out = &beyond;
        s.avail_out = 1;
        const bool hadInput = input_->feed(s);
        const int code = isal_inflate(&s);
        if (code < 0 || code == ISAL_NEED_DICT) return fail(gzipInflateReason(code, false));
        if (s.avail_out == 0) return fail(kMisfit);
        if (!hadInput && s.block_state != ISAL_BLOCK_FINISH) return fail(kShort);
    }
    // The trailer starts at the byte after the last bit of the deflate data.
    const std::int64_t bit = input_->offsetOf(s) * 8 - s.read_in_length;
    unsigned char trailer[8];
    if (preadFully(fd_, reinterpret_cast<char*>(trailer), sizeof trailer, (bit + 7) / 8) != sizeof trailer)
        return fail(kShort);
    trailerCrc_ = littleEndian32(trailer);
    trailerSize_ = littleEndian32(trailer + 4);
    trailerEnd_ = (bit + 7) / 8 + static_cast<std::int64_t>(sizeof trailer);
}

}  // namespace tarnwick
