#pragma once

#include <memory>

#include "engine/reader/decompressing_reader.h"

namespace tarnwick {

// Data that liblzma decodes: xz of one stream or several concatenated (stream padding allowed),
// with the integrity check of each block verified; the legacy .lzma format, one stream; lzip, of
// one member or several, each member's CRC checked. A file whose dictionary needs more than the xz
// memory limit is refused, with the memory it needs.
class XzReader final : public DecompressingReader {
public:
    enum class Container { Xz, Lzma, Lzip };
    XzReader(FileDescriptor fd, std::string prefix, Container container = Container::Xz);
    ~XzReader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;
    // Only a legacy stream ends before its input: what follows it is no part of it.
    void nextStream() override { afterEnd_ = true; }

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool started_ = false;
    bool afterEnd_ = false;
};

}  // namespace tarnwick
