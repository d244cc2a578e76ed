#include "engine/fast/needle_search.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "engine/fast/swar.h"

#ifdef TARNWICK_X86
#include <immintrin.h>
#endif

namespace tarnwick {

namespace {

using swar::broadcast;
using swar::load64;

bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

NeedleSet::NeedleSet(const std::vector<std::string>& needles, bool caseSen)
    : NeedleSet(needles, caseSen, activeKernel()) {}

NeedleSet::NeedleSet(const std::vector<std::string>& needles, bool caseSen, Kernel kernel) {
    // The folding mask follows from the lowered bytes, so equal bytes are equal needles.
    std::unordered_set<std::string> seen;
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
        if (seen.insert(needle.bytes).second) needles_.push_back(std::move(needle));
    }
    for (const Needle& n : needles_) {
        maxLen_ = std::max(maxLen_, n.bytes.size());
        minLen_ = minLen_ == 0 ? n.bytes.size() : std::min(minLen_, n.bytes.size());
    }
    for (const Needle& n : needles_) {
        Probe& probe = probes_.emplace_back();
        const std::size_t last = n.bytes.size() - 1;
        std::memset(probe.first, n.bytes[0], sizeof probe.first);
        std::memset(probe.firstOr, n.orMask[0], sizeof probe.firstOr);
        std::memset(probe.last, n.bytes[last], sizeof probe.last);
        std::memset(probe.lastOr, n.orMask[last], sizeof probe.lastOr);
        probe.lastOffset = last;
        foldsProbe_ = foldsProbe_ || n.orMask[0] != 0 || n.orMask[last] != 0;
    }
    kernel_ = runnableKernel(kernel);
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

std::size_t NeedleSet::findPlain(const char* data, std::size_t from, std::size_t end, std::size_t first,
                                 std::size_t last) const {
    const std::size_t stopAt = std::min(last, needles_.size());
    const Needle* const begin = needles_.data() + first;
    const Needle* const finish = needles_.data() + stopAt;
    // A byte of the result has its high bit set where the first and the last byte of some needle
    // agree for the start position of that byte (and perhaps spuriously above such a byte, which
    // the full comparison sorts out); none is ever missed.
    const auto agree = [&](const Needle& n, std::size_t p) {
        const std::size_t last = n.bytes.size() - 1;
        const std::uint64_t a = (load64(data + p) | broadcast(static_cast<unsigned char>(n.orMask[0]))) ^
                                broadcast(static_cast<unsigned char>(n.bytes[0]));
        const std::uint64_t b = (load64(data + p + last) | broadcast(static_cast<unsigned char>(n.orMask[last]))) ^
                                broadcast(static_cast<unsigned char>(n.bytes[last]));
        return swar::zeroBytes(a) & swar::zeroBytes(b);
    };
    std::size_t p = from;
    // Eight start positions at a time while every load stays below `end` (byte k of a loaded word
    // is data[p + k] only on little-endian machines; others take the byte loop).
    for (; std::endian::native == std::endian::little && p + maxLen_ - 1 + 8 <= end; p += 8) {
        std::uint64_t hits = 0;
        for (const Needle* n = begin; n != finish; ++n) hits |= agree(*n, p);
        if (hits == 0) continue;
        for (std::size_t k = 0; k < 8; ++k) {
            if ((hits >> (8 * k + 7) & 1) == 0) continue;
            for (const Needle* n = begin; n != finish; ++n) {
                if (matchesAt(*n, data + p + k)) return p + k;
            }
        }
    }
    for (; p + minLen_ <= end; ++p) {
        const auto c = static_cast<unsigned char>(data[p]);
        for (const Needle* n = begin; n != finish; ++n) {
            if (static_cast<char>(c | static_cast<unsigned char>(n->orMask[0])) != n->bytes[0]) continue;
            if (n->bytes.size() <= end - p && matchesAt(*n, data + p)) return p;
        }
    }
    return end;
}

#ifdef TARNWICK_X86

namespace {

using Probe = NeedleSet::Probe;

__attribute__((target("avx2"), always_inline)) inline __m256i vec(const char* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// The probe of one needle held in registers.
struct ProbeRegs {
    __m256i first, firstOr, last, lastOr;
    std::size_t lastOffset;
};

// Start positions p .. p+31 whose first and last bytes agree with the needle, as bits.
template <bool Fold>
__attribute__((target("avx2"), always_inline)) inline std::uint32_t candidates(const ProbeRegs& pr, __m256i head,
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

// The scan proper over `count` probes in `regs` (`Count` of them when known at compile time).
template <int Count, bool Fold, typename Verify>
__attribute__((target("avx2,bmi"), always_inline)) inline std::size_t scanWith(const ProbeRegs* regs, std::size_t count,
                                                                               const char* data, std::size_t from,
                                                                               std::size_t end, std::size_t maxLen,
                                                                               const Verify& verify, bool& found) {
    const std::size_t n = Count > 0 ? static_cast<std::size_t>(Count) : count;
    std::size_t p = from;
    // Every load of a step stays below `end`: the last one starts at p + maxLen - 1 + 32.
    while (p + maxLen - 1 + 64 <= end) {
        const __m256i head0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
        const __m256i head1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 32));
        std::uint64_t hits = 0;
        for (std::size_t j = 0; j < n; ++j) {
            hits |= candidates<Fold>(regs[j], head0, data + p);
            hits |= static_cast<std::uint64_t>(candidates<Fold>(regs[j], head1, data + p + 32)) << 32;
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
        for (std::size_t j = 0; j < n; ++j) hits |= candidates<Fold>(regs[j], head, data + p);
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

// First and last byte of every needle are compared for 64 start positions at once; only the
// positions where both agree for some needle are compared in full. `Count` needles (1 to 4) sit in
// registers. Returns the match (with `found` set) or where the scan stopped; the caller finishes the
// last bytes with the plain kernel.
template <int Count, bool Fold, typename Verify>
__attribute__((target("avx2,bmi"))) std::size_t scanAvx2(const Probe* probes, const char* data, std::size_t from,
                                                         std::size_t end, std::size_t maxLen, const Verify& verify,
                                                         bool& found) {
    ProbeRegs regs[Count];
    for (int j = 0; j < Count; ++j) {
        regs[j] = ProbeRegs{vec(probes[j].first), vec(probes[j].firstOr), vec(probes[j].last), vec(probes[j].lastOr),
                            probes[j].lastOffset};
    }
    return scanWith<Count, Fold>(regs, Count, data, from, end, maxLen, verify, found);
}

// Up to kGroup needles of a runtime count.
constexpr std::size_t kGroup = 16;
template <bool Fold, typename Verify>
__attribute__((target("avx2,bmi"))) std::size_t scanManyAvx2(const Probe* probes, std::size_t count, const char* data,
                                                             std::size_t from, std::size_t end, std::size_t maxLen,
                                                             const Verify& verify, bool& found) {
    ProbeRegs regs[kGroup];
    for (std::size_t j = 0; j < count; ++j) {
        regs[j] = ProbeRegs{vec(probes[j].first), vec(probes[j].firstOr), vec(probes[j].last), vec(probes[j].lastOr),
                            probes[j].lastOffset};
    }
    return scanWith<0, Fold>(regs, count, data, from, end, maxLen, verify, found);
}

template <bool Fold, typename Verify>
std::size_t dispatchAvx2(const Probe* probes, std::size_t count, const char* data, std::size_t from, std::size_t end,
                         std::size_t maxLen, const Verify& verify, bool& found) {
    switch (count) {
        case 1: return scanAvx2<1, Fold>(probes, data, from, end, maxLen, verify, found);
        case 2: return scanAvx2<2, Fold>(probes, data, from, end, maxLen, verify, found);
        case 3: return scanAvx2<3, Fold>(probes, data, from, end, maxLen, verify, found);
        case 4: return scanAvx2<4, Fold>(probes, data, from, end, maxLen, verify, found);
        default: return scanManyAvx2<Fold>(probes, count, data, from, end, maxLen, verify, found);
    }
}

}  // namespace

std::size_t NeedleSet::findAvx2(const char* data, std::size_t from, std::size_t end) const {
    const auto verify = [&](std::size_t at) {
        for (const Needle& n : needles_) {
            if (matchesAt(n, data + at)) return true;
        }
        return false;
    };
    const std::size_t count = probes_.size();
    if (count > kGroup) {
        // Each group of needles on its own; the earliest match of all is the answer.
        std::size_t best = end;
        for (std::size_t g = 0; g < count; g += kGroup) {
            const std::size_t size = std::min(kGroup, count - g);
            const auto groupVerify = [&](std::size_t at) {
                for (std::size_t j = g; j < g + size; ++j) {
                    if (matchesAt(needles_[j], data + at)) return true;
                }
                return false;
            };
            bool found = false;
            const std::size_t stop =
                scanManyAvx2<true>(probes_.data() + g, size, data, from, end, maxLen_, groupVerify, found);
            best = std::min(best, found ? stop : findPlain(data, stop, end, g, g + size));
        }
        return best;
    }
    bool found = false;
    const std::size_t stop = foldsProbe_
                                 ? dispatchAvx2<true>(probes_.data(), count, data, from, end, maxLen_, verify, found)
                                 : dispatchAvx2<false>(probes_.data(), count, data, from, end, maxLen_, verify, found);
    return found ? stop : findPlain(data, stop, end);
}

#else

std::size_t NeedleSet::findAvx2(const char* data, std::size_t from, std::size_t end) const {
    return findPlain(data, from, end);
}

#endif

}  // namespace tarnwick
