#include "engine/fast/unit_buffer.h"

#include <sys/mman.h>

#include <new>

namespace tarnwick {

void UnitBuffer::allocate(std::size_t size) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    // A unit of 2 MB (kUnitSize) is just short of a huge page: rounding it up wastes little.
    if (size > kHugePage / 2 && rounded - size <= rounded / 8) {
        bytes_.reset(static_cast<char*>(std::aligned_alloc(kHugePage, rounded)));
        if (bytes_) {
            ::madvise(bytes_.get(), rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
            // Where no huge page is had (memory full of cached dumps), the first read into the
            // buffer would fault its small pages one by one, each thread contending for the page
            // reclaim: one call takes them all in.
            ::madvise(bytes_.get(), rounded, MADV_POPULATE_WRITE);
#endif
        }
    } else {
        bytes_.reset(static_cast<char*>(std::malloc(size)));
    }
    if (!bytes_) throw std::bad_alloc();
    size_ = size;
}

}  // namespace tarnwick
