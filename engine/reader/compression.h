#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/open_dump.h"

namespace tarnwick {

// Lzma is the legacy format of `xz --format=lzma` (.lzma), Lzip the one of lzip (.lz).
enum class Compression { None, Gzip, Zstd, Bzip2, Xz, Lzma, Lzip };

// How many first bytes compressionOf and archiveKindOf need to tell every format apart.
inline constexpr std::size_t kMagicBytes = 14;

// The format whose header `head` (the first bytes of the data) starts with; None for anything
// else, a head too short to tell included. Text never passes for a format: bzip2 needs the first
// block's or the end's magic behind "BZh1".."BZh9", the legacy lzma header a valid one.
Compression compressionOf(std::string_view head);

// The name of the archive of files `head` starts ("zip", "7z", "rar"), which holds no dump that
// can be read as one stream; empty for anything else.
std::string_view archiveKindOf(std::string_view head);

// A reader decompressing what `fd` gives, after `prefix` (bytes already taken from it), as
// `format` (not None), with `options` (its threads).
std::unique_ptr<DumpReader> makeDecompressor(Compression format, FileDescriptor fd, std::string prefix,
                                             const DumpOpenOptions& options);

}  // namespace tarnwick
