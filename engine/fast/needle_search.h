#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fast/cpu_features.h"

namespace tarnwick {

// A set of byte strings searched for all at once, with or without folding (a-z against A-Z only;
// every other byte, 0x80-0xFF included, compares exactly). Built once per run, then read-only and
// safe to share between threads. Without a kernel named, the set uses activeKernel().
class NeedleSet {
public:
    // Empty needles are dropped (they would match everywhere). `kernel` forces one (for tests and
    // benchmarks); Avx2 falls back to Portable where the processor lacks it.
    NeedleSet(const std::vector<std::string>& needles, bool caseSen);
    NeedleSet(const std::vector<std::string>& needles, bool caseSen, Kernel kernel);

    // Start of the first occurrence of any needle lying wholly inside [from, end) of `data`, or
    // `end` when there is none (or when the set is empty). Reads no byte outside [from, end).
    std::size_t find(const char* data, std::size_t from, std::size_t end) const;

    // True when some needle occurs in `text`.
    bool containsAny(std::string_view text) const { return find(text.data(), 0, text.size()) != text.size(); }

    bool empty() const { return needles_.empty(); }
    // The length of the longest needle.
    std::size_t longest() const { return maxLen_; }
    Kernel kernel() const { return kernel_; }

    struct Needle {
        // The bytes to compare with, letters lowered when folding.
        std::string bytes;
        // Per byte 0x20 where the byte is a folded letter, else 0: (hay | orMask) == bytes.
        std::string orMask;
    };

    // The first and last byte of a needle, and their folding masks, repeated across a vector.
    struct Probe {
        alignas(32) char first[32];
        alignas(32) char firstOr[32];
        alignas(32) char last[32];
        alignas(32) char lastOr[32];
        std::size_t lastOffset;
    };

private:
    // Only needles [first, last) take part.
    std::size_t findPlain(const char* data, std::size_t from, std::size_t end, std::size_t first = 0,
                          std::size_t last = static_cast<std::size_t>(-1)) const;
    std::size_t findAvx2(const char* data, std::size_t from, std::size_t end) const;
    bool matchesAt(const Needle& needle, const char* at) const;

    std::vector<Needle> needles_;
    std::vector<Probe> probes_;
    // Some probe folds a letter.
    bool foldsProbe_ = false;
    std::size_t maxLen_ = 0;
    std::size_t minLen_ = 0;
    Kernel kernel_ = Kernel::Portable;
};

}  // namespace tarnwick
