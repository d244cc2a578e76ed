/*
 * Cuts a gzip file at the checkpoints of its index so that the pieces can be inflated in parallel,
 * then checks the result member by member. SpanFinder makes a piece per checkpoint, SpanDecoder
 * opens a SpanStream on it, and the stream leaves its CRC and trailer in the piece once inflating
 * ends. inOrder joins those CRCs, so it needs the pieces in output order and already decoded to
 * their end.
 */
#include "engine/reader/gzip_span_pieces.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <atomic>

#include "engine/reader/gzip_span.h"
#include "engine/reader/parallel_decode_reader.h"

namespace tarnwick {

namespace {

// Pieces of several megabytes each: a few in flight keep every thread busy, and the memory of the
// scan with them stays within its budget.
constexpr std::size_t kSpanMemoryBudget = std::size_t{32} << 20;

struct SpanPiece : Piece {
    GzipCheckpoint from;
    bool endsMember = false;
    // Written by the decoding, read in order once the piece is decoded.
    mutable std::uint32_t crc = 0;
    mutable std::uint32_t trailerCrc = 0;
    mutable std::uint32_t trailerSize = 0;
};

class SpanFinder final : public PieceFinder {
public:
    explicit SpanFinder(std::shared_ptr<const GzipIndex> index) : index_(std::move(index)) {}

    std::unique_ptr<Piece> next() override {
        const std::vector<GzipCheckpoint>& points = index_->points;
        if (interrupted_.load(std::memory_order_relaxed) || at_ >= points.size()) return nullptr;
        const bool last = at_ + 1 == points.size();
        auto piece = std::make_unique<SpanPiece>();
        piece->from = points[at_];
        piece->endsMember = last || points[at_ + 1].memberStart;
        // A piece runs to the next checkpoint: with outputs 0 and 4000 and dataEnd 9000, the two
        // pieces give 4000 and 5000 bytes.
        const std::int64_t end = last ? index_->dataEnd : points[at_ + 1].output;
        piece->outputSize = end - piece->from.output;
        piece->outputReserve = static_cast<std::size_t>(piece->outputSize);
        // Deflate blocks need not begin on a byte boundary, so the bit offset is rounded down: a
        // next checkpoint at bit 8003 gives 1000, although that byte still holds 3 bits of this
        // piece.
        piece->inputEnd = last ? index_->compressedEnd : static_cast<std::int64_t>(points[at_ + 1].inputBit / 8);
        ++at_;
        return piece;
    }
    void interrupt() override { interrupted_.store(true, std::memory_order_relaxed); }
    bool interrupted() const override { return interrupted_.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<const GzipIndex> index_;
    std::size_t at_ = 0;
    std::atomic<bool> interrupted_{false};
};

class SpanStream final : public PieceStream {
public:
    SpanStream(int fd, const SpanPiece& piece)
        : piece_(piece), inflater_(fd, piece.from, static_cast<std::size_t>(piece.outputSize), piece.endsMember) {}

    PieceRead read(char* out, std::size_t size) override {
        PieceRead step;
        step.produced = inflater_.read(out, size);
        if (inflater_.ended()) {
            step.ended = true;
            step.damage = inflater_.damage();
            piece_.crc = inflater_.crc();
            piece_.trailerCrc = inflater_.trailerCrc();
            piece_.trailerSize = inflater_.trailerSize();
        }
        return step;
    }

private:
    // Held by reference, so the piece must outlive its stream.
    const SpanPiece& piece_;
    GzipSpanInflater inflater_;
};

class SpanDecoder final : public PieceDecoder {
public:
    explicit SpanDecoder(FileDescriptor fd) : fd_(std::move(fd)) {}

    std::unique_ptr<PieceStream> open(const Piece& piece) const override {
        // The cast holds because makeCheckpointedGzipReader pairs this decoder with SpanFinder,
        // which makes nothing but SpanPieces.
        return std::make_unique<SpanStream>(fd_.get(), static_cast<const SpanPiece&>(piece));
    }

    // A member read from its start is checked as a whole; after a skip into it, it cannot be.
    std::string inOrder(const Piece& piece) override {
        const auto& span = static_cast<const SpanPiece&>(piece);
        if (span.from.memberStart) {
            crc_ = 0;
            size_ = 0;
            whole_ = true;
        } else if (span.from.output != end_) {
            // A gap leaves the joined CRC meaningless until the next member start; end_ begins at
            // -1 so that a first piece inside a member counts as a gap too.
            whole_ = false;
        }
        // Joins the two CRCs from the second one's length, without its bytes; 0 is the CRC of no
        // data, so a member's first piece yields its own CRC.
        crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, span.crc, static_cast<z_off_t>(span.outputSize)));
        size_ += static_cast<std::uint64_t>(span.outputSize);
        end_ = span.from.output + span.outputSize;
        // The trailer keeps the length mod 2^32, so size_ is cut to 32 bits: 5 GiB compares as 1
        // GiB.
        if (span.endsMember && whole_ &&
            (crc_ != span.trailerCrc || static_cast<std::uint32_t>(size_) != span.trailerSize))
            return "checksum mismatch";
        return {};
    }

    std::size_t streamMemory() const override { return sizeof(inflate_state) + (1 << 18) + (64 << 10); }

private:
    FileDescriptor fd_;
    // The member being read, on the reading thread.
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    bool whole_ = false;
    std::int64_t end_ = -1;
};

}  // namespace

std::unique_ptr<DumpReader> makeCheckpointedGzipReader(FileDescriptor fd, GzipIndex index, unsigned threads) {
    auto shared = std::make_shared<const GzipIndex>(std::move(index));
    return std::make_unique<ParallelDecodeReader>(std::make_unique<SpanFinder>(std::move(shared)),
                                                  std::make_unique<SpanDecoder>(std::move(fd)), threads,
                                                  kSpanMemoryBudget);
}

}  // namespace tarnwick
