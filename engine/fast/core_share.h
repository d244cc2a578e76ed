#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/fast/unit_buffer.h"

namespace tarnwick {

// The cores that the runs of one search over several dumps share. Each of those runs starts as many
// workers as there are cores; a worker holds a core while it takes units and gives it back once
// its run has no unit left, so the cores of a run that ends early go on to the runs still reading
// instead of idling while the slowest dump is read by its own share. Safe from any thread.
class CoreShare {
public:
    explicit CoreShare(unsigned cores) : cores_(cores), free_(static_cast<int>(cores)) {}
    CoreShare(const CoreShare&) = delete;
    CoreShare& operator=(const CoreShare&) = delete;

    unsigned cores() const { return cores_; }

    // Waits for a free core and holds it, with the worker buffer the core's last holder gave
    // back, if any, moved into `buffer` (a fresh buffer costs a fault per page); false, holding
    // none, once `cancel` is set (wake() then ends the wait).
    bool take(const std::atomic<bool>& cancel, UnitBuffer& buffer) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return cancel.load(std::memory_order_relaxed) || free_ > 0; });
        if (cancel.load(std::memory_order_relaxed)) return false;
        --free_;
        if (!buffers_.empty()) {
            buffer = std::move(buffers_.back());
            buffers_.pop_back();
        }
        return true;
    }
    // Gives back a core taken, with its worker's buffer for the next holder.
    void give(UnitBuffer&& buffer) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
            if (buffer) buffers_.push_back(std::move(buffer));
        }
        cv_.notify_one();
    }
    // Keeps `cores` from the examiners while a run that does not share (a compressed dump, its
    // decoder and examiners on threads of their own) reads beside them; give them back with
    // restore().
    void withhold(unsigned cores) {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_ -= static_cast<int>(cores);
    }
    void restore(unsigned cores) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            free_ += static_cast<int>(cores);
        }
        cv_.notify_all();
    }
    // Wakes every waiter to look at its flag again (set before the call).
    void wake() {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        cv_.notify_all();
    }

private:
    const unsigned cores_;
    std::mutex mutex_;
    std::condition_variable cv_;
    // Below 0 while more are withheld or held than there are.
    int free_;
    // At most one a core.
    std::vector<UnitBuffer> buffers_;
};

}  // namespace tarnwick
