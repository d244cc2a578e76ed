#pragma once

#include <cstdint>
#include <cstring>

// Eight bytes at a time in a plain 64-bit register, for the portable kernels.
namespace tarnwick::swar {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Eight bytes from any address; byte k of the word is p[k] only on little-endian machines.
inline std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The byte `b` in all eight places.
constexpr std::uint64_t broadcast(unsigned char b) {
    return kOnes * b;
}

// The high bit of each byte set where that byte of `v` is zero. Never misses a zero byte; a byte
// above a zero byte may be flagged spuriously, so the lowest flagged byte is exact.
constexpr std::uint64_t zeroBytes(std::uint64_t v) {
    return (v - kOnes) & ~v & kHighs;
}

}  // namespace tarnwick::swar
