#pragma once

// What the processor offers the fast scan's wide kernels, and which kernel the scan uses. The wide
// kernels are compiled only where TARNWICK_X86 is defined, each with its own target attribute, and
// run only after cpuHasAvx2() said yes.

#if defined(__x86_64__) || defined(__i386__)
#define TARNWICK_X86 1
#endif

namespace tarnwick {

// The kernels of the byte searches. Every kernel gives the same answers as Portable, which runs on
// any processor.
enum class Kernel { Portable, Avx2 };

// True when this processor runs AVX2 code and this build holds the AVX2 kernels.
bool cpuHasAvx2();

// The kernel for a value of TARNWICK_KERNEL (null when unset): "portable" forces the portable
// kernel; anything else asks for the best one the processor runs.
Kernel chooseKernel(const char* setting, bool hasAvx2);

// The kernel every search of the fast scan uses, chosen from TARNWICK_KERNEL and the processor
// once per process.
Kernel activeKernel();

// `wanted` where the processor runs it, else Portable.
Kernel runnableKernel(Kernel wanted);

}  // namespace tarnwick
