#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/collection/torrent_key.h"

namespace tarnwick {

// Where each hit of a reading is listed: its torrent's key and its source, so that the listings of
// a page's torrents are counted in memory rather than by reading the dumps again. 21 bytes a hit
// (and a text hash's bytes), written from many threads at once; at most `capacity` entries, past
// which it keeps nothing more and says so.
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
    ~ListingLog();
    ListingLog(const ListingLog&) = delete;
    ListingLog& operator=(const ListingLog&) = delete;

    // A part of the log for one thread alone, kept as long as the log; from any thread.
    struct Shard;
    Shard* ownShard();
    // Its thread adds no more to `own`: the room left in its last block goes back to the capacity.
    void closeShard(Shard* own);

    // From any thread: the hit of `source` whose info hash `hash` has `key` (not Kind::None); into
    // the calling thread's `own` shard without a lock.
    void add(const TorrentKey& key, std::string_view hash, std::uint8_t source, bool behind, Shard* own = nullptr);

    // More than the capacity was logged, or some hit was not: the log cannot count. Only once no
    // one adds any more.
    bool overflowed() const;
    // Frees every entry (no one adds any more).
    void release();

    // The log read in parts (for one thread each): calls `visit(const Listing&)` for every entry of
    // part `part` < parts(); only once no one adds any more.
    std::size_t parts() const { return kShards + own_.size(); }
    template <typename Visit>
    void forEach(std::size_t part, Visit&& visit) const {
        const Shard& shard = part < kShards ? shards_[part] : own_[part - kShards];
        for (std::size_t b = 0; b < shard.blocks.size(); ++b) {
            const std::size_t used = b + 1 == shard.blocks.size() ? shard.used : kBlockEntries;
            const Entry* block = shard.blocks[b];
            for (std::size_t i = 0; i < used; ++i) visit(listingOf(shard, block[i]));
        }
    }

private:
    // Threads pick a shard by their id: they seldom share one, so its lock is seldom waited for.
    static constexpr int kShardBits = 6;
    static constexpr std::size_t kShards = std::size_t{1} << kShardBits;
    static constexpr std::size_t kBlockEntries = 16384;
    static constexpr std::uint8_t kSourceBits = 0x3;
    static constexpr std::uint8_t kBehindBit = 0x4;
    static constexpr std::uint8_t kTextBit = 0x8;

    // A text hash keeps its offset and length into the shard's texts in place of the bytes.
    struct Entry {
        std::array<std::uint8_t, 20> key;
        std::uint8_t tag;
    };
    static_assert(sizeof(Entry) == 21);

public:
    struct alignas(64) Shard {
        // Held for an add() by a thread without a shard of its own.
        std::mutex mutex;
        // In the log's region.
        std::vector<Entry*> blocks;
        // Entries used in the last block.
        std::size_t used = kBlockEntries;
        std::string texts;
        // Entries logged, and texts' worth of entries.
        std::size_t logged = 0;
    };

private:
    static Listing listingOf(const Shard& shard, const Entry& entry);
    void addTo(Shard& shard, const TorrentKey& key, std::string_view hash, std::uint8_t source, bool behind);
    // Takes room for `entries` entries' worth of bytes from what the log may allocate: the capacity
    // and a block a shard, which the shards' last blocks may leave part unused; false once that is
    // spent, which is only once more than the capacity is logged.
    bool reserve(std::size_t entries);
    // The next block of the region; nothing once it is used up.
    Entry* takeBlock();

    const std::size_t capacity_;
    std::atomic<std::size_t> reserved_{0};
    std::atomic<bool> overflowed_{false};
    std::vector<Shard> shards_;
    std::mutex ownMutex_;
    std::deque<Shard> own_;
    // Shared and own shards: each may leave its last block part unused.
    std::atomic<std::size_t> shardCount_{kShards};
    // The blocks: one mapping, of huge pages where the system gives them, so that the hits of a
    // reading take a fault per 2 MB and the log goes back in one call; a block's pages are taken
    // in at once when it is, and the pages of blocks not taken are never touched. Room for the
    // capacity's blocks and a part-used last block for each of up to kSpareBlocks shards.
    static constexpr std::size_t kSpareBlocks = 256;
    Entry* region_ = nullptr;
    std::size_t regionBytes_ = 0;
    std::size_t regionBlocks_ = 0;
    std::atomic<std::size_t> blocksTaken_{0};
};

}  // namespace tarnwick
