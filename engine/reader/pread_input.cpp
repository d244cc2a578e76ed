/*
 * Loads the buffer with the next step of the range, dropping bytes not yet taken.
 */
#include "engine/reader/pread_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/reader/file_descriptor.h"

namespace tarnwick {

bool PreadInput::refill() {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<unsigned char[]>(step_);
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(end_ - next_, 0), static_cast<std::int64_t>(step_)));
    // Cleared first, so that a short read which sets no error is told as a shortened file, not by
    // a stale reason.
    errno = 0;
    const std::size_t got = preadFully(fd_, reinterpret_cast<char*>(buffer_.get()), want, next_);
    begin_ = 0;
    filled_ = got;
    next_ += static_cast<std::int64_t>(got);
    if (got == want) return true;
    readError_ = errno != 0 ? std::strerror(errno) : "the file became shorter";
    return false;
}

}  // namespace tarnwick
