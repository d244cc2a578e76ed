/*
 * Gathers hits into one group per torrent, many threads at once, and keeps each group's best rank,
 * sources and hit count. add() turns a hash into a key, which picks a shard. Under that shard's
 * lock it finds the torrent's entry or has newEntry() make one, and update() merges the hit into
 * it. The id returned joins shard and place in the shard, and group() splits it again. Once the
 * cap is passed, new torrents are refused while those already held still take hits.
 */
#include "engine/collection/torrent_groups.h"

#include <cstring>

#include "engine/collection/torrent_key.h"

namespace tarnwick {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Compares all 20 bytes as 8 + 8 + 4; memcpy makes the loads valid at any alignment.
bool sameKey(const std::array<std::uint8_t, 20>& a, const std::array<std::uint8_t, 20>& b) {
    std::uint64_t a0 = 0, b0 = 0, a1 = 0, b1 = 0;
    std::uint32_t a2 = 0, b2 = 0;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + 8, 8);
    std::memcpy(&b1, b.data() + 8, 8);
    std::memcpy(&a2, a.data() + 16, 4);
    std::memcpy(&b2, b.data() + 16, 4);
    return a0 == b0 && a1 == b1 && a2 == b2;
}

}  // namespace

TorrentGroups::TorrentGroups(bool ascending, std::size_t cap) : ascending_(ascending), cap_(cap), shards_(kShards) {}

// Takes no lock, so the total holds only while no add() runs.
std::size_t TorrentGroups::size() const {
    std::size_t total = 0;
    for (const Shard& shard : shards_) total += shard.size;
    return total;
}

std::uint32_t TorrentGroups::newEntry(Shard& shard, std::size_t textBytes) {
    // A text's bytes (kept in the text index) count at once, as torrents' worth.
    const std::size_t worth = (textBytes + sizeof(Entry) - 1) / sizeof(Entry);
    if (worth > 0 && count_.fetch_add(worth, kRelaxed) + worth > cap_) overflowed_.store(true, kRelaxed);
    // The shared count is kept in batches: the cap holds to within a batch per shard.
    if (++shard.uncounted == kCountBatch) {
        shard.uncounted = 0;
        if (count_.fetch_add(kCountBatch, kRelaxed) + kCountBatch > cap_) overflowed_.store(true, kRelaxed);
    }
    // The flag stays set once raised, by whichever shard. The size test keeps a local index within
    // kLocalBits, so that it cannot spill into the shard's part of an id.
    if (overflowed_.load(kRelaxed) || shard.size + 1 >= (1U << kLocalBits)) {
        overflowed_.store(true, kRelaxed);
        return kNone;
    }
    // A full last chunk, or none yet, calls for another; entries already made stay where they are.
    if (shard.size % kChunkEntries == 0) shard.chunks.push_back(std::make_unique<Entry[]>(kChunkEntries));
    return shard.size++;
}

TorrentGroups::Added TorrentGroups::update(Shard& shard, std::uint32_t local, const HitRank& rank, bool added) {
    Group& group = entry(shard, local).group;
    // A new group's rank is only a default, so its first hit is taken without comparing.
    const bool best = added || ranksBefore(rank, group.best, ascending_);
    if (best) group.best = rank;
    group.sources |= static_cast<std::uint8_t>(1U << rank.source);
    ++group.copies;
    return Added{idOf(static_cast<std::size_t>(&shard - shards_.data()), local), best};
}

TorrentGroups::Added TorrentGroups::add(std::string_view hash, const HitRank& rank) {
    const TorrentKey key = torrentKeyOf(hash);
    if (key.kind != TorrentKey::Kind::Bytes) {
        Shard& shard = shards_[kTextShard];
        const std::lock_guard<std::mutex> lock(shard.mutex);
        if (key.kind == TorrentKey::Kind::Text) {
            const auto found = shard.texts.find(hash);
            if (found != shard.texts.end()) return update(shard, found->second, rank, false);
        }
        // A hit without a hash skips the lookup above and gets a group of its own each time.
        const std::uint32_t local = newEntry(shard, key.kind == TorrentKey::Kind::Text ? hash.size() : 0);
        if (local == kNone) return Added{};
        if (key.kind == TorrentKey::Kind::Text) shard.texts.emplace(std::string(hash), local);
        return update(shard, local, rank, true);
    }
    const std::uint64_t spread = spreadOfTorrentBytes(key.bytes.data());
    Shard& shard = shards_[spread % kTextShard];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    // With 64 slots, 44 entries fit (440 <= 448) and a 45th doubles the table first. Sizes stay
    // powers of two, as the masks need.
    if (10 * (static_cast<std::size_t>(shard.size) + 1) > 7 * shard.slots.size()) {
        // Kept at most 70 % full: probes stay short.
        std::vector<std::uint32_t> slots(shard.slots.empty() ? 64 : 2 * shard.slots.size(), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::uint32_t i = 0; i < shard.size; ++i) {
            std::size_t at = (spreadOfTorrentBytes(entry(shard, i).key.data()) >> 10) & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            // Slots hold the index plus one, since 0 marks an empty slot.
            slots[at] = i + 1;
        }
        shard.slots.swap(slots);
    }
    const std::size_t mask = shard.slots.size() - 1;
    std::size_t at = (spread >> 10) & mask;
    while (shard.slots[at] != 0) {
        const std::uint32_t local = shard.slots[at] - 1;
        if (sameKey(entry(shard, local).key, key.bytes)) return update(shard, local, rank, false);
        at = (at + 1) & mask;
    }
    const std::uint32_t local = newEntry(shard);
    if (local == kNone) return Added{};
    entry(shard, local).key = key.bytes;
    // The probe ended on this empty slot, and the lock has kept it free since.
    shard.slots[at] = local + 1;
    return update(shard, local, rank, true);
}

TorrentGroups::Group TorrentGroups::group(std::uint32_t id) const {
    const Shard& shard = shards_[id >> kLocalBits];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    return entry(shard, id & ((1U << kLocalBits) - 1)).group;
}

}  // namespace tarnwick
