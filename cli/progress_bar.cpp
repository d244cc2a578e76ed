/*
 * Runs a thread that redraws one terminal line from the search's atomic counters until the
 * destructor ends it. The mutex guards done_, and the condition variable cuts the pause between
 * two draws short, so the end of a search need not wait out the interval.
 */
#include "cli/progress_bar.h"

#include <chrono>
#include <string>
#include <system_error>

#include "engine/scan/progress.h"
#include "engine/scan/write_all.h"

namespace tarnwick {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressBar::ProgressBar(const SearchState& state, const std::atomic<bool>& stopRequested, int fd)
    : state_(state), stopRequested_(stopRequested), fd_(fd) {
    try {
        thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
        // No thread to draw with: the search runs without the bar.
    }
}

ProgressBar::~ProgressBar() {
    // Without a thread nothing was drawn, so there is nothing to erase.
    if (!thread_.joinable()) return;
    {
        // Setting the flag under the mutex keeps it from falling between the loop's test and its
        // wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    // Joined before erasing, or a last draw could put the line back.
    thread_.join();
    writeAll(fd_, "\r\033[K");
}

void ProgressBar::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
        draw();
        wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; });
    }
}

void ProgressBar::draw() {
    std::string status;
    if (stopRequested_.load(std::memory_order_relaxed)) {
        status = "Stopping ...";  // the bar keeps its last value, as in the window
    } else {
        lastPercent_ = progressPercent(progressPosition(state_), state_.MagFileSize.load(std::memory_order_relaxed));
        status = "Searching: " + std::to_string(state_.ResultCnt.load(std::memory_order_relaxed)) + " hits";
    }
    // Rounds down: 50 percent fills 15 of 30 cells, 99 fills 29, so only 100 fills the bar.
    const int filled = lastPercent_ * kBarWidth / 100;
    std::string line = "\r[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '-');
    line += "] ";
    const std::string percent = std::to_string(lastPercent_);
    // Pads to three places, "7" getting two spaces; the percentage must not exceed three
    // characters, as the subtraction is unsigned.
    line.append(3 - percent.size(), ' ');
    line += percent;
    line += "%  ";
    line += status;
    line += "\033[K";
    writeAll(fd_, line);  // a closed terminal is no reason to stop the search
}

}  // namespace tarnwick
