#pragma once

#include <memory>

#include "engine/reader/decompressing_reader.h"

namespace tarnwick {

// bzip2 data of one stream or several concatenated (as pbzip2 and `cat` make), decoded by libbz2;
// every block CRC and stream CRC is checked.
class Bzip2Reader final : public DecompressingReader {
public:
    Bzip2Reader(FileDescriptor fd, std::string prefix);
    ~Bzip2Reader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;
    void nextStream() override;
    bool start();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool started_ = false;
    bool afterStream_ = false;
};

}  // namespace tarnwick
