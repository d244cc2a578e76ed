#pragma once

#include <memory>
#include <string>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"

namespace tarnwick {

// The reader of xz data from `fd` (`prefix`: bytes already taken from a stream): for a regular
// file of several blocks (each within the xz memory limit), a PieceCursorReader over its blocks,
// on any number of threads, one included; else an XzReader decoding on `threads` threads.
std::unique_ptr<DumpReader> makeXzReader(FileDescriptor fd, std::string prefix, unsigned threads);

}  // namespace tarnwick
