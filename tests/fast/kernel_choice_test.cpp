/*
 * Checks how the kernel setting and the processor's abilities combine into one kernel, first as a
 * pure choice over a table, then for the running process. The table passes the AVX2 flag as an
 * argument, so both outcomes are tested on any machine.
 */
#include "engine/fast/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kernel_run.h"

namespace tarnwick {
namespace {

TEST(FastScanKernel, ChosenFromTheSettingAndTheProcessor) {
    struct Case {
        const char* setting;
        bool hasAvx2;
        // No value means that the setting is refused.
        std::optional<Kernel> kernel;
    };
    const Case cases[] = {
        {nullptr, true, Kernel::Avx2},
        {nullptr, false, Kernel::Portable},
        {"", true, Kernel::Avx2},
        {"portable", true, Kernel::Portable},
        {"avx2", true, Kernel::Avx2},
        {"avx2", false, Kernel::Portable},
        // Only the exact words name a kernel; a typo must not quietly mean the best one.
        {"PORTABLE", true, std::nullopt},
        {"portable ", true, std::nullopt},
        {"avx", false, std::nullopt},
        {"best", true, std::nullopt},
    };
    for (const Case& c : cases) {
        // A null pointer must not be streamed as a C string, so an unset variable gets a word of
        // its own.
        const char* shown = c.setting ? c.setting : "unset";
        EXPECT_EQ(chooseKernel(c.setting, c.hasAvx2), c.kernel) << shown << c.hasAvx2;
        // An error must exist exactly when no kernel was chosen; avx2 without AVX2 support falls
        // back to Portable and is no error.
        EXPECT_EQ(kernelSettingError(c.setting).has_value(), !c.kernel.has_value()) << shown;
    }
    EXPECT_EQ(kernelSettingError("avx3"),
              "TARNWICK_KERNEL=avx3 names no kernel: use portable or avx2, or leave it unset");
}

// The run this process is part of uses the kernel its name says.
TEST(FastScanKernel, ActiveKernelFollowsTheEnvironment) {
    // Without this skip, an avx2 run on such a processor would choose Portable and fail the last
    // check below.
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const char* wanted = std::getenv("TARNWICK_KERNEL");
    EXPECT_EQ(activeKernel(), chooseKernel(wanted, cpuHasAvx2()).value_or(Kernel::Avx2));
    // Unset and empty both end up as "", for which neither fixed expectation below applies.
    const std::string setting = wanted != nullptr ? wanted : "";
    if (setting == "portable") {
        EXPECT_EQ(activeKernel(), Kernel::Portable);
    } else if (setting == "avx2") {
        EXPECT_EQ(activeKernel(), Kernel::Avx2);
    }
}

}  // namespace
}  // namespace tarnwick
