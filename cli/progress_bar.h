#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/scan/search_state.h"

namespace tarnwick {

// Draws the read position and the hit count on one terminal line every 250 ms while it lives, the
// way the window's status bar does ("Stopping ..." once a stop is pending). Meant for a terminal
// only; the caller decides (isatty). The destructor stops drawing and erases the line. When no
// thread can be started, nothing is drawn and nothing is thrown.
class ProgressBar {
public:
    ProgressBar(const SearchState& state, const std::atomic<bool>& stopRequested, int fd);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void loop();
    void draw();

    const SearchState& state_;
    const std::atomic<bool>& stopRequested_;
    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    int lastPercent_ = 0;
    std::thread thread_;
};

}  // namespace tarnwick
