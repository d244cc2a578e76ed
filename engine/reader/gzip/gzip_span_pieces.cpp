#include "engine/reader/gzip/gzip_span_pieces.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <atomic>

#include "engine/reader/gzip/gzip_span.h"
#include "engine/reader/pieces/parallel_decode_reader.h"

namespace tarnwick {

namespace {

// Pieces of several megabytes each: a few in flight keep every thread busy, and the memory of the
// scan with them stays within its budget.
constexpr std::size_t kSpanMemoryBudget = std::size_t{32} << 20;

struct SpanPiece : Piece {
    GzipCheckpoint from;
    bool endsMember = false;
    // The rest of the file after the last checkpoint of a partial index.
    bool tail = false;
    // Where the member that holds the piece's start begins in the output: it is checked at its end.
    std::int64_t memberBegin = 0;
    // Written by the decoding, read in order once the piece is decoded.
    mutable std::uint32_t crc = 0;
    mutable std::uint32_t trailerCrc = 0;
    mutable std::uint32_t trailerSize = 0;
};

class SpanFinder final : public PieceFinder {
public:
    SpanFinder(std::shared_ptr<const GzipIndex> index, std::int64_t fileSize)
        : index_(std::move(index)), fileSize_(fileSize) {}

    std::unique_ptr<Piece> next() override {
        const std::vector<GzipCheckpoint>& points = index_->points;
        if (interrupted_.load(std::memory_order_relaxed) || at_ >= points.size()) return nullptr;
        const bool last = at_ + 1 == points.size();
        auto piece = std::make_unique<SpanPiece>();
        piece->from = points[at_];
        if (piece->from.memberStart) memberBegin_ = piece->from.output;
        piece->memberBegin = memberBegin_;
        if (last && !index_->complete) {
            // Inflated by the reading thread as it reads: its size is known only at its end.
            piece->tail = true;
            piece->inputEnd = fileSize_;
            ++at_;
            return piece;
        }
        piece->endsMember = last || points[at_ + 1].memberStart;
        const std::int64_t end = last ? index_->dataEnd : points[at_ + 1].output;
        piece->outputSize = end - piece->from.output;
        piece->outputReserve = static_cast<std::size_t>(piece->outputSize);
        piece->inputEnd = last ? index_->compressedEnd : static_cast<std::int64_t>(points[at_ + 1].inputBit / 8);
        ++at_;
        return piece;
    }
    void interrupt() override { interrupted_.store(true, std::memory_order_relaxed); }
    bool interrupted() const override { return interrupted_.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<const GzipIndex> index_;
    std::int64_t fileSize_;
    std::size_t at_ = 0;
    std::int64_t memberBegin_ = 0;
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
            if (!step.damage.empty()) step.uncheckedFromData = piece_.memberBegin;
            piece_.crc = inflater_.crc();
            piece_.trailerCrc = inflater_.trailerCrc();
            piece_.trailerSize = inflater_.trailerSize();
        }
        return step;
    }

private:
    const SpanPiece& piece_;
    GzipSpanInflater inflater_;
};

class TailStream final : public PieceStream {
public:
    TailStream(int fd, const GzipIndex& index, const CheckpointSink& sink, std::int64_t memberBegin,
               GzipTail::MemberCheck checkMember)
        : tail_(fd, index, sink, memberBegin, std::move(checkMember)) {}

    PieceRead read(char* out, std::size_t size) override {
        PieceRead step = readThrough(tail_, out, size);
        step.uncheckedFrom = -1;
        step.uncheckedFromData = tail_.uncheckedFrom();
        return step;
    }

private:
    GzipTail tail_;
};

class SpanDecoder final : public PieceDecoder {
public:
    SpanDecoder(FileDescriptor fd, std::shared_ptr<const GzipIndex> index, CheckpointSink sink)
        : fd_(std::move(fd)), index_(std::move(index)), sink_(std::move(sink)) {}

    std::unique_ptr<PieceStream> open(const Piece& piece) const override {
        const auto& span = static_cast<const SpanPiece&>(piece);
        if (span.tail) {
            // The tail is read by the reading thread after every piece before it went through
            // inOrder(), which has the CRC of the member's part before the tail.
            const std::int64_t begin = span.from.output;
            return std::make_unique<TailStream>(fd_.get(), *index_, sink_, span.memberBegin,
                                                [this, begin](std::uint32_t crc, std::uint64_t size,
                                                              std::uint32_t trailerCrc, std::uint32_t trailerSize) {
                                                    return checkTail(begin, crc, size, trailerCrc, trailerSize);
                                                });
        }
        return std::make_unique<SpanStream>(fd_.get(), span);
    }

    // A member read from its start is checked as a whole; after a skip into it, it cannot be.
    std::string inOrder(const Piece& piece) override {
        const auto& span = static_cast<const SpanPiece&>(piece);
        if (span.tail) return {};
        if (span.from.memberStart) {
            crc_ = 0;
            size_ = 0;
            whole_ = true;
        } else if (span.from.output != end_) {
            whole_ = false;
        }
        crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, span.crc, static_cast<z_off_t>(span.outputSize)));
        size_ += static_cast<std::uint64_t>(span.outputSize);
        end_ = span.from.output + span.outputSize;
        if (span.endsMember && whole_ &&
            (crc_ != span.trailerCrc || static_cast<std::uint32_t>(size_) != span.trailerSize))
            return "checksum mismatch";
        return {};
    }

    std::string checkTail(std::int64_t begin, std::uint32_t crc, std::uint64_t size, std::uint32_t trailerCrc,
                          std::uint32_t trailerSize) const {
        // The member's part before the tail was not all read in order (a skip into it): unchecked.
        if (!whole_ || end_ != begin) return {};
        const auto all = static_cast<std::uint32_t>(crc32_combine(crc_, crc, static_cast<z_off_t>(size)));
        if (all != trailerCrc || static_cast<std::uint32_t>(size_ + size) != trailerSize) return "checksum mismatch";
        return {};
    }

    std::int64_t inOrderDamageFrom(const Piece& piece) const override {
        return static_cast<const SpanPiece&>(piece).memberBegin;
    }

    std::size_t streamMemory() const override { return sizeof(inflate_state) + (1 << 18) + (64 << 10); }

private:
    FileDescriptor fd_;
    std::shared_ptr<const GzipIndex> index_;
    CheckpointSink sink_;
    // The member being read, on the reading thread.
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    bool whole_ = false;
    std::int64_t end_ = -1;
};

}  // namespace

std::unique_ptr<DumpReader> makeCheckpointedGzipReader(FileDescriptor fd, GzipIndex index, unsigned threads,
                                                       CheckpointSink sink) {
    auto shared = std::make_shared<const GzipIndex>(std::move(index));
    const auto fileSize = static_cast<std::int64_t>(sink.dump.size);
    return std::make_unique<ParallelDecodeReader>(std::make_unique<SpanFinder>(shared, fileSize),
                                                  std::make_unique<SpanDecoder>(std::move(fd), shared, std::move(sink)),
                                                  threads, kSpanMemoryBudget);
}

}  // namespace tarnwick
