#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/reader/gzip_checkpoints.h"

namespace tarnwick {

// What inflating one piece of a gzip dump gave.
struct GzipSpan {
    std::size_t produced = 0;
    std::uint32_t crc = 0;  // CRC-32 of the bytes produced
    // For a piece that ends its member: the member's trailer (CRC-32 and length mod 2^32).
    std::uint32_t trailerCrc = 0;
    std::uint32_t trailerSize = 0;
    // Why the piece could not be inflated whole; empty when it was.
    std::string damage;
};

// Inflates `length` bytes of output into `out` from checkpoint `from` of the gzip file `fd`
// (read by pread, so any number of pieces may be inflated at once). When `endsMember`, the
// deflate data must end right there and the trailer after it is read; otherwise it goes on.
// Damage, a short file or a window that does not unpack end the piece early with `damage` set.
GzipSpan inflateSpan(int fd, const GzipCheckpoint& from, std::size_t length, bool endsMember, char* out);

}  // namespace tarnwick
