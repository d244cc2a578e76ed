#include "engine/reader/xz/xz_reader.h"

#include <lzma.h>

#include "engine/reader/xz/lzma_reason.h"

namespace tarnwick {

struct XzReader::Stream : lzma_stream {};

namespace {

lzma_ret startDecoder(lzma_stream* stream, XzReader::Container container, unsigned threads) {
    switch (container) {
        case XzReader::Container::Lzma: return lzma_alone_decoder(stream, kXzMemoryLimit);
        case XzReader::Container::Lzip: return lzma_lzip_decoder(stream, kXzMemoryLimit, LZMA_CONCATENATED);
        case XzReader::Container::Xz: break;
    }
    // One stream at a time, so that each stream's bytes are held until its index and footer hold.
    if (threads <= 1) return lzma_stream_decoder(stream, kXzMemoryLimit, 0);
    lzma_mt options{};
    options.flags = 0;
    options.threads = threads;
    // No timeout: a call returns once all its input is taken or its output is full, as the
    // single-threaded decoder does. Without LZMA_FAIL_FAST every byte before a damaged block
    // comes out before the error.
    options.timeout = 0;
    // liblzma runs fewer threads where their blocks would need more than this, down to one
    // thread decoding straight into the output; past the stop limit it refuses, as one thread
    // does.
    options.memlimit_threading = kXzThreadedMemory;
    options.memlimit_stop = kXzMemoryLimit;
    return lzma_stream_decoder_mt(stream, &options);
}

}  // namespace

XzReader::XzReader(FileDescriptor fd, std::string prefix, Container container, unsigned threads)
    : DecompressingReader(std::move(fd), std::move(prefix), true),
      stream_(std::make_unique<Stream>()),
      container_(container),
      threads_(threads) {
    static_cast<lzma_stream&>(*stream_) = LZMA_STREAM_INIT;
    const lzma_ret code = startDecoder(stream_.get(), container, threads);
    started_ = code == LZMA_OK;
    if (!started_) fail(lzmaReason(code));
}

bool XzReader::namesMoreThan(const unsigned char* in, std::size_t inSize, std::size_t limit) const {
    constexpr std::size_t kSizeAt = 5;
    if (container_ != Container::Lzma || inSize < kSizeAt + 8) return false;
    std::uint64_t size = 0;
    for (std::size_t i = 8; i-- > 0;) size = (size << 8) | in[kSizeAt + i];
    return size != UINT64_MAX && size > limit;
}

void XzReader::nextStream() {
    if (container_ != Container::Xz) {
        // Only a legacy stream ends before its input: what follows it is no part of it.
        afterEnd_ = true;
        return;
    }
    betweenStreams_ = true;
    padding_ = 0;
}

XzReader::~XzReader() {
    if (started_) lzma_end(stream_.get());
}

DecodeStep XzReader::decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                            bool inputEnded) {
    DecodeStep step;
    if (afterEnd_) {
        step.state = DecodeStep::State::Failed;
        step.reason = "unexpected data after the end of the compressed data";
        return step;
    }
    lzma_stream& s = *stream_;
    if (betweenStreams_) {
        // Stream padding, in multiples of four zero bytes, may follow a stream, as xz reads it.
        while (step.taken < inSize && in[step.taken] == 0) ++step.taken;
        padding_ += step.taken;
        if (step.taken == inSize) {
            if (inputEnded) {
                if (padding_ % 4 == 0) {
                    step.state = DecodeStep::State::StreamEnd;
                } else {
                    step.state = DecodeStep::State::Failed;
                    step.reason = lzmaReason(LZMA_DATA_ERROR);
                }
            }
            return step;
        }
        if (padding_ % 4 != 0) {
            step.state = DecodeStep::State::Failed;
            step.reason = lzmaReason(LZMA_DATA_ERROR);
            return step;
        }
        betweenStreams_ = false;
        lzma_end(&s);
        s = LZMA_STREAM_INIT;
        const lzma_ret code = startDecoder(&s, container_, threads_);
        started_ = code == LZMA_OK;
        if (!started_) {
            step.state = DecodeStep::State::Failed;
            step.reason = lzmaReason(code);
            return step;
        }
        laterStream_ = true;
        const std::size_t skipped = step.taken;
        DecodeStep rest = decode(in + skipped, inSize - skipped, out, outSize, inputEnded);
        rest.taken += skipped;
        return rest;
    }
    s.next_in = in;
    s.avail_in = inSize;
    s.next_out = reinterpret_cast<std::uint8_t*>(out);
    s.avail_out = outSize;
    const lzma_ret code = lzma_code(&s, inputEnded ? LZMA_FINISH : LZMA_RUN);
    step.taken = inSize - s.avail_in;
    step.produced = outSize - s.avail_out;
    if (code == LZMA_STREAM_END) {
        step.state = DecodeStep::State::StreamEnd;
    } else if (code == LZMA_BUF_ERROR && !inputEnded) {
        // No progress this time, which is no fault while more input may come.
    } else if (code == LZMA_MEMLIMIT_ERROR) {
        step.state = DecodeStep::State::Refused;
        step.reason = memoryRefusal(lzma_memusage(&s), kXzMemoryLimit, "xz -d");
    } else if (code != LZMA_OK) {
        step.state = DecodeStep::State::Failed;
        // What follows a stream and is no stream is corrupt data, as xz tells it.
        step.reason = lzmaReason(code == LZMA_FORMAT_ERROR && laterStream_ ? LZMA_DATA_ERROR : code);
    }
    return step;
}

}  // namespace tarnwick
