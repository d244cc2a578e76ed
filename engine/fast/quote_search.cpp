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

__attribute__((target("avx2,bmi"))) std::size_t findInnerQuoteAvx2(const char* data, std::size_t from,
                                                                   std::size_t end) {
    if (from < end && innerAt(data, from, from, end)) return from;
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    // Positions p .. p+31 with their neighbours at p-1 and p+32 inside the range.
    std::size_t p = from + 1;
    for (; p + 33 <= end; p += 32) {
        const __m256i cur = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        const __m256i isQuote = _mm256_cmpeq_epi8(cur, quote);
        if (_mm256_testz_si256(isQuote, isQuote)) continue;
        const __m256i prev = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p - 1));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 1));
        const __m256i outer =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(prev, comma), _mm256_cmpeq_epi8(prev, lineFeed)),
                            _mm256_or_si256(_mm256_cmpeq_epi8(next, comma), _mm256_cmpeq_epi8(next, lineFeed)));
        const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(outer, isQuote)));
        if (bits != 0) return p + static_cast<std::size_t>(__builtin_ctz(bits));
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

std::size_t findInnerQuote(const char* data, std::size_t from, std::size_t end) {
#ifdef TARNWICK_X86
    // Called for every candidate quote: the choice is looked up once.
    static const bool avx2 = activeKernel() == Kernel::Avx2;
    if (avx2) return findInnerQuoteAvx2(data, from, end);
#endif
    return scanPlain(data, from, from, end);
}

}  // namespace tarnwick
