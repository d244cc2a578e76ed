#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/reader/bzip2/bzip2_block.h"
#include "engine/reader/compressed_input.h"

namespace tarnwick {

// Cuts bzip2 data (one stream or several, a file or a pipe) into its blocks by searching the block
// and end magics at every bit offset. A magic inside a block's data also cuts it; the decoder finds
// out and the pieces are joined again. An end magic counts only where a new stream or the end of
// the input follows it. Holds at most one block's bytes beyond the input buffer.
class Bzip2BlockFinder final : public PieceFinder {
public:
    Bzip2BlockFinder(FileDescriptor fd, std::string prefix);

    std::unique_ptr<Piece> next() override;
    void interrupt() override { input_.interrupt(); }
    bool interrupted() const override { return input_.interrupted(); }
    bool stalls() const override { return input_.stalls(); }

private:
    struct Candidate {
        std::uint64_t bit;
        bool end;
    };
    std::unique_ptr<Piece> streamHeader();
    std::unique_ptr<Piece> block();
    // Ends the stream at the end magic seen last in this block, the rest being damage.
    std::unique_ptr<Piece> endAtLooseEnd();
    // Makes bytes up to file offset `end` present, as far as the input goes; false when it ended
    // (or failed) before.
    bool ensure(std::int64_t end);
    // Takes the next input into the buffer; false at its end.
    bool fill();
    // The next magic at or after file bit `from`, searching as far as `limit`; none when the input
    // ends (or the limit is reached) first.
    std::optional<Candidate> findMagic(std::uint64_t from, std::uint64_t limit);
    // `count` (at most 57) bits from file bit `bit`, which must be present.
    std::uint64_t bitsAt(std::uint64_t bit, int count) const;
    bool present(std::uint64_t bit, int count) const;
    // True when a stream ends cleanly at file bit `end`: the input ends after the CRC and
    // padding, or a stream header with a magic right after it follows.
    bool endsStreamAt(std::uint64_t end);
    std::unique_ptr<Bzip2Block> cut(std::uint64_t endBit, std::int64_t inputEnd);
    std::unique_ptr<Piece> damage(std::string reason);
    // Drops the buffered bytes before file offset `offset`.
    void dropBefore(std::int64_t offset);

    CompressedInput input_;
    // File bytes from offset base_ on; at least from the current block's start.
    std::string buffer_;
    std::int64_t base_ = 0;
    bool ended_ = false;

    enum class At { StreamHeader, Block, Damage, Done };
    At at_ = At::StreamHeader;
    std::string pendingDamage_;
    // File offset of the next stream header (At::StreamHeader).
    std::int64_t streamStart_ = 0;
    int level_ = 9;
    // File bit of the current block's magic, and where the search for its end goes on.
    std::uint64_t blockStart_ = 0;
    std::uint64_t searchFrom_ = 0;
    // An end magic after the current block that no stream or input end followed.
    std::optional<std::uint64_t> looseEnd_;
};

}  // namespace tarnwick
