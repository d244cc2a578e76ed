/*
 * Gives libbz2 its working memory and keeps freed allocations for reuse. allocate looks for a kept
 * one of exactly the requested size before it asks the system; release keeps an allocation while
 * the unused total stays within the limit, and frees it otherwise. As libbz2 passes only the
 * address back, release reads the size from the header in front of it. The list and its total
 * change only under the mutex.
 */
#include "engine/reader/bzip2/bzip2_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tarnwick {

namespace {
// Each allocation starts with its size; what libbz2 gets follows, as aligned as malloc's own.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

Bzip2Memory::~Bzip2Memory() {
    for (const Kept& kept : kept_) std::free(kept.base);
}

void Bzip2Memory::attach(bz_stream& stream) {
    stream.bzalloc = &Bzip2Memory::allocate;
    stream.bzfree = &Bzip2Memory::release;
    stream.opaque = this;
}

void* Bzip2Memory::allocate(void* self, int items, int size) {
    auto& memory = *static_cast<Bzip2Memory*>(self);
    if (items < 0 || size < 0) return nullptr;
    const auto count = static_cast<std::size_t>(items);
    const auto each = static_cast<std::size_t>(size);
    // Keeps count * each + kHeader from wrapping around.
    if (each != 0 && count > (std::numeric_limits<std::size_t>::max() - kHeader) / each) return nullptr;
    const std::size_t bytes = count * each;
    {
        const std::lock_guard lock(memory.mutex_);
        for (std::size_t i = 0; i < memory.kept_.size(); ++i) {
            if (memory.kept_[i].size != bytes) continue;
            void* base = memory.kept_[i].base;
            // The last entry fills the gap, since the list's order has no meaning.
            memory.kept_[i] = memory.kept_.back();
            memory.kept_.pop_back();
            memory.held_ -= bytes;
            return static_cast<char*>(base) + kHeader;
        }
    }
    void* base = nullptr;
    if (bytes >= kHugePage / 2) {
        // The tables are walked at random: on huge pages the walk misses the TLB far less.
        const std::size_t whole = (bytes + kHeader + kHugePage - 1) / kHugePage * kHugePage;
        // The size is a multiple of the alignment: 3 MiB plus the header rounds up to 4 MiB.
        base = std::aligned_alloc(kHugePage, whole);
        if (base != nullptr) ::madvise(base, whole, MADV_HUGEPAGE);
    } else {
        base = std::malloc(bytes + kHeader);
    }
    if (base == nullptr) return nullptr;
    // The requested size, not the rounded one, so that an equal request finds it again.
    std::memcpy(base, &bytes, sizeof bytes);
    return static_cast<char*>(base) + kHeader;
}

void Bzip2Memory::release(void* self, void* address) {
    if (address == nullptr) return;
    auto& memory = *static_cast<Bzip2Memory*>(self);
    void* base = static_cast<char*>(address) - kHeader;
    std::size_t bytes = 0;
    std::memcpy(&bytes, base, sizeof bytes);
    {
        const std::lock_guard lock(memory.mutex_);
        if (memory.held_ + bytes <= memory.limit_) {
            try {
                memory.kept_.push_back(Kept{bytes, base});
                // Counted only after push_back succeeded, so a throw leaves the total matching the
                // list.
                memory.held_ += bytes;
                return;
            } catch (const std::bad_alloc&) {
                // Freed below instead.
            }
        }
    }
    std::free(base);
}

}  // namespace tarnwick
