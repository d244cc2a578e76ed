#pragma once

#include <mutex>

#include "engine/fast/brief_spin.h"

namespace tarnwick {

// A mutex for short sections that many examiners enter: a thread that finds it held spins for a
// while (spinBriefly) before it sleeps, since a sleeping thread wakes a millisecond and more later
// on a virtual machine, while the holder leaves within microseconds.
class BriefLock {
public:
    void lock() {
        if (!spinBriefly([this] { return mutex_.try_lock(); })) mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

}  // namespace tarnwick
