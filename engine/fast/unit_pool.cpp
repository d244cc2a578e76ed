#include "engine/fast/unit_pool.h"

#include <string.h>

#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "engine/fast/brief_spin.h"
#include "engine/fast/fast_scan.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
// A slot's hit storage grown past this is given back after the merge, so crowded units do not
// leave every slot holding a crowded unit's worth.
constexpr std::size_t kKeptHitCapacity = 1 << 18;
// The same for a stretch's slot, its hit storage and its edges: all slots together keep little.
constexpr std::size_t kKeptStretchCapacity = kStretchAheadBudget / kStretchPoolUnits;
// Examiners of a stream that look for the next unit before they sleep: enough to take the units as
// they come, few enough to leave the cores to a decompressor that decodes on threads of its own.
constexpr unsigned kSpinningExaminers = 2;

std::size_t poolUnits(unsigned workers) {
    return std::min(2 * static_cast<std::size_t>(workers) + 1, kMaxPoolUnits);
}

bool sharesCores(const ScanPlan& plan, unsigned threads) {
    const bool plainPositional = plan.reader.positional() && plan.reader.pieceEnd(plan.gridStart) < 0;
    return threads > 1 && plainPositional;
}

}  // namespace

// Equal units cover a chunk, each at most kUnitSize bytes and all the run's buffers (one per
// worker, one per pool unit) within kUnitBufferBudget.
std::int64_t unitSizeFor(std::int64_t chunkSize, unsigned workers) {
    const auto buffers = static_cast<std::int64_t>(workers + poolUnits(workers));
    const std::int64_t most = std::max<std::int64_t>(std::min(kUnitSize, kUnitBufferBudget / buffers), 1);
    const std::int64_t units = (chunkSize + most - 1) / most;
    return (chunkSize + units - 1) / units;
}

UnitPool::UnitPool(const ScanPlan& plan, const ExamineContext& context, unsigned threads)
    : plan_(plan),
      context_(context),
      share_(sharesCores(plan, threads) ? plan.ledger.coreShare() : nullptr),
      withheldFrom_(sharesCores(plan, threads) ? nullptr : plan.ledger.coreShare()),
      withheld_(std::max(threads, 1U)),
      workerCount_(threads <= 1        ? 0
                   : share_ != nullptr ? std::max(threads, share_->cores())
                                       : threads),
      positional_(plan.reader.positional()),
      stretched_(positional_ && workerCount_ > 0 && plan.reader.pieceEnd(plan.gridStart) >= 0),
      // A stretch's decoder holds its window beside each worker buffer: smaller buffers leave it room.
      unitSize_(unitSizeFor(plan.chunkSize, workerCount_) / (stretched_ ? 2 : 1)),
      unitsPerChunk_((plan.chunkSize + unitSize_ - 1) / unitSize_),
      aheadBudget_(stretched_ ? kStretchAheadBudget : kAheadBudget),
      callerExaminer_(context),
      callerCursor_(positional_ ? plan.reader.openCursor() : nullptr),
      slots_(stretched_                                   ? kStretchPoolUnits
             : positional_ || !plan.reader.decodesAhead() ? poolUnits(workerCount_)
                                                          : std::min(poolUnits(workerCount_), kDecodedAheadUnits)) {
    if (withheldFrom_ != nullptr) withheldFrom_->withhold(withheld_);
}

UnitPool::~UnitPool() {
    shutDown();
    if (withheldFrom_ != nullptr) withheldFrom_->restore(withheld_);
}

std::size_t UnitPool::unitFrom(std::int64_t u) const {
    if (u >= unitsPerChunk_) return 0;
    const std::int64_t rel = static_cast<std::int64_t>(plan_.from) - u * unitSize_;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(rel, 0, static_cast<std::int64_t>(unitLength(u))));
}

