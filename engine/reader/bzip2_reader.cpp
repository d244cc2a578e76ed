/*
 * Decodes bzip2 streams laid end to end, driven by the read loop of DecompressingReader: decode()
 * advances the current stream, and nextStream() replaces its libbz2 state once input follows a
 * finished one. started_ tells whether that state exists, so it is ended exactly when it was set
 * up.
 */
#include "engine/reader/bzip2_reader.h"

#include <bzlib.h>

namespace tarnwick {

struct Bzip2Reader::Stream : bz_stream {};

Bzip2Reader::Bzip2Reader(FileDescriptor fd, std::string prefix)
    : DecompressingReader(std::move(fd), std::move(prefix)), stream_(std::make_unique<Stream>()) {
    if (!start()) fail("out of memory");
}

Bzip2Reader::~Bzip2Reader() {
    if (started_) BZ2_bzDecompressEnd(stream_.get());
}

bool Bzip2Reader::start() {
    // Clearing the whole struct leaves the allocator fields null, which makes libbz2 use malloc,
    // and drops the counters of the previous stream.
    static_cast<bz_stream&>(*stream_) = bz_stream{};
    started_ = BZ2_bzDecompressInit(stream_.get(), 0, 0) == BZ_OK;
    return started_;
}

void Bzip2Reader::nextStream() {
    BZ2_bzDecompressEnd(stream_.get());
    // From here on a bad magic means stray bytes behind valid data, not a file that never was
    // bzip2.
    afterStream_ = true;
    if (!start()) fail("out of memory");
}

DecodeStep Bzip2Reader::decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize, bool) {
    DecodeStep step;
    if (!started_) {
        step.state = DecodeStep::State::Failed;
        step.reason = "out of memory";
        return step;
    }
    bz_stream& s = *stream_;
    s.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
    s.avail_in = static_cast<unsigned>(inSize);
    s.next_out = out;
    // The narrowing loses nothing: read() passes at most 2^30 bytes a call.
    s.avail_out = static_cast<unsigned>(outSize);
    const int code = BZ2_bzDecompress(&s);
    // libbz2 leaves the unused counts behind: 1000 bytes given and 200 left means 800 taken.
    step.taken = inSize - s.avail_in;
    step.produced = outSize - s.avail_out;
    switch (code) {
        case BZ_OK: break;
        case BZ_STREAM_END: step.state = DecodeStep::State::StreamEnd; break;
        case BZ_DATA_ERROR_MAGIC:
            step.state = DecodeStep::State::Failed;
            step.reason = afterStream_ ? "unexpected data after the end of a bzip2 stream" : "invalid bzip2 header";
            break;
        case BZ_DATA_ERROR:
            step.state = DecodeStep::State::Failed;
            step.reason = "data integrity error (CRC mismatch or invalid data)";
            break;
        case BZ_MEM_ERROR:
            step.state = DecodeStep::State::Failed;
            step.reason = "out of memory";
            break;
        default:
            step.state = DecodeStep::State::Failed;
            step.reason = "invalid compressed data";
            break;
    }
    return step;
}

}  // namespace tarnwick
