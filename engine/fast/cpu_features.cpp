/*
 * Turns the TARNWICK_KERNEL setting and the processor's abilities into one kernel, held in a
 * function-local static, so changing the environment after the first search has no effect.
 */
#include "engine/fast/cpu_features.h"

#include <cstdlib>
#include <cstring>

namespace tarnwick {

bool cpuHasAvx2() {
#ifdef TARNWICK_X86
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::optional<Kernel> chooseKernel(const char* setting, bool hasAvx2) {
    const Kernel best = hasAvx2 ? Kernel::Avx2 : Kernel::Portable;
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "avx2") == 0) return best;
    if (std::strcmp(setting, "portable") == 0) return Kernel::Portable;
    return std::nullopt;
}

std::optional<std::string> kernelSettingError(const char* setting) {
    // The setting alone decides whether a kernel comes back, so false serves here on any
    // processor. Null yields a kernel, so the message is built only from a non-null setting.
    if (chooseKernel(setting, false)) return std::nullopt;
    return "TARNWICK_KERNEL=" + std::string(setting) + " names no kernel: use portable or avx2, or leave it unset";
}

Kernel activeKernel() {
    static const Kernel kernel =
        runnableKernel(chooseKernel(std::getenv("TARNWICK_KERNEL"), cpuHasAvx2()).value_or(Kernel::Avx2));
    return kernel;
}

Kernel runnableKernel(Kernel wanted) {
    return wanted == Kernel::Avx2 && !cpuHasAvx2() ? Kernel::Portable : wanted;
}

}  // namespace tarnwick
