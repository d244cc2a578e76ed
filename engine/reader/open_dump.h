#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader/dump_reader.h"
#include "engine/reader/gzip/checkpoint_cache.h"

namespace tarnwick {

// How a dump is opened for a scan.
struct DumpOpenOptions {
    DumpOpenOptions() = default;
    explicit DumpOpenOptions(unsigned decodeThreads) : threads(decodeThreads) {}

    // Threads a decompressor that decodes in parallel may use (0: defaultThreadCount).
    unsigned threads = 0;
    // Folder of the gzip checkpoints a read of a gzip file notes and later reads start from; empty
    // keeps none.
    std::string checkpointFolder;
    // Output bytes between two checkpoints before thinning, and the most one dump's checkpoints
    // may take (0: CheckpointCache::capFor the dump's size).
    std::int64_t checkpointSpacing = CheckpointCache::kSpacing;
    std::size_t checkpointCap = 0;
    // The run's stop, seen while the dump is read before the scan begins (the bytes checkpoints
    // were noted from are checked); none when null.
    const std::atomic<bool>* stop = nullptr;
    // Bytes of pieces a decompressor that decodes ahead on threads of its own (bzip2) may hold in
    // flight, at most its own bound (0: that bound); dumps read side by side share one budget.
    std::size_t decodeAheadMemory = 0;
};

// The threads a decompressor decodes on for `threads` requested: that many, or for 0
// defaultThreadCount.
unsigned decodeThreadCount(unsigned threads);

// A dump opened for the scan, or why it cannot be read.
struct OpenedDump {
    std::unique_ptr<DumpReader> reader;
    // The system's reason ("Permission denied", "Is a directory") when `reader` is empty.
    std::string error;
    // Instead, when `reader` is empty: why a dump of this kind cannot be searched, as a whole
    // sentence (an archive of files).
    std::string refusal;
    // A FIFO that no program had opened for writing: its reader reads as empty.
    bool writerless = false;
};

// Opens the dump at `path`: a regular file for positional reads, anything else (pipe, FIFO, device)
// as a stream. A FIFO without a writer opens without waiting, reads as empty and is `writerless`.
// Compressed data is recognised by its first bytes, never by the name, and read through its
// decompressor; an archive of files is refused. The reader warns of data that does not look like
// text lines.
OpenedDump openDump(const std::string& path, const DumpOpenOptions& options = {});

}  // namespace tarnwick
