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
    for (std::size_t p = from; p + minLen_ <= end; ++p) {
        const auto c = static_cast<unsigned char>(data[p]);
        for (const Needle& n : needles_) {
            if (static_cast<char>(c | static_cast<unsigned char>(n.orMask[0])) != n.bytes[0]) continue;
            if (n.bytes.size() <= end - p && matchesAt(n, data + p)) return p;
        }
    }
    return end;
}

#ifdef TARNWICK_X86

// First and last byte of every needle are compared for 32 start positions at once; only the
// positions where both agree for some needle are compared in full.
__attribute__((target("avx2,bmi"))) std::size_t NeedleSet::findAvx2(const char* data, std::size_t from,
                                                                     std::size_t end) const {
    struct Probe {
        __m256i first, firstOr, last, lastOr;
        std::size_t lastOffset;
    };
    constexpr std::size_t kInline = 8;
    Probe inlineProbes[kInline];
    std::vector<Probe> heapProbes;
    Probe* probes = inlineProbes;
    const std::size_t count = needles_.size();
    if (count > kInline) {
        heapProbes.resize(count);
        probes = heapProbes.data();
    }
    for (std::size_t j = 0; j < count; ++j) {
        const Needle& n = needles_[j];
        const std::size_t lastIdx = n.bytes.size() - 1;
        probes[j] = Probe{_mm256_set1_epi8(n.bytes[0]), _mm256_set1_epi8(n.orMask[0]),
                          _mm256_set1_epi8(n.bytes[lastIdx]), _mm256_set1_epi8(n.orMask[lastIdx]), lastIdx};
    }

    std::size_t p = from;
    // Every load of a block stays below `end`: the last one starts at p + maxLen_ - 1.
    while (p + maxLen_ - 1 + 32 <= end) {
        const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        std::uint32_t hits = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const Probe& pr = probes[j];
            const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + pr.lastOffset));
            const __m256i a = _mm256_cmpeq_epi8(_mm256_or_si256(head, pr.firstOr), pr.first);
            const __m256i b = _mm256_cmpeq_epi8(_mm256_or_si256(tail, pr.lastOr), pr.last);
            hits |= static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
        }
        while (hits != 0) {
            const std::size_t at = p + static_cast<std::size_t>(__builtin_ctz(hits));
            for (std::size_t j = 0; j < count; ++j) {
                if (matchesAt(needles_[j], data + at)) return at;
            }
            hits &= hits - 1;
        }
        p += 32;
    }
    return findPlain(data, p, end);
}

#else

std::size_t NeedleSet::findAvx2(const char* data, std::size_t from, std::size_t end) const {
    return findPlain(data, from, end);
}

#endif

}  // namespace tarnwick
