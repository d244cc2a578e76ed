#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace tarnwick {

// The decoders the cursors of one positional decompressor share: at most `most` of them exist,
// so their memory stays within a budget whatever the number of cursors. A cursor claims one only
// around each call that decodes and keeps it between calls, until a cursor that finds none free
// takes it over; the cursor then starts its piece again (the bytes come out the same). Claims
// never wait on anything but other claims, and each claimed call ends without waiting, so the
// claim that decodes furthest back, which the scan's merge waits for, always gets a decoder: the
// waiting claims are served lowest output offset first, and once no decoder is in a call (their
// cursors wait for the merge), or one was left unused while the others were claimed many times,
// it is taken over.
template <typename Decoder>
class DecoderPool {
    struct Entry;

public:
    explicit DecoderPool(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}
    DecoderPool(const DecoderPool&) = delete;
    DecoderPool& operator=(const DecoderPool&) = delete;

    // A cursor's hold on a decoder; the pool outlives it.
    class Seat {
    public:
        Seat() = default;
        Seat(const Seat&) = delete;
        Seat& operator=(const Seat&) = delete;

    private:
        friend class DecoderPool;
        Entry* entry = nullptr;
    };

    // A decoder for one call of `seat`'s cursor, which decodes from output offset `position` on.
    // `kept` set: the decoder the seat had, as its last call left it; otherwise another one,
    // in whatever state its last user left it.
    Decoder& claim(Seat& seat, std::int64_t position, bool& kept) {
        std::unique_lock lock(mutex_);
        if (seat.entry != nullptr && seat.entry->owner == &seat) {
            seat.entry->busy = true;
            ++busy_;
            kept = true;
            return *seat.entry->decoder;
        }
        seat.entry = nullptr;
        const auto waiting = waiting_.insert(position);
        Entry* entry = nullptr;
        try {
            ready_.wait(lock, [&] { return *waiting_.begin() == position && (entry = pick()) != nullptr; });
        } catch (...) {
            // A new decoder could not be made: the next claim may go on.
            waiting_.erase(waiting);
            lock.unlock();
            ready_.notify_all();
            throw;
        }
        waiting_.erase(waiting);
        entry->owner = &seat;
        entry->busy = true;
        ++busy_;
        seat.entry = entry;
        kept = false;
        lock.unlock();
        // The next lowest claim may go on.
        ready_.notify_all();
        return *entry->decoder;
    }

    // The call of `seat` is done. `spent`: what its decoder holds is of no more use to the seat
    // (its piece ended), so any claim takes it first.
    void unclaim(Seat& seat, bool spent) {
        {
            const std::lock_guard lock(mutex_);
            Entry& entry = *seat.entry;
            entry.busy = false;
            --busy_;
            entry.spent = spent;
            entry.usedAt = ++calls_;
        }
        ready_.notify_all();
    }

    // A claim for the rest of a scope; `spent` as unclaim's, set before the scope ends.
    class Claim {
    public:
        Claim(DecoderPool& pool, Seat& seat, std::int64_t position)
            : pool_(pool), seat_(seat), decoder(pool.claim(seat, position, kept)) {}
        ~Claim() { pool_.unclaim(seat_, spent); }
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        DecoderPool& pool_;
        Seat& seat_;

    public:
        bool kept = false;
        Decoder& decoder;
        bool spent = false;
    };

    // `seat`'s cursor goes: its decoder is free.
    void leave(Seat& seat) {
        {
            const std::lock_guard lock(mutex_);
            if (seat.entry == nullptr || seat.entry->owner != &seat) return;
            seat.entry->owner = nullptr;
            seat.entry = nullptr;
        }
        ready_.notify_all();
    }

private:
    struct Entry {
        std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>();
        Seat* owner = nullptr;
        bool busy = false;
        bool spent = true;
        std::uint64_t usedAt = 0;
    };

    // A decoder its owner left unused while the others were claimed this many times (per decoder)
    // is taken over even while some are in calls.
    static constexpr std::uint64_t kUnusedCalls = 4;

    // The decoder for the lowest waiting claim (under the lock): a free one, a new one, one whose
    // piece ended, then the one unused longest, when it may be taken; null when none may.
    Entry* pick() {
        for (const auto& entry : entries_) {
            if (entry->owner == nullptr) return entry.get();
        }
        if (entries_.size() < most_) return entries_.emplace_back(std::make_unique<Entry>()).get();
        Entry* oldest = nullptr;
        for (const auto& entry : entries_) {
            if (entry->busy) continue;
            if (entry->spent) return entry.get();
            if (oldest == nullptr || entry->usedAt < oldest->usedAt) oldest = entry.get();
        }
        if (oldest != nullptr && (busy_ == 0 || calls_ - oldest->usedAt >= kUnusedCalls * most_)) return oldest;
        return nullptr;
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<Entry>> entries_;
    // The output offsets of the claims that wait.
    std::multiset<std::int64_t> waiting_;
    std::size_t busy_ = 0;
    // Calls done so far, for how long a decoder was left unused.
    std::uint64_t calls_ = 0;
};

// What a cursor does once another took its decoder over: starts its piece again at `begin`
// (`start()`) and decodes through `run(out, size)` to `position`, where it was, unless `failed()`.
// `run` moves `position` on.
template <typename Start, typename Run, typename Failed>
void decodeAgainTo(std::int64_t& position, std::int64_t begin, Start&& start, Run&& run, Failed&& failed) {
    const std::int64_t to = position;
    position = begin;
    start();
    char skipped[std::size_t{16} << 10];
    while (!failed() && position < to)
        run(skipped, static_cast<std::size_t>(std::min<std::int64_t>(sizeof skipped, to - position)));
}

}  // namespace tarnwick
