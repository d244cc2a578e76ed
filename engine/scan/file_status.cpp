/*
 * Each question about a path is one system call that follows symbolic links, so a dangling link
 * counts as missing.
 */
#include "engine/scan/file_status.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

std::int64_t FileSize(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace tarnwick