void UnitPool::start() {
    try {
        if (positional_) {
            for (unsigned i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
        } else if (workerCount_ > 0) {
            // One thread runs the stream's decompressor, keeping its state in one core's cache;
            // the others examine what it made.
            for (unsigned i = 0; i + 1 < std::max(workerCount_, 2u); ++i) {
                workers_.emplace_back([this] { examineStream(); });
            }
            workers_.emplace_back([this] { readStream(); });
            streamThread_ = true;
        }
    } catch (const std::system_error&) {
        // Fewer threads give the same results; a stream without its reading thread is read by
        // the calling thread, which then examines every unit itself.
    }
    mergeOnly_ = positional_ ? !workers_.empty() : streamThread_;
}

UnitSlot& UnitPool::acquire(std::int64_t u) {
    UnitSlot& slot = slotOf(u);
    if (!mergeOnly_) {
        fill(slot, u, callerExaminer_, callerCursor_.get(), nullptr);
    } else {
        spinBriefly([&] { return slot.readyUnit.load(std::memory_order_acquire) == u; });
        std::unique_lock<std::mutex> lock(mutex_);
        readyCv_.wait(lock, [&] { return slot.state == UnitSlot::State::Ready && slot.index == u; });
    }
    return slot;
}

void UnitPool::release(UnitSlot& slot) {
    ahead_.fetch_sub(slot.hits.bytes.size(), kRelaxed);
    if (stretched_) {
        // Swapped out, not assigned: a string assigned an empty one keeps its buffer, which the
        // many slots of stretches could not all hold.
        if (slot.hits.bytes.capacity() > kKeptStretchCapacity) {
            std::string().swap(slot.hits.bytes);
            std::vector<ChunkHit>().swap(slot.hits.hits);
        }
        edgesAhead_.fetch_sub(std::exchange(slot.charged, 0), kRelaxed);
        if (slot.edges.capacity() > kKeptStretchCapacity) std::string().swap(slot.edges);
    } else if (slot.hits.bytes.capacity() > kKeptHitCapacity) {
        slot.hits = ChunkHits();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.state = UnitSlot::State::Free;
        slot.index = -1;
        slot.readyUnit.store(-1, kRelaxed);
        // Under the lock, as workers wait on it for their turn.
        released_.fetch_add(1, std::memory_order_release);
    }
    // Slots are taken in unit order, so the freed one is the next unit's: one worker can go. A
    // worker of stretches may wait for any slot, or for its turn.
    if (stretched_) {
        workCv_.notify_all();
    } else {
        workCv_.notify_one();
    }
}

void UnitPool::shutDown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cancel_.store(true, kRelaxed);
    noCore_.store(true, kRelaxed);
    if (share_ != nullptr) share_->wake();
    // The stream's thread may wait on a pipe for a unit the run no longer needs.
    if (streamThread_) plan_.reader.interrupt();
    workCv_.notify_all();
    examineCv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

std::int64_t UnitPool::takeUnit(std::unique_lock<std::mutex>& lock, CoreHold* hold) {
    const auto slots = static_cast<std::int64_t>(slots_.size());
    const auto drained = [&] { return hold != nullptr && hold->held && next_ > last_; };
    if (!quit_ && next_ <= last_ && slotOf(next_).state != UnitSlot::State::Free) {
        const std::int64_t wanted = next_;
        lock.unlock();
        spinBriefly(
            [&] { return cancel_.load(kRelaxed) || wanted < released_.load(std::memory_order_acquire) + slots; });
        lock.lock();
    }
    const auto takeable = [&] { return next_ <= last_ && slotOf(next_).state == UnitSlot::State::Free; };
    workCv_.wait(lock, [&] { return quit_ || drained() || takeable(); });
    if (!quit_ && drained()) {
        // No unit is left (last_ only comes nearer): the worker ends, and its core goes on.
        hold->held = false;
        share_->give(std::move(hold->buffer));
        return -1;
    }
    if (quit_) return -1;
    const std::int64_t u = next_++;
    slotOf(u).state = UnitSlot::State::Busy;
    slotOf(u).index = u;
    if (next_ > last_) noneLeft();
    return u;
}

void UnitPool::noneLeft() {
    if (share_ == nullptr || noCore_.exchange(true, kRelaxed)) return;
    // Workers still waiting for a core have nothing to take.
    share_->wake();
}

std::int64_t UnitPool::takeStretch(std::unique_lock<std::mutex>& lock, std::int64_t& last) {
    workCv_.wait(lock, [&] { return quit_ || next_ <= last_; });
    if (quit_) return -1;
    const std::int64_t first = next_;
    // The piece where the first unit ends: a unit that reads into the next piece belongs to that
    // piece's stretch, so that a reader that decodes pieces whole before giving their bytes is
    // not waited for by the thread before it.
    std::int64_t pieceEnd = plan_.reader.pieceEnd(unitOffset(first + 1) - 1);
    if (pieceEnd < 0) pieceEnd = plan_.reader.pieceEnd(unitOffset(first));
    last = first;
    while (last < last_ && unitOffset(last + 2) <= pieceEnd) ++last;
    next_ = last + 1;
    return first;
}

bool UnitPool::crossesPiece(std::int64_t u) const {
    const std::int64_t end = plan_.reader.pieceEnd(unitOffset(u));
    return end >= 0 && end < unitOffset(u + 1);
}

bool UnitPool::mayHoldMore(std::int64_t u) const {
    return u < released_.load(std::memory_order_acquire) + static_cast<std::int64_t>(poolUnits(workerCount_)) ||
           (ahead_.load(kRelaxed) <= aheadBudget_ && edgesAhead_.load(kRelaxed) <= aheadBudget_);
}

void UnitPool::waitToHold(std::int64_t u) {
    if (spinBriefly([&] { return cancel_.load(kRelaxed) || mayHoldMore(u); })) return;
    std::unique_lock<std::mutex> lock(mutex_);
    workCv_.wait(lock, [&] { return quit_ || mayHoldMore(u); });
}

void UnitPool::workStretches(LineExaminer& examiner, PositionalCursor* cursor, char* data,
                             const std::exception_ptr& noBuffer) {
    const auto slots = static_cast<std::int64_t>(slots_.size());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::int64_t last = -1;
        const std::int64_t first = takeStretch(lock, last);
        if (first < 0) return;
        // A first unit that begins in the piece before is read second, once this stretch's piece
        // is decoded (and the one before it most likely too), so that the piece before is held
        // no longer than that.
        const bool late = first < last && crossesPiece(first);
        for (std::int64_t k = first; k <= last; ++k) {
            const std::int64_t u = !late || k > first + 1 ? k : k == first ? first + 1 : first;
            // Unit u's slot is free once the merge took the unit before it in that slot; while the
            // budgets are spent, only the units next to the merge's go on.
            const auto free = [&] { return released_.load(std::memory_order_acquire) > u - slots && mayHoldMore(u); };
            if (!free()) {
                lock.unlock();
                spinBriefly([&] { return cancel_.load(kRelaxed) || free(); });
                lock.lock();
            }
            workCv_.wait(lock, [&] { return quit_ || free(); });
            if (quit_) return;
            if (u > last_) continue;
            UnitSlot& slot = slotOf(u);
            slot.state = UnitSlot::State::Busy;
            slot.index = u;
            lock.unlock();
            if (noBuffer) {
                prepare(slot, false);
                slot.error = noBuffer;
            } else {
                fill(slot, u, examiner, cursor, data);
            }
            lock.lock();
            if (slot.error || slot.got < unitLength(u)) last_ = std::min(last_, u);
            markReady(slot, u);
        }
    }
}

