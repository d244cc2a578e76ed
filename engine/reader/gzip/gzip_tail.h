#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/reader/gzip/checkpoint_cache.h"
#include "engine/reader/gzip/gzip_checkpoints.h"
#include "engine/reader/gzip/gzip_reader.h"
#include "engine/reader/gzip/gzip_span.h"

namespace tarnwick {

// Where a read that goes on past the last checkpoint of a partial index keeps what it notes.
struct CheckpointSink {
    DumpIdentity dump;
    CheckpointCache cache;
    std::int64_t spacing = 0;
    std::size_t cap = 0;
};

// The gzip file `fd` from the last checkpoint of the partial index `index` to its end: the rest of
// that checkpoint's member, then every member after it as a sequential read takes them (the rules
// for what follows a member included), noting checkpoints on the way. The index grown so far is
// stored in the sink's cache: complete at a clean end of the whole file, partial when the read
// stops before (damage stores nothing).
class GzipTail {
public:
    // The damage of the member the last checkpoint lies in, judged once the tail's part of it
    // ended cleanly: the part's CRC-32 and length, the trailer's CRC-32 and length; empty when sound.
    using MemberCheck = std::function<std::string(std::uint32_t, std::uint64_t, std::uint32_t, std::uint32_t)>;
    // `memberBegin`: where the member of the index's last checkpoint begins in the output.
    GzipTail(int fd, const GzipIndex& index, const CheckpointSink& sink, std::int64_t memberBegin,
             MemberCheck checkMember);
    ~GzipTail();
    GzipTail(const GzipTail&) = delete;
    GzipTail& operator=(const GzipTail&) = delete;

    // Up to `size` bytes; fewer only at the end of the data.
    std::size_t read(char* out, std::size_t size);
    // Why the data ended early; empty for a clean end.
    const std::string& damage() const { return damage_; }
    // With damage: where the damaged member begins in the output, which it gave from there on
    // before its check; -1 when it gave nothing.
    std::int64_t uncheckedFrom() const { return uncheckedFrom_; }

private:
    bool startMembers(std::int64_t offset, bool afterMember);
    void end(std::string damage);

    int fd_;
    const GzipIndex& index_;
    const CheckpointSink& sink_;
    CheckpointRecorder recorder_;
    std::unique_ptr<GzipSpanInflater> member_;
    std::unique_ptr<GzipReader> members_;
    std::int64_t start_ = 0;
    std::int64_t output_ = 0;
    MemberCheck checkMember_;
    std::int64_t memberBegin_ = 0;
    std::int64_t partBegin_ = 0;
    std::int64_t uncheckedFrom_ = -1;
    bool ended_ = false;
    bool stored_ = false;
    std::string damage_;
};

}  // namespace tarnwick
