#pragma once

#include <memory>
#include <string>

#include "engine/reader/dump_reader.h"

namespace tarnwick {

// A dump opened for the scan, or why it cannot be read.
struct OpenedDump {
    std::unique_ptr<DumpReader> reader;
    // The system's reason ("Permission denied", "Is a directory") when `reader` is empty.
    std::string error;
    // A FIFO that no program had opened for writing: its reader reads as empty.
    bool writerless = false;
};

// Opens the dump at `path`: a regular file for positional reads, anything else (pipe, FIFO, device)
// as a stream. A FIFO without a writer opens without waiting, reads as empty and is `writerless`. Compressed data is
// recognised by its first bytes, never by the name, and read through its decompressor.
OpenedDump openDump(const std::string& path);

}  // namespace tarnwick
