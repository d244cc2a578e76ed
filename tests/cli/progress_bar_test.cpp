/*
 * Checks that a ProgressBar can be built and destroyed when no thread can be started, drawing
 * nothing, and that it draws once threads work again. The bar writes into a pipe, so the test can
 * tell whether it drew by reading one byte.
 */
#include "cli/progress_bar.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Makes every thread started while it lives ask for a stack no address space can hold.
class NoThreads {
public:
    NoThreads() {
        // The default attributes belong to the whole process, so they are saved here and put back
        // by the destructor.
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 52);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoThreads() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

TEST(CliProgressBar, WithoutAThreadTheRunGoesOnWithoutTheBar) {
    int fds[2];
    // Non-blocking, so that reading the empty pipe returns -1 at once instead of waiting.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    SearchState state;
    const std::atomic<bool> stop{false};
    {
        const NoThreads noThreads;
        try {
            // Proves that threads really fail here; otherwise the checks below would say nothing.
            std::thread probe([] {});
            probe.join();
            GTEST_SKIP() << "this system starts a thread even so";
        } catch (const std::system_error&) {}
        std::unique_ptr<ProgressBar> bar;
        EXPECT_NO_THROW(bar = std::make_unique<ProgressBar>(state, stop, fds[1]));
        bar.reset();
    }
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), -1) << "the bar drew without a thread";
    {
        // And with threads it draws as before.
        const ProgressBar bar(state, stop, fds[1]);
    }
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace tarnwick
