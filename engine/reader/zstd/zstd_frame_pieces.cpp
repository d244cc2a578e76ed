#include "engine/reader/zstd/zstd_frame_pieces.h"

#include <sys/stat.h>
#include <unistd.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "engine/reader/open_dump.h"
#include "engine/reader/pieces/held_piece.h"
#include "engine/reader/pieces/parallel_decode_reader.h"
#include "engine/reader/pieces/piece_decoding.h"
#include "engine/reader/pread_input.h"
#include "engine/reader/zstd/zstd_decoder.h"
#include "engine/reader/zstd/zstd_frame_reader.h"
#include "engine/reader/zstd/zstd_frames.h"
#include "engine/reader/zstd/zstd_reader.h"

namespace tarnwick {

namespace {

// Compressed bytes a frame's decoding reads from the file at a time.
constexpr std::size_t kInputStep = std::size_t{128} << 10;
// Output a worker buffers for one frame at most (pzstd's frames at its default level hold 8 MiB);
// the reading thread decodes the rest of a larger frame itself.
constexpr std::size_t kMaxFrameReserve = std::size_t{16} << 20;
// Bytes of frames in flight when the first frame decodes in place: pzstd's frames hold 8 MiB
// each, and their decodings no window of their own, so that a dozen and more of them decoding at
// once keep every core busy. Frames too large for that keep kPieceMemoryBudget.
constexpr std::size_t kFrameMemoryBudget = std::size_t{128} << 20;
// Frames of a window up to this decode in parallel, whatever the first frame's.
constexpr std::uint64_t kLeastWindow = std::uint64_t{2} << 20;

// Skippable frames and the frame after them, [begin, inputEnd) of the file; or, for `tail`, the
// rest of the file from `begin`, for one ZstdReader. The output size stays unknown even where a
// header declares it: a skip decodes every frame, so that it meets a damaged one as one reader does.
struct FramePiece : Piece {
    std::int64_t begin = 0;
    bool tail = false;
    // The reserve holds the frame's whole output, by its block headers.
    bool whole = false;
};

// The file, shared by the finder and every decoding; read with pread only, so its offset stays
// free for the tail's ZstdReader.
struct ZstdFile {
    FileDescriptor fd;
    std::int64_t size = 0;
    std::uint64_t windowCap = 0;
    // The narrowest window a frame decoded in place may name: the wider of the first two frames'.
    // In place a frame may refer back past its window, which one decoder of the usual kind finds
    // damaged (a damaged window descriptor): a narrower frame is decoded as one decoder does.
    std::uint64_t inPlaceWindow = 0;
};

class FrameFinder final : public PieceFinder {
public:
    explicit FrameFinder(std::shared_ptr<const ZstdFile> file) : file_(std::move(file)) {}

    std::unique_ptr<Piece> next() override {
        if (ended_ || interrupted_.load(std::memory_order_relaxed) || at_ >= file_->size) return nullptr;
        auto piece = std::make_unique<FramePiece>();
        piece->begin = at_;
        for (;;) {
            const auto frame = zstdFrameAt(file_->fd.get(), at_, file_->size, file_->windowCap);
            if (!frame) break;
            at_ = frame->end;
            if (!frame->skippable) {
                piece->inputEnd = at_;
                piece->outputReserve =
                    static_cast<std::size_t>(std::min<std::uint64_t>(frame->decodedBound, kMaxFrameReserve));
                // A frame that names more than can be held is given as it decodes, as one reader
                // gives it: through a decoder of the usual kind, not in place.
                piece->checked =
                    frame->contentSize < 0 || frame->contentSize <= static_cast<std::int64_t>(kHeldPieceLimit);
                piece->whole = frame->decodedBound <= kMaxFrameReserve && piece->checked &&
                               frame->windowSize >= file_->inPlaceWindow;
                // In place a frame needs no window; otherwise the window counts, so that frames
                // too large for their reserve cannot add a window each on top of the budget.
                if (!piece->whole) piece->decoderMemory = ZSTD_estimateDStreamSize(frame->windowSize);
                return piece;
            }
            if (at_ == file_->size) {
                // Skippable frames end the file.
                piece->inputEnd = at_;
                return piece;
            }
        }
        // No frame here to decode apart: one decoder takes everything from the piece's start.
        ended_ = true;
        piece->tail = true;
        piece->inputEnd = file_->size;
        piece->decoderMemory = ZSTD_estimateDStreamSize(file_->windowCap);
        return piece;
    }
    void interrupt() override { interrupted_.store(true, std::memory_order_relaxed); }
    bool interrupted() const override { return interrupted_.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<const ZstdFile> file_;
    std::int64_t at_ = 0;
    bool ended_ = false;
    std::atomic<bool> interrupted_{false};
};

// The frames of one piece, read from the file and decoded as ZstdReader decodes them. A frame
// whose reserve holds it whole is decoded in place: the first read's `out` is the start of the
// slot's buffer of outputReserve bytes, and a read may write on past `size`, up to its end.
class FrameStream final : public PieceStream {
public:
    FrameStream(std::shared_ptr<const ZstdFile> file, const FramePiece& piece)
        : file_(std::move(file)),
          inPlace_(piece.whole && piece.outputReserve > 0),
          checked_(piece.checked),
          capacity_(piece.outputReserve),
          decoder_(false, inPlace_),
          input_(file_->fd.get(), kInputStep) {
        input_.moveTo(piece.begin, piece.inputEnd);
    }

