/*
 * Decodes a multi-frame zstd file one frame at a time. Calling open selects a frame, resets the
 * state and makes a fresh decoder, so it has to come before decode. Then decode fills the caller's
 * buffer by repeated calls to step, which refills the input when it is used up and runs the
 * decoder once. Errors go through fail, whose flag ends the loops, while decode still returns the
 * bytes produced so far.
 */
#include "engine/reader/zstd_frame_cursor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {

// Compressed bytes read from the file at a time.
constexpr std::size_t kInputStep = std::size_t{128} << 10;

}  // namespace

std::size_t ZstdFrameFile::frameAt(std::int64_t offset) const {
    return pieceHolding(frames_, offset);
}

std::int64_t ZstdFrameFile::pieceEnd(std::int64_t offset) const {
    return frames_[frameAt(offset)].outputEnd;
}

void ZstdFrameCursor::open(std::size_t index) {
    const ZstdOutputFrame& frame = file_->frames()[index];
    piece_ = index;
    position_ = frame.outputBegin;
    inputAt_ = frame.compressedBegin;
    // Equal marks mean an empty input buffer, so the first step reads from the new frame's start.
    begin_ = filled_ = 0;
    failed_ = ended_ = false;
    decoder_ = std::make_unique<ZstdDecoder>();
    if (!input_) input_ = std::make_unique_for_overwrite<unsigned char[]>(kInputStep);
}

std::size_t ZstdFrameCursor::decode(char* out, std::size_t size) {
    const std::int64_t frameEnd = file_->frames()[piece_].outputEnd;
    // Output stops at the frame's declared end: with 100 bytes left, a request for 4096 becomes
    // 100. Surplus output is caught by the check below.
    size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), frameEnd - position_));
    std::size_t produced = 0;
    while (produced < size && !failed_ && !ended_) produced += step(out + produced, size - produced).produced;
    position_ += static_cast<std::int64_t>(produced);
    if (!failed_ && ended_ && position_ < frameEnd) fail("the frame ends before its declared content size");
    if (!failed_ && position_ == frameEnd) {
        // The frame's output is whole: only its decoder's end says its checksum holds.
        char beyond[16];
        // This ends because a step that neither takes nor produces anything fails, and the frame's
        // input is finite.
        while (!failed_ && !ended_) {
            if (step(beyond, sizeof beyond).produced > 0) fail("the frame holds more than its declared content size");
        }
        if (ended_) {
            const auto& frames = file_->frames();
            // Skippable frames are absent from the table, so noting the next frame's start, or the
            // file size after the last one, counts them as consumed.
            file_->notes().noteConsumed(piece_ + 1 < frames.size() ? frames[piece_ + 1].compressedBegin
                                                                   : file_->fileSize());
        }
    }
    return produced;
}

DecodeStep ZstdFrameCursor::step(char* out, std::size_t size) {
    const std::int64_t end = file_->frames()[piece_].compressedEnd;
    // Once the frame's input is used up, the decoder is still called with no new bytes, since it
    // may hold output to hand over.
    if (begin_ == filled_ && inputAt_ < end) {
        // The read stops at the frame's compressed end, so the decoder does not run on into the
        // next frame.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - inputAt_, kInputStep));
        // Cleared so that a short read at the end of a shortened file is not reported with an
        // older error.
        errno = 0;
        const std::size_t got = preadFully(file_->fd(), reinterpret_cast<char*>(input_.get()), want, inputAt_);
        inputAt_ += static_cast<std::int64_t>(got);
        begin_ = 0;
        filled_ = got;
        if (got < want) {
            fail(std::string("read error: ") + (errno != 0 ? std::strerror(errno) : "the file became shorter"));
            return {};
        }
    }
    const std::size_t available = filled_ - begin_;
    const DecodeStep step = decoder_->decode(input_.get() + begin_, available, out, size);
    begin_ += step.taken;
    // Bytes buffered but not yet taken are subtracted: after reading 131072 from offset 0 and
    // taking 1000, this notes 1000.
    file_->notes().noteConsumed(inputAt_ - static_cast<std::int64_t>(filled_ - begin_));
    if (step.state == DecodeStep::State::Failed || step.state == DecodeStep::State::Refused) {
        fail(step.reason);
    } else if (step.state == DecodeStep::State::StreamEnd) {
        ended_ = true;
    } else if (step.taken == 0 && step.produced == 0) {
        // The frame was found whole, so a decoder that stalls holds a damaged one.
        fail(available > 0 ? "the compressed data cannot be decoded" : "unexpected end of data");
    }
    return step;
}

// The flag stays set until open clears it, so later decode calls produce nothing.
void ZstdFrameCursor::fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
}

}  // namespace tarnwick
