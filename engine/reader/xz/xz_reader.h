#pragma once

#include <cstdint>
#include <memory>

#include "engine/reader/decompressing_reader.h"
#include "engine/reader/pieces/parallel_decode_reader.h"

namespace tarnwick {

// Most memory liblzma's threaded decoder may hold for the blocks in flight, as much as the pieces
// and decodings of a parallel decode together: each block takes its dictionary, its compressed
// bytes and its whole output (37 MiB for the 24 MiB blocks of xz -6). liblzma holds it to the
// decoder memory limit when that is lower.
inline constexpr std::uint64_t kXzThreadedMemory = kPieceMemoryBudget + kStreamMemoryBudget;

// Data that liblzma decodes: xz of one stream or several concatenated (stream padding allowed),
// with the integrity check of each block verified; the legacy .lzma format, one stream; lzip, of
// one member or several, each member's CRC checked. A file whose dictionary needs more than the xz
// memory limit is refused, with the memory it needs. With `threads` above 1, the blocks of an xz
// stream whose block headers hold their sizes (what xz -T and pixz write) are decoded on up to
// that many threads, as many as kXzThreadedMemory holds; output, damage and its place are those of
// one thread.
class XzReader final : public DecompressingReader {
public:
    enum class Container { Xz, Lzma, Lzip };
    XzReader(FileDescriptor fd, std::string prefix, Container container = Container::Xz, unsigned threads = 1);
    ~XzReader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;
    // After an xz stream: its padding, then another stream.
    void nextStream() override;
    // A legacy header names its output's size.
    bool namesMoreThan(const unsigned char* in, std::size_t inSize, std::size_t limit) const override;

    struct Stream;
    std::unique_ptr<Stream> stream_;
    const Container container_;
    const unsigned threads_;
    bool started_ = false;
    bool afterEnd_ = false;
    bool betweenStreams_ = false;
    std::size_t padding_ = 0;
    bool laterStream_ = false;
};

}  // namespace tarnwick
