/*
 * Joins the shared decompressing reader to the zstd decoder and checks a frame's declared size
 * against a limit.
 */
#include "engine/reader/zstd/zstd_reader.h"

#include <zstd.h>

namespace tarnwick {

ZstdReader::ZstdReader(FileDescriptor fd, std::string prefix, bool afterFrame)
    : DecompressingReader(std::move(fd), std::move(prefix), true), decoder_(afterFrame) {}

bool ZstdReader::namesMoreThan(const unsigned char* in, std::size_t inSize, std::size_t limit) const {
    const unsigned long long size = ZSTD_getFrameContentSize(in, inSize);
    // Both special values are huge unsigned numbers, so without these tests they would exceed the
    // limit.
    return size != ZSTD_CONTENTSIZE_UNKNOWN && size != ZSTD_CONTENTSIZE_ERROR && size > limit;
}

}  // namespace tarnwick
