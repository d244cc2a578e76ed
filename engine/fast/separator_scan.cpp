/*
 * Lists where a line's separators lie, or its separators and double quotes, as ascending indexes
 * in an array of the caller's that must have room for `most` entries. The two public functions
 * only pick a kernel. The portable ones step from match to match; the AVX2 ones turn 64 bytes at a
 * time into a bit mask and read the matches off it, handing lines under 64 bytes to the portable
 * ones.
 */
#include "engine/fast/separator_scan.h"

#include <cstdint>
#include <cstring>

#include "engine/fast/quoted_specials.h"

#ifdef TARNWICK_X86
#include <immintrin.h>
#endif

namespace tarnwick {

namespace {

std::size_t findPortable(std::string_view line, char separator, std::size_t most, std::size_t* at) {
    std::size_t count = 0;
    std::size_t from = 0;
    while (count < most && from < line.size()) {
        const void* found = std::memchr(line.data() + from, separator, line.size() - from);
        if (found == nullptr) break;
        const auto index = static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
        at[count++] = index;
        from = index + 1;
    }
    return count;
}

std::size_t specialsPortable(std::string_view line, std::size_t from, char separator, std::size_t most,
                             std::size_t* at) {
    std::size_t count = 0;
    // With no match left nextSpecial returns the line's size, or `from` itself when that lies
    // beyond it, so the index test ends the walk in both cases.
    for (std::size_t i = nextSpecial(line, from, separator); i < line.size() && count < most;
         i = nextSpecial(line, i + 1, separator)) {
        at[count++] = i;
    }
    return count;
}

#ifdef TARNWICK_X86

// The bits of the 32 bytes at `at` that equal `wanted`.
__attribute__((target("avx2"), always_inline)) inline std::uint32_t equalBits(const char* at, __m256i wanted) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // The cast to unsigned matters: a match in byte 31 makes the movemask result negative, and
    // widening that to 64 bits would set the whole upper half of a caller's mask.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, wanted)));
}

__attribute__((target("avx2,bmi"))) std::size_t findAvx2(std::string_view line, char separator, std::size_t most,
                                                         std::size_t* at) {
    const char* const data = line.data();
    const std::size_t size = line.size();
    // Shorter lines have no whole block; the last block of a longer one is the line's last 64
    // bytes, its bits below the bytes already seen dropped.
    if (size < 64) return findPortable(line, separator, most, at);
    const __m256i wanted = _mm256_set1_epi8(separator);
    std::size_t count = 0;
    for (std::size_t block = 0; block < size && count < most; block += 64) {
        const std::size_t from = block + 64 <= size ? block : size - 64;
        // After the shift bit 0 stands for byte `block`. With size 100 the second block is 64 and
        // the load starts at 36, so 28 bits already handled fall off. As block < size, the shift
        // stays below 64.
        std::uint64_t mask =
            (std::uint64_t{equalBits(data + from + 32, wanted)} << 32 | equalBits(data + from, wanted)) >>
            (block - from);
        // Clearing the lowest set bit each time yields the matches in ascending order.
        for (; mask != 0 && count < most; mask &= mask - 1) {
            at[count++] = block + static_cast<std::size_t>(__builtin_ctzll(mask));
        }
    }
    return count;
}

__attribute__((target("avx2,bmi"))) std::size_t specialsAvx2(std::string_view line, std::size_t from, char separator,
                                                             std::size_t most, std::size_t* at) {
    const char* const data = line.data();
    const std::size_t size = line.size();
    if (size < 64) return specialsPortable(line, from, separator, most, at);
    const __m256i wanted = _mm256_set1_epi8(separator);
    const __m256i quote = _mm256_set1_epi8('"');
    std::size_t count = 0;
    // Blocks count from `from`, not from a multiple of 64. With from 90 and size 100 the load
    // starts at 36 and the shift by 54 drops every match before 90; a `from` at or past the size
    // gives 0.
    for (std::size_t block = from; block < size && count < most; block += 64) {
        const std::size_t start = block + 64 <= size ? block : size - 64;
        const std::uint32_t low = equalBits(data + start, wanted) | equalBits(data + start, quote);
        const std::uint32_t high = equalBits(data + start + 32, wanted) | equalBits(data + start + 32, quote);
        std::uint64_t mask = (std::uint64_t{high} << 32 | low) >> (block - start);
        for (; mask != 0 && count < most; mask &= mask - 1) {
            at[count++] = block + static_cast<std::size_t>(__builtin_ctzll(mask));
        }
    }
    return count;
}

#endif

}  // namespace

std::size_t findSpecials(std::string_view line, std::size_t from, char separator, std::size_t most, std::size_t* at,
                         Kernel kernel) {
#ifdef TARNWICK_X86
    if (kernel == Kernel::Avx2) return specialsAvx2(line, from, separator, most, at);
#else
    (void)kernel;
#endif
    return specialsPortable(line, from, separator, most, at);
}

std::size_t findSeparators(std::string_view line, char separator, std::size_t most, std::size_t* at, Kernel kernel) {
#ifdef TARNWICK_X86
    if (kernel == Kernel::Avx2) return findAvx2(line, separator, most, at);
#else
    (void)kernel;
#endif
    return findPortable(line, separator, most, at);
}

}  // namespace tarnwick
