#include "engine/fast/fast_scan.h"

#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/fast/line_examiner.h"
#include "engine/scan_plan.h"
#include "engine/splitter.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::size_t kNoLineFeed = static_cast<std::size_t>(-1);
// Bytes read at a time inside a unit: small enough to be examined while still in the cache.
constexpr std::size_t kReadPiece = 256 * 1024;
// A slot's hit storage grown past this is given back after the merge, so crowded units do not
// leave every slot holding a crowded unit's worth.
constexpr std::size_t kKeptHitCapacity = 1 << 20;

// A unit's buffer. Large ones ask for huge pages: reading a fresh buffer would otherwise fault in
// one small page every 4 KiB, a cost the size of the scan itself on a fast machine.
struct UnitBuffer {
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes;

    explicit operator bool() const { return bytes != nullptr; }
    char* get() const { return bytes.get(); }
    void allocate(std::size_t size) {
        if (size >= kHugePage) {
            const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
            bytes.reset(static_cast<char*>(std::aligned_alloc(kHugePage, rounded)));
            if (bytes) ::madvise(bytes.get(), rounded, MADV_HUGEPAGE);
        } else {
            bytes.reset(static_cast<char*>(std::malloc(size)));
        }
        if (!bytes) throw std::bad_alloc();
    }
};

// One unit in the pool: read and examined by a worker, then merged by the run in file order.
struct UnitSlot {
    // Free, then Busy (read, or read and examined), for a stream Read (waiting to be examined)
    // and Busy again, then Ready to merge.
    enum class State { Free, Busy, Read, Ready };
    State state = State::Free;
    std::int64_t index = -1;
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
    // the line the unit's end cuts. They point into `buffer`, or into the copies below when the
    // unit was read into a worker's own buffer.
    std::string_view head;
    std::string_view rest;
    std::string_view tail;
    std::string headCopy;
    std::string restCopy;
    std::string tailCopy;
};

// Equal units of at most kUnitSize bytes cover a chunk.
std::int64_t unitSizeFor(std::int64_t chunkSize) {
    const std::int64_t units = (chunkSize + kUnitSize - 1) / kUnitSize;
    return (chunkSize + units - 1) / units;
}

class FastRun {
public:
    FastRun(const ScanPlan& plan, const ExamineContext& context, unsigned threads)
        : plan_(plan),
          context_(context),
          unitSize_(unitSizeFor(plan.chunkSize)),
          unitsPerChunk_((plan.chunkSize + unitSize_ - 1) / unitSize_),
          positional_(plan.reader.positional()),
          examiner_(context),
          own_(plan.ledger, plan.format),
          splitter_(plan.inputs.source) {
        workerCount_ = threads <= 1 ? 0 : threads;
        slots_ = std::vector<UnitSlot>(std::min(2 * static_cast<std::size_t>(workerCount_) + 1, kMaxPoolUnits));
    }

    FastRun(const FastRun&) = delete;
    FastRun& operator=(const FastRun&) = delete;
    ~FastRun() { shutDown(); }

