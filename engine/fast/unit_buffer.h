#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace tarnwick {

// The buffer a unit of the fast scan is read into. Large ones ask for huge pages (rounded up to
// whole ones when that adds at most an eighth, as for a unit of kUnitSize): reading a fresh
// buffer would otherwise fault in one small page every 4 KiB, a cost the size of the scan itself on
// a fast machine; they are faulted in when allocated. Its bytes are not initialised.
class UnitBuffer {
public:
    explicit operator bool() const { return bytes_ != nullptr; }
    char* get() const { return bytes_.get(); }
    // Bytes it holds (0 before allocate).
    std::size_t size() const { return bytes_ ? size_ : 0; }
    // Replaces the buffer by one of `size` bytes; throws std::bad_alloc when there is no memory.
    void allocate(std::size_t size);

    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> bytes_;
    std::size_t size_ = 0;
};

}  // namespace tarnwick