    PieceRead read(char* out, std::size_t size) override {
        PieceRead result;
        if (inPlace_ && base_ == nullptr) base_ = out;
        std::size_t pos = inPlace_ ? static_cast<std::size_t>(out - base_) : 0;
        // In place, a full buffer still leaves the frame's end (its checksum) to read.
        while (result.produced < size || (inPlace_ && pos == capacity_)) {
            if (input_.available() == 0 && input_.more() && !input_.refill())
                return fail(result, "read error: " + input_.readError());
            const std::size_t available = input_.available();
            if (atBoundary_) {
                if (available == 0) {
                    result.ended = true;
                    return result;
                }
                decoder_.nextFrame();
                atBoundary_ = false;
            }
            const DecodeStep step =
                inPlace_ ? decoder_.decodeInPlace(input_.data(), available, base_, capacity_, pos)
                         : decoder_.decode(input_.data(), available, out + result.produced, size - result.produced);
            input_.take(step.taken);
            pos += step.produced;
            result.produced += step.produced;
            if (step.state == DecodeStep::State::Failed) return fail(result, step.reason);
            if (step.state == DecodeStep::State::StreamEnd) {
                atBoundary_ = true;
            } else if (step.taken == 0 && step.produced == 0) {
                // The finder saw whole frames here, so a decoder that stalls holds a damaged one.
                return fail(result, available > 0 ? "the compressed data cannot be decoded" : "unexpected end of data");
            }
        }
        return result;
    }

private:
    PieceRead fail(PieceRead& result, std::string reason) const {
        result.ended = true;
        result.damage = std::move(reason);
        // What came before it was given unchecked, from the frame's first byte on.
        if (!checked_) result.uncheckedFrom = 0;
        return result;
    }

    std::shared_ptr<const ZstdFile> file_;
    const bool inPlace_;
    const bool checked_;
    const std::size_t capacity_;
    char* base_ = nullptr;
    ZstdDecoder decoder_;
    PreadInput input_;
    bool atBoundary_ = false;
};

// The rest of the file through one ZstdReader, on a descriptor of its own placed at the start.
class TailStream final : public PieceStream {
public:
    TailStream(const ZstdFile& file, std::int64_t begin) {
        FileDescriptor fd(::dup(file.fd.get()));
        if (!fd.valid() || ::lseek(fd.get(), begin, SEEK_SET) != begin) {
            error_ = std::string("read error: ") + std::strerror(errno);
            return;
        }
        reader_ = std::make_unique<ZstdReader>(std::move(fd), std::string(), begin > 0);
    }

    PieceRead read(char* out, std::size_t size) override {
        PieceRead result;
        if (reader_ == nullptr) {
            result.ended = true;
            result.damage = error_;
            return result;
        }
        result.produced = reader_->read(out, size);
        if (result.produced < size) {
            result.ended = true;
            // A refused frame ends the data as damage does, with its own sentence.
            result.damage = reader_->damage().empty() ? reader_->refusal() : reader_->damage();
            result.uncheckedFrom = reader_->uncheckedFrom();
        }
        return result;
    }

private:
    std::unique_ptr<ZstdReader> reader_;
    std::string error_;
};

class FrameDecoder final : public PieceDecoder {
public:
    explicit FrameDecoder(std::shared_ptr<const ZstdFile> file) : file_(std::move(file)) {}

    std::unique_ptr<PieceStream> open(const Piece& piece) const override {
        const auto& frames = static_cast<const FramePiece&>(piece);
        if (frames.tail) return std::make_unique<TailStream>(*file_, frames.begin);
        return std::make_unique<FrameStream>(file_, frames);
    }
    std::size_t streamMemory() const override {
        return ZSTD_estimateDStreamSize(static_cast<std::size_t>(file_->windowCap)) + kInputStep;
    }

private:
    std::shared_ptr<const ZstdFile> file_;
};

}  // namespace

std::unique_ptr<DumpReader> makeZstdReader(FileDescriptor fd, std::string prefix, unsigned threads) {
    struct stat st {};
    const bool regular = prefix.empty() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    if (threads != 1 && regular) {
        // Frames of declared size are read at any offset, on every scan thread at once.
        if (auto frames = openZstdFrames(fd, st.st_size)) return frames;
        // Frames decode apart when the file holds more than its first, of a window the pieces'
        // decodings can hold; the first frame's window sets theirs.
        const auto frameFrom = [&](std::int64_t at) {
            auto frame = zstdFrameAt(fd.get(), at, st.st_size, kZstdWindowLimit);
            while (frame && frame->skippable) frame = zstdFrameAt(fd.get(), frame->end, st.st_size, kZstdWindowLimit);
            return frame;
        };
        const auto first = frameFrom(0);
        const auto second = first ? frameFrom(first->end) : std::nullopt;
        const std::uint64_t cap = first ? std::max(first->windowSize, kLeastWindow) : 0;
        if (first && first->end < st.st_size && ZSTD_estimateDStreamSize(cap) * 2 <= kStreamMemoryBudget) {
            const std::size_t budget =
                first->decodedBound <= kMaxFrameReserve ? kFrameMemoryBudget : kPieceMemoryBudget;
            auto file = std::make_shared<ZstdFile>();
            file->fd = std::move(fd);
            file->size = st.st_size;
            file->windowCap = cap;
            file->inPlaceWindow = std::max(first->windowSize, second ? second->windowSize : 0);
            return std::make_unique<ParallelDecodeReader>(std::make_unique<FrameFinder>(file),
                                                          std::make_unique<FrameDecoder>(file), threads, budget);
        }
    }
    return std::make_unique<ZstdReader>(std::move(fd), std::move(prefix));
}

}  // namespace tarnwick
