#include "engine/fast/fast_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/fast/line_examiner.h"
#include "engine/plain_scan.h"
#include "engine/splitter.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::size_t kNoLineFeed = static_cast<std::size_t>(-1);
// Bytes read at a time inside a chunk: small enough to be examined while still in the cache.
constexpr std::size_t kReadPiece = 256 * 1024;

// Reads until `size` bytes are in `buffer` or the file ends; a failing read ends the file, as in
// the plain scan.
std::size_t readAt(int fd, char* buffer, std::size_t size, std::int64_t offset) {
    if (offset < 0) return 0;
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got =
            ::pread(fd, buffer + total, size - total, static_cast<off_t>(offset) + static_cast<off_t>(total));
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return total;
}

class FileHandle {
public:
    explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    // True for an opened regular file, the only kind read with pread.
    bool regular() const {
        struct stat st {};
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

// One chunk in the pool: read and examined by a worker, then merged by the run in file order.
struct ChunkSlot {
    enum class State { Free, Busy, Ready };
    State state = State::Free;
    std::int64_t index = -1;
    std::unique_ptr<char[]> buffer;
    std::size_t got = 0;
    // The first and last line feed at or after the chunk's start index; kNoLineFeed when none.
    std::size_t firstLineFeed = kNoLineFeed;
    std::size_t lastLineFeed = 0;
    // Hits of the lines after the first line feed, up to the last one.
    ChunkHits hits;
    std::exception_ptr error;
};

class FastRun {
public:
    FastRun(const ScanInputs& inputs, SearchState& state, const ScanTuning& tuning, const ExamineContext& context,
            int fd, unsigned threads)
        : inputs_(inputs),
          state_(state),
          chunkSize_(tuning.chunkSize < 1 ? 1 : tuning.chunkSize),
          onChunk_(tuning.onChunk),
          context_(context),
          fd_(fd),
          buckets_(context.terms.searchTerms.size()),
          examiner_(context),
          splitter_(inputs.source) {
        if (context.collect) collected_.resize(buckets_.size());
        workerCount_ = threads <= 1 ? 0 : threads;
        // One buffer per worker and one for the chunk being merged.
        slots_ = std::vector<ChunkSlot>(workerCount_ + 1);
    }

    FastRun(const FastRun&) = delete;
    FastRun& operator=(const FastRun&) = delete;

    ~FastRun() { shutDown(); }

    ScanOutcome run();

private:
    void work();
    void shutDown();
    // Reads chunk `index` into `slot` and examines the lines it holds whole.
    void fill(ChunkSlot& slot, std::int64_t index, LineExaminer& examiner);
    // Takes the chunk's lines into the run in file order. False when the result limit stopped it.
    bool merge(ChunkSlot& slot, std::int64_t chunkOffset, std::size_t from);
    // Tests the run's own record_ (a line cut by chunk ends or a chunk's first line).
    bool examineOwn(std::int64_t lineStart);
    // Counts and files hit `i` of `hits`; false (and nothing filed) once the limit is reached.
    bool admit(ChunkHits& hits, std::size_t i);
    void saveResume(std::int64_t lineStart, bool autoStopped);
    std::size_t startIndex(std::int64_t index) const { return index == 0 ? runFrom_ : 0; }

    const ScanInputs& inputs_;
    SearchState& state_;
    const std::int64_t chunkSize_;
    const std::function<void(std::int64_t)>& onChunk_;
    const ExamineContext& context_;
    const int fd_;
    std::int64_t runStart_ = 0;
    std::size_t runFrom_ = 0;

    std::vector<std::string> buckets_;
    std::vector<std::vector<RankedHit>> collected_;
    LineExaminer examiner_;
    LineSplitter splitter_;
    DumpRecord record_;
    ChunkHits own_;
    bool carrying_ = false;
    std::int64_t carryStart_ = 0;
    std::int64_t limitLine_ = 0;

    // The pool. Guarded by mutex_: slot states and indexes, next_, last_, quit_.
    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable readyCv_;
    std::vector<ChunkSlot> slots_;
    std::int64_t next_ = 0;
    // Index of the first chunk known to end the file; no worker reads past it.
    std::int64_t last_ = INT64_MAX;
    bool quit_ = false;
    std::atomic<bool> cancel_{false};
    unsigned workerCount_ = 0;
    std::vector<std::thread> workers_;
};

void FastRun::shutDown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    cancel_.store(true, kRelaxed);
    workCv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void FastRun::work() {
    LineExaminer examiner(context_);
    std::unique_lock<std::mutex> lock(mutex_);
    const auto slotCount = static_cast<std::int64_t>(slots_.size());
    for (;;) {
        workCv_.wait(lock, [&] {
            return quit_ || (next_ <= last_ &&
                             slots_[static_cast<std::size_t>(next_ % slotCount)].state == ChunkSlot::State::Free);
        });
        if (quit_) return;
        const std::int64_t index = next_++;
        ChunkSlot& slot = slots_[static_cast<std::size_t>(index % slotCount)];
        slot.state = ChunkSlot::State::Busy;
        slot.index = index;
        lock.unlock();
        fill(slot, index, examiner);
        lock.lock();
        slot.state = ChunkSlot::State::Ready;
        if (slot.error || slot.got < static_cast<std::size_t>(chunkSize_)) last_ = std::min(last_, index);
        readyCv_.notify_all();
    }
}

void FastRun::fill(ChunkSlot& slot, std::int64_t index, LineExaminer& examiner) {
    slot.hits.clear();
    slot.error = nullptr;
    slot.got = 0;
    slot.firstLineFeed = kNoLineFeed;
    try {
        const auto size = static_cast<std::size_t>(chunkSize_);
        // Not value-initialised: every byte used is read first.
        if (!slot.buffer) slot.buffer.reset(new char[size]);
        char* const data = slot.buffer.get();
        const std::int64_t offset = runStart_ + index * chunkSize_;
        const std::size_t from = startIndex(index);
        const bool caseSen = inputs_.csen_search != nullptr && inputs_.csen_search->load(kRelaxed);
        // The whole lines read so far but not yet examined start here.
        std::size_t cursor = 0;
        // Read in pieces and examine each piece's lines while they are still in the cache.
        while (slot.got < size) {
            const std::size_t want = std::min(kReadPiece, size - slot.got);
            const std::size_t got = readAt(fd_, data + slot.got, want, offset + static_cast<std::int64_t>(slot.got));
            const std::size_t begin = std::max(from, slot.got);
            slot.got += got;
            if (slot.firstLineFeed == kNoLineFeed && begin < slot.got) {
                const void* first = std::memchr(data + begin, '\n', slot.got - begin);
                if (first != nullptr) {
                    slot.firstLineFeed = static_cast<std::size_t>(static_cast<const char*>(first) - data);
                    slot.lastLineFeed = slot.firstLineFeed;
                    cursor = slot.firstLineFeed + 1;
                }
            }
            if (slot.firstLineFeed != kNoLineFeed && cursor < slot.got) {
                const void* last = ::memrchr(data + cursor, '\n', slot.got - cursor);
                if (last != nullptr) {
                    slot.lastLineFeed = static_cast<std::size_t>(static_cast<const char*>(last) - data);
                    examiner.examineLines(data, cursor, slot.lastLineFeed + 1, offset, caseSen, kResultLimit + 1,
                                          slot.hits, cancel_);
                    cursor = slot.lastLineFeed + 1;
                }
            }
            // With more hits than the limit the run ends inside this chunk: the rest is never needed.
            if (got < want || slot.hits.hits.size() > kResultLimit || cancel_.load(kRelaxed)) break;
        }
    } catch (...) {
        slot.error = std::current_exception();
    }
}

ScanOutcome FastRun::run() {
    const bool resume = state_.resumeSearch.load(kRelaxed);
    runStart_ = resume ? state_.LastMFP.load(kRelaxed) : 0;
    runFrom_ = resume ? state_.LastMCI.load(kRelaxed) : 0;
    state_.MagFilePos.store(runStart_, kRelaxed);
    try {
        for (unsigned i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads (none: the calling thread alone) give the same results.
    }

    const auto slotCount = static_cast<std::int64_t>(slots_.size());
    for (std::int64_t index = 0;; ++index) {
        const std::int64_t chunkOffset = runStart_ + index * chunkSize_;
        state_.MagFilePos.store(chunkOffset, kRelaxed);
        if (onChunk_) onChunk_(chunkOffset);
        ChunkSlot& slot = slots_[static_cast<std::size_t>(index % slotCount)];
        if (workers_.empty()) {
            fill(slot, index, examiner_);
        } else {
            std::unique_lock<std::mutex> lock(mutex_);
            readyCv_.wait(lock, [&] { return slot.state == ChunkSlot::State::Ready && slot.index == index; });
        }
        if (slot.error) std::rethrow_exception(slot.error);
        const bool underLimit = merge(slot, chunkOffset, startIndex(index));
        const std::size_t got = slot.got;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.state = ChunkSlot::State::Free;
            slot.index = -1;
        }
        workCv_.notify_all();

        if (!underLimit) {
            saveResume(limitLine_, true);
            break;
        }
        if (got < static_cast<std::size_t>(chunkSize_)) {
            if (carrying_) {
                carrying_ = false;
                splitter_.finish(record_);
                if (!examineOwn(carryStart_)) {
                    saveResume(limitLine_, true);
                    break;
                }
            }
            saveResume(chunkOffset + static_cast<std::int64_t>(got), false);
            break;
        }
        if (inputs_.stop_search != nullptr && inputs_.stop_search->load(kRelaxed)) {
            saveResume(carrying_ ? carryStart_ : chunkOffset + chunkSize_, false);
            break;
        }
    }
    shutDown();
    slots_.clear();

    ScanOutcome outcome;
    if (state_.ResultCnt.load(kRelaxed) == 0) return outcome;
    std::size_t length = 0;
    for (const std::string& bucket : buckets_) length += bucket.size();
    std::string page;
    page.reserve(length);
    for (std::string& bucket : buckets_) {
        page += bucket;
        std::string().swap(bucket);
    }
    outcome.page = std::move(page);
    for (auto& bucket : collected_) {
        for (RankedHit& hit : bucket) outcome.hits.push_back(std::move(hit));
    }
    return outcome;
}

bool FastRun::merge(ChunkSlot& slot, std::int64_t chunkOffset, std::size_t from) {
    const char* data = slot.buffer.get();
    if (slot.firstLineFeed == kNoLineFeed) {
        if (from < slot.got) {
            if (!carrying_) {
                carrying_ = true;
                carryStart_ = chunkOffset + static_cast<std::int64_t>(from);
                splitter_.begin(record_);
            }
            splitter_.feed(std::string_view(data + from, slot.got - from), record_);
        }
        return true;
    }
    // The chunk's first line, possibly begun in earlier chunks.
    const std::string_view head(data + from, slot.firstLineFeed - from);
    std::int64_t lineStart = chunkOffset + static_cast<std::int64_t>(from);
    if (carrying_) {
        carrying_ = false;
        lineStart = carryStart_;
        splitter_.feed(head, record_);
        splitter_.finish(record_);
    } else {
        splitLine(inputs_.source, head, record_);
    }
    if (!examineOwn(lineStart)) return false;
    for (std::size_t i = 0; i < slot.hits.hits.size(); ++i) {
        if (!admit(slot.hits, i)) return false;
    }
    // The line that the chunk's end cuts.
    const std::size_t tail = slot.lastLineFeed + 1;
    if (tail < slot.got) {
        carrying_ = true;
        carryStart_ = chunkOffset + static_cast<std::int64_t>(tail);
        splitter_.begin(record_);
        splitter_.feed(std::string_view(data + tail, slot.got - tail), record_);
    }
    return true;
}

bool FastRun::examineOwn(std::int64_t lineStart) {
    const bool caseSen = inputs_.csen_search != nullptr && inputs_.csen_search->load(kRelaxed);
    const int score = examiner_.test(record_, caseSen);
    if (score <= 0) return true;
    own_.clear();
    examiner_.emit(record_, score, lineStart, own_);
    return admit(own_, 0);
}

bool FastRun::admit(ChunkHits& hits, std::size_t i) {
    const ChunkHit& hit = hits.hits[i];
    if (state_.ResultCnt.load(kRelaxed) >= kResultLimit) {
        limitLine_ = hit.lineStart;
        return false;
    }
    state_.ResultCnt.fetch_add(1, kRelaxed);
    const std::size_t index = buckets_.size() - static_cast<std::size_t>(hit.score);
    buckets_[index].append(hits.fragments, hit.fragmentBegin, hit.fragmentEnd - hit.fragmentBegin);
    if (!collected_.empty()) collected_[index].push_back(std::move(hits.collected[i]));
    return true;
}

void FastRun::saveResume(std::int64_t lineStart, bool autoStopped) {
    const std::int64_t chunkOffset = runStart_ + (lineStart - runStart_) / chunkSize_ * chunkSize_;
    state_.LastMFP.store(chunkOffset, kRelaxed);
    state_.LastMCI.store(static_cast<std::uint32_t>(lineStart - chunkOffset), kRelaxed);
    state_.autoStopped.store(autoStopped, kRelaxed);
}

ScanOutcome fastWithBoundary(std::string_view query, const ScanInputs& inputs, SearchState& state,
                             ScanMessages& messages, const ScanTuning& tuning, unsigned threads, bool collect) {
    const FileHandle file(inputs.dumpPath);
    if (!file.regular()) {
        // Pipes, devices, directories and unopenable paths: the plain scan's sequential reads.
        if (collect) return runPlainScanCollect(query, inputs, state, messages, tuning);
        return ScanOutcome{runPlainScan(query, inputs, state, messages, tuning), {}};
    }
    state.ResultCnt.store(0, kRelaxed);
    std::string failure;
    try {
        QueryTerms terms = parseQueryTerms(query);
        if (!terms.valid()) {
            failure = "Invalid search query!";
        } else {
            const ExamineContext context(inputs.source, inputs.cat_checked, std::move(terms), inputs.cacheBase,
                                         collect);
            FastRun run(inputs, state, tuning, context, file.fd(), scanThreadCount(threads));
            return run.run();
        }
    } catch (const std::exception& error) {
        state.ResultCnt.store(0, kRelaxed);
        failure = error.what();
    }
    messages.showError(failure);
    return {};
}

}  // namespace

unsigned scanThreadCount(unsigned threads) {
    if (threads != 0) return std::min(threads, kMaxRequestedThreads);
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMaxScanThreads);
}

std::optional<std::string> runFastScan(std::string_view query, const ScanInputs& inputs, SearchState& state,
                                       ScanMessages& messages, const ScanTuning& tuning, unsigned threads) {
    return fastWithBoundary(query, inputs, state, messages, tuning, threads, false).page;
}

ScanOutcome runFastScanCollect(std::string_view query, const ScanInputs& inputs, SearchState& state,
                               ScanMessages& messages, const ScanTuning& tuning, unsigned threads) {
    return fastWithBoundary(query, inputs, state, messages, tuning, threads, true);
}

}  // namespace tarnwick
