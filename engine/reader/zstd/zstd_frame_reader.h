#pragma once

#include <cstdint>
#include <memory>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// A PieceCursorReader over the frames of the regular zstd file `fd` of `fileSize` bytes, taking
// `fd`, when the file is nothing but frames (skippable ones between them allowed), at least two of
// them declare their content size, and every other one declares it too. Its cursors share as many
// decoders as kCursorDecoderMemory holds. Null otherwise, `fd` left as it was.
std::unique_ptr<DumpReader> openZstdFrames(FileDescriptor& fd, std::int64_t fileSize);

}  // namespace tarnwick
