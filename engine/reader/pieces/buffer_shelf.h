#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tarnwick {

// Large buffers given back for reuse, any thread taking or giving. Buffers made on one thread and
// freed on another would otherwise pile up in the allocator's per-thread arenas, far past what is
// in use at once. Keeps at most `limit` bytes.
class BufferShelf {
public:
    explicit BufferShelf(std::size_t limit) : limit_(limit) {}

    // A buffer of at least `size` bytes (contents undefined); its size in `capacity`.
    std::unique_ptr<char[]> take(std::size_t size, std::size_t& capacity) {
        {
            const std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < shelf_.size(); ++i) {
                if (shelf_[i].capacity < size) continue;
                Entry entry = std::move(shelf_[i]);
                shelf_.erase(shelf_.begin() + static_cast<std::ptrdiff_t>(i));
                held_ -= entry.capacity;
                capacity = entry.capacity;
                return std::move(entry.bytes);
            }
        }
        // Made in whole steps, so that it fits the next buffers of about the same size: pieces
        // differ by a few bytes, and a shelf of buffers just too small fills up while every take
        // makes a new one.
        capacity = size < kStep ? size : (size + kStep - 1) / kStep * kStep;
        return std::make_unique_for_overwrite<char[]>(capacity);
    }

    // Keeps `bytes` (of `capacity` bytes) for a later take(), or frees it when the shelf is full.
    void give(std::unique_ptr<char[]> bytes, std::size_t capacity) {
        if (bytes == nullptr) return;
        const std::lock_guard lock(mutex_);
        if (held_ + capacity > limit_) return;
        held_ += capacity;
        shelf_.push_back(Entry{std::move(bytes), capacity});
    }

private:
    static constexpr std::size_t kStep = std::size_t{1} << 20;
    struct Entry {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
    };
    const std::size_t limit_;
    std::mutex mutex_;
    std::vector<Entry> shelf_;
    std::size_t held_ = 0;
};

}  // namespace tarnwick
