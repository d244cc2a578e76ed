/*
 * Inflates concatenated gzip members through one ISA-L state, one step per decode call. While
 * memberStart_ is set, decode has betweenMembers judge the bytes first and gives the inflater
 * nothing until they pass. Once a member has ended in StreamEnd, nextStream must run before the
 * next decode: it resets the inflater and sets the flags that have the following bytes judged
 * again. A recorder, when set, bounds the input and output of each inflate call and is told where
 * members start and end.
 */
#include "engine/reader/gzip/gzip_reader.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>

namespace tarnwick {

const char* gzipInflateReason(int code, bool afterMember) {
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

namespace {

constexpr unsigned char kMagic0 = 0x1f;
constexpr unsigned char kMagic1 = 0x8b;
// FLG bits 5 to 7 (RFC 1952), which a reader must refuse.
constexpr unsigned char kReservedFlags = 0xe0;
constexpr std::size_t kFlagsAt = 3;

}  // namespace

GzipReader::GzipReader(FileDescriptor fd, std::string prefix)
    : DecompressingReader(std::move(fd), std::move(prefix)), state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
}

// Defined here because the header only forward-declares inflate_state, and unique_ptr needs the
// complete type to delete it.
GzipReader::~GzipReader() = default;

void GzipReader::nextStream() {
    isal_inflate_reset(state_.get());
    state_->crc_flag = ISAL_GZIP;
    afterMember_ = true;
    memberStart_ = true;
    memberFollows_ = true;
}

DecodeStep GzipReader::betweenMembers(const unsigned char* in, std::size_t inSize, bool inputEnded) {
    DecodeStep step;
    if (inSize == 0 && !inputEnded) {
        step.state = DecodeStep::State::NeedMore;
        return step;
    }
    if (afterMember_) {
        const std::size_t zeros =
            static_cast<std::size_t>(std::find_if(in, in + inSize, [](unsigned char b) { return b != 0; }) - in);
        // Kept across calls, so zeros at the end of one buffer still count when the next buffer
        // starts with other bytes.
        if (zeros > 0) inPadding_ = true;
        if (zeros == inSize) {
            // All padding so far: the end of the input is a clean end.
            step.taken = inSize;
            if (inputEnded) step.state = DecodeStep::State::StreamEnd;
            return step;
        }
        in += zeros;
        inSize -= zeros;
        step.taken = zeros;
        // A lone 1f with more input to come passes for now; the length check below then asks for
        // more bytes. At the end of the input it is trailing data.
        const bool magic = in[0] == kMagic0 && (inSize >= 2 ? in[1] == kMagic1 : !inputEnded);
        // After any padding even 1f 8b starts no new member, so past this point no zeros were
        // skipped and step.taken is 0.
        if (inPadding_ || !magic) {
            step.state = DecodeStep::State::Trailing;
            step.reason = "The dump file ends in bytes that are not gzip data; they were ignored.";
            return step;
        }
    }
    if (inSize <= kFlagsAt) {
        // A header cut short is the inflater's to report at the end of the input.
        if (!inputEnded) step.state = DecodeStep::State::NeedMore;
        return step;
    }
    if ((in[kFlagsAt] & kReservedFlags) != 0) {
        step.state = DecodeStep::State::Failed;
        step.reason = "reserved flag set in a gzip header";
    }
    return step;
}

DecodeStep GzipReader::decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                              bool inputEnded) {
    if (memberStart_) {
        DecodeStep step = betweenMembers(in, inSize, inputEnded);
        // Padding taken without an end also returns here, leaving memberStart_ set so that the
        // next call goes on judging.
        if (step.state != DecodeStep::State::Going || step.taken > 0) return step;
        // The header is checked, or too short to check at the end of the input: the inflater's.
        memberStart_ = false;
        // Padding is no member: only one that truly follows another is recorded.
        if (memberFollows_ && recorder_ != nullptr) recorder_->memberStart();
        memberFollows_ = false;
    }
    inflate_state& s = *state_;
    if (recorder_ != nullptr) {
        // The sizes are cut before the inflate call, and step.taken counts from the cut size: of
        // 1000 bytes cut to 16 with 4 left over, 12 are taken.
        inSize = recorder_->inputFor(inSize);
        outSize = recorder_->outputFor(outSize, output_);
    }
    s.next_in = const_cast<unsigned char*>(in);
    s.avail_in = static_cast<std::uint32_t>(inSize);
    s.next_out = reinterpret_cast<unsigned char*>(out);
    s.avail_out = static_cast<std::uint32_t>(outSize);
    const int code = isal_inflate(&s);
    DecodeStep step;
    step.taken = inSize - s.avail_in;
    step.produced = outSize - s.avail_out;
    const std::int64_t outputStart = output_;
    output_ += static_cast<std::int64_t>(step.produced);
    // ISAL_NEED_DICT is a positive code, so the test for negative ones would miss it.
    if (code < 0 || code == ISAL_NEED_DICT) {
        step.state = DecodeStep::State::Failed;
        step.reason = gzipInflateReason(code, afterMember_);
    } else if (s.block_state == ISAL_BLOCK_FINISH) {
        step.state = DecodeStep::State::StreamEnd;
    }
    if (recorder_ != nullptr) {
        // consumed() is the offset of `in` in what this reader reads: it is read without a prefix.
        const std::int64_t inputEnd = inputBase_ + consumed() + static_cast<std::int64_t>(step.taken);
        recorder_->afterInflate(s, inputEnd, outputStart, out, step.produced, s.avail_out == 0);
        // Comes after afterInflate, with output_ already moved past this step's bytes, so both
        // offsets are the member's end.
        if (step.state == DecodeStep::State::StreamEnd) recorder_->memberEnd(inputEnd, output_);
    }
    return step;
}

}  // namespace tarnwick