template <typename Handle, typename Settle>
void UnitPool::takeUnits(Handle&& handle, Settle&& settle, CoreHold* hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const std::int64_t u = takeUnit(lock, hold);
        if (u < 0) return;
        UnitSlot& slot = slotOf(u);
        lock.unlock();
        handle(slot, u);
        lock.lock();
        if (slot.error || slot.got < unitLength(u)) {
            // Workers that hold a shared core while waiting for a unit past the end give it back.
            if (u < last_ && share_ != nullptr) workCv_.notify_all();
            last_ = std::min(last_, u);
            if (next_ > last_) noneLeft();
        }
        settle(slot, u);
    }
}

void UnitPool::work() {
    // The worker buffer: this worker's alone, so it stays in this core's cache, unlike the slots'
    // buffers, which cycle through the pool. A worker that shares the cores waits for one first,
    // and takes over the buffer of its last holder.
    CoreHold hold;
    UnitBuffer& workerBuffer = hold.buffer;
    if (share_ != nullptr) {
        if (!share_->take(noCore_, workerBuffer)) return;
        hold.held = true;
    }
    LineExaminer examiner(context_);
    std::unique_ptr<PositionalCursor> cursor;
    std::exception_ptr noBuffer;
    try {
        if (workerBuffer.size() < static_cast<std::size_t>(unitSize_))
            workerBuffer.allocate(static_cast<std::size_t>(unitSize_));
        cursor = plan_.reader.openCursor();
    } catch (...) {
        noBuffer = std::current_exception();
    }
    if (stretched_) return workStretches(examiner, cursor.get(), workerBuffer.get(), noBuffer);
    takeUnits(
        [&](UnitSlot& slot, std::int64_t u) {
            if (noBuffer) {
                prepare(slot, false);
                slot.error = noBuffer;
            } else {
                fill(slot, u, examiner, cursor.get(), workerBuffer.get());
            }
        },
        [&](UnitSlot& slot, std::int64_t u) { markReady(slot, u); }, &hold);
    if (hold.held) share_->give(std::move(workerBuffer));
}

