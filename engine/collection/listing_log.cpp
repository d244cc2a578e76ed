#include "engine/collection/listing_log.h"

#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <new>
#include <thread>

namespace tarnwick {

ListingLog::ListingLog(std::size_t capacity) : capacity_(capacity), shards_(kShards) {
    regionBlocks_ = capacity / kBlockEntries + 1 + kSpareBlocks;
    regionBytes_ = regionBlocks_ * kBlockEntries * sizeof(Entry);
    void* mapped =
        ::mmap(nullptr, regionBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    ::madvise(mapped, regionBytes_, MADV_HUGEPAGE);
    region_ = static_cast<Entry*>(mapped);
}

ListingLog::~ListingLog() {
    if (region_ != nullptr) ::munmap(region_, regionBytes_);
}

ListingLog::Entry* ListingLog::takeBlock() {
    const std::size_t b = blocksTaken_.fetch_add(1, std::memory_order_relaxed);
    if (b >= regionBlocks_ || region_ == nullptr) return nullptr;
    Entry* const block = region_ + b * kBlockEntries;
#ifdef MADV_POPULATE_WRITE
    // The block's pages in one call rather than a fault each: where huge pages are not to be had
    // (memory full of cached dumps), 84 faults of threads that all contend for the page reclaim
    // cost a page's hits more than reading them. Failing, the writes fault the pages in as before.
    ::madvise(block, kBlockEntries * sizeof(Entry), MADV_POPULATE_WRITE);
#endif
    return block;
}

bool ListingLog::reserve(std::size_t entries) {
    const std::size_t room = capacity_ + shardCount_.load(std::memory_order_relaxed) * kBlockEntries;
    if (reserved_.fetch_add(entries, std::memory_order_relaxed) + entries <= room) return true;
    overflowed_.store(true, std::memory_order_relaxed);
    return false;
}

bool ListingLog::overflowed() const {
    if (overflowed_.load(std::memory_order_relaxed)) return true;
    std::size_t logged = 0;
    for (const Shard& shard : shards_) logged += shard.logged;
    for (const Shard& shard : own_) logged += shard.logged;
    return logged > capacity_;
}

ListingLog::Shard* ListingLog::ownShard() {
    const std::lock_guard<std::mutex> lock(ownMutex_);
    shardCount_.fetch_add(1, std::memory_order_relaxed);
    return &own_.emplace_back();
}

void ListingLog::closeShard(Shard* own) {
    if (own->used < kBlockEntries) reserved_.fetch_sub(kBlockEntries - own->used, std::memory_order_relaxed);
    // Its last block is settled: it needs no more room beyond what it logged.
    shardCount_.fetch_sub(1, std::memory_order_relaxed);
}

void ListingLog::add(const TorrentKey& key, std::string_view hash, std::uint8_t source, bool behind, Shard* own) {
    if (overflowed_.load(std::memory_order_relaxed)) return;
    if (own != nullptr) return addTo(*own, key, hash, source, behind);
    // Thread ids are often addresses a stack's size apart: only their mixed high bits tell them apart.
    const std::uint64_t id = std::hash<std::thread::id>()(std::this_thread::get_id());
    // A shard another thread holds is passed by, not waited for: waking a thread that slept on a
    // lock costs a millisecond on a virtual machine, and thread ids often pick the same shard.
    std::size_t at = (id * 0x9E3779B97F4A7C15ULL) >> (64 - kShardBits);
    std::size_t tried = 0;
    while (!shards_[at].mutex.try_lock()) {
        at = (at + 1) & (kShards - 1);
        // Every shard held (more threads than shards): wait for one.
        if (++tried == kShards) {
            shards_[at].mutex.lock();
            break;
        }
    }
    const std::lock_guard<std::mutex> lock(shards_[at].mutex, std::adopt_lock);
    addTo(shards_[at], key, hash, source, behind);
}

void ListingLog::addTo(Shard& shard, const TorrentKey& key, std::string_view hash, std::uint8_t source, bool behind) {
    if (shard.used == kBlockEntries) {
        if (!reserve(kBlockEntries)) return;
        Entry* block = takeBlock();
        if (block == nullptr) {
            overflowed_.store(true, std::memory_order_relaxed);
            return;
        }
        shard.blocks.push_back(block);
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
    if (region_ != nullptr) ::munmap(region_, regionBytes_);
    region_ = nullptr;
    for (Shard& shard : own_) {
        std::vector<Entry*>().swap(shard.blocks);
        std::string().swap(shard.texts);
        shard.used = kBlockEntries;
        shard.logged = 0;
    }
    for (Shard& shard : shards_) {
        std::vector<Entry*>().swap(shard.blocks);
        std::string().swap(shard.texts);
        shard.used = kBlockEntries;
        shard.logged = 0;
    }
}

}  // namespace tarnwick
