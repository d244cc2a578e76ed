#pragma once

#include <memory>

#include "engine/reader/decompressing_reader.h"

namespace tarnwick {

// xz data of one stream or several concatenated (stream padding allowed), decoded by liblzma with
// the integrity check of each block verified. A file whose dictionary needs more than the decoder
// memory limit is reported as damage.
class XzReader final : public DecompressingReader {
public:
    XzReader(FileDescriptor fd, std::string prefix);
    ~XzReader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool started_ = false;
};

}  // namespace tarnwick
