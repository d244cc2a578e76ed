#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/reader/dump_reader.h"
#include "engine/reader/pieces/buffer_shelf.h"
#include "engine/reader/pieces/piece_decoding.h"

namespace tarnwick {

// Bytes of pieces (their input and the output buffered for them) a reader holds at once, whatever
// the thread count; a single piece larger than this is still taken, alone.
inline constexpr std::size_t kPieceMemoryBudget = std::size_t{32} << 20;
// Memory all running decodings together may hold (PieceDecoder::streamMemory); it bounds the number
// of decoding threads.
inline constexpr std::size_t kStreamMemoryBudget = std::size_t{56} << 20;

// Compressed input that splits into independent pieces, decoded on several threads and read back
// strictly in file order. One thread finds the pieces ahead of the reading; workers decode them,
// at most piecesPerWorker * workers + 2 and memoryBudget bytes of them at once; the piece in front
// is read while it decodes, unless the decoder joins pieces or the piece is `checked`. The first
// damaged piece ends the data after every byte before it, with damage() set; a piece that is not
// `checked`, or too large to hold, gives what it made before its fault. Threads start at the first read() or skip();
// interrupt() and the destructor stop them promptly.
class ParallelDecodeReader final : public DumpReader {
public:
    // `threads`: the decoding threads (0: defaultThreadCount), fewer when the decoder's
    // streamMemory() would pass kStreamMemoryBudget. Pieces that take long and vary in time want
    // more of them in flight, so that a slow one in front does not leave the threads idle.
    ParallelDecodeReader(std::unique_ptr<PieceFinder> finder, std::unique_ptr<PieceDecoder> decoder, unsigned threads,
                         std::size_t memoryBudget = kPieceMemoryBudget, unsigned piecesPerWorker = 2);
    ~ParallelDecodeReader() override;
    ParallelDecodeReader(const ParallelDecodeReader&) = delete;
    ParallelDecodeReader& operator=(const ParallelDecodeReader&) = delete;

    std::size_t read(char* buffer, std::size_t size) override;
    // A skip before the first read drops leading pieces of known size without decoding them.
    std::int64_t skip(std::int64_t count, const std::atomic<bool>* stop) override;
    // Compressed bytes of the pieces whose output was handed out (or skipped).
    std::int64_t consumed() const override { return consumed_.load(std::memory_order_relaxed); }
    std::string damage() const override { return damage_; }
    std::int64_t uncheckedFrom() const override { return uncheckedFrom_; }
    std::string refusal() const override { return refusal_; }
    void interrupt() override;
    // From a pipe it stalls: readArrived gives the bytes decoded so far, waiting at most `waitMs`
    // for the finder.
    ReaderTraits traits() const override {
        return {.positional = false, .compressed = true, .decodesAhead = true, .stalls = finder_->stalls()};
    }
    std::size_t readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) override;

    // The decoding threads this reader uses.
    unsigned workers() const { return workers_; }

private:
    struct Slot;
    struct Head;

    void start();
    void findPieces();
    void decodePieces();
    // Decodes `slot`'s piece into its buffer, up to the piece's reserve; parks the rest.
    void decodeSlot(Slot& slot);
    // As read(); with `arrived`, returns instead of waiting for the finder to find a piece.
    std::size_t readSome(char* buffer, std::size_t size, bool arrived);
    // True when the next piece is yet to be found (the finder waits for input).
    bool awaitingFinder();
    bool takeHead();
    // For a checked head: decodes what its buffer did not hold, up to kHeldPieceLimit, and ends
    // the data before it when it is damaged. False when the data ended.
    bool holdHead();
    // Waits until the head, still decoding, has more output, ends, or the reader stops.
    void awaitHead();
    bool joinHead(std::unique_lock<std::mutex>& lock);
    void finishHead();
    void release(Slot& slot);
    void end(std::string damage);
    // Stops the threads: the reader stops or its data ended.
    void halt();

    std::unique_ptr<PieceFinder> finder_;
    std::unique_ptr<PieceDecoder> decoder_;
    const unsigned workers_;
    const std::size_t maxInFlight_;
    const std::size_t budget_;

    std::mutex mutex_;
    // Signalled when a slot is decoded, the finder ends, or the reader stops.
    std::condition_variable decoded_;
    // Signalled when there is work for a decoding thread, or the reader stops.
    std::condition_variable work_;
    // Signalled when memory or a place in flight came free, or the drop phase ends.
    std::condition_variable room_;
    // Pieces found and not yet taken by the reading thread, in file order.
    std::deque<std::shared_ptr<Slot>> slots_;
    // The slots no thread decodes yet, in file order.
    std::deque<std::shared_ptr<Slot>> queue_;
    std::size_t charged_ = 0;
    bool finderEnded_ = false;
    std::atomic<bool> stopping_{false};
    // interrupt() was called: the end of the data is not damage.
    std::atomic<bool> interrupted_{false};
    // A skip before the first read: bytes the finder may still drop as whole pieces, the bytes it
    // dropped, and whether it is done dropping.
    std::int64_t dropAhead_ = 0;
    std::int64_t dropped_ = 0;
    bool dropping_ = false;
    const std::atomic<bool>* dropStop_ = nullptr;

    // Output buffers of pieces read, for the next pieces.
    mutable BufferShelf shelf_;

    std::vector<std::thread> threads_;
    bool started_ = false;

    // Reading thread only.
    std::unique_ptr<Head> head_;
    bool ended_ = false;
    std::string damage_;
    std::string refusal_;
    std::int64_t uncheckedFrom_ = -1;
    // Output bytes handed out or skipped so far.
    std::int64_t outputAt_ = 0;
    std::atomic<std::int64_t> consumed_{0};
};

}  // namespace tarnwick
