/*
 * Picks one of three readers: one working from known checkpoints when the cache has an index for
 * the dump, one noting checkpoints during a sequential read when it has none, and a plain one when
 * no folder is set or the dump cannot be identified.
 */
#include "engine/reader/gzip_file.h"

#include "engine/reader/checkpoint_cache.h"
#include "engine/reader/gzip_reader.h"
#include "engine/reader/gzip_span_pieces.h"
#include "engine/reader/recording_gzip_reader.h"

namespace tarnwick {

std::unique_ptr<DumpReader> openGzipFile(FileDescriptor fd, const std::string& path, const DumpOpenOptions& options) {
    if (!options.checkpointFolder.empty()) {
        if (std::optional<DumpIdentity> dump = identifyDump(fd.get(), path)) {
            CheckpointCache cache(options.checkpointFolder);
            if (std::optional<GzipIndex> index = cache.load(*dump))
                return makeCheckpointedGzipReader(std::move(fd), std::move(*index), options.threads);
            // A cap of 0 counts as unset and is derived from the dump's size.
            const std::size_t cap =
                options.checkpointCap > 0 ? options.checkpointCap : CheckpointCache::capFor(dump->size);
            return std::make_unique<RecordingGzipReader>(std::move(fd), std::move(*dump), std::move(cache),
                                                         options.checkpointSpacing, cap);
        }
    }
    return std::make_unique<GzipReader>(std::move(fd), std::string());
}

}  // namespace tarnwick
