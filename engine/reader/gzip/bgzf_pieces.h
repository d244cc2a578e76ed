#pragma once

#include <cstdint>
#include <memory>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// True when the gzip file `fd` starts with a BGZF member (what bgzip writes): a member whose extra
// field "BC" gives its compressed size, so the next member's start is known without inflating.
bool startsWithBgzf(int fd);

// A BGZF file of `fileSize` bytes read member by member, the members inflated on `threads` threads
// (as ParallelDecodeReader counts them) and handed out in order; a skip passes whole members
// without inflating them (the trailer gives their size). From the first member that is not BGZF
// on, the rest is read as any gzip data, on the reading thread.
std::unique_ptr<DumpReader> makeBgzfReader(FileDescriptor fd, std::int64_t fileSize, unsigned threads);

}  // namespace tarnwick