void UnitPool::readStream() {
    takeUnits(
        [&](UnitSlot& slot, std::int64_t u) {
            prepare(slot, true);
            try {
                slot.got = plan_.reader.read(slot.buffer.get(), unitLength(u));
            } catch (...) {
                slot.error = std::current_exception();
            }
        },
        [&](UnitSlot& slot, std::int64_t u) {
            if (slot.error) {
                markReady(slot, u);
            } else {
                slot.state = UnitSlot::State::Read;
                read_.push_back(u);
                readWaiting_.store(read_.size(), kRelaxed);
                // A wake-up costs this thread a system call and more: an examiner that looks
                // takes the unit, or sees it under the lock once it stops looking.
                if (spinningExaminers_.load(kRelaxed) == 0) examineCv_.notify_one();
            }
        });
}

void UnitPool::examineStream() {
    LineExaminer examiner(context_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (read_.empty()) {
            if (spinningExaminers_.fetch_add(1, kRelaxed) < kSpinningExaminers) {
                lock.unlock();
                spinBriefly([&] { return cancel_.load(kRelaxed) || readWaiting_.load(kRelaxed) > 0; });
                lock.lock();
            }
            spinningExaminers_.fetch_sub(1, kRelaxed);
        }
        examineCv_.wait(lock, [&] { return quit_ || !read_.empty(); });
        if (quit_) return;
        const std::int64_t u = read_.front();
        read_.pop_front();
        readWaiting_.store(read_.size(), kRelaxed);
        UnitSlot& slot = slotOf(u);
        slot.state = UnitSlot::State::Busy;
        lock.unlock();
        examineUnit(slot, u, examiner);
        lock.lock();
        markReady(slot, u);
    }
}

void UnitPool::markReady(UnitSlot& slot, std::int64_t u) {
    slot.state = UnitSlot::State::Ready;
    slot.readyUnit.store(u, std::memory_order_release);
    readyCv_.notify_one();
}

