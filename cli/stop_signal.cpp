#include "cli/stop_signal.h"

#include <signal.h>

#include <atomic>

#include "config/globals.h"

namespace {

// Only a lock-free atomic operation is safe inside a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void requestStop(int signal) {
    if (!GLOBALS::stop_search.exchange(true, std::memory_order_relaxed)) return;
    // Asked twice: the signal is delivered again with its default action once this handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

}  // namespace

namespace tarnwick {

void stopSearchOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    // While one of them is handled the others wait, so two at once cannot both be taken as the first.
    for (int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal : kStopSignals) {
        // A hangup or termination ignored from the start (nohup) stays ignored.
        struct sigaction inherited {};
        if (signal != SIGINT && sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
        sigaddset(&handled, signal);
    }
    // One sent before the handlers were in place and held back by an inherited mask is taken now.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

}  // namespace tarnwick
