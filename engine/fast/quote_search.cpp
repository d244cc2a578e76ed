#include "engine/fast/quote_search.h"

#include <cstdint>

#ifdef TARNWICK_X86
#include <immintrin.h>
#endif

namespace tarnwick {

namespace {

bool isBoundary(char c) {
    return c == ',' || c == '\n';
}

bool innerAt(const char* data, std::size_t q, std::size_t from, std::size_t end) {
    if (data[q] != '"') return false;
    const bool leftInner = q > from && !isBoundary(data[q - 1]);
    const bool rightInner = q + 1 < end && !isBoundary(data[q + 1]);
    return leftInner && rightInner;
}

// Tests positions [scan, end) of the range [from, end).
std::size_t scanPlain(const char* data, std::size_t from, std::size_t scan, std::size_t end) {
    for (std::size_t q = scan; q < end; ++q) {
        if (innerAt(data, q, from, end)) return q;
    }
    return end;
}

#ifdef TARNWICK_X86

__attribute__((target("avx2"))) inline std::uint64_t mask64(__m256i lo, __m256i hi) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lo))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
}

// Quote and boundary bytes of 64 positions as bit masks, so that a quote's two neighbours are
// tested by shifting the boundary mask instead of loading the bytes again.
__attribute__((target("avx2,bmi"))) std::size_t findInnerQuoteAvx2(const char* data, std::size_t from,
                                                                   std::size_t end) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    // The left neighbour of `from` lies outside the range and counts as a boundary.
    std::uint64_t boundaryBefore = 1;
    std::size_t p = from;
    // Blocks p .. p+63 whose right neighbour p+64 is inside the range.
    for (; p + 65 <= end; p += 64) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32));
        const std::uint64_t quotes = mask64(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote));
        if (quotes == 0) {
            boundaryBefore = isBoundary(data[p + 63]) ? 1 : 0;
            continue;
        }
        const std::uint64_t boundaries =
            mask64(_mm256_or_si256(_mm256_cmpeq_epi8(lo, comma), _mm256_cmpeq_epi8(lo, lineFeed)),
                   _mm256_or_si256(_mm256_cmpeq_epi8(hi, comma), _mm256_cmpeq_epi8(hi, lineFeed)));
        const std::uint64_t leftBoundary = boundaries << 1 | boundaryBefore;
        const std::uint64_t rightBoundary =
            boundaries >> 1 | static_cast<std::uint64_t>(isBoundary(data[p + 64]) ? 1 : 0) << 63;
        const std::uint64_t inner = quotes & ~leftBoundary & ~rightBoundary;
        if (inner != 0) return p + static_cast<std::size_t>(__builtin_ctzll(inner));
        boundaryBefore = boundaries >> 63;
    }
    return scanPlain(data, from, p < end ? p : end, end);
}

#endif

}  // namespace

std::size_t findInnerQuote(const char* data, std::size_t from, std::size_t end, Kernel kernel) {
#ifdef TARNWICK_X86
    if (runnableKernel(kernel) == Kernel::Avx2) return findInnerQuoteAvx2(data, from, end);
#else
    (void)kernel;
#endif
    return scanPlain(data, from, from, end);
}

}  // namespace tarnwick
