/*
 * Decodes a zstd file one frame at a time, each from its own first byte. Opening a frame sets the
 * output position and limits the input to that frame's compressed bytes. Each decode call then
 * claims a decoder from the pool the file's cursors share and runs it in single steps until the
 * request is met, the frame ends or a step fails. A failure lasts until a frame is opened again.
 */
#include "engine/reader/zstd/zstd_frame_cursor.h"

#include <algorithm>

namespace tarnwick {

std::size_t ZstdFrameFile::frameAt(std::int64_t offset) const {
    return pieceHolding(frames_, offset);
}

std::int64_t ZstdFrameFile::pieceEnd(std::int64_t offset) const {
    return frames_[frameAt(offset)].outputEnd;
}

void ZstdFrameCursor::open(std::size_t index) {
    piece_ = index;
    position_ = file_->frames()[index].outputBegin;
    failed_ = false;
    DecoderPool<ZstdDecoder>::Claim claim(file_->decoders(), seat_, position_);
    decoder_ = &claim.decoder;
    start();
    // Nothing is decoded yet: another cursor may as well take it.
    claim.spent = true;
    decoder_ = nullptr;
}

void ZstdFrameCursor::start() {
    const ZstdOutputFrame& frame = file_->frames()[piece_];
    input_.moveTo(frame.compressedBegin, frame.compressedEnd);
    ended_ = false;
    // A pooled decoder may still hold another cursor's half-decoded frame, which must not run on
    // into this one.
    decoder_->restart();
}

std::size_t ZstdFrameCursor::decode(char* out, std::size_t size) {
    const ZstdOutputFrame& frame = file_->frames()[piece_];
    DecoderPool<ZstdDecoder>::Claim claim(file_->decoders(), seat_, position_);
    decoder_ = &claim.decoder;
    // A decoder that was not kept has lost this cursor's place, so the frame is decoded again from
    // its start up to position_. That repeat can fail too, hence the test of failed_ after it.
    if (!claim.kept) {
        decodeAgainTo(
            position_, frame.outputBegin, [this] { start(); }, [this](char* to, std::size_t size) { run(to, size); },
            [this] { return failed_; });
    }
    const std::size_t produced = failed_ ? 0 : run(out, size);
    // A frame that ended freed its decoder's context.
    claim.spent = failed_ || ended_;
    decoder_ = nullptr;
    return produced;
}

std::size_t ZstdFrameCursor::run(char* out, std::size_t size) {
    const std::int64_t frameEnd = file_->frames()[piece_].outputEnd;
    // Stops at the frame's end: with output 100 to 150, position_ 140 and 64 bytes asked, size
    // becomes 10.
    size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), frameEnd - position_));
    std::size_t produced = 0;
    while (produced < size && !failed_ && !ended_) produced += step(out + produced, size - produced).produced;
    position_ += static_cast<std::int64_t>(produced);
    if (!failed_ && ended_ && position_ < frameEnd) fail("the frame ends before its declared content size");
    if (!failed_ && position_ == frameEnd) {
        // The frame's output is whole: only its decoder's end says its checksum holds.
        char beyond[16];
        // The caller's buffer may be full, so the decoder gets spare room; a byte landing there is
        // past the declared size and is left out of position_.
        while (!failed_ && !ended_) {
            if (step(beyond, sizeof beyond).produced > 0) fail("the frame holds more than its declared content size");
        }
        if (ended_) {
            const auto& frames = file_->frames();
            file_->notes().noteConsumed(piece_ + 1 < frames.size() ? frames[piece_ + 1].compressedBegin
                                                                   : file_->fileSize());
        }
    }
    return produced;
}

DecodeStep ZstdFrameCursor::step(char* out, std::size_t size) {
    if (input_.available() == 0 && input_.more() && !input_.refill()) {
        fail("read error: " + input_.readError());
        return {};
    }
    const std::size_t available = input_.available();
    const DecodeStep step = decoder_->decode(input_.data(), available, out, size);
    input_.take(step.taken);
    // Leaves out bytes read ahead: 131072 read from offset 0 with 130072 still waiting gives 1000.
    file_->notes().noteConsumed(input_.next() - static_cast<std::int64_t>(input_.available()));
    if (step.state == DecodeStep::State::Failed || step.state == DecodeStep::State::Refused) {
        fail(step.reason);
    } else if (step.state == DecodeStep::State::StreamEnd) {
        ended_ = true;
    } else if (step.taken == 0 && step.produced == 0) {
        // The frame was found whole, so a decoder that stalls holds a damaged one.
        fail(available > 0 ? "the compressed data cannot be decoded" : "unexpected end of data");
    }
    // A failed step still carries the bytes decoded before the fault, and run counts them.
    return step;
}

void ZstdFrameCursor::fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
}

}  // namespace tarnwick
