#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/torrent_key.h"

namespace tarnwick {

// Where each hit of a reading is listed: its torrent's key and its source, so that the listings of
// a page's torrents are counted in memory rather than by reading the dumps again. 21 bytes a hit
// (and a text hash's bytes), written from many threads at once; at most `capacity` entries (a text's
// bytes counting as entries' worth) whatever the number of threads, past which it keeps nothing
// more and says so. Its blocks hold at most one partly used block a shard beyond that.
class ListingLog {
public:
    struct Listing {
        // Bytes or Text (hits without a hash are torrents of their own, never logged).
        TorrentKey::Kind kind = TorrentKey::Kind::Bytes;
        const std::uint8_t* bytes = nullptr;
        std::string_view text;
        std::uint8_t source = 0;
        // The hit lies at or before the page's cursor.
        bool behind = false;
    };

    explicit ListingLog(std::size_t capacity);

    // From any thread: the hit of `source` whose info hash `hash` has `key` (not Kind::None).
    void add(const TorrentKey& key, std::string_view hash, std::uint8_t source, bool behind);

    // More than the capacity was logged, or some hit was not: the log cannot count. Only once no
    // one adds any more.
    bool overflowed() const;
    // Frees every entry (no one adds any more).
    void release();

    // The log read in parts (for one thread each): calls `visit(const Listing&)` for every entry of
    // part `part` < parts(); only once no one adds any more.
    std::size_t parts() const { return kShards; }
    template <typename Visit>
    void forEach(std::size_t part, Visit&& visit) const {
        const Shard& shard = shards_[part];
        for (std::size_t b = 0; b < shard.blocks.size(); ++b) {
            const std::size_t used = b + 1 == shard.blocks.size() ? shard.used : kBlockEntries;
            const Entry* block = shard.blocks[b].get();
            for (std::size_t i = 0; i < used; ++i) visit(listingOf(shard, block[i]));
        }
    }

private:
    // Threads pick a shard by their id: they seldom share one, so its lock is seldom waited for.
    static constexpr int kShardBits = 6;
    static constexpr std::size_t kShards = std::size_t{1} << kShardBits;
    static constexpr std::size_t kBlockEntries = 4096;
    static constexpr std::uint8_t kSourceBits = 0x3;
    static constexpr std::uint8_t kBehindBit = 0x4;
    static constexpr std::uint8_t kTextBit = 0x8;

    // A text hash keeps its offset and length into the shard's texts in place of the bytes.
    struct Entry {
        std::array<std::uint8_t, 20> key;
        std::uint8_t tag;
    };
    static_assert(sizeof(Entry) == 21);
    struct alignas(64) Shard {
        std::mutex mutex;
        std::vector<std::unique_ptr<Entry[]>> blocks;
        // Entries used in the last block.
        std::size_t used = kBlockEntries;
        std::string texts;
        // Entries logged, and texts' worth of entries.
        std::size_t logged = 0;
    };

    static Listing listingOf(const Shard& shard, const Entry& entry);
    // Takes room for `entries` entries' worth of bytes from what the log may allocate: the capacity
    // and a block a shard, which the shards' last blocks may leave unused; false once it is spent.
    bool reserve(std::size_t entries);

    const std::size_t capacity_;
    std::atomic<std::size_t> reserved_{0};
    std::atomic<bool> overflowed_{false};
    std::vector<Shard> shards_;
};

}  // namespace tarnwick
