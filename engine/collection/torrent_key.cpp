#include "engine/collection/torrent_key.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace tarnwick {

namespace {

// The value of each byte as a hex digit and as a base32 character (RFC 4648, either case); -1
// for none.
struct DigitTables {
    std::array<std::int8_t, 256> hex{};
    std::array<std::int8_t, 256> base32{};
    constexpr DigitTables() {
        for (int c = 0; c < 256; ++c) {
            hex[c] = -1;
            base32[c] = -1;
        }
        for (int d = 0; d < 10; ++d) hex['0' + d] = static_cast<std::int8_t>(d);
        for (int d = 0; d < 6; ++d) {
            hex['a' + d] = static_cast<std::int8_t>(10 + d);
            hex['A' + d] = static_cast<std::int8_t>(10 + d);
        }
        for (int d = 0; d < 26; ++d) {
            base32['A' + d] = static_cast<std::int8_t>(d);
            base32['a' + d] = static_cast<std::int8_t>(d);
        }
        for (int d = 0; d < 6; ++d) base32['2' + d] = static_cast<std::int8_t>(26 + d);
    }
};
constexpr DigitTables kDigits;

int hexValue(char c) {
    return kDigits.hex[static_cast<unsigned char>(c)];
}
int base32Value(char c) {
    return kDigits.base32[static_cast<unsigned char>(c)];
}

// The digits text[from, from + 2 * count) into bytes[from / 2, ...), a byte a table look-up each.
bool readHexBytes(std::string_view text, std::size_t from, std::size_t count, std::array<std::uint8_t, 20>& bytes) {
    int bad = 0;
    for (std::size_t i = from / 2; i < from / 2 + count; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        bad |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return bad >= 0;
}

#if defined(__x86_64__)
// The same for 16 digits at text[from], eight bytes at once (every hit of a collection's page is
// read so).
bool readHex16(std::string_view text, std::size_t from, std::array<std::uint8_t, 20>& bytes) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    const __m128i lower = _mm_or_si128(chars, _mm_set1_epi8(0x20));
    // Bytes past 0x7f compare as negative: neither a digit nor a letter.
    const __m128i digit =
        _mm_and_si128(_mm_cmpgt_epi8(chars, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(chars, _mm_set1_epi8('9' + 1)));
    const __m128i letter =
        _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    if (_mm_movemask_epi8(_mm_or_si128(digit, letter)) != 0xffff) return false;
    const __m128i values = _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(chars, _mm_set1_epi8('0'))),
                                        _mm_andnot_si128(digit, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
    // Each pair of digits, high then low, into the low byte of its 16-bit lane.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 4);
    const __m128i pairs = _mm_or_si128(high, _mm_srli_epi16(values, 8));
    const __m128i packed = _mm_packus_epi16(_mm_and_si128(pairs, _mm_set1_epi16(0x00ff)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes.data() + from / 2), packed);
    return true;
}
#endif

bool readHex(std::string_view text, std::array<std::uint8_t, 20>& bytes) {
#if defined(__x86_64__)
    return readHex16(text, 0, bytes) && readHex16(text, 16, bytes) && readHexBytes(text, 32, 4, bytes);
#else
    return readHexBytes(text, 0, 20, bytes);
#endif
}

// 32 characters of 5 bits are exactly 160 bits: no padding, no bits left over.
bool readBase32(std::string_view text, std::array<std::uint8_t, 20>& bytes) {
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t out = 0;
    for (const char c : text) {
        const int value = base32Value(c);
        if (value < 0) return false;
        buffer = buffer << 5 | static_cast<std::uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes[out++] = static_cast<std::uint8_t>(buffer >> bits);
            buffer &= (1U << bits) - 1;
        }
    }
    return true;
}

}  // namespace

TorrentKey torrentKeyOf(std::string_view hash) {
    TorrentKey key;
    if (hash.empty()) return key;
    key.kind = TorrentKey::Kind::Text;
    if ((hash.size() == 40 && readHex(hash, key.bytes)) || (hash.size() == 32 && readBase32(hash, key.bytes))) {
        key.kind = TorrentKey::Kind::Bytes;
    }
    return key;
}

std::uint64_t spreadOfTorrentBytes(const std::uint8_t* bytes) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t c = 0;
    std::memcpy(&a, bytes, 8);
    std::memcpy(&b, bytes + 8, 8);
    std::memcpy(&c, bytes + 16, 4);
    std::uint64_t x = a ^ (b * 0x9E3779B97F4A7C15ULL) ^ (static_cast<std::uint64_t>(c) << 29);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 29;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 32);
}

}  // namespace tarnwick
