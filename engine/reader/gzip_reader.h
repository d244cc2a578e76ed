#pragma once

#include <memory>

#include "engine/reader/decompressing_reader.h"

struct inflate_state;

namespace tarnwick {

// gzip data, of one member or several concatenated, inflated by ISA-L. Each member's CRC and length
// are checked; anything after a member that is not another member is damage.
class GzipReader final : public DecompressingReader {
public:
    GzipReader(FileDescriptor fd, std::string prefix);
    ~GzipReader() override;

private:
    DecodeStep decode(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize,
                      bool inputEnded) override;
    void nextStream() override;

    std::unique_ptr<inflate_state> state_;
    bool afterMember_ = false;
};

}  // namespace tarnwick
