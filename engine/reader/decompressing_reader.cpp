#include "engine/reader/decompressing_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/reader/pieces/held_piece.h"

namespace tarnwick {

namespace {
// What a decoder tells of input that ends inside a stream.
constexpr const char* kCutShort = "unexpected end of data";
// The libraries count in 32 bits.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

std::string mebibytes(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    return std::to_string(bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0)) + " MiB";
}
}  // namespace

std::string memoryRefusal(std::uint64_t needed, std::uint64_t limit, const char* howToUnpack) {
    // A decoder that cannot tell what it needs (liblzma's threaded one) is said to need more.
    const std::string need =
        needed > limit ? mebibytes(needed) + " of memory, more than the " : std::string("more memory than the ");
    return std::string(kRefusalStart) + "decompressing it needs " + need + mebibytes(limit) +
           " a search may use; unpack it first (" + howToUnpack + ").";
}

void DecompressingReader::fail(std::string reason) {
    // Input cut off by interrupt() is the end the caller asked for, not damage.
    if (!input_.interrupted()) damage_ = std::move(reason);
    ended_ = true;
}

std::size_t DecompressingReader::readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) {
    arrivalWaitMs_ = std::max(waitMs, 0);
    waiting_ = false;
    gaveInCall_ = false;
    const std::size_t got = read(buffer, size);
    arrivalWaitMs_ = -1;
    stalled = got == 0 && waiting_;
    waiting_ = false;
    return got;
}

bool DecompressingReader::refill() {
    if (arrivalWaitMs_ < 0) return input_.fill();
    const CompressedInput::Fill fill = input_.fillWithin(gaveInCall_ ? 0 : arrivalWaitMs_);
    waiting_ = fill == CompressedInput::Fill::Waiting;
    return fill == CompressedInput::Fill::More;
}

std::size_t DecompressingReader::read(char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size && !waiting_) {
        if (heldAt_ < heldSize_ && !holding_) {
            const std::size_t count = std::min(size - total, heldSize_ - heldAt_);
            std::memcpy(buffer + total, held_.get() + heldAt_, count);
            heldAt_ += count;
            total += count;
            given_ += static_cast<std::int64_t>(count);
            gaveInCall_ = true;
            continue;
        }
        if (ended_) break;
        if (holdStreams_ && !streaming_) {
            holdStream();
            continue;
        }
        if (held_ != nullptr) {
            // A stream too large to hold goes on straight into the caller's buffer.
            held_.reset();
            heldCapacity_ = heldSize_ = heldAt_ = 0;
        }
        bool streamEnded = false;
        const std::size_t made = decodeStream(buffer + total, size - total, streamEnded);
        total += made;
        given_ += static_cast<std::int64_t>(made);
        if (streamEnded) {
            // The stream given as it decoded held its check after all.
            streaming_ = false;
            uncheckedFrom_ = -1;
            streamBegin_ = given_;
        } else if (!damage_.empty() && given_ > streamBegin_) {
            uncheckedFrom_ = streamBegin_;
        }
    }
    return total;
}

void DecompressingReader::holdStream() {
    if (!holding_) {
        heldSize_ = heldAt_ = 0;
        streamBegin_ = given_;
        if (input_.available() == 0 && !inputEnded_ && !refill()) {
            if (waiting_) return;
            inputEnded_ = true;
            if (!input_.readError().empty()) {
                fail("read error: " + input_.readError());
                return;
            }
        }
        if (namesMoreThan(input_.data(), input_.available(), kHeldPieceLimit)) {
            streaming_ = true;
            uncheckedFrom_ = streamBegin_;
            return;
        }
        holding_ = true;
    }
    bool streamEnded = false;
    try {
        while (!ended_ && !streamEnded && heldSize_ < kHeldPieceLimit) {
            if (heldSize_ == heldCapacity_) {
                // Grown as the stream fills it, so a small stream costs little.
                const std::size_t capacity =
                    std::min(kHeldPieceLimit, std::max<std::size_t>(std::size_t{1} << 20, heldCapacity_ * 2));
                auto grown = std::make_unique_for_overwrite<char[]>(capacity);
                if (heldSize_ > 0) std::memcpy(grown.get(), held_.get(), heldSize_);
                held_ = std::move(grown);
                heldCapacity_ = capacity;
            }
            heldSize_ += decodeStream(held_.get() + heldSize_, heldCapacity_ - heldSize_, streamEnded);
            if (waiting_) return;
        }
    } catch (const std::bad_alloc&) {
        fail("out of memory");
    }
    holding_ = false;
    if (!damage_.empty()) {
        // Nothing of a damaged stream that was held is given. A file cut short is no damage to
        // the bytes before the cut, which are given, though unchecked.
        if (inputEnded_ && damage_ == kCutShort && heldSize_ > 0) {
            uncheckedFrom_ = streamBegin_;
        } else {
            heldSize_ = 0;
        }
        return;
    }
    // Too large to hold: what was held is given, the rest as it decodes.
    streaming_ = !streamEnded && !ended_;
    if (streaming_) uncheckedFrom_ = streamBegin_;
}

std::size_t DecompressingReader::decodeStream(char* buffer, std::size_t size, bool& streamEnded) {
    std::size_t total = 0;
    while (!ended_ && total < size && !streamEnded && !waiting_) {
        if (input_.available() == 0 && !pending_ && !inputEnded_ && !refill()) {
            if (waiting_) break;
            inputEnded_ = true;
            if (!input_.readError().empty()) {
                fail("read error: " + input_.readError());
                break;
            }
        }
        if (atBoundary_) {
            if (input_.available() == 0) {
                // A stream ended where the input ends: the clean end. Otherwise wait for input.
                if (inputEnded_) ended_ = true;
                continue;
            }
            nextStream();
            atBoundary_ = false;
        }
        const std::size_t inSize = std::min(input_.available(), kMaxCall);
        const std::size_t outSize = std::min(size - total, kMaxCall);
        const bool lastInput = inputEnded_ && inSize == input_.available();
        DecodeStep step = decode(input_.data(), inSize, buffer + total, outSize, lastInput);
        input_.take(step.taken);
        total += step.produced;
        if (step.produced > 0 && !holding_) gaveInCall_ = true;
        pending_ = step.produced == outSize;
        switch (step.state) {
            case DecodeStep::State::Failed: fail(std::move(step.reason)); break;
            case DecodeStep::State::Refused:
                refusal_ = std::move(step.reason);
                ended_ = true;
                break;
            case DecodeStep::State::Trailing:
                warnings_.push_back(std::move(step.reason));
                ended_ = true;
                break;
            case DecodeStep::State::StreamEnd:
                atBoundary_ = true;
                pending_ = false;
                streamEnded = true;
                break;
            case DecodeStep::State::NeedMore:
                // More behind what is buffered; at the end of the input the decoder decides.
                if (lastInput) {
                    fail(kCutShort);
                } else if (!refill() && !waiting_) {
                    inputEnded_ = true;
                    if (!input_.readError().empty()) fail("read error: " + input_.readError());
                }
                break;
            case DecodeStep::State::Going:
                if (step.taken == 0 && step.produced == 0) {
                    // Nothing moved although there was room. Without input: the decoder holds
                    // nothing more, so more input is needed, and at the end of the input the
                    // stream was cut short. With input: the decoder refuses it, which no decoder
                    // here does; ending keeps this from looping.
                    if (inSize > 0) {
                        fail("the compressed data cannot be decoded");
                    } else if (lastInput) {
                        fail(kCutShort);
                    }
                }
                break;
        }
    }
    return total;
}

}  // namespace tarnwick
