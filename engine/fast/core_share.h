#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarnwick {

// The cores that the runs of one search over several dumps share. Each of those runs starts as many
// workers as there are cores; a worker holds a core while it takes units and gives it back once
// its run has no unit left, so the cores of a run that ends early go on to the runs still reading
// instead of idling while the slowest dump is read by its own share. Safe from any thread.
class CoreShare {
public:
    explicit CoreShare(unsigned cores) : cores_(cores), free_(cores) {}
    CoreShare(const CoreShare&) = delete;
    CoreShare& operator=(const CoreShare&) = delete;

    unsigned cores() const { return cores_; }

    // Waits for a free core and holds it; false, holding none, once `cancel` is set (wake() then
    // ends the wait).
    bool take(const std::atomic<bool>& cancel) {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return cancel.load(std::memory_order_relaxed) || free_ > 0; });
        if (cancel.load(std::memory_order_relaxed)) return false;
        --free_;
        return true;
    }
    // Gives back a core taken.
    void give() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
        }
        cv_.notify_one();
    }
    // Wakes every waiter to look at its cancel flag again (set before the call).
    void wake() {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        cv_.notify_all();
    }

private:
    const unsigned cores_;
    std::mutex mutex_;
    std::condition_variable cv_;
    unsigned free_;
};

}  // namespace tarnwick
