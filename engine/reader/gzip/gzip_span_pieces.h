#pragma once

#include <memory>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/gzip/gzip_checkpoints.h"
#include "engine/reader/gzip/gzip_tail.h"

namespace tarnwick {

// A gzip file whose checkpoints are known, read as the pieces between them, inflated on `threads`
// threads (as ParallelDecodeReader counts them) and handed out in order. Each member's CRC-32 and
// length are checked over its pieces when it was read from its start. A skip before the first read
// passes the pieces before the one it lands in without inflating them. After the last checkpoint of
// a partial index the file is read on as GzipTail reads it, noting checkpoints into `sink`.
std::unique_ptr<DumpReader> makeCheckpointedGzipReader(FileDescriptor fd, GzipIndex index, unsigned threads,
                                                       CheckpointSink sink);

}  // namespace tarnwick
