#include "engine/reader/pieces/parallel_decode_reader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "engine/fast/brief_spin.h"
#include "engine/reader/decompressing_reader.h"
#include "engine/reader/open_dump.h"
#include "engine/reader/pieces/held_piece.h"

namespace tarnwick {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
// Output a worker decodes between two looks at the stop flag.
constexpr std::size_t kDecodeStep = std::size_t{1} << 20;
constexpr const char* kStuck = "the compressed data cannot be decoded";
// Joins tried for one piece: each decodes it again from its start, so input full of false piece
// starts ends as damage instead of taking quadratic time.
constexpr int kMaxJoins = 64;

unsigned workerCount(unsigned threads, const PieceDecoder& decoder) {
    unsigned count = decodeThreadCount(threads);
    const std::size_t memory = decoder.streamMemory();
    if (memory > 0)
        count =
            static_cast<unsigned>(std::min<std::size_t>(count, std::max<std::size_t>(1, kStreamMemoryBudget / memory)));
    return count;
}
}  // namespace

// One piece on its way from the finder to the reading thread. `piece` and `charge` are fixed once
// it is queued; the rest is written by the thread decoding it and read by the reading thread after
// `decoded` was seen set under the mutex.
struct ParallelDecodeReader::Slot {
    std::unique_ptr<Piece> piece;
    std::size_t charge = 0;
    // Set under the mutex; atomic so that the reading thread may look at it before it sleeps.
    std::atomic<bool> decoded{false};
    // The output bytes made so far, for the reading thread to take while the piece decodes; and
    // whether it waits for more of them.
    std::atomic<std::size_t> ready{0};
    std::atomic<bool> watched{false};
    std::unique_ptr<char[]> output;
    std::size_t capacity = 0;
    std::size_t produced = 0;
    // How the decoding went so far: `ended` unless it stopped at the reserve.
    PieceRead last;
    // The decoding itself when it stopped at the reserve; the reading thread goes on with it.
    std::unique_ptr<PieceStream> rest;

    // Takes in one step of `rest`: a step that made nothing and did not end is stuck, and a step that
    // ended drops `rest` and becomes `last`.
    void settle(PieceRead step) {
        if (!step.ended && step.produced == 0) {
            step.ended = true;
            step.damage = kStuck;
        }
        if (step.ended) {
            rest.reset();
            last = std::move(step);
        }
    }
};

// The slot the reading thread hands out.
struct ParallelDecodeReader::Head {
    std::shared_ptr<Slot> slot;
    std::size_t position = 0;
    // The slot was seen decoded: its output, `last` and `rest` are final.
    bool whole = false;
    // Where the piece's output begins in the data.
    std::int64_t outputBegin = 0;
    // Of a checked piece larger than its buffer: what the reading thread decoded after it before
    // giving any of it, and how much of that was given.
    std::vector<char> held;
    std::size_t heldAt = 0;
};

ParallelDecodeReader::ParallelDecodeReader(std::unique_ptr<PieceFinder> finder, std::unique_ptr<PieceDecoder> decoder,
                                           unsigned threads, std::size_t memoryBudget, unsigned piecesPerWorker)
    : finder_(std::move(finder)),
      decoder_(std::move(decoder)),
      workers_(workerCount(threads, *decoder_)),
      maxInFlight_(std::size_t{piecesPerWorker} * workers_ + 2),
      budget_(memoryBudget),
      shelf_(memoryBudget) {}

ParallelDecodeReader::~ParallelDecodeReader() {
    halt();
    for (std::thread& thread : threads_) thread.join();
}

void ParallelDecodeReader::interrupt() {
    interrupted_.store(true, kRelaxed);
    halt();
}

void ParallelDecodeReader::halt() {
    {
        const std::lock_guard lock(mutex_);
        stopping_.store(true, kRelaxed);
    }
    decoded_.notify_all();
    work_.notify_all();
    room_.notify_all();
    finder_->interrupt();
}

void ParallelDecodeReader::start() {
    if (started_) return;
    started_ = true;
    threads_.reserve(workers_ + 1);
    threads_.emplace_back([this] { findPieces(); });
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { decodePieces(); });
}

