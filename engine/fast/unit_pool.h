#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/fast/core_share.h"
#include "engine/fast/line_examiner.h"
#include "engine/fast/unit_buffer.h"
#include "engine/scan/scan_plan.h"

namespace tarnwick {

inline constexpr std::size_t kNoLineFeed = static_cast<std::size_t>(-1);

// One unit in the pool: read and examined by a worker, then merged by the run in file order.
struct UnitSlot {
    // Free, then Busy (read, or read and examined), for a stream Read (waiting to be examined)
    // and Busy again, then Ready to merge.
    enum class State { Free, Busy, Read, Ready };
    State state = State::Free;
    std::int64_t index = -1;
    // The unit whose examination is done (set with state Ready), for the merge to see without the
    // lock; -1 otherwise.
    std::atomic<std::int64_t> readyUnit{-1};
    UnitBuffer buffer;
    std::size_t got = 0;
    // The first and last line feed at or after the unit's start index; kNoLineFeed when none.
    std::size_t firstLineFeed = kNoLineFeed;
    std::size_t lastLineFeed = 0;
    // The worker examined the whole lines from firstLineFeed + 1 up to here; the merge examines
    // the rest, up to lastLineFeed + 1.
    std::size_t examinedTo = 0;
    ChunkHits hits;
    std::exception_ptr error;
    // What the merge reads, set once the unit is examined: the first line, or every byte from the
    // start index when there is no line feed; the whole lines left unexamined (from examinedTo);
    // the line the unit's end cuts. They point into `buffer`, or into `edges` when the unit was
    // read into a worker buffer.
    std::string_view head;
    std::string_view rest;
    std::string_view tail;
    // The copies of head, rest and tail, one after the other: at most one unit, allocated once.
    std::string edges;
    // Bytes of `edges` counted against the pool's budget (a stretch's unit), until the release.
    std::size_t charged = 0;
};

// The units of a run and the threads that read and examine them ahead of the merge (see
// fast_scan.h): a chunk is cut into equal units, unit u of the run lying at unitOffset(u). A
// positional reader is read by every worker at once, each into its worker buffer; a stream by one
// thread into the slots' buffers, examined by the others. Without threads the calling thread
// reads and examines each unit when it is acquired.
class UnitPool {
public:
    UnitPool(const ScanPlan& plan, const ExamineContext& context, unsigned threads);
    UnitPool(const UnitPool&) = delete;
    UnitPool& operator=(const UnitPool&) = delete;
    ~UnitPool();

    std::int64_t unitsPerChunk() const { return unitsPerChunk_; }
    std::int64_t unitOffset(std::int64_t u) const {
        return plan_.gridStart + u / unitsPerChunk_ * plan_.chunkSize + u % unitsPerChunk_ * unitSize_;
    }
    std::size_t unitLength(std::int64_t u) const {
        return static_cast<std::size_t>(std::min(unitSize_, plan_.chunkSize - u % unitsPerChunk_ * unitSize_));
    }
    // Where examination starts in unit u: the resume index inside the run's first chunk.
    std::size_t unitFrom(std::int64_t u) const;

