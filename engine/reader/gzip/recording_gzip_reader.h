#pragma once

#include "engine/reader/gzip/checkpoint_cache.h"
#include "engine/reader/gzip/gzip_checkpoints.h"
#include "engine/reader/gzip/gzip_reader.h"

namespace tarnwick {

// A gzip file read from its start while its checkpoints are noted; when the data ends cleanly,
// with the whole file read, they are stored in the cache for the next reads of the same file.
class RecordingGzipReader final : public DumpReader {
public:
    // `spacing` and `cap` as for CheckpointRecorder.
    RecordingGzipReader(FileDescriptor fd, DumpIdentity dump, CheckpointCache cache, std::int64_t spacing,
                        std::size_t cap);
    // Keeps the checkpoints of a read that stopped before the end as a partial index.
    ~RecordingGzipReader() override;

    std::size_t read(char* buffer, std::size_t size) override;
    std::int64_t consumed() const override { return inner_.consumed(); }
    std::string damage() const override { return inner_.damage(); }
    std::int64_t uncheckedFrom() const override { return inner_.uncheckedFrom(); }
    std::vector<std::string> takeWarnings() override { return inner_.takeWarnings(); }
    void interrupt() override;
    ReaderTraits traits() const override { return {.compressed = true}; }

private:
    // The file inner_ reads, for the cache to hash.
    int fd_;
    GzipReader inner_;
    DumpIdentity dump_;
    CheckpointCache cache_;
    CheckpointRecorder recorder_;
    std::atomic<bool> interrupted_{false};
    bool ended_ = false;
};

}  // namespace tarnwick
