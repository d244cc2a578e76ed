#include "engine/fast/unit_buffer.h"

#include <sys/mman.h>

#include <new>

namespace tarnwick {

void UnitBuffer::allocate(std::size_t size) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    // A unit of 2 MB (kUnitSize) is just short of a huge page: rounding it up wastes little.
    if (size > kHugePage / 2 && rounded - size <= rounded / 8) {
        bytes_.reset(static_cast<char*>(std::aligned_alloc(kHugePage, rounded)));
        if (bytes_) ::madvise(bytes_.get(), rounded, MADV_HUGEPAGE);
    } else {
        bytes_.reset(static_cast<char*>(std::malloc(size)));
    }
    if (!bytes_) throw std::bad_alloc();
    size_ = size;
}

}  // namespace tarnwick
