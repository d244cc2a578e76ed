#pragma once

// What the processor offers the fast scan's wide kernels, and which kernel the scan uses. The wide
// kernels are compiled only where TARNWICK_X86 is defined, each with its own target attribute, and
// run only after cpuHasAvx2() said yes.

#if defined(__x86_64__) || defined(__i386__)
#define TARNWICK_X86 1
#endif

#include <optional>
#include <string>

namespace tarnwick {

// The kernels of the byte searches. Every kernel gives the same answers as Portable, which runs on
// any processor.
enum class Kernel { Portable, Avx2 };

// True when this processor runs AVX2 code and this build holds the AVX2 kernels.
bool cpuHasAvx2();

// The kernel a value of TARNWICK_KERNEL asks for: unset (null) or empty, the best one the processor
// runs; "portable"; "avx2" (Portable on a processor without it). Nothing for any other value.
std::optional<Kernel> chooseKernel(const char* setting, bool hasAvx2);

// Why the programs refuse to start with this TARNWICK_KERNEL value; nothing when it names a kernel.
std::optional<std::string> kernelSettingError(const char* setting);

// The kernel every search of the fast scan uses, chosen from TARNWICK_KERNEL and the processor
// once per process. A value that names no kernel, which the programs refuse before any scan, gives
// the best one.
Kernel activeKernel();

// `wanted` where the processor runs it, else Portable.
Kernel runnableKernel(Kernel wanted);

}  // namespace tarnwick
