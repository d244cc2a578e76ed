#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

// What the pieces of a parallel decode are made of (ParallelDecodeReader): compressed input that
// splits into pieces that decode independently of each other (bzip2 blocks, zstd frames, gzip
// members, gzip spans from a checkpoint), found in file order on one thread and decoded on many.

// One piece as its finder describes it. A finder whose decoder needs more (a bit offset, a window)
// derives from it; its decoder casts back to that type.
struct Piece {
    virtual ~Piece() = default;
    // The compressed bytes the decoder reads; a decoder that reads the file itself may leave it empty.
    std::string input;
    // Offset in the compressed file just past this piece: consumed() once its output is handed out.
    std::int64_t inputEnd = 0;
    // The exact decoded size when known before decoding (-1: unknown). A piece of known size can
    // be skipped without decoding.
    std::int64_t outputSize = -1;
    // Output a worker may buffer for this piece; what the piece makes beyond it is decoded by the
    // reading thread as it is read. Counted against the reader's memory budget with the input.
    std::size_t outputReserve = 0;
    // Memory the piece's decoding holds besides the reserve (a window of its own), counted too.
    std::size_t decoderMemory = 0;
    // The piece carries a check of all its output, found at its end (a bzip2 block's CRC, a zstd
    // frame's checksum and size): its bytes are given only once it decoded whole, up to
    // kHeldPieceLimit of them, and none of a damaged one.
    bool checked = false;
    // Set when the input is damaged here (a bad header, a read error, bytes after the end): the
    // data ends at this piece, after everything before it, with this reason.
    std::string damage;
};

// One step of a PieceStream.
struct PieceRead {
    std::size_t produced = 0;
    // The piece has no more output.
    bool ended = false;
    // Set with `ended` when the piece turned out damaged (the reason, short and readable).
    std::string damage;
    // With `damage`: the fault may lie in where the piece was cut (a false piece start after it),
    // so the piece joined with the next may decode (PieceDecoder::join).
    bool mayBeCut = false;
    // With `damage`: where, from the piece's start, the bytes it gave were not checked before
    // they were given (DumpReader::uncheckedFrom); -1 when all were.
    std::int64_t uncheckedFrom = -1;
    // The same as an offset in the whole data, for a decoding whose check spans pieces (a gzip
    // member); it counts when bytes from there on were given. -1: none.
    std::int64_t uncheckedFromData = -1;
};

// The decoding of one piece, used by one thread at a time.
class PieceStream {
public:
    virtual ~PieceStream() = default;
    // Writes up to `size` (> 0) bytes of the piece's output to `out`. A stream that decodes in
    // place (say so where it is made) is read only into its piece's reserve, each read going on
    // where the last ended, and may write past `size` up to the reserve's end; it ends by then.
    virtual PieceRead read(char* out, std::size_t size) = 0;
};

// One read of a piece that is the rest of the data through a sequential reader (read(), damage()):
// the piece ends where the reader's data does, with the reader's damage.
template <typename SequentialReader>
PieceRead readThrough(SequentialReader& reader, char* out, std::size_t size) {
    PieceRead step;
    step.produced = reader.read(out, size);
    if (step.produced < size) {
        step.ended = true;
        step.damage = reader.damage();
        if constexpr (requires { reader.uncheckedFrom(); }) step.uncheckedFrom = reader.uncheckedFrom();
    }
    return step;
}

// Turns pieces into output. open() and join() are called from several threads at once.
class PieceDecoder {
public:
    virtual ~PieceDecoder() = default;
    // A decoding of `piece`, which outlives it. Never null.
    virtual std::unique_ptr<PieceStream> open(const Piece& piece) const = 0;
    // `first` and the piece after it as one piece, for a first that may be cut wrongly; null when
    // they cannot be joined (the joined piece could not be a real one).
    virtual std::unique_ptr<Piece> join(const Piece& first, const Piece& second) const {
        (void)first;
        (void)second;
        return nullptr;
    }
    // True when join() may join pieces: the reader then hands out a piece's output only once it
    // decoded whole, since a joined piece's output replaces it.
    virtual bool joins() const { return false; }
    // Called on the reading thread for each piece that decoded without damage, in file order, once
    // its output was handed out: checks that need the pieces before it (a stream's CRC over its
    // blocks). Returns the damage, which ends the data right after this piece, or empty.
    virtual std::string inOrder(const Piece& piece) {
        (void)piece;
        return {};
    }
    // For damage inOrder() found: where in the data the bytes it covers begin, which were given
    // before it; -1 when the piece covers them all.
    virtual std::int64_t inOrderDamageFrom(const Piece& piece) const {
        (void)piece;
        return -1;
    }
    // Memory one decoding holds while it runs (its tables, window), for the reader's budget.
    virtual std::size_t streamMemory() const { return 0; }
};

// Cuts the compressed input into pieces, in file order, on one thread.
class PieceFinder {
public:
    virtual ~PieceFinder() = default;
    // The next piece, or null at the end of the input. A damaged input ends with a piece whose
    // `damage` is set; next() is not called after it.
    virtual std::unique_ptr<Piece> next() = 0;
    // Makes a next() that waits on a pipe return null, and every later one; any thread may call it.
    virtual void interrupt() = 0;
    // True when next() returned null because of interrupt(), not the end of the input.
    virtual bool interrupted() const = 0;
    // True when the input is a pipe or FIFO, whose writer may pause for any time.
    virtual bool stalls() const { return false; }
};

}  // namespace tarnwick
