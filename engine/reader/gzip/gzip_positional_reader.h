#pragma once

#include <memory>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/gzip/checkpoint_cache.h"
#include "engine/reader/gzip/gzip_checkpoints.h"

namespace tarnwick {

// True when `index` covers the whole file `dump` (complete, its last member ending at the file's
// end), so that the file can be read at any offset from it.
bool coversWholeFile(const GzipIndex& index, const DumpIdentity& dump);

// A gzip file read at any offset from an index that covers it (coversWholeFile): positional, with a
// cursor per thread (PieceCursorReader, the spans as its pieces). A read inflates the span (the
// bytes between two checkpoints) that holds its offset from the span's own checkpoint, dropping
// the bytes before the offset; a cursor goes on where its last read ended without starting again.
// Each span is always inflated from its own checkpoint, so every thread and every way of cutting
// the reads sees the same bytes.
//
// Checks, as a sequential read makes them: the read that passes a span's end notes the span's
// CRC-32; a read that needs the bytes at or after a member's end first checks the member's CRC-32
// and length over its spans against its trailer (waiting for the reads of the other spans, or
// inflating those itself when none comes), for each member that starts at or after the first
// offset read (skip() sets it). A mismatch, a deflate error or a trailer that does not fit ends
// the data there: no read gives a byte after the first damage, and damage() names the first in
// file order. Damage also drops the cache entry (the file changed after the entry's bytes were
// checked), so that the next read notes the checkpoints anew.
std::unique_ptr<DumpReader> makePositionalGzipReader(FileDescriptor fd, GzipIndex index, DumpIdentity dump,
                                                     CheckpointCache cache);

}  // namespace tarnwick