void UnitPool::prepare(UnitSlot& slot, bool buffer) {
    slot.hits.clear();
    slot.error = nullptr;
    slot.got = 0;
    slot.firstLineFeed = kNoLineFeed;
    slot.examinedTo = 0;
    slot.head = slot.rest = slot.tail = {};
    try {
        // Not value-initialised: every byte used is read first.
        if (buffer && !slot.buffer) slot.buffer.allocate(static_cast<std::size_t>(unitSize_));
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void UnitPool::examineUnit(UnitSlot& slot, std::int64_t u, LineExaminer& examiner) {
    try {
        AheadHitOut out(plan_.ledger.gate(), context_.format, slot.hits, ahead_, aheadBudget_, examiner.ownBest(),
                        examiner.laneOf(plan_.ledger.gate()));
        std::size_t cursor = 0;
        examineRead(slot, slot.buffer.get(), unitFrom(u), cursor, unitOffset(u), plan_.caseSensitive(), examiner, out);
        examiner.handOver();
        settleEdges(slot, slot.buffer.get(), unitFrom(u), false);
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void UnitPool::settleEdges(UnitSlot& slot, const char* data, std::size_t from, bool copy) {
    std::size_t headEnd = slot.got;
    std::size_t restBegin = slot.got;
    std::size_t restEnd = slot.got;
    if (slot.firstLineFeed != kNoLineFeed) {
        headEnd = slot.firstLineFeed;
        restBegin = std::max(slot.examinedTo, headEnd);
        restEnd = slot.lastLineFeed + 1;
    }
    const auto length = [](std::size_t begin, std::size_t end) { return begin < end ? end - begin : 0; };
    const char* base = data;
    if (copy) {
        // Reserved whole once, so the edges of every unit fit without the heap churn of regrowing;
        // for stretches, whose slots are many, only what they take.
        const std::size_t size = length(from, headEnd) + length(restBegin, restEnd) + length(restEnd, slot.got);
        const std::size_t reserve = stretched_ ? size : static_cast<std::size_t>(unitSize_);
        if (slot.edges.capacity() < reserve) slot.edges.reserve(reserve);
        slot.edges.clear();
        slot.edges.append(data + from, length(from, headEnd));
        slot.edges.append(data + restBegin, length(restBegin, restEnd));
        slot.edges.append(data + restEnd, length(restEnd, slot.got));
        // The views below index `data`; in the copy each part follows the one before.
        base = slot.edges.data();
    }
    std::size_t at = copy ? 0 : from;
    const auto view = [&](std::size_t begin, std::size_t end) -> std::string_view {
        const std::size_t n = length(begin, end);
        const std::size_t start = copy ? at : begin;
        at += n;
        return n == 0 ? std::string_view() : std::string_view(base + start, n);
    };
    slot.head = view(from, headEnd);
    slot.rest = view(restBegin, restEnd);
    slot.tail = view(restEnd, slot.got);
}

void UnitPool::examineRead(UnitSlot& slot, const char* data, std::size_t begin, std::size_t& cursor,
                           std::int64_t offset, bool caseSen, LineExaminer& examiner, AheadHitOut& out) {
    if (slot.firstLineFeed == kNoLineFeed && begin < slot.got) {
        const void* first = std::memchr(data + begin, '\n', slot.got - begin);
        if (first == nullptr) return;
        slot.firstLineFeed = static_cast<std::size_t>(static_cast<const char*>(first) - data);
        slot.lastLineFeed = slot.firstLineFeed;
        cursor = slot.firstLineFeed + 1;
        slot.examinedTo = cursor;
    }
    if (slot.firstLineFeed == kNoLineFeed || cursor >= slot.got) return;
    const void* last = ::memrchr(data + cursor, '\n', slot.got - cursor);
    if (last == nullptr) return;
    slot.lastLineFeed = static_cast<std::size_t>(static_cast<const char*>(last) - data);
    const std::size_t end = slot.lastLineFeed + 1;
    // Once stopped (by the budget), the examination is left to the merge.
    if (slot.examinedTo == cursor) {
        slot.examinedTo = examiner.examineLines(data, cursor, end, offset, caseSen, out, cancel_);
    }
    cursor = end;
}

void UnitPool::examineLeft(UnitSlot& slot, std::int64_t u, const char* data, LineExaminer& examiner) {
    if (slot.firstLineFeed == kNoLineFeed || slot.examinedTo >= slot.lastLineFeed + 1) return;
    // The hit budget stopped the examination: the merge examines the rest from a copy while the
    // copies ahead fit their budget; past it this worker does, once the unit may hold its hits.
    const std::size_t rest = slot.lastLineFeed + 1 - slot.examinedTo;
    if (edgesAhead_.load(kRelaxed) + rest <= aheadBudget_) return;
    waitToHold(u);
    AheadHitOut out(plan_.ledger.gate(), context_.format, slot.hits, ahead_, SIZE_MAX, examiner.ownBest(),
                    examiner.laneOf(plan_.ledger.gate()));
    slot.examinedTo = examiner.examineLines(data, slot.examinedTo, slot.lastLineFeed + 1, unitOffset(u),
                                            plan_.caseSensitive(), out, cancel_);
}

void UnitPool::fill(UnitSlot& slot, std::int64_t u, LineExaminer& examiner, PositionalCursor* readCursor, char* data) {
    const bool intoSlot = data == nullptr;
    prepare(slot, intoSlot);
    if (slot.error) return;
    if (intoSlot) data = slot.buffer.get();
    try {
        const std::size_t length = unitLength(u);
        const std::int64_t offset = unitOffset(u);
        const std::size_t from = unitFrom(u);
        const bool caseSen = plan_.caseSensitive();
        AheadHitOut out(plan_.ledger.gate(), context_.format, slot.hits, ahead_, aheadBudget_, examiner.ownBest(),
                        examiner.laneOf(plan_.ledger.gate()));
        // The whole lines read so far but not yet examined start here.
        std::size_t cursor = 0;
        if (positional_) {
            // Read in pieces and examine each piece's lines while they are still in the cache.
            while (slot.got < length) {
                const std::size_t want = std::min(kReadPiece, length - slot.got);
                const std::size_t got =
                    readCursor->readAt(data + slot.got, want, offset + static_cast<std::int64_t>(slot.got));
                const std::size_t begin = std::max(from, slot.got);
                slot.got += got;
                examineRead(slot, data, begin, cursor, offset, caseSen, examiner, out);
                if (got < want || cancel_.load(kRelaxed)) break;
            }
        } else {
            slot.got = plan_.reader.read(data, length);
            examineRead(slot, data, from, cursor, offset, caseSen, examiner, out);
        }
        if (stretched_ && !intoSlot) examineLeft(slot, u, data, examiner);
        examiner.handOver();
        settleEdges(slot, data, from, !intoSlot);
        if (stretched_ && !intoSlot) {
            // Edges past their budget (lines of megabytes) wait for the merge.
            slot.charged = slot.edges.size();
            if (edgesAhead_.fetch_add(slot.charged, kRelaxed) + slot.charged > aheadBudget_) waitToHold(u);
        }
    } catch (...) {
        slot.error = std::current_exception();
    }
}

}  // namespace tarnwick
