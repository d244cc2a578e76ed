/*
 * Builds a zstd reader from a descriptor and the prefix preceding its data.
 */
#include "engine/reader/zstd_reader.h"

namespace tarnwick {

ZstdReader::ZstdReader(FileDescriptor fd, std::string prefix, bool afterFrame)
    : DecompressingReader(std::move(fd), std::move(prefix), true), decoder_(afterFrame) {}

}  // namespace tarnwick