void ParallelDecodeReader::findPieces() {
    for (;;) {
        std::unique_ptr<Piece> piece;
        try {
            piece = finder_->next();
        } catch (const std::bad_alloc&) {
            piece = std::make_unique<Piece>();
            piece->damage = "out of memory";
        }
        std::unique_lock lock(mutex_);
        if (piece == nullptr || stopping_.load(kRelaxed)) break;
        if (dropping_) {
            const bool stop = dropStop_ != nullptr && dropStop_->load(kRelaxed);
            if (!stop && piece->damage.empty() && piece->outputSize >= 0 && piece->outputSize <= dropAhead_) {
                dropAhead_ -= piece->outputSize;
                dropped_ += piece->outputSize;
                consumed_.store(piece->inputEnd, kRelaxed);
                continue;
            }
            dropping_ = false;
            room_.notify_all();
        }
        auto slot = std::make_shared<Slot>();
        slot->charge = piece->input.size() + piece->outputReserve + piece->decoderMemory;
        // An empty pipeline takes any piece, so that one larger than the budget still goes through.
        room_.wait(lock, [&] {
            return stopping_.load(kRelaxed) || slots_.empty() ||
                   (slots_.size() < maxInFlight_ && charged_ + slot->charge <= budget_);
        });
        if (stopping_.load(kRelaxed)) break;
        charged_ += slot->charge;
        slot->piece = std::move(piece);
        const bool damaged = !slot->piece->damage.empty();
        slot->decoded = damaged;
        slots_.push_back(slot);
        if (damaged) break;
        queue_.push_back(std::move(slot));
        // The reading thread may wait for a first piece.
        const bool first = slots_.size() == 1;
        lock.unlock();
        work_.notify_one();
        if (first) decoded_.notify_all();
    }
    {
        const std::lock_guard lock(mutex_);
        finderEnded_ = true;
        dropping_ = false;
    }
    decoded_.notify_all();
    room_.notify_all();
}

void ParallelDecodeReader::decodePieces() {
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_.load(kRelaxed) || !queue_.empty(); });
            if (stopping_.load(kRelaxed)) return;
            slot = std::move(queue_.front());
            queue_.pop_front();
        }
        decodeSlot(*slot);
        {
            const std::lock_guard lock(mutex_);
            slot->decoded = true;
            // The slot's memory goes with the reading thread's release, not whenever this thread
            // comes back.
            slot.reset();
        }
        decoded_.notify_all();
    }
}

void ParallelDecodeReader::decodeSlot(Slot& slot) {
    try {
        std::unique_ptr<PieceStream> stream = decoder_->open(*slot.piece);
        const std::size_t reserve = slot.piece->outputReserve;
        if (reserve > 0) slot.output = shelf_.take(reserve, slot.capacity);
        PieceRead step;
        while (slot.produced < reserve && !stopping_.load(kRelaxed)) {
            step = stream->read(slot.output.get() + slot.produced, std::min(reserve - slot.produced, kDecodeStep));
            slot.produced += step.produced;
            slot.ready.store(slot.produced);
            // Seen under the mutex by a reader that waits, so that the wake-up cannot pass it by.
            if (slot.watched.load()) {
                { const std::lock_guard lock(mutex_); }
                decoded_.notify_all();
            }
            if (step.ended) break;
            if (step.produced == 0) {
                step.ended = true;
                step.damage = kStuck;
                break;
            }
        }
        if (!step.ended) slot.rest = std::move(stream);
        slot.last = std::move(step);
    } catch (const std::bad_alloc&) {
        slot.rest.reset();
        slot.last = PieceRead{};
        slot.last.ended = true;
        slot.last.damage = "out of memory";
    }
}

void ParallelDecodeReader::release(Slot& slot) {
    shelf_.give(std::move(slot.output), slot.capacity);
    {
        const std::lock_guard lock(mutex_);
        charged_ -= slot.charge;
    }
    room_.notify_all();
}

void ParallelDecodeReader::end(std::string damage) {
    ended_ = true;
    if (!interrupted_.load(kRelaxed)) (damage.starts_with(kRefusalStart) ? refusal_ : damage_) = std::move(damage);
    head_.reset();
    halt();
}

