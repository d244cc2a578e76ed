#pragma once

#include <string_view>

namespace tarnwick {

// Writes every byte of `bytes` to the descriptor, going on after short writes and interrupted
// calls. False when the descriptor refuses a byte (an error, or a write that makes no progress);
// how much was written then is unknown.
bool writeAll(int fd, std::string_view bytes);

}  // namespace tarnwick
