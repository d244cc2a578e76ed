#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

// True when the path exists (directories included); no access right is tested.
bool FileExists(const std::string& path);

// The size of the path when it is a regular file (after symbolic links); -1 for anything else or
// when its status cannot be read. Only a regular file's size tells where its data ends.
std::int64_t FileSize(const std::string& path);

}  // namespace tarnwick
