#include "engine/reader/xz_reader.h"

#include <lzma.h>

#include "engine/reader/lzma_reason.h"

namespace tarnwick {

struct XzReader::Stream : lzma_stream {};

namespace {

lzma_ret startDecoder(lzma_stream* stream, XzReader::Container container, unsigned threads) {
    switch (container) {
        case XzReader::Container::Lzma: return lzma_alone_decoder(stream, kXzMemoryLimit);
        case XzReader::Container::Lzip: return lzma_lzip_decoder(stream, kXzMemoryLimit, LZMA_CONCATENATED);
        case XzReader::Container::Xz: break;
    }
    if (threads <= 1) return lzma_stream_decoder(stream, kXzMemoryLimit, LZMA_CONCATENATED);
    lzma_mt options{};
    options.flags = LZMA_CONCATENATED;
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
    : DecompressingReader(std::move(fd), std::move(prefix), true), stream_(std::make_unique<Stream>()) {
    static_cast<lzma_stream&>(*stream_) = LZMA_STREAM_INIT;
    const lzma_ret code = startDecoder(stream_.get(), container, threads);
    started_ = code == LZMA_OK;
    if (!started_) fail(lzmaReason(code));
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
        step.reason = lzmaReason(code);
    }
    return step;
}

}  // namespace tarnwick
