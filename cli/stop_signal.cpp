#include "cli/stop_signal.h"

#include <signal.h>

#include <atomic>

#include "config/globals.h"

namespace {

// Only a lock-free atomic store is safe inside a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void requestStop(int) {
    GLOBALS::stop_search.store(true, std::memory_order_relaxed);
}

}  // namespace

namespace tarnwick {

void stopSearchOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace tarnwick
