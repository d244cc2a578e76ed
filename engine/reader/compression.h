#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/open_dump.h"

namespace tarnwick {

enum class Compression { None, Gzip, Zstd, Bzip2, Xz };

// How many first bytes compressionOf needs to tell every format apart.
inline constexpr std::size_t kMagicBytes = 6;

// The format whose magic bytes `head` (the first bytes of the data) starts with; None for anything
// else, a short head included.
Compression compressionOf(std::string_view head);

// A reader decompressing what `fd` gives, after `prefix` (bytes already taken from it), as
// `format` (not None), with `options` (its threads).
std::unique_ptr<DumpReader> makeDecompressor(Compression format, FileDescriptor fd, std::string prefix,
                                             const DumpOpenOptions& options);

}  // namespace tarnwick
