#include "engine/reader/gzip/recording_gzip_reader.h"

namespace tarnwick {

RecordingGzipReader::RecordingGzipReader(FileDescriptor fd, DumpIdentity dump, CheckpointCache cache,
                                         std::int64_t spacing, std::size_t cap)
    : fd_(fd.get()),
      inner_(std::move(fd), std::string()),
      dump_(std::move(dump)),
      cache_(std::move(cache)),
      recorder_(spacing, cap) {
    inner_.recordCheckpoints(&recorder_);
}

RecordingGzipReader::~RecordingGzipReader() {
    if (!ended_ && inner_.damage().empty() && !recorder_.overflowed() && recorder_.index().points.size() > 1)
        cache_.store(dump_, fd_, recorder_.partial());
}

void RecordingGzipReader::interrupt() {
    interrupted_.store(true, std::memory_order_relaxed);
    inner_.interrupt();
}

std::size_t RecordingGzipReader::read(char* buffer, std::size_t size) {
    const std::size_t got = inner_.read(buffer, size);
    if (got < size && !ended_) {
        ended_ = true;
        // Only a clean end of the whole file makes a complete index; an interrupted read, damage,
        // padding after the last member or a file that grew while it was read leaves the cache as
        // it was.
        const bool whole = inner_.damage().empty() && !inner_.padded() &&
                           !interrupted_.load(std::memory_order_relaxed) &&
                           inner_.consumed() == static_cast<std::int64_t>(dump_.size);
        if (whole) {
            recorder_.finish();
            if (!recorder_.overflowed()) cache_.store(dump_, fd_, recorder_.index());
        }
    }
    return got;
}

}  // namespace tarnwick
