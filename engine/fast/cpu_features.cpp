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

Kernel chooseKernel(const char* setting, bool hasAvx2) {
    if (setting != nullptr && std::strcmp(setting, "portable") == 0) return Kernel::Portable;
    return hasAvx2 ? Kernel::Avx2 : Kernel::Portable;
}

Kernel activeKernel() {
    static const Kernel kernel = chooseKernel(std::getenv("TARNWICK_KERNEL"), cpuHasAvx2());
    return kernel;
}

Kernel runnableKernel(Kernel wanted) {
    return wanted == Kernel::Avx2 && !cpuHasAvx2() ? Kernel::Portable : wanted;
}

}  // namespace tarnwick
