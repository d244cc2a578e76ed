#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Makes the file at `path` hold exactly `bytes`, as if it were opened for writing with its old
// content discarded: if it cannot be opened for writing, nothing changes. Where nobody could tell
// the difference (a regular file with one name, or no file yet, in a folder that takes a new
// entry), the bytes go to a temporary file next to it that then replaces it, so a failed write
// leaves the old content whole; otherwise the file is rewritten in place. Never throws, never
// blocks on a FIFO. Returns whether the bytes were written.
bool replaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace tarnwick
