#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct inflate_state;

namespace tarnwick {

// Where inflating a gzip dump can start again without the bytes before: either the start of a
// member (its header at byte inputBit / 8, no window), or a deflate block boundary inside one, with
// the 32 KiB of output before it that back-references may reach.
struct GzipCheckpoint {
    std::uint64_t inputBit = 0;  // bit offset in the compressed file
    std::int64_t output = 0;     // offset in the decompressed data
    bool memberStart = false;
    // For a block boundary: the window, compressed as raw deflate (32 KiB of text take ~10 KiB).
    std::string window;

    bool operator==(const GzipCheckpoint&) const = default;
};

// The checkpoints of one gzip dump, by rising output offset; the first is the first member's start.
// A complete index covers the whole file: `dataEnd` is the length of the decompressed data and
// `compressedEnd` where the last member ends. One noted by a read that stopped early ends at its
// last checkpoint, from which a read goes on inflating as from any other.
struct GzipIndex {
    std::vector<GzipCheckpoint> points;
    std::int64_t dataEnd = 0;
    std::int64_t compressedEnd = 0;
    bool complete = true;

    // Bytes the index takes in a cache file, as capped.
    std::size_t storedSize() const;
    bool operator==(const GzipIndex&) const = default;
};

// The last checkpoint at or before `offset`; the first one when none is (points not empty).
std::size_t checkpointBefore(const GzipIndex& index, std::int64_t offset);

// Compresses a window for a checkpoint; an empty window stays empty.
std::string packWindow(const char* data, std::size_t size);
// The window back, or false when `packed` is no window packWindow made (at most 32 KiB).
bool unpackWindow(const std::string& packed, std::string& window);

// Notes checkpoints while a gzip dump is inflated from its start by ISA-L. A little before every
// multiple of `spacing` in the output (kLead, at most a quarter of the spacing) it asks for small
// input steps until an inflate call stops between two deflate blocks (ISA-L runs out of input
// inside a block header), and takes that boundary. The windows held stay within `cap` bytes: when
// they would not, every second one is dropped and the spacing doubles.
class CheckpointRecorder {
public:
    CheckpointRecorder(std::int64_t spacing, std::size_t cap);
    // Goes on from the checkpoints of `before` (a partial index), inflating from its last one,
    // whose window `window` is (unpacked).
    void continueFrom(const GzipIndex& before, const std::string& window);

    // Input bytes to hand to the next inflate call out of `available`: all of them, or a few while
    // a boundary is sought.
    std::size_t inputFor(std::size_t available) const;
    // Output room to give the next inflate call out of `room`, at output offset `output`: up to the
    // next checkpoint's spacing at most, so that the search for a boundary starts right there.
    std::size_t outputFor(std::size_t room, std::int64_t output) const;

    // After an inflate call of `state` that took input starting at compressed offset `inputStart`
    // (its end at `inputEnd`) and wrote [out, out + produced) at output offset `outputStart`.
    void afterInflate(const inflate_state& state, std::int64_t inputEnd, std::int64_t outputStart, const char* out,
                      std::size_t produced, bool outputFull);
    // A member ends (after its trailer) at compressed offset `input` and output offset `output`.
    void memberEnd(std::int64_t input, std::int64_t output);
    // Another member begins where the last one ended.
    void memberStart();
    // The data ended cleanly after the last member that ended: the index is complete.
    void finish();

    bool finished() const { return finished_; }
    // True when the points do not fit the cap even without windows (thousands of tiny members).
    bool overflowed() const { return overflowed_; }
    const GzipIndex& index() const { return index_; }
    // The checkpoints so far as a partial index (for a read that stops before the end).
    GzipIndex partial() const;

    // Input bytes per inflate call while a boundary is sought: below the dynamic block headers of
    // text (the code lengths of a hundred and more symbols), so one of its bytes ends a call; a
    // shorter header is passed over and the next block's taken. Each call is slow: fewer, larger
    // ones keep the first read near the decompressor's own speed.
    static constexpr std::size_t kStep = 32;
    // A boundary is sought for at most this much output; a stream of stored or fixed-code blocks
    // (whose headers fit inside one step) then waits for the next spacing.
    static constexpr std::int64_t kSeekLimit = 1 << 20;
    // How far before a multiple of the spacing the search for a boundary starts: a deflate block of
    // gzip or igzip makes less text than that as a rule (zlib ends one at 16K symbols).
    static constexpr std::int64_t kLead = 128 << 10;

private:
    // Aims at the next multiple of the spacing after output offset `output`.
    void aimAfter(std::int64_t output);
    void keepHistory(const char* out, std::size_t produced);
    void thin();

    GzipIndex index_;
    std::int64_t spacing_;
    std::size_t cap_;
    std::int64_t next_ = 0;
    std::int64_t seekEnd_ = 0;
    bool seeking_ = false;
    bool finished_ = false;
    bool overflowed_ = false;
    std::int64_t endInput_ = 0;
    std::int64_t endOutput_ = 0;
    std::size_t windowBytes_ = 0;
    // The last 32 KiB of output or more (at most twice that), oldest first.
    std::string history_;
};

}  // namespace tarnwick
