#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/order/hit_key.h"

namespace tarnwick {

// The torrents a search over several dumps has found so far (listings of one torrent collate by
// torrentKeyOf): for each, its best hit under the order, the sources listing it and its number of
// hits. Safe to add to from many threads at once. About 48 bytes per torrent plus its share of an
// index of 4-byte slots kept at most 70 % full; no bytes of the hits. A hash that is no 20 bytes is
// kept as its text, which counts against the cap as many torrents as its bytes would fill entries.
class TorrentGroups {
public:
    static constexpr std::uint32_t kNone = 0xffffffffU;

    struct Group {
        HitRank best;
        // Bit i: Source i lists the torrent.
        std::uint8_t sources = 0;
        std::uint32_t copies = 0;
    };
    struct Added {
        // kNone once more than the cap of torrents were found.
        std::uint32_t id = kNone;
        // The hit is the best of its torrent found so far.
        bool best = false;
    };

    // At most `cap` torrents are kept; the orders rank by `ascending`.
    TorrentGroups(bool ascending, std::size_t cap);

    // Adds the hit of `rank` (its source in rank.source) listing the torrent of info hash `hash`.
    Added add(std::string_view hash, const HitRank& rank);
    Group group(std::uint32_t id) const;

    // More than the cap of torrents were found: the groups are incomplete.
    bool overflowed() const { return overflowed_.load(std::memory_order_relaxed); }
    // Only once no one adds any more.
    std::size_t size() const;

    // Calls `visit(id, const Group&)` for every torrent; only once no one adds any more.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        for (std::size_t s = 0; s < kShards; ++s) {
            const Shard& shard = shards_[s];
            for (std::uint32_t i = 0; i < shard.size; ++i) visit(idOf(s, i), entry(shard, i).group);
        }
    }

private:
    // Many shards, so that the threads seldom wait for each other's lock.
    static constexpr std::size_t kShards = 1024;
    // Hashes that are no 20 bytes, and listings without a hash, are kept in the last shard.
    static constexpr std::size_t kTextShard = kShards - 1;
    static constexpr std::uint32_t kChunkEntries = 256;
    static constexpr int kLocalBits = 22;
    // New torrents a shard counts before it adds them to the shared count.
    static constexpr std::uint32_t kCountBatch = 64;

    struct Entry {
        Group group;
        std::array<std::uint8_t, 20> key;
    };
    // Looks a text up by its view: a hit's hash is not copied to be found.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    struct Shard {
        mutable std::mutex mutex;
        // Local index + 1 of each entry, 0 for a free slot; a power of two long.
        std::vector<std::uint32_t> slots;
        std::vector<std::unique_ptr<Entry[]>> chunks;
        std::uint32_t size = 0;
        std::uint32_t uncounted = 0;
        std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> texts;
    };

    static std::uint32_t idOf(std::size_t shard, std::uint32_t local) {
        return static_cast<std::uint32_t>(shard) << kLocalBits | local;
    }
    static Entry& entry(const Shard& shard, std::uint32_t local) {
        return shard.chunks[local / kChunkEntries][local % kChunkEntries];
    }
    // A new entry in `shard` (its lock held), or kNone past the cap; a text hash's `textBytes` count
    // against the cap too.
    std::uint32_t newEntry(Shard& shard, std::size_t textBytes = 0);
    Added update(Shard& shard, std::uint32_t local, const HitRank& rank, bool added);

    const bool ascending_;
    const std::size_t cap_;
    std::vector<Shard> shards_;
    std::atomic<std::size_t> count_{0};
    std::atomic<bool> overflowed_{false};
};

}  // namespace tarnwick
