/*
 * Turns a torrent hash from text into 20 bytes, so that its hex and base32 spellings, in either
 * letter case, give the same bytes. The length picks the decoder: 40 characters for hex, 32 for
 * base32. Other non-empty text gets kind Text, and an empty hash leaves the key at its default.
 */
#include "engine/torrent_key.h"

namespace tarnwick {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int base32Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

bool readHex(std::string_view text, std::array<std::uint8_t, 20>& bytes) {
    for (std::size_t i = 0; i < 20; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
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
        // Two characters give 10 bits: the top 8 go out as a byte and 2 stay in `buffer` for the
        // next one.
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
    // A decoder that fails midway may already have written some of key.bytes, so they count only
    // under kind Bytes.
    if ((hash.size() == 40 && readHex(hash, key.bytes)) || (hash.size() == 32 && readBase32(hash, key.bytes))) {
        key.kind = TorrentKey::Kind::Bytes;
    }
    return key;
}

}  // namespace tarnwick
