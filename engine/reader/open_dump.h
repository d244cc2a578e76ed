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
    // Instead, when `reader` is empty: why a dump of this kind cannot be searched, as a whole
    // sentence (an archive of files).
    std::string refusal;
};

// Opens the dump at `path`: a regular file for positional reads, anything else (pipe, FIFO, device)
// as a stream. A FIFO without a writer opens without waiting and reads as empty. Compressed data is
// recognised by its first bytes, never by the name, and read through its decompressor; an archive
// of files is refused. The reader warns of data that does not look like text lines.
OpenedDump openDump(const std::string& path);

}  // namespace tarnwick
