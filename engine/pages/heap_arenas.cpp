#include "engine/pages/heap_arenas.h"

#include <cstddef>  // defines __GLIBC__ on the C library that has arenas

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarnwick {

namespace {
// Enough that the threads seldom wait on each other's allocations (they allocate per unit, never
// per line), few enough that freed buffers are found again.
constexpr int kHeapArenas = 2;
}  // namespace

void boundHeapArenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kHeapArenas);
#endif
}

}  // namespace tarnwick
