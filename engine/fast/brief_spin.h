#pragma once

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarnwick {

// How long a thread looks at a condition before it sleeps on it. Waking a sleeping thread costs
// a millisecond and more on a virtual machine whose idle cores halt, while the units of a scan
// come every few hundred microseconds.
inline constexpr std::chrono::microseconds kBriefSpin{300};

// Polls `holds` until it is true or kBriefSpin has passed; returns its last value. A hint only:
// the caller still waits on its condition variable when it returns false.
template <typename Condition>
bool spinBriefly(Condition&& holds) {
    const auto until = std::chrono::steady_clock::now() + kBriefSpin;
    for (unsigned round = 0;; ++round) {
        if (holds()) return true;
        if (round % 64 == 63) {
            if (std::chrono::steady_clock::now() >= until) return false;
            // Lets a thread that shares this core (the merge, the decompressor) go on.
            std::this_thread::yield();
        }
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
}

}  // namespace tarnwick
