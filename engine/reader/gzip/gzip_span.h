#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/reader/gzip/gzip_checkpoints.h"

struct inflate_state;

namespace tarnwick {

// Inflates one piece of a gzip file: `length` bytes of output from checkpoint `from`, reading the
// file by pread (so any number of pieces may be inflated at once). When `endsMember` the deflate
// data must end right there, and the member's trailer after it is read. With kToMemberEnd as the
// length the piece is the rest of the member, however long.
class GzipSpanInflater {
public:
    static constexpr std::size_t kToMemberEnd = SIZE_MAX;

    GzipSpanInflater(int fd, const GzipCheckpoint& from, std::size_t length, bool endsMember);
    ~GzipSpanInflater();
    GzipSpanInflater(const GzipSpanInflater&) = delete;
    GzipSpanInflater& operator=(const GzipSpanInflater&) = delete;

    // Notes checkpoints in `recorder` while inflating (for a piece read by one thread, in order).
    void recordCheckpoints(CheckpointRecorder* recorder) { recorder_ = recorder; }

    // Writes up to `size` more bytes of the piece to `out`; 0 once it ended (or was damaged).
    std::size_t read(char* out, std::size_t size);
    bool ended() const { return ended_; }
    // Why the piece could not be inflated whole (damage, a short file, a window that does not
    // unpack); empty when it was.
    const std::string& damage() const { return damage_; }
    // CRC-32 of the bytes given so far.
    std::uint32_t crc() const { return crc_; }
    // For a piece that ends its member, once ended: the trailer's CRC-32 and length mod 2^32.
    std::uint32_t trailerCrc() const { return trailerCrc_; }
    std::uint32_t trailerSize() const { return trailerSize_; }
    // The compressed offset just past the trailer, once a piece that ends its member ended.
    std::int64_t trailerEnd() const { return trailerEnd_; }
    // The compressed offset the inflater has read up to (for progress).
    std::int64_t inputOffset() const;

private:
    class Input;
    bool start(const GzipCheckpoint& from);
    void finishMember();
    void fail(std::string reason);

    int fd_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<inflate_state> state_;
    std::size_t left_;
    bool endsMember_;
    bool toMemberEnd_;
    CheckpointRecorder* recorder_ = nullptr;
    std::int64_t output_;
    bool ended_ = false;
    std::string damage_;
    std::uint32_t crc_ = 0;
    std::uint32_t trailerCrc_ = 0;
    std::uint32_t trailerSize_ = 0;
    std::int64_t trailerEnd_ = 0;
};

}  // namespace tarnwick