    // Starts the threads; fewer or none when the system gives none (the results stay the same).
    void start();
    // Unit u, read and examined as far as the pool goes. Units are acquired in order, each released
    // before the next is acquired.
    UnitSlot& acquire(std::int64_t u);
    // The merge is done with the slot: it goes back to the pool.
    void release(UnitSlot& slot);
    // Ends the threads; no unit is read after it.
    void shutDown();

private:
    UnitSlot& slotOf(std::int64_t u) {
        return slots_[static_cast<std::size_t>(u % static_cast<std::int64_t>(slots_.size()))];
    }
    // A worker's shared core, and the buffer that goes with it.
    struct CoreHold {
        bool held = false;
        UnitBuffer buffer;
    };
    // Waits for the next unit to read and claims its slot (under `lock`); -1 once the run ends. A
    // worker that `hold`s a shared core gives it back and ends (-1) once no unit is left to take.
    std::int64_t takeUnit(std::unique_lock<std::mutex>& lock, CoreHold* hold = nullptr);
    // Claims the next stretch of units (under `lock`): the first unit not claimed and every later
    // one that starts within the reader's piece holding its start, or at that piece's end, so that
    // a piece's units and the unit cut by its end are read on one cursor. Returns the first and
    // sets `last`; -1 once the run ends.
    std::int64_t takeStretch(std::unique_lock<std::mutex>& lock, std::int64_t& last);
    // True when unit u reads past the end of the piece it begins in.
    bool crossesPiece(std::int64_t u) const;
    // A worker on a positional reader of pieces: reads and examines stretch after stretch (or,
    // without its buffer, hands each unit `noBuffer`).
    void workStretches(LineExaminer& examiner, PositionalCursor* cursor, char* data,
                       const std::exception_ptr& noBuffer);
    // True when a stretch's unit u may take more of the budgets: they are not spent, or u is among
    // the units next to the merge's, which go on whatever they hold.
    bool mayHoldMore(std::int64_t u) const;
    // Waits until mayHoldMore(u) (or the run ends).
    void waitToHold(std::int64_t u);
    // Takes units in turn until the run ends: `handle(slot, u)` runs unlocked, then `settle(slot, u)`
    // under the lock, once the unit's end of data is known.
    template <typename Handle, typename Settle>
    void takeUnits(Handle&& handle, Settle&& settle, CoreHold* hold = nullptr);
    // No unit is left to take (under the lock): workers waiting for a shared core need none.
    void noneLeft();
    // A worker on a positional reader: takes units in turn, reads and examines each.
    void work();
    // The one thread that reads a stream (and so runs its decompressor) unit after unit.
    void readStream();
    // A worker on a stream: examines the units readStream has read.
    void examineStream();
    // Unit u's slot is ready to merge (under the lock).
    void markReady(UnitSlot& slot, std::int64_t u);
    // Clears `slot` for a unit; with `buffer` it also gets its buffer.
    void prepare(UnitSlot& slot, bool buffer);
    // Reads unit `u` into `data` (through `readCursor` when the reader is positional) and examines the lines it holds
    // whole; the edges the merge needs are copied into the slot when `data` is a worker buffer, not the slot's buffer
    // (null).
    void fill(UnitSlot& slot, std::int64_t u, LineExaminer& examiner, PositionalCursor* readCursor, char* data);
    // For a stretch's unit read into the worker buffer `data`: examines the lines the hit budget
    // left when their copy would pass the edges' budget, once mayHoldMore(u).
    void examineLeft(UnitSlot& slot, std::int64_t u, const char* data, LineExaminer& examiner);
    // Points the slot's head, rest and tail into `data`, or copies them.
    void settleEdges(UnitSlot& slot, const char* data, std::size_t from, bool copy);
    // Examines the whole lines of a unit already read.
    void examineUnit(UnitSlot& slot, std::int64_t u, LineExaminer& examiner);
    // Finds the line feeds among the bytes [begin, slot.got) just read and examines the lines
    // completed by them, unless the examination already stopped.
    void examineRead(UnitSlot& slot, const char* data, std::size_t begin, std::size_t& cursor, std::int64_t offset,
                     bool caseSen, LineExaminer& examiner, AheadHitOut& out);

    const ScanPlan& plan_;
    const ExamineContext& context_;
    // The cores the run's workers share with other runs: only workers of a positional reader
    // without pieces, whose only memory is their buffer, taken once they hold a core.
    CoreShare* const share_;
    // The shared cores this run, which does not share them, keeps from the others while it reads.
    CoreShare* const withheldFrom_;
    const unsigned withheld_;
    const unsigned workerCount_;
    const bool positional_;
    // Workers take stretches of units (a reader of pieces); the slots then hold no buffer, only
    // hits and edges, so that every worker's stretch fits in them.
    const bool stretched_;
    const std::int64_t unitSize_;
    const std::int64_t unitsPerChunk_;
    // Bytes of hits, and of edges, the slots may hold ahead of the merge.
    const std::size_t aheadBudget_;
    // Examines the units the calling thread fills itself, and reads them from a positional reader.
    LineExaminer callerExaminer_;
    std::unique_ptr<PositionalCursor> callerCursor_;

    // Guarded by mutex_: slot states and indexes, next_, last_, read_, quit_.
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable readyCv_;
    std::condition_variable examineCv_;
    std::vector<UnitSlot> slots_;
    std::int64_t next_ = 0;
    // Index of the first unit known to end the data; no worker reads past it.
    std::int64_t last_ = INT64_MAX;
    // Units of a stream read and waiting for an examiner, in file order.
    std::deque<std::int64_t> read_;
    // read_.size(), for examiners that look before they sleep; and how many of them look now.
    std::atomic<std::size_t> readWaiting_{0};
    std::atomic<unsigned> spinningExaminers_{0};
    // A thread reads the stream; without one the calling thread reads and examines every unit.
    bool streamThread_ = false;
    // Units are read and examined by the threads, and only merged by the caller.
    bool mergeOnly_ = false;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    // Set with cancel_, or once no unit is left: a worker without a shared core ends.
    std::atomic<bool> noCore_{false};
    // Units the merge has released, in file order: unit n's slot is free once n < released_ + slots.
    std::atomic<std::int64_t> released_{0};
    // Bytes of hits held ahead of the merge by all slots.
    std::atomic<std::size_t> ahead_{0};
    // Bytes of the edges that stretches' slots hold ahead of the merge.
    std::atomic<std::size_t> edgesAhead_{0};
    std::vector<std::thread> workers_;
};

}  // namespace tarnwick
