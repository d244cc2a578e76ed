#include "engine/fast/needle_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNWICK_X86 1
#endif

namespace tarnwick {

namespace {

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

NeedleSet::Kernel NeedleSet::bestKernel() {
#ifdef TARNWICK_X86
    if (__builtin_cpu_supports("avx2")) return Kernel::Avx2;
#endif
    return Kernel::Plain;
}

NeedleSet::NeedleSet(const std::vector<std::string>& needles, bool caseSen)
    : NeedleSet(needles, caseSen, bestKernel()) {}

NeedleSet::NeedleSet(const std::vector<std::string>& needles, bool caseSen, Kernel kernel) {
    for (const std::string& text : needles) {
        if (text.empty()) continue;
        Needle needle;
        needle.bytes = text;
        needle.orMask.assign(text.size(), '\0');
        if (!caseSen) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto c = static_cast<unsigned char>(text[i]);
                if (!isLetter(c)) continue;
                // A lowered letter has bit 0x20 set, so (hay | 0x20) equals it exactly for its two cases.
                needle.bytes[i] = static_cast<char>(c | 0x20);
                needle.orMask[i] = 0x20;
            }
        }
        const bool seen = std::any_of(needles_.begin(), needles_.end(), [&](const Needle& n) {
            return n.bytes == needle.bytes && n.orMask == needle.orMask;
        });
        if (!seen) needles_.push_back(std::move(needle));
    }
    for (const Needle& n : needles_) {
        maxLen_ = std::max(maxLen_, n.bytes.size());
        minLen_ = minLen_ == 0 ? n.bytes.size() : std::min(minLen_, n.bytes.size());
    }
    kernel_ = (kernel == Kernel::Avx2 && bestKernel() == Kernel::Avx2) ? Kernel::Avx2 : Kernel::Plain;
}

bool NeedleSet::matchesAt(const Needle& needle, const char* at) const {
    const std::size_t len = needle.bytes.size();
    const char* bytes = needle.bytes.data();
    const char* mask = needle.orMask.data();
    std::size_t k = 0;
    for (; k + 8 <= len; k += 8) {
        if ((load64(at + k) | load64(mask + k)) != load64(bytes + k)) return false;
    }
    for (; k < len; ++k) {
        if (static_cast<char>(at[k] | mask[k]) != bytes[k]) return false;
    }
    return true;
}

std::size_t NeedleSet::find(const char* data, std::size_t from, std::size_t end) const {
    if (needles_.empty() || from >= end || end - from < minLen_) return end;
#ifdef TARNWICK_X86
    if (kernel_ == Kernel::Avx2) return findAvx2(data, from, end);
#endif
    return findPlain(data, from, end);
}

std::size_t NeedleSet::findPlain(const char* data, std::size_t from, std::size_t end) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // A byte of the result has its high bit set where the first and the last byte of some needle
    // agree for the start position of that byte (and perhaps spuriously above such a byte, which
    // the full comparison sorts out); none is ever missed.
    const auto agree = [&](const Needle& n, std::size_t p) {
        const std::size_t last = n.bytes.size() - 1;
        const std::uint64_t a = (load64(data + p) | kOnes * static_cast<unsigned char>(n.orMask[0])) ^
                                kOnes * static_cast<unsigned char>(n.bytes[0]);
        const std::uint64_t b = (load64(data + p + last) | kOnes * static_cast<unsigned char>(n.orMask[last])) ^
                                kOnes * static_cast<unsigned char>(n.bytes[last]);
        const std::uint64_t zeroA = (a - kOnes) & ~a & kHighs;
        const std::uint64_t zeroB = (b - kOnes) & ~b & kHighs;
        return zeroA & zeroB;
    };
    std::size_t p = from;
    // Eight start positions at a time while every load stays below `end`.
    for (; p + maxLen_ - 1 + 8 <= end; p += 8) {
        std::uint64_t hits = 0;
        for (const Needle& n : needles_) hits |= agree(n, p);
        if (hits == 0) continue;
        for (std::size_t k = 0; k < 8; ++k) {
            if ((hits >> (8 * k + 7) & 1) == 0) continue;
            for (const Needle& n : needles_) {
                if (matchesAt(n, data + p + k)) return p + k;
            }
        }
    }
    for (; p + minLen_ <= end; ++p) {
        const auto c = static_cast<unsigned char>(data[p]);
        for (const Needle& n : needles_) {
            if (static_cast<char>(c | static_cast<unsigned char>(n.orMask[0])) != n.bytes[0]) continue;
            if (n.bytes.size() <= end - p && matchesAt(n, data + p)) return p;
        }
    }
    return end;
}

#ifdef TARNWICK_X86

