#include "engine/collection/torrent_key.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <unordered_set>

namespace tarnwick {
namespace {

// Two listings name one torrent when their keys are equal: same kind, and for Bytes the same 20
// bytes; Text keys compare by the text itself (the caller's part), so here they only must not be
// Bytes.
bool sameTorrent(const std::string& a, const std::string& b) {
    const TorrentKey ka = torrentKeyOf(a);
    const TorrentKey kb = torrentKeyOf(b);
    if (ka.kind == TorrentKey::Kind::None || kb.kind == TorrentKey::Kind::None) return false;
    if (ka.kind != kb.kind) return false;
    if (ka.kind == TorrentKey::Kind::Text) return a == b;
    return ka.bytes == kb.bytes;
}

TEST(EngineTorrentKey, NamesOneTorrentByItsTwentyBytes) {
    // 0x00 0x44 0x32 0x14 0xC7 ... : hex and base32 of one 20-byte hash.
    const std::string hex = "0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7f";
    const std::string base32 = "ABCDEHD32OZKZGSLL2HW3VXFDOGAVHT7";
    struct Case {
        std::string a, b;
        bool same;
    } const cases[] = {
        {hex, hex, true},
        {hex, "0044321C7BD3B2AC9A4B5E8F6DD6E51B8C0A9E7F", true},
        {hex, base32, true},
        {hex, "abcdehd32ozkzgsll2hw3vxfdogavht7", true},
        {base32, "AbCdEhD32oZkZgSlL2hW3vXfDoGaVhT7", true},
        // One digit apart.
        {hex, "0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7e", false},
        {base32, "ABCDEHD32OZKZGSLL2HW3VXFDOGAVHT6", false},
        // Not 40 hex digits nor 32 base32 characters: only the same text names the same torrent.
        {"0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7", "0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7", true},
        {"0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7", "0044321C7BD3B2AC9A4B5E8F6DD6E51B8C0A9E7", false},
        {"0044321c7bd3b2ac9a4b5e8f6dd6e51b8c0a9e7g", hex, false},
        {"ABCDEHD32OZKZGSLL2HW3VXFDOGAVHT1", "ABCDEHD32OZKZGSLL2HW3VXFDOGAVHT1", true},
        {"ABCDEHD32OZKZGSLL2HW3VXFDOGAVHT1", "abcdehd32ozkzgsll2hw3vxfdogavht1", false},
        {" " + hex, hex, false},
        // An empty hash never names a torrent, not even the same empty one.
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameTorrent(c.a, c.b), c.same) << "'" << c.a << "' vs '" << c.b << "'";
        EXPECT_EQ(sameTorrent(c.b, c.a), c.same) << "'" << c.b << "' vs '" << c.a << "'";
    }
    EXPECT_EQ(torrentKeyOf(hex).bytes[0], 0x00);
    EXPECT_EQ(torrentKeyOf(hex).bytes[19], 0x7f);
}

// Every byte value at every place of a 40-character hash: a hex digit of either case reads as its
// value, any other byte makes the hash a text.
TEST(EngineTorrentKey, ReadsEveryHexDigitAndNothingElse) {
    const auto valueOf = [](int c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const std::string base = "0123456789abcdefABCDEF0123456789aBcDeF01";
    for (std::size_t at = 0; at < base.size(); ++at) {
        for (int c = 0; c < 256; ++c) {
            std::string hash = base;
            hash[at] = static_cast<char>(c);
            const TorrentKey key = torrentKeyOf(hash);
            if (valueOf(c) < 0) {
                ASSERT_EQ(key.kind, TorrentKey::Kind::Text) << "byte " << c << " at " << at;
                continue;
            }
            ASSERT_EQ(key.kind, TorrentKey::Kind::Bytes) << "byte " << c << " at " << at;
            for (std::size_t i = 0; i < 20; ++i) {
                const int expected = valueOf(static_cast<unsigned char>(hash[2 * i])) << 4 |
                                     valueOf(static_cast<unsigned char>(hash[2 * i + 1]));
                ASSERT_EQ(key.bytes[i], expected) << "byte " << c << " at " << at << ", byte " << i;
            }
        }
    }
}

// Hashes that are numbers padded with zeros differ only in their last bytes: the tables keyed by
// them still spread them over the low bits they take.
TEST(EngineTorrentKey, SpreadTellsApartKeysThatDifferOnlyAtTheEnd) {
    std::unordered_set<std::uint64_t> slots;
    for (unsigned n = 0; n < 4096; ++n) {
        std::array<std::uint8_t, 20> bytes{};
        bytes[18] = static_cast<std::uint8_t>(n >> 8);
        bytes[19] = static_cast<std::uint8_t>(n);
        slots.insert(spreadOfTorrentBytes(bytes.data()) & 0xfff);
    }
    EXPECT_GT(slots.size(), 2048U);
}

}  // namespace
}  // namespace tarnwick
