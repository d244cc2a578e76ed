/*
 * Feeds caller-supplied buffers to one ISA-L state that lives across calls, so a member may be
 * split over any number of decode() calls. Each call reports how much it took and gave, and
 * whether the member ended or failed. Between members nextStream() must reset the state before
 * decoding goes on.
 */
#include "engine/reader/gzip_reader.h"

#include <isa-l/igzip_lib.h>

namespace tarnwick {

namespace {

// The same wrapper error reads differently once a member has ended: the bytes are then stray data
// rather than a bad header.
const char* inflateReason(int code, bool afterMember) {
    switch (code) {
        case ISAL_INVALID_BLOCK: return "invalid deflate block";
        case ISAL_INVALID_SYMBOL: return "invalid deflate code";
        case ISAL_INVALID_LOOKBACK: return "invalid back-reference distance";
        case ISAL_INVALID_WRAPPER:
            return afterMember ? "unexpected data after the end of a gzip member" : "invalid gzip header";
        case ISAL_UNSUPPORTED_METHOD: return "unsupported compression method";
        case ISAL_INCORRECT_CHECKSUM: return "checksum mismatch";
        case ISAL_NEED_DICT: return "a preset dictionary is needed";
        default: return "invalid compressed data";
    }
}

}  // namespace

GzipReader::GzipReader(FileDescriptor fd, std::string prefix)
    : DecompressingReader(std::move(fd), std::move(prefix)), state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
}

GzipReader::~GzipReader() = default;

void GzipReader::nextStream() {
    isal_inflate_reset(state_.get());
    state_->crc_flag = ISAL_GZIP;
    afterMember_ = true;
}

DecodeStep GzipReader::decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize, bool) {
    inflate_state& s = *state_;
    s.next_in = const_cast<unsigned char*>(in);
    // ISA-L counts in 32 bits, so both sizes must fit in them.
    s.avail_in = static_cast<std::uint32_t>(inSize);
    s.next_out = reinterpret_cast<unsigned char*>(out);
    s.avail_out = static_cast<std::uint32_t>(outSize);
    const int code = isal_inflate(&s);
    DecodeStep step;
    // ISA-L leaves the unused amounts behind: 1000 bytes in with 200 left means 800 taken.
    step.taken = inSize - s.avail_in;
    step.produced = outSize - s.avail_out;
    // ISAL_NEED_DICT is a positive code, so the sign test alone would miss it.
    if (code < 0 || code == ISAL_NEED_DICT) {
        step.state = DecodeStep::State::Failed;
        step.reason = inflateReason(code, afterMember_);
    } else if (s.block_state == ISAL_BLOCK_FINISH) {
        step.state = DecodeStep::State::StreamEnd;
    }
    return step;
}

}  // namespace tarnwick