bool ParallelDecodeReader::takeHead() {
    const bool early = !decoder_->joins();
    const auto takeable = [early](const Slot& slot) {
        return slot.decoded.load() || (early && !slot.piece->checked && slot.ready.load(std::memory_order_acquire) > 0);
    };
    std::unique_lock lock(mutex_);
    while (!stopping_.load(kRelaxed) && !(slots_.empty() ? finderEnded_ : takeable(*slots_.front()))) {
        if (slots_.empty()) {
            decoded_.wait(lock, [&] { return stopping_.load(kRelaxed) || finderEnded_ || !slots_.empty(); });
            continue;
        }
        // Only this thread takes slots off the front, so the one looked at stays the front.
        const std::shared_ptr<Slot> front = slots_.front();
        lock.unlock();
        const bool took = spinBriefly([&] { return stopping_.load(kRelaxed) || takeable(*front); });
        lock.lock();
        if (took) continue;
        // Its decoding thread tells of its first bytes too.
        front->watched.store(true);
        decoded_.wait(lock, [&] { return stopping_.load(kRelaxed) || takeable(*front); });
        front->watched.store(false);
    }
    if (stopping_.load(kRelaxed) || slots_.empty()) {
        lock.unlock();
        end({});
        return false;
    }
    head_ = std::make_unique<Head>();
    head_->outputBegin = outputAt_;
    head_->slot = std::move(slots_.front());
    head_->whole = head_->slot->decoded.load();
    slots_.pop_front();
    // A place in flight came free (the head's memory stays charged until it is read).
    room_.notify_all();
    if (!head_->slot->piece->damage.empty()) {
        std::string damage = head_->slot->piece->damage;
        lock.unlock();
        end(std::move(damage));
        return false;
    }
    // Joined with the pieces after it until it decodes; when no join is left, the longest one
    // tried is the piece whose bytes and fault the data ends with.
    for (int joins = 0; head_->whole && head_->slot->last.mayBeCut && !head_->slot->last.damage.empty(); ++joins) {
        if (joins == kMaxJoins || !joinHead(lock)) head_->slot->last.mayBeCut = false;
    }
    if (!head_->slot->piece->checked) return true;
    lock.unlock();
    return holdHead();
}

bool ParallelDecodeReader::holdHead() {
    Slot& slot = *head_->slot;
    try {
        constexpr std::size_t kStep = std::size_t{1} << 20;
        const std::size_t room = kHeldPieceLimit > slot.produced ? kHeldPieceLimit - slot.produced : 0;
        std::vector<char>& held = head_->held;
        while (slot.rest != nullptr && held.size() < room) {
            if (stopping_.load(kRelaxed)) {
                end({});
                return false;
            }
            const std::size_t before = held.size();
            held.resize(before + std::min(kStep, room - before));
            PieceRead step = slot.rest->read(held.data() + before, held.size() - before);
            held.resize(before + step.produced);
            slot.settle(std::move(step));
        }
    } catch (const std::bad_alloc&) {
        end("out of memory");
        return false;
    }
    if (slot.rest == nullptr && !slot.last.damage.empty()) {
        // Nothing of it was given: the data ends where it begins.
        end(slot.last.damage);
        return false;
    }
    // Too large to hold: what follows is given as it decodes.
    if (slot.rest != nullptr) uncheckedFrom_ = head_->outputBegin;
    return true;
}

bool ParallelDecodeReader::joinHead(std::unique_lock<std::mutex>& lock) {
    decoded_.wait(lock, [&] { return stopping_.load(kRelaxed) || !slots_.empty() || finderEnded_; });
    if (stopping_.load(kRelaxed) || slots_.empty() || !slots_.front()->piece->damage.empty()) return false;
    std::shared_ptr<Slot> next = std::move(slots_.front());
    slots_.pop_front();
    room_.notify_all();
    // A thread that decodes it already finishes into a slot no one reads.
    const auto queued = std::find(queue_.begin(), queue_.end(), next);
    if (queued != queue_.end()) queue_.erase(queued);
    lock.unlock();
    auto joined = std::make_shared<Slot>();
    joined->charge = head_->slot->charge + next->charge;
    try {
        joined->piece = decoder_->join(*head_->slot->piece, *next->piece);
    } catch (const std::bad_alloc&) {
        joined->piece.reset();
    }
    if (joined->piece != nullptr) decodeSlot(*joined);
    lock.lock();
    if (joined->piece == nullptr) {
        charged_ -= next->charge;
        room_.notify_all();
        return false;
    }
    head_->slot = std::move(joined);
    return true;
}

void ParallelDecodeReader::awaitHead() {
    Slot& slot = *head_->slot;
    const std::size_t position = head_->position;
    const auto moved = [&] { return stopping_.load(kRelaxed) || slot.decoded.load() || slot.ready.load() > position; };
    if (!spinBriefly(moved)) {
        std::unique_lock lock(mutex_);
        slot.watched.store(true);
        decoded_.wait(lock, moved);
        slot.watched.store(false);
    }
    if (stopping_.load(kRelaxed)) {
        end({});
    } else if (slot.decoded.load() && slot.ready.load() <= position) {
        // Set after the decoding thread's last write to the slot.
        head_->whole = true;
    }
}

