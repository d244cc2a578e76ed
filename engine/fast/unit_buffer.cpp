#include "engine/fast/unit_buffer.h"

#include <sys/mman.h>

#include <new>

namespace tarnwick {

void UnitBuffer::allocate(std::size_t size) {
    if (size >= kHugePage) {
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        bytes_.reset(static_cast<char*>(std::aligned_alloc(kHugePage, rounded)));
        if (bytes_) ::madvise(bytes_.get(), rounded, MADV_HUGEPAGE);
    } else {
        bytes_.reset(static_cast<char*>(std::malloc(size)));
    }
    if (!bytes_) throw std::bad_alloc();
}

}  // namespace tarnwick
