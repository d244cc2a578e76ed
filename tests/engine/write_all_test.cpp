#include "engine/scan/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tarnwick {
namespace {

// More than a pipe holds, so the writer sees short writes and waits for the reader.
TEST(EngineWriteAll, DeliversEveryByteThroughAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    const bool ok = writeAll(ends[1], bytes);
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(ok);
    EXPECT_EQ(received, bytes);
}

TEST(EngineWriteAll, ReportsADescriptorThatRefusesBytes) {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(writeAll(fd, "x"));
    close(fd);
    EXPECT_TRUE(writeAll(fd, ""));  // nothing to write touches no descriptor
}

}  // namespace
}  // namespace tarnwick
