#include "engine/reader/zstd/zstd_decoder.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader, stable in practice since 1.3
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>

namespace tarnwick {

namespace {

// What `frame` (its first bytes) needs as window, or the limit's own size when they do not say.
std::uint64_t windowOf(const unsigned char* frame, std::size_t size) {
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, frame, size) != 0) return kZstdWindowLimit;
    return header.windowSize;
}

}  // namespace

ZstdDecoder::ZstdDecoder(bool afterFrame, bool inPlace) : afterFrame_(afterFrame), inPlace_(inPlace) {}

ZstdDecoder::~ZstdDecoder() {
    ZSTD_freeDCtx(context_);
}

void ZstdDecoder::restart() {
    ZSTD_freeDCtx(context_);
    context_ = nullptr;
    hint_ = kFirstHint;
    flushing_ = false;
    headerSize_ = 0;
}

DecodeStep ZstdDecoder::decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize) {
    ZSTD_outBuffer output{out, outSize, 0};
    return decodeInto(in, inSize, output);
}

DecodeStep ZstdDecoder::decodeInPlace(const unsigned char* in, std::size_t inSize, char* buffer, std::size_t capacity,
                                      std::size_t pos) {
    ZSTD_outBuffer output{buffer, capacity, pos};
    return decodeInto(in, inSize, output);
}

DecodeStep ZstdDecoder::decodeInto(const unsigned char* in, std::size_t inSize, ZSTD_outBuffer& output) {
    // A failing call reports none of the output it made. So a call decodes at most one block (it
    // is fed no more than the decoder asks for), and no input is given while decoded bytes may
    // still wait in the decoder: a bad checksum or a damaged block then costs no byte before it.
    if (context_ == nullptr) {
        context_ = ZSTD_createDCtx();
        if (context_ == nullptr) {
            DecodeStep step;
            step.state = DecodeStep::State::Failed;
            step.reason = "out of memory";
            return step;
        }
        ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kZstdWindowLogLimit);
        if (inPlace_) ZSTD_DCtx_setParameter(context_, ZSTD_d_stableOutBuffer, 1);
    }
    ZSTD_inBuffer input{in, 0, 0};
    const std::size_t start = output.pos;
    std::size_t result = 1;
    if (flushing_) result = ZSTD_decompressStream(context_, &output, &input);
    if (!ZSTD_isError(result) && result != 0 && output.pos == start) {
        input.size = std::min(inSize, hint_);
        result = ZSTD_decompressStream(context_, &output, &input);
    }
    // A failing call does not say how much it took: keep all it was given.
    const std::size_t keep = std::min(ZSTD_isError(result) ? input.size : input.pos, header_.size() - headerSize_);
    std::copy(in, in + keep, header_.begin() + static_cast<std::ptrdiff_t>(headerSize_));
    headerSize_ += keep;
    DecodeStep step;
    step.taken = input.pos;
    step.produced = output.pos - start;
    flushing_ = output.pos == output.size;
    if (ZSTD_isError(result)) {
        step.state = DecodeStep::State::Failed;
        const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
        if (code == ZSTD_error_frameParameter_windowTooLarge) {
            step.state = DecodeStep::State::Refused;
            const std::uint64_t window = windowOf(header_.data(), headerSize_);
            const std::string option =
                "zstd -d --memory=" + std::to_string((window + (std::uint64_t{1} << 20) - 1) >> 20) + "MB";
            step.reason = memoryRefusal(window, kZstdWindowLimit, option.c_str());
        } else if (code == ZSTD_error_prefix_unknown && afterFrame_) {
            step.reason = "unexpected data after the end of a zstd frame";
        } else if (code == ZSTD_error_dstSize_tooSmall) {
            // The context's buffer (in place, the caller's, sized by the frame's block headers)
            // holds any sound block of the frame, so only damage overflows it.
            step.reason = ZSTD_getErrorString(ZSTD_error_corruption_detected);
        } else {
            step.reason = ZSTD_getErrorName(result);
        }
    } else if (result == 0) {
        step.state = DecodeStep::State::StreamEnd;
        hint_ = kFirstHint;
        headerSize_ = 0;
        ZSTD_freeDCtx(context_);
        context_ = nullptr;
    } else {
        hint_ = result;
    }
    return step;
}

}  // namespace tarnwick