void ParallelDecodeReader::finishHead() {
    Slot& slot = *head_->slot;
    std::string damage = slot.last.damage;
    // Counts only when bytes from there on were given.
    const auto given = [&](std::int64_t from) { return from >= 0 && from < outputAt_ ? from : -1; };
    if (damage.empty()) {
        // Whatever this piece gave was checked by its end.
        uncheckedFrom_ = -1;
        damage = decoder_->inOrder(*slot.piece);
        if (!damage.empty()) uncheckedFrom_ = given(decoder_->inOrderDamageFrom(*slot.piece));
    } else if (slot.last.uncheckedFromData >= 0) {
        uncheckedFrom_ = given(slot.last.uncheckedFromData);
    } else if (!slot.piece->checked && slot.last.uncheckedFrom >= 0) {
        uncheckedFrom_ = head_->outputBegin + slot.last.uncheckedFrom;
    }
    consumed_.store(slot.piece->inputEnd, kRelaxed);
    release(slot);
    head_.reset();
    if (!damage.empty()) end(std::move(damage));
}

std::size_t ParallelDecodeReader::read(char* buffer, std::size_t size) {
    return readSome(buffer, size, false);
}

bool ParallelDecodeReader::awaitingFinder() {
    const std::lock_guard lock(mutex_);
    return !stopping_.load(kRelaxed) && !finderEnded_ && slots_.empty();
}

std::size_t ParallelDecodeReader::readArrived(char* buffer, std::size_t size, int waitMs, bool& stalled) {
    stalled = false;
    if (ended_) return 0;
    start();
    const std::size_t got = readSome(buffer, size, true);
    if (got > 0 || ended_) return got;
    {
        std::unique_lock lock(mutex_);
        if (!decoded_.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                               [&] { return stopping_.load(kRelaxed) || finderEnded_ || !slots_.empty(); })) {
            stalled = true;
            return 0;
        }
    }
    const std::size_t more = readSome(buffer, size, true);
    stalled = more == 0 && !ended_;
    return more;
}

std::size_t ParallelDecodeReader::readSome(char* buffer, std::size_t size, bool arrived) {
    if (ended_) return 0;
    start();
    std::size_t total = 0;
    while (total < size && !ended_) {
        if (head_ == nullptr && arrived && awaitingFinder()) break;
        if (head_ == nullptr && !takeHead()) break;
        Slot& slot = *head_->slot;
        if (!head_->whole) {
            const std::size_t ready = slot.ready.load(std::memory_order_acquire);
            if (head_->position < ready) {
                const std::size_t count = std::min(size - total, ready - head_->position);
                std::memcpy(buffer + total, slot.output.get() + head_->position, count);
                head_->position += count;
                total += count;
                outputAt_ += static_cast<std::int64_t>(count);
            } else {
                awaitHead();
            }
        } else if (head_->position < slot.produced) {
            const std::size_t count = std::min(size - total, slot.produced - head_->position);
            std::memcpy(buffer + total, slot.output.get() + head_->position, count);
            head_->position += count;
            total += count;
            outputAt_ += static_cast<std::int64_t>(count);
        } else if (head_->heldAt < head_->held.size()) {
            const std::size_t count = std::min(size - total, head_->held.size() - head_->heldAt);
            std::memcpy(buffer + total, head_->held.data() + head_->heldAt, count);
            head_->heldAt += count;
            total += count;
            outputAt_ += static_cast<std::int64_t>(count);
        } else if (slot.rest != nullptr) {
            if (stopping_.load(kRelaxed)) {
                end({});
                break;
            }
            PieceRead step;
            try {
                step = slot.rest->read(buffer + total, size - total);
            } catch (const std::bad_alloc&) {
                step.ended = true;
                step.damage = "out of memory";
            }
            total += step.produced;
            outputAt_ += static_cast<std::int64_t>(step.produced);
            slot.settle(std::move(step));
        } else {
            finishHead();
        }
    }
    return total;
}

std::int64_t ParallelDecodeReader::skip(std::int64_t count, const std::atomic<bool>* stop) {
    if (started_ || ended_ || count <= 0) return DumpReader::skip(count, stop);
    {
        const std::lock_guard lock(mutex_);
        dropAhead_ = count;
        dropStop_ = stop;
        dropping_ = true;
    }
    start();
    std::int64_t passed = 0;
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return !dropping_ || stopping_.load(kRelaxed); });
        passed = dropped_;
    }
    outputAt_ += passed;
    return passed + DumpReader::skip(count - passed, stop);
}

}  // namespace tarnwick
