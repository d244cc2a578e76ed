#include "engine/reader/gzip/gzip_file.h"

#include <sys/stat.h>

#include "engine/reader/gzip/bgzf_pieces.h"
#include "engine/reader/gzip/checkpoint_cache.h"
#include "engine/reader/gzip/gzip_positional_reader.h"
#include "engine/reader/gzip/gzip_reader.h"
#include "engine/reader/gzip/gzip_span_pieces.h"
#include "engine/reader/gzip/recording_gzip_reader.h"

namespace tarnwick {

std::unique_ptr<DumpReader> openGzipFile(FileDescriptor fd, const std::string& path, const DumpOpenOptions& options) {
    // bgzip's members say where the next one starts: they need no checkpoints.
    struct stat st {};
    if (startsWithBgzf(fd.get()) && ::fstat(fd.get(), &st) == 0)
        return makeBgzfReader(std::move(fd), st.st_size, options.threads);
    if (!options.checkpointFolder.empty()) {
        if (std::optional<DumpIdentity> dump = identifyDump(fd.get(), path)) {
            CheckpointCache cache(options.checkpointFolder, CheckpointCache::kFolderCap,
                                  decodeThreadCount(options.threads));
            const std::size_t cap =
                options.checkpointCap > 0 ? options.checkpointCap : CheckpointCache::capFor(dump->size);
            std::optional<GzipIndex> index = cache.load(*dump, fd.get(), options.stop);
            // Stopped before its checkpoints were checked, the run notes none either: it ends at
            // its first chunk, and an entry noted by so short a read would replace a whole one.
            if (!index && options.stop != nullptr && options.stop->load(std::memory_order_relaxed))
                return std::make_unique<GzipReader>(std::move(fd), std::string());
            if (index && coversWholeFile(*index, *dump))
                return makePositionalGzipReader(std::move(fd), std::move(*index), std::move(*dump), std::move(cache));
            if (index)
                return makeCheckpointedGzipReader(std::move(fd), std::move(*index), options.threads,
                                                  CheckpointSink{*dump, cache, options.checkpointSpacing, cap});
            return std::make_unique<RecordingGzipReader>(std::move(fd), std::move(*dump), std::move(cache),
                                                         options.checkpointSpacing, cap);
        }
    }
    return std::make_unique<GzipReader>(std::move(fd), std::string());
}

}  // namespace tarnwick