    void run();

private:
    std::int64_t unitOffset(std::int64_t u) const {
        return plan_.gridStart + u / unitsPerChunk_ * plan_.chunkSize + u % unitsPerChunk_ * unitSize_;
    }
    std::size_t unitLength(std::int64_t u) const {
        return static_cast<std::size_t>(std::min(unitSize_, plan_.chunkSize - u % unitsPerChunk_ * unitSize_));
    }
    // Where examination starts in unit u: the resume index inside the run's first chunk.
    std::size_t unitFrom(std::int64_t u) const {
        if (u >= unitsPerChunk_) return 0;
        const std::int64_t rel = static_cast<std::int64_t>(plan_.from) - u * unitSize_;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(rel, 0, static_cast<std::int64_t>(unitLength(u))));
    }

    // A worker on a positional reader: takes units in turn, reads and examines each.
    // Waits for the next unit to read and claims its slot (under `lock`); -1 once the run ends.
    std::int64_t takeUnit(std::unique_lock<std::mutex>& lock);
    UnitSlot& slotOf(std::int64_t u) {
        return slots_[static_cast<std::size_t>(u % static_cast<std::int64_t>(slots_.size()))];
    }
    void work();
    // The one thread that reads a stream (and so runs its decompressor) unit after unit.
    void readStream();
    // A worker on a stream: examines the units readStream has read.
    void examineStream();
    void shutDown();
    // Clears `slot` for a unit; with `buffer` it also gets its buffer.
    void prepare(UnitSlot& slot, bool buffer);
    // Reads unit `u` into `data` and examines the lines it holds whole; the edges the merge needs
    // are copied into the slot when `data` is not the slot's own buffer.
    void fill(UnitSlot& slot, std::int64_t u, LineExaminer& examiner, char* data);
    // Points the slot's head, rest and tail into `data`, or copies them.
    void settleEdges(UnitSlot& slot, const char* data, std::size_t from, bool copy);
    // Examines the whole lines of a unit already read.
    void examineUnit(UnitSlot& slot, std::int64_t u, LineExaminer& examiner);
    // Finds the line feeds among the bytes [begin, slot.got) just read and examines the lines
    // completed by them, unless the examination already stopped.
    void examineRead(UnitSlot& slot, const char* data, std::size_t begin, std::size_t& cursor, std::int64_t offset,
                     bool caseSen, LineExaminer& examiner, AheadHitOut& out);
    // Takes the unit's lines into the ledger in file order. False when the run has ended.
    bool merge(UnitSlot& slot, std::int64_t u);

    const ScanPlan& plan_;
    const ExamineContext& context_;
    const std::int64_t unitSize_;
    const std::int64_t unitsPerChunk_;
    const bool positional_;

    LineExaminer examiner_;
    LedgerHitOut own_;
    LineSplitter splitter_;
    DumpRecord record_;
    bool carrying_ = false;
    std::int64_t carryStart_ = 0;
    const std::atomic<bool> neverCancel_{false};

    // The pool. Guarded by mutex_: slot states and indexes, next_, last_, read_, quit_.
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
    // A thread reads the stream; without one the calling thread reads and examines every unit.
    bool streamThread_ = false;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> ahead_{0};
    unsigned workerCount_ = 0;
    std::vector<std::thread> workers_;
};

void FastRun::shutDown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cancel_.store(true, kRelaxed);
    // The stream's thread may wait on a pipe for a unit the run no longer needs.
    if (streamThread_) plan_.reader.interrupt();
    workCv_.notify_all();
    examineCv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

std::int64_t FastRun::takeUnit(std::unique_lock<std::mutex>& lock) {
    workCv_.wait(lock, [&] { return quit_ || (next_ <= last_ && slotOf(next_).state == UnitSlot::State::Free); });
    if (quit_) return -1;
    const std::int64_t u = next_++;
    slotOf(u).state = UnitSlot::State::Busy;
    slotOf(u).index = u;
    return u;
}

void FastRun::work() {
    LineExaminer examiner(context_);
    // Read into a buffer of its own, which stays in this core's cache, unlike a pool that cycles.
    UnitBuffer own;
    std::exception_ptr noBuffer;
    try {
        own.allocate(static_cast<std::size_t>(unitSize_));
    } catch (...) {
        noBuffer = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const std::int64_t u = takeUnit(lock);
        if (u < 0) return;
        UnitSlot& slot = slotOf(u);
        lock.unlock();
        if (noBuffer) {
            prepare(slot, false);
            slot.error = noBuffer;
        } else {
            fill(slot, u, examiner, own.get());
        }
        lock.lock();
        slot.state = UnitSlot::State::Ready;
        if (slot.error || slot.got < unitLength(u)) last_ = std::min(last_, u);
        readyCv_.notify_one();
    }
}

void FastRun::readStream() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        const std::int64_t u = takeUnit(lock);
        if (u < 0) return;
        UnitSlot& slot = slotOf(u);
        lock.unlock();
        prepare(slot, true);
        try {
            slot.got = plan_.reader.read(slot.buffer.get(), unitLength(u));
        } catch (...) {
            slot.error = std::current_exception();
        }
        lock.lock();
        if (slot.error || slot.got < unitLength(u)) last_ = std::min(last_, u);
        if (slot.error) {
            slot.state = UnitSlot::State::Ready;
            readyCv_.notify_one();
        } else {
            slot.state = UnitSlot::State::Read;
            read_.push_back(u);
            examineCv_.notify_one();
        }
    }
}

