/*
 * Turns a signal into an ordinary window close, with no toolkit code run inside a signal handler.
 * The handler sets a flag and writes one byte to a pipe; the notifier on the other end wakes in
 * the event loop and closes the windows there. The pipe must exist before the handlers are
 * installed.
 */
#include "app/close_on_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

namespace {

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A handler may only write to a pipe; the event loop reads the other end. Both ends stay open for
// the life of the process.
int wakeFds[2] = {-1, -1};
volatile sig_atomic_t signalled = 0;

extern "C" void closeRequested(int signal) {
    if (signalled != 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        // The signal is blocked while its handler runs, so this one takes effect as the handler
        // returns.
        raise(signal);
        return;
    }
    signalled = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFds[1], &byte, 1);
}

}  // namespace

void closeWindowsOnSignal() {
    if (pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
        char byte = 0;
        while (read(wakeFds[0], &byte, 1) > 0) {}
        notifier->setEnabled(false);
        QApplication::closeAllWindows();
    });
    struct sigaction action {};
    action.sa_handler = closeRequested;
    sigemptyset(&action.sa_mask);
    // Each run of the handler blocks all three signals, so SIGINT cannot cut in between the test
    // of signalled and its setting.
    for (int signal : kCloseSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kCloseSignals) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}
