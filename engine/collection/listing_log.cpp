#include "engine/collection/listing_log.h"

#include <cstring>
#include <functional>
#include <thread>

namespace tarnwick {

ListingLog::ListingLog(std::size_t capacity) : capacity_(capacity), shards_(kShards) {}

bool ListingLog::reserve(std::size_t entries) {
    const std::size_t room = capacity_ + kShards * kBlockEntries;
    if (reserved_.fetch_add(entries, std::memory_order_relaxed) + entries <= room) return true;
    overflowed_.store(true, std::memory_order_relaxed);
    return false;
}

bool ListingLog::overflowed() const {
    if (overflowed_.load(std::memory_order_relaxed)) return true;
    std::size_t logged = 0;
    for (const Shard& shard : shards_) logged += shard.logged;
    return logged > capacity_;
}

void ListingLog::add(const TorrentKey& key, std::string_view hash, std::uint8_t source, bool behind) {
    if (overflowed_.load(std::memory_order_relaxed)) return;
    // Thread ids are often addresses a stack's size apart: only their mixed high bits tell them apart.
    const std::uint64_t id = std::hash<std::thread::id>()(std::this_thread::get_id());
    Shard& shard = shards_[(id * 0x9E3779B97F4A7C15ULL) >> (64 - kShardBits)];
    const std::lock_guard<std::mutex> lock(shard.mutex);
    if (shard.used == kBlockEntries) {
        if (!reserve(kBlockEntries)) return;
        shard.blocks.emplace_back(new Entry[kBlockEntries]);
        shard.used = 0;
    }
    Entry& entry = shard.blocks.back()[shard.used];
    entry.tag = static_cast<std::uint8_t>((source & kSourceBits) | (behind ? kBehindBit : 0));
    if (key.kind == TorrentKey::Kind::Bytes) {
        entry.key = key.bytes;
    } else {
        // A text's bytes count against the capacity as entries' worth.
        const std::size_t worth = hash.size() / sizeof(Entry) + 1;
        if (!reserve(worth)) return;
        shard.logged += worth;
        const std::uint64_t offset = shard.texts.size();
        const auto size = static_cast<std::uint32_t>(hash.size());
        shard.texts.append(hash);
        std::memcpy(entry.key.data(), &offset, sizeof offset);
        std::memcpy(entry.key.data() + sizeof offset, &size, sizeof size);
        entry.tag |= kTextBit;
    }
    ++shard.used;
    ++shard.logged;
}

ListingLog::Listing ListingLog::listingOf(const Shard& shard, const Entry& entry) {
    Listing listing;
    listing.source = entry.tag & kSourceBits;
    listing.behind = (entry.tag & kBehindBit) != 0;
    if ((entry.tag & kTextBit) == 0) {
        listing.bytes = entry.key.data();
        return listing;
    }
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::memcpy(&offset, entry.key.data(), sizeof offset);
    std::memcpy(&size, entry.key.data() + sizeof offset, sizeof size);
    listing.kind = TorrentKey::Kind::Text;
    listing.text = std::string_view(shard.texts).substr(offset, size);
    return listing;
}

void ListingLog::release() {
    for (Shard& shard : shards_) {
        std::vector<std::unique_ptr<Entry[]>>().swap(shard.blocks);
        std::string().swap(shard.texts);
        shard.used = kBlockEntries;
        shard.logged = 0;
    }
}

}  // namespace tarnwick
