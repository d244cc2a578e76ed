#pragma once

#include <cstdint>
#include <memory>

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/parallel_decode_reader.h"

namespace tarnwick {

// Most memory liblzma's threaded decoder may hold for the blocks in flight, as much as the pieces
// and decodings of a parallel decode together: each block takes its dictionary, its compressed
// bytes and its whole output (37 MiB for the 24 MiB blocks of xz -6). liblzma holds it to the
// decoder memory limit when that is lower.
inline constexpr std::uint64_t kXzThreadedMemory = kPieceMemoryBudget + kStreamMemoryBudget;

// xz data of one stream or several concatenated (stream padding allowed), decoded by liblzma with
// the integrity check of each block verified. A file whose dictionary needs more than the decoder
// memory limit is reported as damage. With `threads` above 1, the blocks of a stream whose block
// headers hold their sizes (what xz -T and pixz write) are decoded on up to that many threads,
// as many as kXzThreadedMemory holds; output, damage and its place are those of one thread.
class XzReader final : public DecompressingReader {
public:
    XzReader(FileDescriptor fd, std::string prefix, unsigned threads = 1);
    ~XzReader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool started_ = false;
};

}  // namespace tarnwick
