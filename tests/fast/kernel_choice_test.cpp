#include "engine/fast/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kernel_run.h"

namespace tarnwick {
namespace {

TEST(FastScanKernel, ChosenFromTheSettingAndTheProcessor) {
    struct Case {
        const char* setting;
        bool hasAvx2;
        Kernel kernel;
    };
    const Case cases[] = {
        {nullptr, true, Kernel::Avx2},     {nullptr, false, Kernel::Portable}, {"portable", true, Kernel::Portable},
        {"avx2", true, Kernel::Avx2},      {"avx2", false, Kernel::Portable},  {"", true, Kernel::Avx2},
        {"PORTABLE ", true, Kernel::Avx2},  // only the exact word forces it
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseKernel(c.setting, c.hasAvx2), c.kernel) << (c.setting ? c.setting : "unset") << c.hasAvx2;
}

// The run this process is part of uses the kernel its name says.
TEST(FastScanKernel, ActiveKernelFollowsTheEnvironment) {
    if (requestedKernelMissing()) GTEST_SKIP() << "this processor has no AVX2";
    const char* wanted = std::getenv("TARNWICK_KERNEL");
    EXPECT_EQ(activeKernel(), chooseKernel(wanted, cpuHasAvx2()));
    const std::string setting = wanted != nullptr ? wanted : "";
    if (setting == "portable") {
        EXPECT_EQ(activeKernel(), Kernel::Portable);
    } else if (setting == "avx2") {
        EXPECT_EQ(activeKernel(), Kernel::Avx2);
    }
}

}  // namespace
}  // namespace tarnwick
