#pragma once

#include <memory>
#include <string>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// A reader of the zstd data `fd` gives after `prefix`. A regular file of several frames (what
// pzstd writes, or zstd outputs put one after another) is decoded a frame per piece on `threads`
// threads (0: defaultThreadCount) through ParallelDecodeReader; anything else, and `threads` 1, through
// one ZstdReader. Either way the bytes, the damage and where the data ends are those of one
// ZstdReader: from the first bytes that are no whole frame of a window the pieces can hold, one
// ZstdReader decodes the rest.
std::unique_ptr<DumpReader> makeZstdReader(FileDescriptor fd, std::string prefix, unsigned threads);

}  // namespace tarnwick
