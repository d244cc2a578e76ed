/*
 * Checks how the default number of scan threads is worked out from cgroup v2 quotas and the
 * thread's CPU affinity. The quota tests use literal text and a directory tree built in a
 * temporary place, so the host's own cgroup has no say in them. The last test does depend on the
 * machine: it narrows the affinity mask of the running thread and puts it back.
 */
#include "engine/scan/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using tarnwick::cgroupCpuLimit;
using tarnwick::cpuMaxLimit;

// The accepted form is strict: quota, one space, period and at most a newline. 150000 over 100000
// is 1.5 and gives 2; 1000 over 100000 still gives 1, never 0. Everything else, a zero or an
// overflowing number included, means no limit.
TEST(UsableCpus, CpuMaxIsTheQuotaOverThePeriodRoundedUp) {
    const struct {
        const char* text;
        std::optional<unsigned> cpus;
    } cases[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2u},
        {"150000 100000\n", 2u},
        {"50000 100000", 1u},
        {"1000 100000\n", 1u},
        {"1600000 100000\n", 16u},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"max", std::nullopt},
        {"200000", std::nullopt},
        {"200000 0\n", std::nullopt},
        {"0 100000\n", std::nullopt},
        {"-100000 100000\n", std::nullopt},
        {"2e5 100000\n", std::nullopt},
        {"200000  100000\n", std::nullopt},
        {"200000 100000 7\n", std::nullopt},
        {"abc def\n", std::nullopt},
        {"99999999999999999999999 1\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cpuMaxLimit(c.text), c.cpus) << '"' << c.text << '"';
}

TEST(UsableCpus, TheTightestQuotaOfTheGroupAndItsParentsCounts) {
    // Stands in for the cgroup mount. Group a/b sets no limit, so the expected 3 has to come from
    // its parent a, by 300000 over 100000.
    const tarnwick::support::TempDir root("cgroup");
    std::filesystem::create_directories(root.file("a/b/c"));
    root.write("cpu.max", "max 100000\n");
    root.write("a/cpu.max", "300000 100000\n");
    root.write("a/b/cpu.max", "max 100000\n");
    const std::string v1 = "4:memory:/x\n1:cpu:/a/b\n";
    const struct {
        std::string self;
        std::optional<unsigned> cpus;
    } cases[] = {
        {v1 + "0::/a/b/c\n", 3u},  // c has no cpu.max of its own
        {"0::/a/b\n", 3u},
        {"0::/a/b/\n", 3u},
        {"0::/\n", std::nullopt},
        {"0::/elsewhere\n", std::nullopt},
        {v1, std::nullopt},  // no cgroup v2 line
        {"0::/../a/b\n", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(cgroupCpuLimit(root.path(), c.self), c.cpus) << c.self;
    // A tighter limit further down wins over the parent's.
    root.write("a/b/cpu.max", "150000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root.path(), "0::/a/b/c\n"), 2u);
    // Now the levels allow 1, 3 and 2 CPUs from the root down, and the smallest wins, wherever it
    // stands.
    root.write("cpu.max", "100000 100000\n");
    EXPECT_EQ(cgroupCpuLimit(root.path(), "0::/a/b/c\n"), 1u);
}

// The mask of this thread decides, not the CPUs of the machine.
TEST(UsableCpus, TheDefaultCountIsTheAffinityMasksCpus) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2) GTEST_SKIP() << "needs two CPUs";
    cpu_set_t two;
    CPU_ZERO(&two);
    // Picks two CPUs out of the allowed ones, because CPUs 0 and 1 need not be among them.
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu) {
        if (CPU_ISSET(cpu, &before)) CPU_SET(cpu, &two);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const unsigned masked = tarnwick::defaultThreadCount();
    // The old mask returns before anything is compared, so a failed expectation cannot leave later
    // tests on two CPUs.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    const unsigned unmasked = tarnwick::defaultThreadCount();
    EXPECT_LE(unmasked, std::min<unsigned>(CPU_COUNT(&before), tarnwick::kMaxDefaultThreads));
    // Less than 2 only under a cgroup quota of one CPU, which the unmasked count shows too.
    EXPECT_EQ(masked, std::min(2u, unmasked));
}

}  // namespace
