#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarnwick {

// What an info hash says about the torrent it names, for telling two listings of one torrent apart
// from two torrents.
struct TorrentKey {
    enum class Kind : std::uint8_t {
        // No hash: the listing is a torrent of its own.
        None,
        // 40 hex digits (any case) or 32 base32 characters (RFC 4648, any case): `bytes` is the
        // torrent's 20-byte hash.
        Bytes,
        // Any other text: it names the same torrent as that exact text only.
        Text,
    };
    Kind kind = Kind::None;
    std::array<std::uint8_t, 20> bytes{};
};

// The key of `hash`, a record's info-hash field as split. Allocates nothing.
TorrentKey torrentKeyOf(std::string_view hash);

// A hash of a key's 20 bytes for tables, every bit of it changed by each of them: a dump's hashes
// need not be random (numbers padded with zeros).
std::uint64_t spreadOfTorrentBytes(const std::uint8_t* bytes);

}  // namespace tarnwick