void FastRun::examineStream() {
    LineExaminer examiner(context_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        examineCv_.wait(lock, [&] { return quit_ || !read_.empty(); });
        if (quit_) return;
        const std::int64_t u = read_.front();
        read_.pop_front();
        UnitSlot& slot = slotOf(u);
        slot.state = UnitSlot::State::Busy;
        lock.unlock();
        examineUnit(slot, u, examiner);
        lock.lock();
        slot.state = UnitSlot::State::Ready;
        readyCv_.notify_one();
    }
}

void FastRun::prepare(UnitSlot& slot, bool buffer) {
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

void FastRun::examineUnit(UnitSlot& slot, std::int64_t u, LineExaminer& examiner) {
    try {
        AheadHitOut out(context_.format, slot.hits, ahead_, kAheadBudget);
        std::size_t cursor = 0;
        examineRead(slot, slot.buffer.get(), unitFrom(u), cursor, unitOffset(u), plan_.caseSensitive(), examiner, out);
        settleEdges(slot, slot.buffer.get(), unitFrom(u), false);
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void FastRun::settleEdges(UnitSlot& slot, const char* data, std::size_t from, bool copy) {
    const auto keep = [&](std::string& store, std::size_t begin, std::size_t end) -> std::string_view {
        if (begin >= end) return {};
        if (!copy) return std::string_view(data + begin, end - begin);
        store.assign(data + begin, end - begin);
        return store;
    };
    if (slot.firstLineFeed == kNoLineFeed) {
        slot.head = keep(slot.headCopy, from, slot.got);
        return;
    }
    const std::size_t end = slot.lastLineFeed + 1;
    slot.head = keep(slot.headCopy, from, slot.firstLineFeed);
    slot.rest = keep(slot.restCopy, slot.examinedTo, end);
    slot.tail = keep(slot.tailCopy, end, slot.got);
}

void FastRun::examineRead(UnitSlot& slot, const char* data, std::size_t begin, std::size_t& cursor, std::int64_t offset,
                          bool caseSen, LineExaminer& examiner, AheadHitOut& out) {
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

void FastRun::fill(UnitSlot& slot, std::int64_t u, LineExaminer& examiner, char* data) {
    const bool own = data == nullptr;
    prepare(slot, own);
    if (slot.error) return;
    if (own) data = slot.buffer.get();
    try {
        const std::size_t length = unitLength(u);
        const std::int64_t offset = unitOffset(u);
        const std::size_t from = unitFrom(u);
        const bool caseSen = plan_.caseSensitive();
        AheadHitOut out(context_.format, slot.hits, ahead_, kAheadBudget);
        // The whole lines read so far but not yet examined start here.
        std::size_t cursor = 0;
        if (positional_) {
            // Read in pieces and examine each piece's lines while they are still in the cache.
            while (slot.got < length) {
                const std::size_t want = std::min(kReadPiece, length - slot.got);
                const std::size_t got =
                    plan_.reader.readAt(data + slot.got, want, offset + static_cast<std::int64_t>(slot.got));
                const std::size_t begin = std::max(from, slot.got);
                slot.got += got;
                examineRead(slot, data, begin, cursor, offset, caseSen, examiner, out);
                if (got < want || cancel_.load(kRelaxed)) break;
            }
        } else {
            slot.got = plan_.reader.read(data, length);
            examineRead(slot, data, from, cursor, offset, caseSen, examiner, out);
        }
        settleEdges(slot, data, from, !own);
    } catch (...) {
        slot.error = std::current_exception();
    }
}

void FastRun::run() {
    RunLedger& ledger = plan_.ledger;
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
    const bool mergeOnly = positional_ ? !workers_.empty() : streamThread_;

    for (std::int64_t u = 0;; ++u) {
        const std::int64_t inChunk = u % unitsPerChunk_;
        if (inChunk == 0) ledger.chunkStarts(plan_.gridStart + u / unitsPerChunk_ * plan_.chunkSize);
        UnitSlot& slot = slotOf(u);
        if (!mergeOnly) {
            fill(slot, u, examiner_, nullptr);
        } else {
            std::unique_lock<std::mutex> lock(mutex_);
            readyCv_.wait(lock, [&] { return slot.state == UnitSlot::State::Ready && slot.index == u; });
        }
        if (slot.error) std::rethrow_exception(slot.error);
        const bool goOn = merge(slot, u);
        const std::size_t got = slot.got;
        ahead_.fetch_sub(slot.hits.bytes.size(), kRelaxed);
        if (slot.hits.bytes.capacity() > kKeptHitCapacity) slot.hits = ChunkHits();
        for (std::string* copy : {&slot.headCopy, &slot.restCopy, &slot.tailCopy}) {
            if (copy->capacity() > kKeptHitCapacity) std::string().swap(*copy);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.state = UnitSlot::State::Free;
            slot.index = -1;
        }
        // Slots are taken in unit order, so the freed one is the next unit's: one worker can go.
        workCv_.notify_one();

        if (!goOn) break;
        const std::size_t length = unitLength(u);
        const std::int64_t offset = unitOffset(u);
        if (got < length) {
            if (carrying_ && plan_.lastLineCounts()) {
                carrying_ = false;
                splitter_.finish(record_);
                if (!examiner_.examineRecord(record_, carryStart_, plan_.caseSensitive(), own_)) break;
            }
            ledger.endOfData(offset + static_cast<std::int64_t>(got));
            break;
        }
        if (inChunk == unitsPerChunk_ - 1 &&
            !ledger.fullChunkEnd(carrying_ ? carryStart_ : offset + static_cast<std::int64_t>(length))) {
            break;
        }
    }
    shutDown();
}

bool FastRun::merge(UnitSlot& slot, std::int64_t u) {
    const std::size_t from = unitFrom(u);
    const std::int64_t offset = unitOffset(u);
    const bool caseSen = plan_.caseSensitive();
    if (slot.firstLineFeed == kNoLineFeed) {
        if (!slot.head.empty()) {
            if (!carrying_) {
                carrying_ = true;
                carryStart_ = offset + static_cast<std::int64_t>(from);
                splitter_.begin(record_);
            }
            splitter_.feed(slot.head, record_);
        }
        return true;
    }
    // The unit's first line, possibly begun in earlier units.
    const std::string_view head = slot.head;
    std::int64_t lineStart = offset + static_cast<std::int64_t>(from);
    if (carrying_) {
        carrying_ = false;
        lineStart = carryStart_;
        splitter_.feed(head, record_);
        splitter_.finish(record_);
    } else {
        splitLine(plan_.inputs.source, head, record_);
    }
    if (!examiner_.examineRecord(record_, lineStart, caseSen, own_)) return false;
    const ChunkHits& hits = slot.hits;
    for (const ChunkHit& hit : hits.hits) {
        const std::string_view bytes(hits.bytes.data() + hit.begin, hit.end - hit.begin);
        if (!plan_.ledger.admit(hit.facts, bytes)) return false;
    }
    if (!slot.rest.empty()) {
        examiner_.examineLines(slot.rest.data(), 0, slot.rest.size(),
                               offset + static_cast<std::int64_t>(slot.examinedTo), caseSen, own_, neverCancel_);
        if (plan_.ledger.ended()) return false;
    }
    // The line that the unit's end cuts.
    if (!slot.tail.empty()) {
        carrying_ = true;
        carryStart_ = offset + static_cast<std::int64_t>(slot.lastLineFeed + 1);
        splitter_.begin(record_);
        splitter_.feed(slot.tail, record_);
    }
    return true;
}

}  // namespace

unsigned scanThreadCount(unsigned threads) {
    if (threads != 0) return std::min(threads, kMaxRequestedThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMaxScanThreads);
}

void examineFast(const ScanPlan& plan, unsigned threads) {
    const ExamineContext context(plan.inputs.source, plan.inputs.cat_checked, plan.terms, plan.format);
    FastRun run(plan, context, scanThreadCount(threads));
    run.run();
}

}  // namespace tarnwick