namespace {

struct Probe {
    __m256i first, firstOr, last, lastOr;
    std::size_t lastOffset;
};

// Start positions p .. p+31 whose first and last bytes agree with some needle, as bits.
template <bool Fold>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t candidates(const Probe& pr, __m256i head,
                                                                              const char* at) {
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + pr.lastOffset));
    __m256i a, b;
    if constexpr (Fold) {
        a = _mm256_cmpeq_epi8(_mm256_or_si256(head, pr.firstOr), pr.first);
        b = _mm256_cmpeq_epi8(_mm256_or_si256(tail, pr.lastOr), pr.last);
    } else {
        a = _mm256_cmpeq_epi8(head, pr.first);
        b = _mm256_cmpeq_epi8(tail, pr.last);
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
}

// First and last byte of every needle are compared for 64 start positions at once; only the
// positions where both agree for some needle are compared in full. `Count` is the number of
// needles when known at compile time, else 0. Returns where the scan stopped when nothing was
// found (the caller finishes the last bytes), or the match.
template <int Count, bool Fold, typename Verify>
__attribute__((target("avx2,bmi"))) std::size_t scanAvx2(const Probe* probes, std::size_t count, const char* data,
                                                        std::size_t from, std::size_t end, std::size_t maxLen,
                                                        const Verify& verify, bool& found) {
    const std::size_t n = Count > 0 ? static_cast<std::size_t>(Count) : count;
    std::size_t p = from;
    // Every load of a step stays below `end`: the last one starts at p + maxLen - 1 + 32.
    while (p + maxLen - 1 + 64 <= end) {
        const __m256i head0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        const __m256i head1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32));
        std::uint64_t hits = 0;
        for (std::size_t j = 0; j < n; ++j) {
            hits |= candidates<Fold>(probes[j], head0, data + p);
            hits |= static_cast<std::uint64_t>(candidates<Fold>(probes[j], head1, data + p + 32)) << 32;
        }
        while (hits != 0) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctzll(hits));
            if (verify(at)) {
                found = true;
                return at;
            }
            hits &= hits - 1;
        }
        p += 64;
    }
    while (p + maxLen - 1 + 32 <= end) {
        const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        std::uint32_t hits = 0;
        for (std::size_t j = 0; j < n; ++j) hits |= candidates<Fold>(probes[j], head, data + p);
        while (hits != 0) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(hits));
            if (verify(at)) {
                found = true;
                return at;
            }
            hits &= hits - 1;
        }
        p += 32;
    }
    return p;
}

template <bool Fold, typename Verify>
std::size_t dispatchAvx2(const Probe* probes, std::size_t count, const char* data, std::size_t from,
                         std::size_t end, std::size_t maxLen, const Verify& verify, bool& found) {
    switch (count) {
        case 1: return scanAvx2<1, Fold>(probes, count, data, from, end, maxLen, verify, found);
        case 2: return scanAvx2<2, Fold>(probes, count, data, from, end, maxLen, verify, found);
        case 3: return scanAvx2<3, Fold>(probes, count, data, from, end, maxLen, verify, found);
        case 4: return scanAvx2<4, Fold>(probes, count, data, from, end, maxLen, verify, found);
        default: return scanAvx2<0, Fold>(probes, count, data, from, end, maxLen, verify, found);
    }
}

}  // namespace

__attribute__((target("avx2"))) std::size_t NeedleSet::findAvx2(const char* data, std::size_t from,
                                                                std::size_t end) const {
    constexpr std::size_t kInline = 8;
    Probe inlineProbes[kInline];
    std::vector<Probe> heapProbes;
    Probe* probes = inlineProbes;
    const std::size_t count = needles_.size();
    if (count > kInline) {
        heapProbes.resize(count);
        probes = heapProbes.data();
    }
    bool fold = false;
    for (std::size_t j = 0; j < count; ++j) {
        const Needle& n = needles_[j];
        const std::size_t lastIdx = n.bytes.size() - 1;
        probes[j] = Probe{_mm256_set1_epi8(n.bytes[0]), _mm256_set1_epi8(n.orMask[0]),
                          _mm256_set1_epi8(n.bytes[lastIdx]), _mm256_set1_epi8(n.orMask[lastIdx]), lastIdx};
        fold = fold || n.orMask[0] != 0 || n.orMask[lastIdx] != 0;
    }
    const auto verify = [&](std::size_t at) {
        for (const Needle& n : needles_) {
            if (matchesAt(n, data + at)) return true;
        }
        return false;
    };
    bool found = false;
    const std::size_t stop = fold ? dispatchAvx2<true>(probes, count, data, from, end, maxLen_, verify, found)
                                  : dispatchAvx2<false>(probes, count, data, from, end, maxLen_, verify, found);
    return found ? stop : findPlain(data, stop, end);
}

#else

std::size_t NeedleSet::findAvx2(const char* data, std::size_t from, std::size_t end) const {
    return findPlain(data, from, end);
}

#endif

}  // namespace tarnwick
