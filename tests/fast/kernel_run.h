#pragma once

#include <cstdlib>
#include <string_view>

#include "engine/fast/cpu_features.h"

namespace tarnwick {

// ctest runs the whole-scan comparisons once per kernel (TARNWICK_KERNEL=portable, avx2). True in
// the AVX2 run on a processor without AVX2, which has nothing to compare: its tests skip.
inline bool requestedKernelMissing() {
    const char* wanted = std::getenv("TARNWICK_KERNEL");
    return wanted != nullptr && std::string_view(wanted) == "avx2" && !cpuHasAvx2();
}

}  // namespace tarnwick
