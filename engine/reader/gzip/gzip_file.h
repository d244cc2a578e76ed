#pragma once

#include <memory>
#include <string>

#include "engine/reader/dump_reader.h"
#include "engine/reader/file_descriptor.h"
#include "engine/reader/open_dump.h"

namespace tarnwick {

// A reader of the gzip file `fd`, opened as `path`: a BGZF file member by member on several
// threads; another from its checkpoints when the cache folder of `options` holds a matching entry
// (positionally when they cover the whole file, else on several threads in order and noting more
// after the last), else from its start, noting checkpoints for the next time when there is a cache
// folder. A file that cannot be identified, no cache folder, or a stop of `options` that came
// before the entry's bytes were checked, reads from its start as any gzip data.
std::unique_ptr<DumpReader> openGzipFile(FileDescriptor fd, const std::string& path, const DumpOpenOptions& options);

}  // namespace tarnwick
